#pragma once

#include <ctime>
#include <mutex>
#include <ostream>
#include <string>

namespace Dolby::Comms_Logging
{
    /** Where a logger's lines go. A line is begun, its parts appended and then ended; the output's
        lock is held from the beginning of a line to its end, so lines from several threads never mix.
        A chained output receives the same line.
    */
    class Output
    {
    public:
        virtual ~Output();

        /** Locks the output and writes the line's prefix. Throws std::runtime_error when this thread
            is already inside a line of this output (logging from an output's own callback).
        */
        virtual void beginLine (int level, std::time_t time, const std::string& loggerName, bool timeStamps);

        /** Appends text to the line being written. */
        void append (const std::string& text);

        /** Finishes the line and unlocks. */
        virtual void endLine();

        /** Another output that receives every line written here (not owned). */
        void setNext (Output* nextOutput) noexcept      { next = nextOutput; }

    protected:
        /** Writes to the stream; deletes it at the end when owned. */
        Output (std::ostream& stream, bool ownsStream);

        std::ostream& stream() noexcept                 { return *out; }

        /** Ends the line on the stream (called with the lock held). */
        virtual void finishLine();

    private:
        std::recursive_mutex mutex;
        bool inLine = false;
        std::ostream* out;
        bool ownsStream;
        Output* next = nullptr;

        Output (const Output&) = delete;
        Output& operator= (const Output&) = delete;
    };

    /** The word that starts a line of a level ("WARN  "), six characters; empty for unknown levels. */
    const char* levelWord (int level) noexcept;

    /** Standard error. A line is gathered under the output's lock and written after it is let go,
        without waiting (StandardErrorRedirection::write): a full pipe costs the line, never a thread
        that logs, nor the other threads waiting for the lock.
    */
    class StderrOutput : public Output
    {
    public:
        StderrOutput();

        void endLine() override;

    protected:
        void finishLine() override;

    private:
        std::mutex readyLock;
        std::string ready; // finished lines not written yet
    };

    /** Standard output. */
    class StdoutOutput : public Output
    {
    public:
        StdoutOutput();
    };
}
