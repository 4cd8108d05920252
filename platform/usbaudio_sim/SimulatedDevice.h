#pragma once

#include "platform/usbaudio_sim/DeviceDescription.h"
#include "platform/usbaudio_sim/PanelRule.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace usbaudiosim
{
    /** One request as the device received it: the bytes are those sent (SET) or replied (GET). */
    struct RequestLogEntry
    {
        bool isSet = false;
        uint8_t request = 0;
        uint8_t entity = 0;
        uint8_t selector = 0;
        uint8_t channel = 0;
        uint32_t length = 0;    // the length the host asked for or sent
        Bytes data;
        uint32_t status = 0;

        /** "GET CUR entity=10 selector=1 channel=0 length=4 data=80bb0000 status=0x0" */
        std::string toString() const;
    };

    class SimulatedProfileManager;
    class SimulatedSystemUnit;

    /** A plugged device: its description and the state it keeps while plugged. Not thread-safe;
        the simulator serialises every call.
    */
    class SimulatedDevice
    {
    public:
        SimulatedDevice (DeviceDescription description, std::u16string instanceId);
        ~SimulatedDevice();

        const DeviceDescription& getDescription() const noexcept { return description; }
        const std::u16string& getInstanceId() const noexcept { return instanceId; }

        /** An Audio Class GET; fills `buffer` with the reply (possibly short) and logs the request. */
        uint32_t handleGet (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                            uint8_t* buffer, uint32_t size, uint32_t& transferred);

        /** An Audio Class SET; logs the request. */
        uint32_t handleSet (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                            const uint8_t* data, uint32_t size, uint32_t& transferred);

        /** The failure status a non-request call gets now (consuming a counted rule), if any. */
        std::optional<uint32_t> takeFailure (const std::string& operation);

        void addFailure (const FailureRule& rule)   { failures.push_back (rule); }
        void addPanelRule (const PanelRule& rule)   { panelRules.push_back (rule); }

        /** Forgets the failure rules and the panel rules. */
        void clearFailures()                        { failures.clear(); panelRules.clear(); }
        size_t getNumFailures() const noexcept      { return failures.size(); }

        /** The rules that may make a read answer otherwise than the last one: failures and panel rules. */
        size_t getNumRules() const noexcept         { return failures.size() + panelRules.size(); }

        /** A change made on the device itself: stores the value and, unless told not to, queues the
            change record the host polls for. The control is created when it did not exist.
        */
        void setControlFromDevice (const ControlAddress& address, const Bytes& value, bool queueChange);
        std::optional<Bytes> getControl (const ControlAddress& address) const;

        /** The stored bytes of a control that counts nothing, without a copy; null when there is none. */
        const Bytes* findStoredValue (const ControlAddress& address) const;

        /** Writes device memory from the device side, at a MEM address (see MemoryRegion); false when
            no region answers for the address or the bytes do not fit in it from there.
        */
        bool setMemoryFromDevice (uint8_t entity, uint32_t address, const Bytes& bytes);

        /** The region that answers for a MEM address, or none. */
        MemoryRegion* findMemoryRegion (uint8_t entity, uint32_t address);

        /** Every control of an entity with its current bytes, in address order. */
        std::vector<std::pair<ControlAddress, Bytes>> getControlsOf (uint8_t entity) const;

        /** What a GET MEM of this length at the address replies; nothing when it would stall. */
        std::optional<Bytes> getMemory (uint8_t entity, uint32_t address, uint32_t length) const;

        /** A change record: selector, channel low, channel high, unit. */
        using ChangeRecord = std::array<uint8_t, 4>;

        /** What a read of an empty change queue answers. */
        static constexpr ChangeRecord emptyQueueRecord { 0xff, 0, 0, 0 };

        /** What takes the place of the queued records when one more does not fit: changes were lost and
            the host must read every control back. No Audio Class control uses selector 0xFE.
        */
        static constexpr ChangeRecord overflowRecord { 0xfe, 0, 0, 0 };

        /** Queues a change record unless the same record is waiting already. When the queue is full,
            its records give way to the overflow record, and later records queue after it. False only
            without a queue: otherwise the host hears of the change, by its record or by reading back.
        */
        bool queueChange (const ControlAddress& address);
        size_t getNumQueuedChanges() const noexcept { return numQueuedChanges; }

        /** Calls the function with every logged request, oldest first. */
        template <typename Function>
        void forEachLoggedRequest (Function&& function) const
        {
            for (size_t i = 0; i < requestLog.size(); ++i)
                function (requestLog[(oldestLogged + i) % requestLog.size()]);
        }

        size_t getNumLoggedRequests() const noexcept { return requestLog.size(); }

        /** Whether a logged request is a read of the change queue, which a host polls all the time. */
        bool isChangeQueueRead (const RequestLogEntry& entry) const;
        void clearRequestLog() { requestLog.clear(); oldestLogged = 0; }

        const std::vector<ClockSourceDescription>& getClockSources() const noexcept { return description.clockSources; }
        uint32_t getCurrentClockSource() const noexcept { return currentClockSource; }

        /** Whether a clock source is valid now: its validity control when the device has one, else
            what the description says.
        */
        bool isClockValid (const ClockSourceDescription& source) const;

        /** The Audio Class clock source's validity control. */
        static constexpr uint8_t clockValidSelector = 2;
        uint32_t setCurrentClockSource (uint32_t clockSourceId);
        uint32_t getSampleRate() const noexcept { return sampleRate; }
        uint32_t setSampleRate (uint32_t rate);

        /** The profile slots' behaviour, when the device keeps profiles. */
        SimulatedProfileManager* getProfileManager() const noexcept { return profileManager.get(); }

        /** Asks for a reboot; the simulator carries it out once the request that asked has returned. */
        void requestReboot() noexcept { rebootRequested = true; }
        bool takeRebootRequest() noexcept { return std::exchange (rebootRequested, false); }

        /** The device as it comes back from a reboot: controls, memory, clock and rate kept; no
            queued changes, no log, no open handles.
        */
        std::shared_ptr<SimulatedDevice> rebooted() const;

        int openHandles = 0;

        /** The log keeps this many latest requests (polling every 5 ms would fill any memory). */
        static constexpr size_t requestLogCapacity = 10000;

    private:
        struct Control
        {
            ControlDescription description;
            Bytes value;
        };

        uint32_t getCur (uint8_t entity, uint8_t selector, uint8_t channel, Bytes& reply);
        uint32_t getRange (uint8_t entity, uint8_t selector, uint8_t channel, Bytes& reply) const;
        uint32_t getMem (uint8_t entity, uint32_t address, uint32_t length, Bytes& reply) const;
        uint32_t setCur (uint8_t entity, uint8_t selector, uint8_t channel, const Bytes& data);
        uint32_t setMem (uint8_t entity, uint32_t address, const Bytes& data);
        std::optional<uint32_t> takeRequestFailure (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel);
        bool isChangeQueue (uint8_t entity, uint8_t selector) const;

        /** How many of the controls a counting control counts are non-zero now. */
        size_t countOf (const ControlAddress& counter, const Control& control) const;

        /** The counting controls that count this control, with their counts now. */
        std::vector<std::pair<ControlAddress, size_t>> countersOf (const ControlAddress& address) const;

        /** Queues the change record of each of those counters whose count is no longer what it was. */
        void queueChangedCounts (const std::vector<std::pair<ControlAddress, size_t>>& before);
        /** Logs a request; the bytes are copied into a slot of the log that keeps its room. */
        /** Counts a request against the panel rules and makes the selection of one that is due. */
        void applyPanelRules (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel);

        void log (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel, uint32_t length,
                  const uint8_t* data, size_t numBytes, uint32_t status);

        DeviceDescription description;
        std::u16string instanceId;
        std::map<ControlAddress, Control> controls;
        std::vector<MemoryRegion> memory;
        std::vector<ChangeRecord> changeQueue;   // a ring of the queue's capacity
        size_t firstQueuedChange = 0, numQueuedChanges = 0;
        std::vector<FailureRule> failures;
        std::vector<PanelRule> panelRules;
        // A ring of requestLogCapacity slots, each keeping the room its bytes took, and the bytes of the
        // request being answered: a request allocates nothing once the ring has gone round.
        std::vector<RequestLogEntry> requestLog;
        size_t oldestLogged = 0;
        Bytes replyBytes, setBytes;
        uint32_t currentClockSource = 0;
        uint32_t sampleRate = 0;
        std::unique_ptr<SimulatedProfileManager> profileManager;
        std::unique_ptr<SimulatedSystemUnit> systemUnit;
        bool rebootRequested = false;
    };
}
