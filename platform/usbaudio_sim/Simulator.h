#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/DriverSession.h"
#include "platform/usbaudio_sim/MachineProtocol.h"
#include "platform/usbaudio_sim/SharedStateVersion.h"
#include "platform/usbaudio_sim/SimulatedDevice.h"
#include "platform/usbaudio_sim/SimulatedDfuProcess.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace usbaudiosim
{
    /** The simulated driver of one machine: the plugged devices and their state, the firmware download,
        the ASIO instance and the control commands of tests and tools, shared by the programs connected to
        it, each through a DriverSession of its own.

        One per process (get()): in usbaudio-simd for the programs that share it, or in a program that
        keeps a machine of its own. Every entry point takes the one lock, so driver calls, control commands
        and the threads that serve connections can run on any threads.
    */
    class Simulator
    {
    public:
        static Simulator& get();

        /** A program's session takes part in plug-and-play from attach() on; detach() closes its handles. */
        void attach (DriverSession& session);
        void detach (DriverSession& session);

        /** The machine as it starts: nothing plugged, no call counts, no firmware download, the ASIO instance
            as at start, and every session's handles and device list gone. A session that saw a device is told.
        */
        void restart();

        /** Carries out one driver call of a session (see MachineProtocol.h): reads its bytes from `input`,
            writes the reply's bytes to `output` and counts the call.
        */
        protocol::Reply call (DriverSession& session, const protocol::Call& call,
                              std::span<const uint8_t> input, std::span<uint8_t> output);

        /** Where the state version is published for the programs served (see SharedStateVersion); null:
            nowhere. Every call that may change what a read answers raises it.
        */
        void publishStateVersion (SharedStateVersion* where);

        /** The events a session's program is told of plug-and-play by (see DriverSession). */
        TUsbAudioStatus registerPnp (DriverSession& session, TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);

        size_t getNumPlugged();

        /** Whether a session holds nothing the simulator keeps for it: no events, handles or device list. */
        bool holdsNothing (DriverSession& session);

        // The driver's side, for one program's session (call() hands over to these).
        TUsbAudioStatus unregisterPnp (DriverSession&);
        TUsbAudioStatus enumerate (DriverSession&);
        uint32_t getDeviceCount (DriverSession&);
        uint32_t getRefusedCount (DriverSession&);
        TUsbAudioStatus getRefusedInfo (DriverSession&, uint32_t index, char* location, uint32_t maxChars, TUsbAudioStatus* reason);
        TUsbAudioStatus open (DriverSession&, uint32_t index, TUsbAudioHandle* handle);
        TUsbAudioStatus close (DriverSession&, TUsbAudioHandle handle);
        TUsbAudioStatus getInstanceId (DriverSession&, TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars);
        TUsbAudioStatus getProperties (DriverSession&, TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties);
        TUsbAudioStatus getConfigDescriptor (DriverSession&, TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned);
        TUsbAudioStatus getString (DriverSession&, TUsbAudioHandle handle, uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t maxChars);
        TUsbAudioStatus requestGet (DriverSession&, TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                    void* buffer, uint32_t size, uint32_t* transferred);
        TUsbAudioStatus requestSet (DriverSession&, TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                    const void* data, uint32_t size, uint32_t* transferred);
        TUsbAudioStatus getClockSources (DriverSession&, TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count);
        TUsbAudioStatus getCurrentClockSource (DriverSession&, TUsbAudioHandle handle, TUsbAudioClockSource* record);
        TUsbAudioStatus setCurrentClockSource (DriverSession&, TUsbAudioHandle handle, uint32_t clockSourceId);
        TUsbAudioStatus getSampleRates (DriverSession&, TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count);
        TUsbAudioStatus getSampleRate (DriverSession&, TUsbAudioHandle handle, uint32_t* rate);
        TUsbAudioStatus setSampleRate (DriverSession&, TUsbAudioHandle handle, uint32_t rate);
        TUsbAudioStatus getAsioInstance (uint32_t index, TUsbAudioAsioInstanceDetails* details);
        TUsbAudioStatus setAsioBufferSize (uint32_t asioInstanceId, uint32_t size);
        TUsbAudioStatus loadFirmware (const void* image, uint32_t size);
        TUsbAudioStatus startDfu (DriverSession&, uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
        TUsbAudioStatus getDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion);
        TUsbAudioStatus endDfu();
        TUsbAudioStatus unloadFirmware();

        /** Runs one control command (see README.md); the reply text, or an error text and false. */
        bool execute (const std::string& commandLine, std::string& reply);

        /** One control command. The handler gets the words after the name and returns the reply; it
            throws std::invalid_argument with a reason, or BadUsage for the command's usage line.
        */
        struct Command
        {
            const char* name;
            const char* arguments;   // as the usage line shows them; empty when there are none
            size_t minArguments;
            size_t maxArguments;
            const char* help;        // lines after the first are indented in the list
            std::function<std::string (Simulator&, const std::vector<std::string>&)> run;
        };

        struct BadUsage {};

        /** Every command, in the order help lists them (SimulatorCommands.cpp). */
        static const std::vector<Command>& getCommands();

        /** The command list, generated from the table. */
        static std::string getHelpText();

        /** One driver function: the name "calls" lists it by, and how a call of it is carried out (none for
            the calls that are not the driver's: hello, execute).
        */
        struct DriverFunction
        {
            protocol::Function function;
            const char* name;
            protocol::Reply (*run) (Simulator&, DriverSession&, const protocol::Call&, std::span<const uint8_t> input, std::span<uint8_t> output);
        };

        /** Every function of the protocol, in its order (SimulatorCalls.cpp). */
        static const std::array<DriverFunction, protocol::numFunctions>& getDriverFunctions();

    private:
        Simulator();

        using DevicePtr = std::shared_ptr<SimulatedDevice>;

        DevicePtr deviceFor (DriverSession& session, TUsbAudioHandle handle, TUsbAudioStatus& status);

        /** A driver call on the device behind a session's handle, under the lock: the handle's status when
            it names no plugged device, TSTATUS_INVALID_PARAMETER when argumentsValid is false, the failure
            queued for failureName (none when null), and otherwise what call (SimulatedDevice&) returns. */
        template <typename Call>
        TUsbAudioStatus withDevice (DriverSession& session, TUsbAudioHandle handle, bool argumentsValid, const char* failureName, Call&& call);

        /** A plugged device by instance id, description name, or the name or file it was plugged from. */
        DevicePtr findPlugged (const std::string& nameOrId);
        void signalPnp();
        void countCall (protocol::Function function) { ++callCounts[(size_t) function]; }

        /** Raises the state version (caller holds the lock). */
        void stateMayHaveChanged();

        /** A read's reply, marked repeatable when the read changed nothing and another would answer the same. */
        protocol::Reply markRepeatable (protocol::Reply reply, const protocol::Call& call, const SimulatedDevice* device,
                                        size_t queuedBefore, size_t failuresBefore);

        std::string plug (const std::vector<std::string>& arguments);
        std::string resolveDescriptionPath (const std::string& nameOrPath) const;

        /** The description in a file, parsed once for as long as its text stays the same. */
        DeviceDescription describe (const std::string& file);

        struct KnownDescription
        {
            std::string text;
            DeviceDescription description;
        };

        static constexpr size_t maximumKnownDescriptions = 64;
        std::map<std::string, KnownDescription> descriptions;

        std::recursive_mutex lock;
        std::vector<DevicePtr> plugged;
        std::vector<std::pair<std::string, TUsbAudioStatus>> refused; // ports of devices present but refused, in plug order
        std::vector<DriverSession*> sessions;
        std::array<uint64_t, protocol::numFunctions> callCounts {};
        uint64_t stateVersion = 1;
        SharedStateVersion* publishedVersion = nullptr;
        SimulatedDfuProcess dfu;

        struct Asio
        {
            bool present = true;
            uint32_t instanceId = 1;
            uint32_t minimum = 16;
            uint32_t maximum = 4096;
            uint32_t current = 256;
        } asio;
    };
}
