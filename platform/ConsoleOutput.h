#pragma once

#include <string_view>

namespace tavra::platform
{
    /** Standard output, or standard error (which the logger sends to its log folder). */
    enum class ConsoleStream { standardOutput, standardError };

    /** Writes one line, adding the line end, and flushes it; lines written from several threads at once
        never interleave. For the fixed lines the device layers print beside the log (device arrival and
        removal, libusb failures); everything else goes to the log.
    */
    void writeConsoleLine (std::string_view line, ConsoleStream stream = ConsoleStream::standardOutput);
}
