#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/DriverSession.h"
#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/MachineProtocol.h"
#include "platform/usbaudio_sim/RepeatedReadCache.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace usbaudiosim
{
    class MachineServer;

    /** Where this process's driver calls and control commands go.

        By default to the machine the user's programs share, as programs share the real driver: its owner,
        usbaudio-simd, serves it at the default socket (see MachineSocketPath.h) and is started by the first
        program that needs it. A program may keep a machine of its own instead (tests do, each apart from
        the others): the simulator then lives in this process, and serve() lets other programs into it.
        A process has one machine at a time; useMachine() switches, and the program's plug-and-play events
        follow it and are signalled, since every device it knew is gone.
    */
    class MachineLink
    {
    public:
        static MachineLink& get();
        ~MachineLink();

        /** Carries out one driver call (MachineProtocol.h); TSTATUS_FAILED when no machine answers. */
        protocol::Reply call (const protocol::Call& call, const void* input, void* output);

        TUsbAudioStatus registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);
        TUsbAudioStatus unregisterPnp();

        /** Runs a control command on the machine; false with the reason when refused or unreachable. */
        bool execute (const std::string& command, std::string& reply);

        /** From now on the machine served at this socket (started there when nobody serves it), or with an
            empty path a machine of this process's own, which starts afresh each time (Simulator::restart).
            False, with the reason, when that machine cannot be reached; the process then keeps its machine.
        */
        bool useMachine (const std::string& socketPath, std::string& problem);

        /** Lets other programs into this process's own machine at a socket ("": no longer). */
        bool serve (const std::string& socketPath);

        /** The socket of the shared machine, or the one this process serves its own at ("" for none). */
        std::string getSocketPath();

    private:
        MachineLink();

        bool isOwnMachine() const noexcept { return sharedSocket.empty(); }

        /** Connects to the shared machine when the connection is not up; false when it cannot be reached. */
        bool reachShared (std::string& problem);
        protocol::Reply callShared (const protocol::Call& call, const void* input, void* output);
        bool sendEvents();
        void leaveMachine();

        std::mutex lock;
        std::string sharedSocket;               // empty: a machine of this process's own
        std::string ownerProgram;
        MachineConnection connection;
        RepeatedReadCache repeatedReads;
        bool everConnected = false;
        bool problemReported = false;
        std::chrono::steady_clock::time_point lastAttempt {};
        DriverSession ownSession { false };
        std::unique_ptr<MachineServer> server;
        TUsbAudioEventHandle arrivalEvent = -1, removalEvent = -1;
    };
}
