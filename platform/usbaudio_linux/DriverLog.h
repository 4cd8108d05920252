#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

#include <string>

namespace usbaudiolinux
{
    /** Where the library's lines go: the program's logger once it has handed one in, else standard error.
        Any thread may write. */
    class DriverLog
    {
    public:
        static void setFunction (TUsbAudioLogFunction function);
        static void write (const std::string& line);
    };
}
