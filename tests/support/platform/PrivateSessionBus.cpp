/*
 * Runs a dbus-daemon of the test's own on a socket in a temporary folder. The constructor writes
 * the configuration, starts the daemon and waits until the socket takes a connection or the daemon
 * ends. The address is filled in last, so an empty one means the bus did not come up.
 */
#include "tests/support/platform/PrivateSessionBus.h"

#include "tests/support/MessageLoop.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tavra::test
{
    namespace
    {
        bool acceptsConnections (const juce::File& socketFile)
        {
            const auto path = socketFile.getFullPathName().toStdString();
            sockaddr_un address {};

            // The terminating null must fit too: on Linux, with 108 bytes, the longest path that
            // passes has 107 characters.
            if (path.size() >= sizeof (address.sun_path))
                return false;

            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

            if (fd < 0)
                return false;

            // A refused connection is expected while the daemon starts; the caller simply tries
            // again.
            const auto connected = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            ::close (fd);
            return connected;
        }
    }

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

        // --nofork keeps the daemon in the child process itself, so that isRunning() and kill()
        // act on the daemon and not on a parent that has already exited.
        if (! daemon.start (juce::StringArray { "dbus-daemon", "--config-file=" + config.getFullPathName(), "--nofork" }, 0))
            return;

        // The socket's file comes with bind(), a moment before the daemon listens: it is up once a
        // connection is taken.
        if (waitUntil ([&] { return acceptsConnections (socket) || ! daemon.isRunning(); }) && daemon.isRunning())
            address = ("unix:path=" + socket.getFullPathName()).toStdString();
    }

    PrivateSessionBus::~PrivateSessionBus()
    {
        // ChildProcess does not end its process on destruction. Killing it here comes before the
        // members go, so the daemon is told to stop while its folder still exists.
        daemon.kill();
    }
}
