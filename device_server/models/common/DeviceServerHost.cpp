/*
 * Holds the process's one host pointer and falls back to a built-in host while it is null.
 */
#include "device_server/models/common/DeviceServerHost.h"

#include <juce_events/juce_events.h>

namespace
{
    /** The host of a process that bound none: no window, no tray. */
    class UnboundHost : public DeviceServerHost
    {
    public:
        std::unique_ptr<ShownAlert> showAlert (const Alert& alert, AlertCallback) override
        {
            juce::Logger::writeToLog ("Alert not shown (no application): " + alert.title + " - " + alert.message);
            // The caller gets a null pointer here and the callback is dropped, so no answer ever
            // arrives.
            return {};
        }

        void addMenuItems (const MenuItems&) override {}
        void removeMenuItems (const MenuItems&) override {}

        void requestQuit() override
        {
            // A process without a JUCE application object has no instance, and the request then
            // does nothing.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
    };

    DeviceServerHost* boundHost = nullptr;
}

DeviceServerHost& DeviceServerHost::get()
{
    static UnboundHost unbound;
    // Chosen anew at each call, so a reference kept across set() still names the earlier host.
    return boundHost != nullptr ? *boundHost : unbound;
}

void DeviceServerHost::set (DeviceServerHost* host)
{
    boundHost = host;
}
