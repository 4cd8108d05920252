#pragma once

#include <functional>
#include <string>

namespace Dfu
{
    /** Where the DFU code's log lines go: each program hands in its own logger (none: the lines are dropped). */
    using DfuLog = std::function<void (const std::string& line)>;
}
