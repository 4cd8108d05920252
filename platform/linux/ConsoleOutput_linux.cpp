/*
 * Writes each console line under a lock and flushes it at once.
 */
#include "platform/ConsoleOutput.h"

#include <iostream>
#include <mutex>

namespace tavra::platform
{
    void writeConsoleLine (std::string_view line, ConsoleStream stream)
    {
        // One lock for both streams, which may share a terminal.
        static std::mutex lock;
        const std::lock_guard guard (lock);

        auto& out = stream == ConsoleStream::standardError ? std::cerr : std::cout;
        out << line << std::endl;
    }
}
