#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tavra::platform
{
    /** Takes the process's standard error for as long as the object lives and hands what is written
        there, line by line, to a callback on a thread of its own ("Standard error"), so that what the
        libraries write can be counted and bounded like the log; the previous standard error comes back
        when it is destroyed, after the lines still on the way were handed over. A line longer than
        maximumLineBytes comes in pieces of that size. Programs this process starts get the previous
        standard error (getPreviousDescriptor()), not the pipe. Failures leave standard error as it was.

        Writing never blocks a thread: the pipe's writing end does not wait, so while the reader is behind
        (its callback stalls) what does not fit is dropped. What writeToStandardError() drops is counted to
        the byte, a library's dropped write through stdio as one; the reader hands the counts over as a
        line of their own ("Standard error: ...") once it catches up. A reader whose callback throws, or
        whose pipe fails, is started again.
    */
    class StandardErrorRedirection
    {
    public:
        using LineCallback = std::function<void (const juce::String& line)>;

        static constexpr size_t maximumLineBytes = 4096;

        explicit StandardErrorRedirection (LineCallback onLine);
        ~StandardErrorRedirection();

        bool isActive() const noexcept;

        /** The standard error from before the active redirection, for a program being started; -1 when none is active. */
        static int getPreviousDescriptor() noexcept;

        /** Writes the bytes to standard error without waiting: false, with the bytes left unwritten
            counted, when the pipe is full.
        */
        static bool write (const void* data, size_t numBytes) noexcept;

        /** The bytes write() has dropped since the start of the process. */
        static juce::int64 getNumBytesDropped() noexcept;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (StandardErrorRedirection)
    };
}
