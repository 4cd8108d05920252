#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace tavra::test
{
    /** A child process that becomes another user of this machine, as a second account's program
        would be, does its work and then holds on to what it made until this object goes. Needs root
        to change user: canChangeUser() says whether a test can use it.
    */
    class OtherUserProcess
    {
    public:
        static constexpr uid_t nobody = 65534;

        /** A second account besides nobody; it needs no entry in the password file. */
        static constexpr uid_t anotherUser = 65533;

        static bool canChangeUser()     { return ::geteuid() == 0; }

        /** Runs `work` in the child as `user` and returns once it has (isReady() says whether it
            succeeded). The work runs in a copy of a process with threads: it may make system calls
            only, and returns false when one fails.
        */
        OtherUserProcess (uid_t user, const std::function<bool()>& work)
        {
            int toChild[2], fromChild[2];

            if (::pipe (toChild) != 0)
                return;

            if (::pipe (fromChild) != 0)
            {
                ::close (toChild[0]);
                ::close (toChild[1]);
                return;
            }

            child = ::fork();

            if (child == 0)
            {
                ::close (toChild[1]);
                ::close (fromChild[0]);

                // The copies of the other children's release ends: each child must see its own end close.
                for (const auto other : releaseEnds())
                    ::close (other);

                if (::setgid (user) != 0 || ::setuid (user) != 0)
                    ::_exit (2);

                if (! work())
                    ::_exit (3);

                const char readyByte = 1;
                char ignored = 0;

                if (::write (fromChild[1], &readyByte, 1) != 1)
                    ::_exit (4);

                [[maybe_unused]] const auto r = ::read (toChild[0], &ignored, 1); // until the parent closes its end
                ::_exit (0);
            }

            ::close (toChild[0]);
            ::close (fromChild[1]);
            release = toChild[1];
            releaseEnds().push_back (release);

            // Generous: the work may be a thousand connects on a loaded machine.
            pollfd wait { fromChild[0], POLLIN, 0 };
            char byte = 0;
            ready = child > 0 && ::poll (&wait, 1, 60000) == 1 && ::read (fromChild[0], &byte, 1) == 1;
            ::close (fromChild[0]);
        }

        ~OtherUserProcess()
        {
            if (release >= 0)
            {
                auto& ends = releaseEnds();
                ends.erase (std::remove (ends.begin(), ends.end(), release), ends.end());
                ::close (release);
            }

            if (child > 0)
                ::waitpid (child, nullptr, 0);
        }

        bool isReady() const noexcept           { return ready; }
        pid_t getProcessId() const noexcept     { return child; }

        OtherUserProcess (const OtherUserProcess&) = delete;
        OtherUserProcess& operator= (const OtherUserProcess&) = delete;

    private:
        /** The release ends of the children that live now (made and ended on one test thread). */
        static std::vector<int>& releaseEnds()
        {
            static std::vector<int> ends;
            return ends;
        }

        pid_t child = -1;
        int release = -1;
        bool ready = false;
    };
}
