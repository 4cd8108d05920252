/*
 * Writes log lines in three steps that must come in order: beginLine takes the lock and writes the
 * prefix, append adds text, and endLine finishes the line and unlocks. A chained output goes
 * through the same steps, nested inside the outer line. The standard error output builds its line
 * in memory and writes it out only after unlocking.
 */
#include "device_server/renderer/comms/logging/Output.h"

#include "platform/StandardErrorRedirection.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace Dolby::Comms_Logging
{
    const char* levelWord (int level) noexcept
    {
        static const char* const words[] = { "FATAL ", "ERROR ", "WARN  ", "INFO  ", "DEBUG ", "TRACE " };
        return level >= 1 && level <= 6 ? words[level - 1] : "";
    }

    Output::Output (std::ostream& stream, bool owns)
        : out (&stream), ownsStream (owns)
    {
    }

    Output::~Output()
    {
        if (ownsStream)
            delete out;
    }

    void Output::beginLine (int level, std::time_t time, const std::string& loggerName, bool timeStamps)
    {
        mutex.lock();

        // The mutex is recursive so that a nested call from the same thread reaches this check
        // instead of deadlocking. The unlock undoes only the nested lock; the outer line stays
        // open.
        if (inLine)
        {
            mutex.unlock();
            throw std::runtime_error ("You are logging from inside a Dolby::Logging callback. This is illegal. "
                                      "Please refrain from using the callback mechanism.");
        }

        inLine = true;

        if (timeStamps)
        {
            std::tm local {};
            ::localtime_r (&time, &local);
            char stamp[32] = {};
            std::strftime (stamp, sizeof (stamp), "%F %T ", &local);
            *out << stamp;
        }

        *out << levelWord (level) << loggerName << " - ";

        if (next != nullptr)
        {
            try
            {
                next->beginLine (level, time, loggerName, timeStamps);
            }
            catch (...)
            {
                // A caller doesn't call endLine after a failed beginLine, so the lock has to be
                // given back here.
                inLine = false;
                mutex.unlock();
                throw;
            }
        }
    }

    void Output::append (const std::string& text)
    {
        *out << text;

        if (next != nullptr)
            next->append (text);
    }

    void Output::finishLine()
    {
        *out << '\n' << std::flush;
    }

    void Output::endLine()
    {
        // Unlocks on leaving the function, even if finishing the line throws.
        struct Unlock
        {
            Output& o;
            ~Unlock() { o.inLine = false; o.mutex.unlock(); }
        } unlock { *this };

        if (next != nullptr)
            next->endLine();

        finishLine();
    }

    StderrOutput::StderrOutput() : Output (*new std::ostringstream(), true) {}

    void StderrOutput::finishLine()
    {
        auto& line = static_cast<std::ostringstream&> (stream());
        line << '\n';

        const std::scoped_lock sl (readyLock);
        ready += line.str();
        // Empties the buffer, or the next line would carry this one again.
        line.str ({});
    }

    void StderrOutput::endLine()
    {
        Output::endLine();

        std::string text;

        {
            const std::scoped_lock sl (readyLock);
            // Takes whatever is ready, perhaps another thread's line as well. If one thread takes
            // two lines, the other finds the text empty and writes nothing.
            text.swap (ready);
        }

        if (! text.empty())
            tavra::platform::StandardErrorRedirection::write (text.data(), text.size());
    }
    StdoutOutput::StdoutOutput() : Output (std::cout, false) {}
}
