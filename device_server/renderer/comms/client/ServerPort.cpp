/*
 * Looks the setting up on each call and takes it only if the whole text is a decimal number from 1
 * to 65535.
 */
#include "device_server/renderer/comms/client/ServerPort.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace Dolby::Comms
{
    int serverPort()
    {
        const char* setting = std::getenv ("TAVRA_RENDERER_PORT");

        if (setting == nullptr)
            return defaultServerPort;

        int port = 0;
        const auto* end = setting + std::strlen (setting);
        const auto [stop, error] = std::from_chars (setting, end, port);

        // "4900x" stops before the end and so gives the default.
        return error == std::errc() && stop == end && port > 0 && port < 65536 ? port : defaultServerPort;
    }
}
