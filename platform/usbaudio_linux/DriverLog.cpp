/*
 * Hands each line to the function last set or, while that is null, to standard error; the pointer
 * is atomic, so it may change while other threads write.
 */
#include "platform/usbaudio_linux/DriverLog.h"

#include <atomic>
#include <cstdio>

namespace usbaudiolinux
{
    namespace
    {
        std::atomic<TUsbAudioLogFunction> logFunction { nullptr };
    }

    void DriverLog::setFunction (TUsbAudioLogFunction function)
    {
        logFunction = function;
    }

    void DriverLog::write (const std::string& line)
    {
        if (const auto function = logFunction.load())
            function (line.c_str());
        else
            std::fprintf (stderr, "tavra_usbaudio_linux: %s\n", line.c_str());
    }
}
