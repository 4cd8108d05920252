// Arbitrary text as the simulated driver's control commands, a line each, on a machine with a TAVRA and a
// basic Audio Class device plugged: every command's arguments (devices, numbers, hex bytes, key=value
// rules) are parsed from what a tool or test could send.

#include "tests/platform/usbaudio_sim/SimulatorFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& simulator = tavra::test::fuzzedSimulator();
    const std::string text (reinterpret_cast<const char*> (data), size);
    std::string reply;
    size_t start = 0;

    for (int line = 0; line < 16 && start <= text.size(); ++line)
    {
        auto end = text.find ('\n', start);

        if (end == std::string::npos)
            end = text.size();

        simulator.execute (text.substr (start, end - start), reply);
        start = end + 1;
    }

    return 0;
}
