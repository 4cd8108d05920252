#include "tests/support/platform/PrivateSessionBus.h"

#include "tests/support/MessageLoop.h"

namespace tavra::test
{
    PrivateSessionBus::PrivateSessionBus (const juce::String& extraConfiguration)
    {
        // Only a socket in our own folder: nothing outside the test can reach the bus, and nothing is
        // started on demand.
        const auto socket = folder.getChildFile ("bus");
        const auto config = folder.getChildFile ("session.conf");
        config.replaceWithText (
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path=" + socket.getFullPathName() + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            + extraConfiguration +
            "</busconfig>\n");

        if (! daemon.start (juce::StringArray { "dbus-daemon", "--config-file=" + config.getFullPathName(), "--nofork" }, 0))
            return;

        // The daemon listens once its socket exists.
        if (waitUntil ([&] { return socket.exists() || ! daemon.isRunning(); }) && daemon.isRunning())
            address = ("unix:path=" + socket.getFullPathName()).toStdString();
    }

    PrivateSessionBus::~PrivateSessionBus()
    {
        daemon.kill();
    }
}
