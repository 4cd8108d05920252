#pragma once

#include <fstream>
#include <string>
#include <sys/types.h>

namespace tavra::test
{
    /** How often one thread of this process has gone to sleep and been woken (voluntary context
        switches), or -1 when the thread is not there.
    */
    inline long long threadWakeups (pid_t thread)
    {
        std::ifstream status ("/proc/self/task/" + std::to_string (thread) + "/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stoll (line.substr (line.find (':') + 1));

        return -1;
    }
}
