#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/SimulatedDevice.h"
#include "platform/usbaudio_sim/SimulatedDfuProcess.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbaudiosim
{
    /** The simulated driver: the plugged devices, the driver's enumeration snapshot and open
        handles, the plug-and-play notification, and the control commands of tests and tools.

        One per process (get()). Every entry point takes the one lock, so driver calls, control
        commands and the control socket's thread can run on any threads.
    */
    class Simulator
    {
    public:
        static Simulator& get();

        // The driver's side (the TUSBAUDIO_ functions call these).
        TUsbAudioStatus registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);
        TUsbAudioStatus unregisterPnp();
        TUsbAudioStatus enumerate();
        uint32_t getDeviceCount();
        TUsbAudioStatus open (uint32_t index, TUsbAudioHandle* handle);
        TUsbAudioStatus close (TUsbAudioHandle handle);
        TUsbAudioStatus getInstanceId (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars);
        TUsbAudioStatus getProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties);
        TUsbAudioStatus getConfigDescriptor (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned);
        TUsbAudioStatus getString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t maxChars);
        TUsbAudioStatus requestGet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                    void* buffer, uint32_t size, uint32_t* transferred);
        TUsbAudioStatus requestSet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                    const void* data, uint32_t size, uint32_t* transferred);
        TUsbAudioStatus getClockSources (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count);
        TUsbAudioStatus getCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource* record);
        TUsbAudioStatus setCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId);
        TUsbAudioStatus getSampleRates (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count);
        TUsbAudioStatus getSampleRate (TUsbAudioHandle handle, uint32_t* rate);
        TUsbAudioStatus setSampleRate (TUsbAudioHandle handle, uint32_t rate);
        TUsbAudioStatus getAsioInstance (uint32_t index, TUsbAudioAsioInstanceDetails* details);
        TUsbAudioStatus setAsioBufferSize (uint32_t asioInstanceId, uint32_t size);
        TUsbAudioStatus loadFirmware (const void* image, uint32_t size);
        TUsbAudioStatus startDfu (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
        TUsbAudioStatus getDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion);
        TUsbAudioStatus endDfu();
        TUsbAudioStatus unloadFirmware();

        /** Counts one call of a driver function, for the "calls" command. */
        void countCall (const char* functionName);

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

    private:
        Simulator();

        using DevicePtr = std::shared_ptr<SimulatedDevice>;

        DevicePtr deviceFor (TUsbAudioHandle handle, TUsbAudioStatus& status);

        /** A driver call on the device behind a handle, under the lock: the handle's status when it names
            no plugged device, TSTATUS_INVALID_PARAMETER when argumentsValid is false, the failure queued for
            failureName (none when null), and otherwise what call (SimulatedDevice&) returns. */
        template <typename Call>
        TUsbAudioStatus withDevice (TUsbAudioHandle handle, bool argumentsValid, const char* failureName, Call&& call);
        DevicePtr findPlugged (const std::string& instanceId);
        void signalPnp();

        std::string plug (const std::vector<std::string>& arguments);
        std::string resolveDescriptionPath (const std::string& nameOrPath) const;

        std::recursive_mutex lock;
        std::vector<DevicePtr> plugged;
        std::vector<std::weak_ptr<SimulatedDevice>> snapshot;
        std::map<TUsbAudioHandle, std::weak_ptr<SimulatedDevice>> handles;
        TUsbAudioHandle nextHandle = 1;
        TUsbAudioEventHandle arrivalEvent = -1;
        TUsbAudioEventHandle removalEvent = -1;
        std::map<std::string, uint64_t> callCounts;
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
