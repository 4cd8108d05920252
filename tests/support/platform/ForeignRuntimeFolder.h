#pragma once

#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <juce_core/juce_core.h>

#include <cstdio>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavra::test
{
    /** $XDG_RUNTIME_DIR of this process set to a fresh base whose per-user folder (tavra-<uid>) someone
        else prepared first, with a listening socket in it that counts who connects: what another user of
        the machine can do below /tmp. Restored on destruction.
    */
    class ForeignRuntimeFolder
    {
    public:
        enum class Kind
        {
            openToOthers,       // a folder of mode 0777
            link,               // a link to a folder that is not the per-user one
            othersOwn           // a folder of another user (only root can make one)
        };

        ForeignRuntimeFolder (Kind kind, const juce::String& socketName)
        {
            const auto target = kind == Kind::link ? base.getChildFile ("elsewhere") : perUserFolder();
            ::mkdir (target.getFullPathName().toRawUTF8(), 0700);

            if (kind == Kind::openToOthers)
                ::chmod (target.getFullPathName().toRawUTF8(), 0777);
            else if (kind == Kind::link)
                [[maybe_unused]] const auto linked = ::symlink (target.getFullPathName().toRawUTF8(), perUserFolder().getFullPathName().toRawUTF8());
            else
                [[maybe_unused]] const auto given = ::chown (target.getFullPathName().toRawUTF8(), 65534, 65534);

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf (address.sun_path, sizeof (address.sun_path), "%s",
                           target.getChildFile (socketName).getFullPathName().toRawUTF8());
            listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address));
            ::chmod (address.sun_path, 0777);
            ::listen (listening, 8);
        }

        ~ForeignRuntimeFolder()
        {
            ::close (listening);
        }

        juce::File perUserFolder() const
        {
            return base.getChildFile ("tavra-" + juce::String ((int) ::getuid()));
        }

        /** Whether anybody connected to the socket planted there. */
        bool wasConnectedTo() const
        {
            pollfd waiting { listening, POLLIN, 0 };
            return ::poll (&waiting, 1, 0) > 0;
        }

        static juce::String describe (Kind kind)
        {
            return kind == Kind::openToOthers ? "open to others" : kind == Kind::link ? "a link" : "another user's";
        }

    private:
        TemporaryFolder base;
        ScopedEnvironmentVariable runtime { "XDG_RUNTIME_DIR", base.getFolder().getFullPathName() };
        int listening = -1;
    };
}
