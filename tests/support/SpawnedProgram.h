#pragma once

#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h> // environ

namespace tavra::test
{
    /** Starts words[0] with the rest as its arguments and this process's environment, in which each
        "NAME=value" of changes replaces (or adds) that variable; the program's standard output is dropped.
        It starts as a user's shell or desktop starts a program: no signal blocked, each at its default,
        whatever this process's thread blocked or handled (both would be inherited across exec).
        The child's process id, or -1. Reaping it is the caller's.
    */
    inline pid_t spawnProgram (std::vector<std::string> words, const std::vector<std::string>& changes = {})
    {
        std::vector<std::string> environment (changes);

        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('=') + 1);
            bool isChanged = false;

            for (const auto& c : changes)
                isChanged = isChanged || c.rfind (name, 0) == 0;

            if (! isChanged)
                environment.push_back (entry);
        }

        const auto pointers = [] (std::vector<std::string>& texts)
        {
            std::vector<char*> p;

            for (auto& t : texts)
                p.push_back (t.data());

            p.push_back (nullptr);
            return p;
        };

        auto argv = pointers (words);
        auto envp = pointers (environment);

        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);

        sigset_t none, all;
        ::sigemptyset (&none);
        ::sigfillset (&all);
        posix_spawnattr_t asAShellStartsIt;
        posix_spawnattr_init (&asAShellStartsIt);
        posix_spawnattr_setsigmask (&asAShellStartsIt, &none);
        posix_spawnattr_setsigdefault (&asAShellStartsIt, &all);
        posix_spawnattr_setflags (&asAShellStartsIt, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t child = 0;
        const auto result = ::posix_spawn (&child, argv[0], &quiet, &asAShellStartsIt, argv.data(), envp.data());
        posix_spawnattr_destroy (&asAShellStartsIt);
        posix_spawn_file_actions_destroy (&quiet);
        return result == 0 ? child : -1;
    }
}
