#pragma once

namespace Dolby::Comms
{
    /** The renderer's control port. */
    constexpr int defaultServerPort = 4826;

    /** The port a renderer is dialled on: TAVRA_RENDERER_PORT when it holds a port number, else the
        renderer's own.
    */
    int serverPort();
}
