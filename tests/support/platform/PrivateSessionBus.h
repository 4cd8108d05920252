#pragma once

#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tavra::test
{
    /** A D-Bus session bus of the test's own: a dbus-daemon listening only on a socket in a temporary
        folder, with no service activation, ended on destruction. Lets a test be the desktop's tray
        without touching the user's session.
    */
    class PrivateSessionBus
    {
    public:
        /** extraConfiguration: elements added to the daemon's configuration, e.g. its <limit>s. */
        explicit PrivateSessionBus (const juce::String& extraConfiguration = {});
        ~PrivateSessionBus();

        bool isRunning() const    { return ! address.empty(); }

        /** What DBUS_SESSION_BUS_ADDRESS would hold; empty when the daemon did not start. */
        const std::string& getAddress() const    { return address; }

    private:
        TemporaryFolder folder;
        juce::ChildProcess daemon;
        std::string address;

        JUCE_DECLARE_NON_COPYABLE (PrivateSessionBus)
    };
}
