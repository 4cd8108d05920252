#pragma once

#include "device_server/services/MenuItem.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** What device interfaces ask of the device server's application: to show an alert, to put entries
    in the tray menu and to quit.

    The application binds its own host with set(); until one is bound, alerts are only logged, tray
    entries go nowhere (there is no tray) and quitting asks the framework's application instance,
    when there is one. Tests bind a recording host. Message thread only.
*/
class DeviceServerHost
{
public:
    struct Alert
    {
        juce::String title;
        juce::String message;
        juce::StringArray buttons;
    };

    /** An alert on screen; destroying it closes the alert without calling its callback. */
    class ShownAlert
    {
    public:
        virtual ~ShownAlert() = default;
    };

    /** Called with the button's index when the user dismisses an alert. */
    using AlertCallback = std::function<void (int result)>;

    virtual ~DeviceServerHost() = default;

    /** Shows the alert without waiting; the alert stays up as long as the returned object lives. */
    virtual std::unique_ptr<ShownAlert> showAlert (const Alert& alert, AlertCallback onDismissed) = 0;

    /** Lists the entries in the tray menu (not owned: they are withdrawn before they go). */
    virtual void addMenuItems (const MenuItems& items) = 0;

    /** Forgets every entry of the list. */
    virtual void removeMenuItems (const MenuItems& items) = 0;

    /** Asks the application to quit as a system quit request would. */
    virtual void requestQuit() = 0;

    /** The same, asked by a device's interface as its device left (the server runs for it). */
    virtual void requestQuitAfterDeviceLeft()   { requestQuit(); }

    /** The bound host, else the default one. */
    static DeviceServerHost& get();

    /** Binds a host (not owned); null gives the default back. */
    static void set (DeviceServerHost* host);
};
