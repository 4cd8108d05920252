#pragma once

#include "device_server/models/common/DeviceServerHost.h"
#include "platform/ProcessStarter.h"

#include <memory>
#include <vector>

namespace tavra::test
{
    /** A device-server host that keeps what device interfaces ask of it: alerts (with their callbacks,
        which a test calls to dismiss them), tray entries and quit requests. Bound while it exists.
    */
    class RecordingDeviceServerHost : public DeviceServerHost
    {
    public:
        struct Shown
        {
            Alert alert;
            AlertCallback onDismissed;
            bool open = true;
        };

        RecordingDeviceServerHost()             { DeviceServerHost::set (this); }
        ~RecordingDeviceServerHost() override   { DeviceServerHost::set (nullptr); }

        std::unique_ptr<ShownAlert> showAlert (const Alert& alert, AlertCallback onDismissed) override
        {
            alerts.push_back (std::make_shared<Shown> (Shown { alert, std::move (onDismissed) }));
            return std::make_unique<Handle> (alerts.back());
        }

        void addMenuItems (const MenuItems& items) override
        {
            for (const auto& item : items)
                trayItems.push_back (item.get());
        }

        void removeMenuItems (const MenuItems& items) override
        {
            for (const auto& item : items)
                std::erase (trayItems, item.get());
        }

        void requestQuit() override     { ++quitRequests; }

        /** Dismisses the latest alert that is still open with the button's index. */
        bool dismiss (int result = 1)
        {
            for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
                if ((*it)->open)
                {
                    (*it)->open = false;
                    (*it)->onDismissed (result);
                    return true;
                }

            return false;
        }

        int countOpenAlerts() const
        {
            int n = 0;

            for (const auto& a : alerts)
                n += a->open ? 1 : 0;

            return n;
        }

        std::vector<std::shared_ptr<Shown>> alerts;
        std::vector<MenuItem*> trayItems;
        int quitRequests = 0;

    private:
        struct Handle : ShownAlert
        {
            explicit Handle (std::shared_ptr<Shown> s) : shown (std::move (s)) {}
            ~Handle() override  { shown->open = false; }
            std::shared_ptr<Shown> shown;
        };
    };

    /** A process starter that only records what it is asked to start. Bound while it exists. */
    class RecordingProcessStarter : public tavra::platform::ProcessStarter
    {
    public:
        struct Start
        {
            juce::File program;
            juce::StringArray arguments;
        };

        RecordingProcessStarter()               { ProcessStarter::set (this); }
        ~RecordingProcessStarter() override     { ProcessStarter::set (nullptr); }

        bool startProcess (const juce::File& program, const juce::StringArray& arguments) override
        {
            starts.push_back ({ program, arguments });
            return true;
        }

        std::vector<Start> starts;
    };
}
