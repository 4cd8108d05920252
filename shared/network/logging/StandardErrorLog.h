#pragma once

#include "platform/AppendOnlyFile.h"
#include "shared/logging/RepeatedLineLog.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace shared
{
    /** A program's captured standard error, where libraries write (<prefix>err.txt beside the log): as
        bounded as the log. Each line is cut as a log line is; lines of one source and kind (kindOf) are
        counted, the first of a minute written and the rest told in one summary, so a library that warns
        without end writes a few lines a minute; and the file holds at most maximumSize bytes a run,
        past which lines are only counted and the count is written as the log goes. Any thread.
    */
    class StandardErrorLog
    {
    public:
        static constexpr juce::int64 defaultMaximumSize = 1024 * 1024;
        static constexpr size_t maxKinds = 64;

        /** Opens the file 0600, emptied unless another run of the program still writes it. */
        explicit StandardErrorLog (const juce::File& file, juce::int64 maximumSize = defaultMaximumSize);
        ~StandardErrorLog();

        void write (const juce::String& line);

        /** Where the line comes from and what it says, without what varies: the text before its first
            ": " (a library's own prefix and message, the renderer link's "WARN  <logger> - <message>"),
            after any leading time stamp, with every number as '#', cut to 120 characters.
        */
        static juce::String kindOf (const juce::String& line);

        juce::File getFile() const      { return file.getFile(); }

        /** Why the file could not be opened (a link, not a plain file, ...), or empty. */
        juce::String getProblem() const;

    private:
        void append (const juce::String& line);

        std::mutex lock;
        tavra::platform::AppendOnlyFile file;
        const juce::int64 maximumSize;
        juce::int64 size = 0;
        juce::int64 numLeftOut = 0;
        bool full = false;
        std::unique_ptr<RepeatedLineLog> lines;

        JUCE_DECLARE_NON_COPYABLE (StandardErrorLog)
    };
}
