#pragma once

#include "device_server/renderer/DolbyRenderer.h"
#include "device_server/renderer/NullRenderer.h"

/** The device server's renderers, made when it starts and before any device is handled, in the
    dictionary's fixed order: "DOLBY ATMOS RENDERER" at 0, "NONE" at 1 (a device's "ActRndr" stores
    these positions). A program that makes none starts none of the renderer link's threads.
    Destroyed on the message thread after the devices that follow them.
*/
class DeviceServerRenderers
{
public:
    explicit DeviceServerRenderers (DolbyRenderer::Settings dolbySettings = DolbyRenderer::settingsFromEnvironment());
    ~DeviceServerRenderers();

    DolbyRenderer& getDolby() noexcept      { return dolby; }
    NullRenderer& getNone() noexcept        { return none; }

private:
    DolbyRenderer dolby;
    NullRenderer none;

    JUCE_DECLARE_NON_COPYABLE (DeviceServerRenderers)
};
