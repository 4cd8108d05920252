#include "platform/usbaudio_sim/MachineLink.h"

#include "platform/usbaudio_sim/MachineServer.h"
#include "platform/usbaudio_sim/ModuleFolder.h"
#include "platform/usbaudio_sim/Simulator.h"

#include <cstdio>

#ifndef USBAUDIO_SIMD_PROGRAM
 #define USBAUDIO_SIMD_PROGRAM ""
#endif

namespace usbaudiosim
{
    namespace
    {
        /** usbaudio-simd: in the programs' folder beside the library's (bin beside lib), else where the build put it. */
        std::string findOwnerProgram()
        {
            if (const auto here = folderOfThisModule(); ! here.empty())
                for (const auto* relative : { "/../bin/usbaudio-simd", "/usbaudio-simd" })
                    if (const auto candidate = here + relative; ::access (candidate.c_str(), X_OK) == 0)
                        return candidate;

            return USBAUDIO_SIMD_PROGRAM;
        }

        /** A shared machine that cannot be reached is tried again at most this often, not at every poll. */
        constexpr auto retryInterval = std::chrono::seconds (1);

        /** How long a call waits for an owner that answered before, or its replacement, to answer again. */
        constexpr int reconnectLimitMs = 500;
    }

    MachineLink& MachineLink::get()
    {
        static MachineLink link;
        return link;
    }

    MachineLink::MachineLink()
        : sharedSocket (defaultSocketPath()),
          ownerProgram (findOwnerProgram())
    {
        // Constructed first, the simulator outlives this link and the server it may start.
        auto& simulator = Simulator::get();

        if (isOwnMachine())
            simulator.attach (ownSession);
    }

    MachineLink::~MachineLink()
    {
        const std::lock_guard guard (lock);
        leaveMachine();
    }

    void MachineLink::leaveMachine()
    {
        if (isOwnMachine())
        {
            server.reset();
            Simulator::get().detach (ownSession);
        }
        else
        {
            repeatedReads.detach();
            connection.disconnect();
        }
    }

    protocol::Reply MachineLink::call (const protocol::Call& call, const void* input, void* output)
    {
        const std::lock_guard guard (lock);

        if (isOwnMachine())
            return Simulator::get().call (ownSession, call,
                                          { static_cast<const uint8_t*> (input), input != nullptr ? call.inputLength : 0 },
                                          { static_cast<uint8_t*> (output), output != nullptr ? call.outputCapacity : 0 });

        return callShared (call, input, output);
    }

    protocol::Reply MachineLink::callShared (const protocol::Call& call, const void* input, void* output)
    {
        std::string problem;
        protocol::Reply reply;

        if (connection.isConnected() && repeatedReads.answer (call, output, reply))
            return reply;

        if (reachShared (problem) && connection.call (call, input, output, reply))
        {
            repeatedReads.answered (call, output, reply);
            return reply;
        }

        repeatedReads.detach();
        reply = {};
        reply.status = TSTATUS_FAILED;
        return reply;
    }

    bool MachineLink::reachShared (std::string& problem)
    {
        if (connection.isConnected() && ! connection.wasClosedByOwner())
            return true;

        const auto now = std::chrono::steady_clock::now();

        if (lastAttempt != std::chrono::steady_clock::time_point() && now - lastAttempt < retryInterval)
            return false;

        lastAttempt = now;

        // Once an owner answered, a call waits only briefly for a new one (an owner answers a greeting at
        // once; one that stopped would hold every thread of the program that waits for this lock); the
        // first start may take longer.
        if (! connection.connect (sharedSocket, ownerProgram, problem, everConnected ? reconnectLimitMs : MachineConnection::startLimitMs))
        {
            lastAttempt = std::chrono::steady_clock::now();

            // Once, not at every retry: the program's own log says what it could not do.
            if (! problemReported)
                std::fprintf (stderr, "usbaudio-sim: %s\n", problem.c_str());

            problemReported = true;
            return false;
        }

        problemReported = false;
        repeatedReads.attach (sharedSocket);

        // A new owner knows nothing of this program: its events go again, and the devices it knew are gone.
        const bool reconnected = everConnected;
        everConnected = true;
        sendEvents();

        if (reconnected)
            ownSession.signalPlugAndPlay();

        return true;
    }

    bool MachineLink::sendEvents()
    {
        if (arrivalEvent < 0 && removalEvent < 0)
            return true;

        // The descriptors travel beside the call; its arguments say which is which (1-based, 0 for none).
        int events[2] {};
        int numEvents = 0;

        auto add = [&] (TUsbAudioEventHandle event) -> uint32_t
        {
            if (event < 0)
                return 0;

            for (int i = 0; i < numEvents; ++i)
                if (events[i] == event)
                    return (uint32_t) i + 1;

            events[numEvents++] = event;
            return (uint32_t) numEvents;
        };

        protocol::Call call;
        call.function = (uint32_t) protocol::Function::registerPnp;
        call.arguments[0] = add (arrivalEvent);
        call.arguments[1] = add (removalEvent);
        protocol::Reply reply;
        return connection.call (call, nullptr, nullptr, reply, events, numEvents) && reply.status == TSTATUS_SUCCESS;
    }

    TUsbAudioStatus MachineLink::registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal)
    {
        const std::lock_guard guard (lock);
        arrivalEvent = arrival;
        removalEvent = removal;

        if (isOwnMachine())
            return Simulator::get().registerPnp (ownSession, arrival, removal);

        ownSession.setEvents (arrival, removal);

        if (connection.isConnected() && ! connection.wasClosedByOwner())
            return sendEvents() ? TSTATUS_SUCCESS : TSTATUS_FAILED;

        // The events go as soon as the machine is reached, now or at a later call.
        std::string problem;
        reachShared (problem);
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus MachineLink::unregisterPnp()
    {
        protocol::Call request;
        request.function = (uint32_t) protocol::Function::unregisterPnp;

        {
            const std::lock_guard guard (lock);
            arrivalEvent = removalEvent = -1;

            if (! isOwnMachine())
                ownSession.setEvents (-1, -1);
        }

        return call (request, nullptr, nullptr).status;
    }

    bool MachineLink::execute (const std::string& command, std::string& reply)
    {
        const std::lock_guard guard (lock);

        if (isOwnMachine())
            return Simulator::get().execute (command, reply);

        std::string problem;
        bool accepted = false;

        if (reachShared (problem) && connection.execute (command, accepted, reply))
            return accepted;

        reply = ! problem.empty() ? problem : "the simulated driver at " + sharedSocket + " does not answer";
        return false;
    }

    bool MachineLink::useMachine (const std::string& socketPath, std::string& problem)
    {
        const std::lock_guard guard (lock);

        // A machine of its own starts afresh whenever it is asked for, so that the tests of one process
        // stay apart as those of two processes do.
        if (socketPath.empty() && isOwnMachine())
        {
            Simulator::get().restart();
            return true;
        }

        if (socketPath == sharedSocket && connection.isConnected())
            return true;

        leaveMachine();
        sharedSocket = socketPath;
        everConnected = false;
        lastAttempt = {};
        bool reached = true;

        if (isOwnMachine())
        {
            Simulator::get().attach (ownSession);
            Simulator::get().restart();
        }
        else
        {
            reached = reachShared (problem);
        }

        ownSession.signalPlugAndPlay();
        return reached;
    }

    bool MachineLink::serve (const std::string& socketPath)
    {
        const std::lock_guard guard (lock);

        if (! isOwnMachine())
            return false;

        server.reset();

        if (socketPath.empty())
            return true;

        auto newServer = std::make_unique<MachineServer> (Simulator::get());
        std::string problem;

        if (! newServer->listen (socketPath, problem))
            return false;

        newServer->start();
        server = std::move (newServer);
        return true;
    }

    std::string MachineLink::getSocketPath()
    {
        const std::lock_guard guard (lock);

        if (! isOwnMachine())
            return sharedSocket;

        return server != nullptr ? server->getPath() : std::string();
    }
}
