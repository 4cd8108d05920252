// Arbitrary bytes as a program's side of a connection to the simulated driver's owner: calls with the sizes
// they declare, their bytes, and the replies read back, until the bytes end. A declared size taken on
// trust shows up as an allocation past the fuzzer's limit; a frame misread as a read outside a buffer.

#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/MachineServer.h"
#include "tests/platform/usbaudio_sim/SimulatorFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& simulator = tavra::test::fuzzedSimulator();
    static usbaudiosim::MachineServer server (simulator);

    int ends[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;

    // The program: sends the bytes and ends its side; reads whatever comes back.
    std::thread program ([&]
    {
        usbaudiosim::MachineConnection::sendFrame (ends[1], data, size, nullptr, 0);
        ::shutdown (ends[1], SHUT_WR);
        char replies[4096];

        while (::recv (ends[1], replies, sizeof (replies), 0) > 0) {}
    });

    server.serveConnection (ends[0]);
    ::shutdown (ends[0], SHUT_RDWR);
    program.join();
    ::close (ends[0]);
    ::close (ends[1]);
    return 0;
}
