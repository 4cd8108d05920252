/*
 * Answers USB Audio Class GET and SET requests from a description of a device and the state kept
 * since. handleGet and handleSet let a failure rule settle the request first, then pass it by
 * request code to the CUR, RANGE or MEM helpers, log the outcome, and last count it against the
 * panel rules. The helpers share the control map, the memory regions and a ring of change records,
 * which the host empties by reading the change queue. Changes from the device's side come in
 * through setControlFromDevice, setMemoryFromDevice and the clock and rate setters, and are not
 * logged.
 */
#include "platform/usbaudio_sim/SimulatedDevice.h"

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/SimulatedProfileManager.h"
#include "platform/usbaudio_sim/SimulatedSystemUnit.h"

#include <algorithm>
#include <cstring>

namespace usbaudiosim
{
    namespace
    {
        // OTHER does turn up in the log: a request with an unknown code is stalled, but logged all
        // the same.
        const char* requestName (uint8_t request)
        {
            switch (request)
            {
                case TUSBAUDIO_REQUEST_CUR:   return "CUR";
                case TUSBAUDIO_REQUEST_RANGE: return "RANGE";
                case TUSBAUDIO_REQUEST_MEM:   return "MEM";
                default:                      return "OTHER";
            }
        }

        std::string hexStatus (uint32_t status)
        {
            // The longest text is "0x", eight hex digits and the terminator, 11 characters in all.
            char text[16];
            std::snprintf (text, sizeof (text), "0x%x", status);
            return text;
        }

        // A MEM request carries its address in the two bytes that otherwise name a control:
        // selector 0x12 and channel 0x34 give 0x1234.
        uint32_t memoryAddress (uint8_t selector, uint8_t channel)
        {
            return (uint32_t) selector << 8 | channel;
        }

        /** The bytes, zero-padded to a width (longer ones are kept whole). */
        Bytes paddedTo (Bytes bytes, size_t width)
        {
            if (bytes.size() < width)
                bytes.resize (width, 0);

            return bytes;
        }

        /** The status of the first rule that matches, used up once its count runs out. */
        template <typename Matches>
        std::optional<uint32_t> takeFirstFailure (std::vector<FailureRule>& failures, Matches&& matches)
        {
            const auto found = std::find_if (failures.begin(), failures.end(), matches);

            if (found == failures.end())
                return std::nullopt;

            // Copied out first, because the erase below invalidates the iterator.
            const auto status = found->status;

            // Only a positive count runs down: a rule with count 2 fails two matching requests and
            // is erased on the second, while one that starts at 0 is never decremented and stays
            // until the rules are cleared.
            if (found->count > 0 && --found->count == 0)
                failures.erase (found);

            return status;
        }
    }

    std::string RequestLogEntry::toString() const
    {
        // The std::string around the first literal makes the rest string concatenation; two bare
        // character pointers cannot be added.
        return std::string (isSet ? "SET " : "GET ") + requestName (request)
             + " entity=" + std::to_string (entity)
             + " selector=" + std::to_string (selector)
             + " channel=" + std::to_string (channel)
             + " length=" + std::to_string (length)
             + " data=" + formatHexBytes (data)
             + " status=" + hexStatus (status);
    }

    SimulatedDevice::SimulatedDevice (DeviceDescription d, std::u16string id)
        : description (std::move (d)), instanceId (std::move (id))
    {
        // Each control keeps its description beside a live value that starts as a copy of the
        // described one; writes change the live value.
        for (const auto& [address, control] : description.controls)
            controls[address] = Control { control, control.value };

        memory = description.memory;
        failures = description.failures;
        // The ring gets its full size here and is indexed modulo that size. Without a described
        // change queue it is empty, and both getCur and queueChange turn away before they index
        // it.
        changeQueue.resize (description.changeQueue.has_value() ? description.changeQueueCapacity : 0);
        currentClockSource = description.currentClockSource;
        sampleRate = description.sampleRate;

        // Both helpers stay null when the description has no part for them, so each use tests the
        // pointer first.
        if (description.profileManager.has_value())
            profileManager = std::make_unique<SimulatedProfileManager> (*description.profileManager);

        if (description.systemUnit.has_value())
            systemUnit = std::make_unique<SimulatedSystemUnit> (*description.systemUnit);
    }

    // Defined here, where the profile manager and system unit are complete types: the header only
    // declares them, and unique_ptr needs the full type to delete its object.
    SimulatedDevice::~SimulatedDevice() = default;

    std::shared_ptr<SimulatedDevice> SimulatedDevice::rebooted() const
    {
        // The constructor sets everything up from the description, and the copies below then
        // replace what outlives a reboot. Failure rules therefore start again with their described
        // counts, and panel rules added since are gone.
        auto device = std::make_shared<SimulatedDevice> (description, instanceId);
        device->controls = controls;
        device->memory = memory;
        device->currentClockSource = currentClockSource;
        device->sampleRate = sampleRate;
        return device;
    }

    // Takes a new slot until the log holds requestLogCapacity entries, then overwrites the oldest.
    // The first request after the log is full lands in slot 0 and moves oldestLogged to 1, which
    // is where forEachLoggedRequest then starts.
    void SimulatedDevice::log (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel, uint32_t length,
                               const uint8_t* data, size_t numBytes, uint32_t status)
    {
        RequestLogEntry* slot = nullptr;

        if (requestLog.size() < requestLogCapacity)
        {
            // Reserves the whole ring at the first request, so that the entries are not moved as
            // the log grows.
            if (requestLog.capacity() < requestLogCapacity)
                requestLog.reserve (requestLogCapacity);

            slot = &requestLog.emplace_back();
        }
        else
        {
            slot = &requestLog[oldestLogged];
            oldestLogged = (oldestLogged + 1) % requestLog.size();
        }

        slot->isSet = isSet;
        slot->request = request;
        slot->entity = entity;
        slot->selector = selector;
        slot->channel = channel;
        slot->length = length;
        // assign reuses the room the slot's earlier bytes took, so an overwritten slot allocates
        // only for longer data than it has held.
        slot->data.assign (data, data + numBytes);
        slot->status = status;
    }

    // Serves the calls that are not requests, by operation name: the clock and rate setters ask
    // for "clock" and "sampleRate". Rules are tried in the order they were added, those of the
    // description first.
    std::optional<uint32_t> SimulatedDevice::takeFailure (const std::string& operation)
    {
        return takeFirstFailure (failures, [&operation] (const FailureRule& rule) { return rule.operation == operation; });
    }

    std::optional<uint32_t> SimulatedDevice::takeRequestFailure (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel)
    {
        return takeFirstFailure (failures, [&] (const FailureRule& rule) { return rule.matchesRequest (isSet, request, entity, selector, channel); });
    }

    // The channel is not compared, so a CUR read of this entity and selector reaches the queue
    // whatever channel it names.
    bool SimulatedDevice::isChangeQueue (uint8_t entity, uint8_t selector) const
    {
        return description.changeQueue.has_value()
            && description.changeQueue->first == entity
            && description.changeQueue->second == selector;
    }

    bool SimulatedDevice::isChangeQueueRead (const RequestLogEntry& entry) const
    {
        return ! entry.isSet && entry.request == TUSBAUDIO_REQUEST_CUR && isChangeQueue (entry.entity, entry.selector);
    }

    // Looks for a failure rule before anything else, so a request made to fail takes no record off
    // the change queue. The reply is built in a member buffer and then cut to the size the host
    // asked for.
    uint32_t SimulatedDevice::handleGet (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                         uint8_t* buffer, uint32_t size, uint32_t& transferred)
    {
        transferred = 0;
        auto& reply = replyBytes;
        reply.clear();
        uint32_t status = TSTATUS_SUCCESS;

        if (auto failure = takeRequestFailure (false, request, entity, selector, channel))
            status = *failure;
        else if (request == TUSBAUDIO_REQUEST_CUR)
            status = getCur (entity, selector, channel, reply);
        else if (request == TUSBAUDIO_REQUEST_RANGE)
            status = getRange (entity, selector, channel, reply);
        else if (request == TUSBAUDIO_REQUEST_MEM)
            status = getMem (entity, memoryAddress (selector, channel), size, reply);
        else
            status = TSTATUS_REQUEST_STALLED;

        if (status == TSTATUS_SUCCESS)
        {
            // The host's wLength bounds the reply; a device with less to say gives a short reply.
            reply.resize (std::min<size_t> (reply.size(), size));

            // An empty reply leaves the host's buffer untouched, and the request still succeeds
            // with 0 bytes transferred.
            if (! reply.empty())
                std::memcpy (buffer, reply.data(), reply.size());

            transferred = (uint32_t) reply.size();
        }
        else
        {
            // A refused request is logged without data, whatever a helper may have put in the
            // buffer.
            reply.clear();
        }

        log (false, request, entity, selector, channel, size, reply.data(), reply.size(), status);
        // Comes after the reply is built and logged, so the request that sets off a panel
        // selection still sees the state from before it.
        applyPanelRules (false, request, entity, selector, channel);
        return status;
    }

    // Runs like handleGet, but RANGE cannot be set and stalls like an unknown code. A SET
    // transfers all its bytes or, when refused, none.
    uint32_t SimulatedDevice::handleSet (uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                         const uint8_t* data, uint32_t size, uint32_t& transferred)
    {
        transferred = 0;
        // The helpers work on a reference to this member, so a nested handleSet on the same device
        // would replace the bytes under them.
        setBytes.assign (data, data + size);
        const auto& bytes = setBytes;
        uint32_t status = TSTATUS_SUCCESS;

        if (auto failure = takeRequestFailure (true, request, entity, selector, channel))
            status = *failure;
        else if (request == TUSBAUDIO_REQUEST_CUR)
            status = setCur (entity, selector, channel, bytes);
        else if (request == TUSBAUDIO_REQUEST_MEM)
            status = setMem (entity, memoryAddress (selector, channel), bytes);
        else
            status = TSTATUS_REQUEST_STALLED;

        if (status == TSTATUS_SUCCESS)
        {
            transferred = size;

            // Told only after a successful write, when the new value is already stored.
            if (profileManager != nullptr)
                profileManager->written (*this, entity);
        }

        // Unlike a failed GET, a refused SET is logged with its bytes: they are what the host
        // sent.
        log (true, request, entity, selector, channel, size, bytes.data(), bytes.size(), status);
        applyPanelRules (true, request, entity, selector, channel);
        return status;
    }

    // Each rule that matches counts down by one, and the first to reach 0 makes its selection.
    // Rules after that one do not count this request, because the loop ends there.
    void SimulatedDevice::applyPanelRules (bool isSet, uint8_t request, uint8_t entity, uint8_t selector, uint8_t channel)
    {
        for (auto rule = panelRules.begin(); rule != panelRules.end(); ++rule)
        {
            // The count goes down only when the match holds, as the second half of the condition
            // is not evaluated otherwise. With afterRequests 3, two matching requests leave 2 and
            // then 1, and the third fires the rule.
            if (! rule->match.matchesRequest (isSet, request, entity, selector, channel) || --rule->afterRequests > 0)
                continue;

            // The slot is saved and the rule erased before the selection, which therefore runs
            // with the rule already gone. The erase also invalidates the iterator, hence the
            // return below.
            const auto slot = rule->selectSlot;
            panelRules.erase (rule);

            if (profileManager != nullptr)
                profileManager->selectFromPanel (*this, slot);

            return;
        }
    }

    // Reading the change queue alters the device: each read takes one record off. The record is
    // gone even when handleGet then cuts the reply short for a small host buffer.
    uint32_t SimulatedDevice::getCur (uint8_t entity, uint8_t selector, uint8_t channel, Bytes& reply)
    {
        if (isChangeQueue (entity, selector))
        {
            // An empty queue is a successful read with its own marker record, not a stall, so a
            // polling host can tell "nothing new" from an error.
            if (numQueuedChanges == 0)
            {
                reply.assign (emptyQueueRecord.begin(), emptyQueueRecord.end());
            }
            else
            {
                const auto& record = changeQueue[firstQueuedChange];
                reply.assign (record.begin(), record.end());
                // Wraps round the ring: with a capacity of 4, the record after index 3 is at index
                // 0.
                firstQueuedChange = (firstQueuedChange + 1) % changeQueue.size();
                --numQueuedChanges;
            }

            return TSTATUS_SUCCESS;
        }

        const auto found = controls.find ({ entity, selector, channel });

        // An unknown control that is accepted reads as four zero bytes, but the read does not
        // create it; only a write does.
        if (found == controls.end())
            return description.acceptUnknownControls ? (reply.assign (4, 0), TSTATUS_SUCCESS) : TSTATUS_REQUEST_STALLED;

        // Copied into the reply's room rather than through a temporary.
        if (found->second.description.counts.empty())
            reply.assign (found->second.value.begin(), found->second.value.end());
        else
            reply = littleEndian ((int64_t) countOf (found->first, found->second), found->second.value.size());

        return TSTATUS_SUCCESS;
    }

    // Worked out afresh from the live values, so no stored count can go stale. Counted channels
    // share the counter's entity and selector, and one that does not exist adds nothing. Channels
    // 1, 2 and 3 holding 0, 1 and 5 give a count of 2.
    size_t SimulatedDevice::countOf (const ControlAddress& counter, const Control& control) const
    {
        return (size_t) std::count_if (control.description.counts.begin(), control.description.counts.end(), [&] (uint8_t channel)
        {
            const auto counted = controls.find ({ counter.entity, counter.selector, channel });
            return counted != controls.end()
                && std::any_of (counted->second.value.begin(), counted->second.value.end(), [] (uint8_t b) { return b != 0; });
        });
    }

    // Callers take this snapshot before they store a value and hand it to queueChangedCounts
    // afterwards; taken later, it would already hold the new counts.
    std::vector<std::pair<ControlAddress, size_t>> SimulatedDevice::countersOf (const ControlAddress& address) const
    {
        std::vector<std::pair<ControlAddress, size_t>> counters;
        // The two bounds enclose channels 0 to 255 of one entity and selector, which relies on the
        // map ordering addresses by entity, then selector, then channel.
        const auto first = controls.lower_bound ({ address.entity, address.selector, 0 });
        const auto last = controls.upper_bound ({ address.entity, address.selector, 255 });

        for (auto it = first; it != last; ++it)
        {
            const auto& counts = it->second.description.counts;

            if (std::find (counts.begin(), counts.end(), address.channel) != counts.end())
                counters.emplace_back (it->first, countOf (it->first, it->second));
        }

        return counters;
    }

    void SimulatedDevice::queueChangedCounts (const std::vector<std::pair<ControlAddress, size_t>>& before)
    {
        // A count the device keeps changes on the device's side: it reports that like any change of its own.
        for (const auto& [counter, count] : before)
            if (countOf (counter, controls.at (counter)) != count)
                queueChange (counter);
    }

    uint32_t SimulatedDevice::getRange (uint8_t entity, uint8_t selector, uint8_t channel, Bytes& reply) const
    {
        const auto found = controls.find ({ entity, selector, channel });

        if (found == controls.end() || found->second.description.ranges.empty())
            return TSTATUS_REQUEST_STALLED;

        // wNumSubRanges, then (MIN, MAX, RES) of the control's width per sub-range.
        const auto& ranges = found->second.description.ranges;
        const auto width = found->second.value.size();
        // Two sub-ranges of a 2-byte control make 14 bytes: 2 for the number of sub-ranges, then 2
        // times 3 values of 2 bytes.
        reply = littleEndian ((int64_t) ranges.size(), 2);

        for (const auto& range : ranges)
            for (const auto value : range)
            {
                const auto bytes = littleEndian (value, width);
                reply.insert (reply.end(), bytes.begin(), bytes.end());
            }

        return TSTATUS_SUCCESS;
    }

    // The first region that answers for the address settles the read; a later one that overlaps it
    // is not asked.
    uint32_t SimulatedDevice::getMem (uint8_t entity, uint32_t address, uint32_t length, Bytes& reply) const
    {
        for (const auto& region : memory)
        {
            if (! region.answers (entity, address))
                continue;

            // A read runs on over the following records; past the data the reply is short, or empty.
            const auto start = std::min (region.byteOffsetOf (address), region.bytes.size());
            // The start was held to the end of the data, so this unsigned subtraction cannot wrap.
            // With 100 bytes stored, a read of 20 at offset 90 gives 10 bytes, and one at offset
            // 120 gives none.
            const auto count = std::min<size_t> (region.bytes.size() - start, length);
            reply.assign (region.bytes.begin() + (std::ptrdiff_t) start, region.bytes.begin() + (std::ptrdiff_t) (start + count));
            return TSTATUS_SUCCESS;
        }

        return TSTATUS_REQUEST_STALLED;
    }

    // A write passes the change queue, the profile manager and the system unit before it reaches
    // the plain controls. There it must pass the read-only, width and range tests before anything
    // is stored, so a refused write leaves the control as it was.
    uint32_t SimulatedDevice::setCur (uint8_t entity, uint8_t selector, uint8_t channel, const Bytes& data)
    {
        if (isChangeQueue (entity, selector))
            return TSTATUS_REQUEST_STALLED;

        // A returned status, success included, ends the write here and the control map below is
        // not consulted; no status means the write goes on to the next handler.
        if (profileManager != nullptr)
            if (const auto status = profileManager->handleSet (*this, entity, selector, channel, data))
                return *status;

        if (systemUnit != nullptr)
            if (const auto status = systemUnit->handleSet (*this, entity, selector, channel, data))
                return *status;

        const auto found = controls.find ({ entity, selector, channel });

        if (found == controls.end())
        {
            // An empty write cannot create a control, as the bytes of the first write set its
            // width.
            if (! description.acceptUnknownControls || data.empty())
                return TSTATUS_REQUEST_STALLED;

            controls[{ entity, selector, channel }] = Control { ControlDescription { data }, data };
            return TSTATUS_SUCCESS;
        }

        auto& control = found->second;

        // Read-only holds for the host alone: setControlFromDevice does not test it.
        if (control.description.readOnly)
            return TSTATUS_REQUEST_STALLED;

        // A text field takes any length up to its width and keeps the rest zero.
        if (control.description.variableWidth)
        {
            if (data.empty() || data.size() > control.value.size())
                return TSTATUS_REQUEST_STALLED;

            // Three bytes written to a field 8 wide are stored with five zeros after them, so
            // nothing of a longer earlier text remains.
            control.value = paddedTo (data, control.value.size());
            return TSTATUS_SUCCESS;
        }

        // A device stalls a SET of the wrong width, or a value outside its ranges.
        const auto setWidth = control.description.setWidth != 0 ? control.description.setWidth : control.value.size();

        // setWidth differs from the stored width when a control is written narrower than it is
        // read. With a setWidth of 1 and a 2-byte value, one byte is accepted here, and a signed
        // ff is stored below as ff ff.
        if (data.size() != setWidth)
            return TSTATUS_REQUEST_STALLED;

        if (! control.description.ranges.empty() && data.size() <= 8)
        {
            // The sign decides the comparison: the bytes 00 ff are -256 when signed and 65280 when
            // not.
            const auto value = fromLittleEndian (data, control.description.isSigned);
            // Only MIN and MAX are tested, and one matching sub-range is enough. A value that
            // falls between steps of RES is accepted.
            const auto inRange = std::any_of (control.description.ranges.begin(), control.description.ranges.end(),
                                              [value] (const auto& range) { return value >= range[0] && value <= range[1]; });

            if (! inRange)
                return TSTATUS_REQUEST_STALLED;
        }

        // Must come before the value is stored, since queueChangedCounts compares against these
        // counts.
        const auto countsBefore = countersOf ({ entity, selector, channel });

        // A control written narrower than it is read keeps the value extended to its whole width.
        if (setWidth == control.value.size() || data.size() > 8)
            control.value.assign (data.begin(), data.end());
        else
            control.value = littleEndian (fromLittleEndian (data, control.description.isSigned), control.value.size());

        // Going from 1 to 5 leaves a count alone; going from 0 to 1 changes it and queues the
        // counter. The control just written gets no record from this, as the host made that change
        // itself.
        queueChangedCounts (countsBefore);

        // Writing 0 to a counting control clears what it counts, each cleared control reported.
        if (! control.description.counts.empty()
            && std::all_of (data.begin(), data.end(), [] (uint8_t b) { return b == 0; }))
        {
            for (const auto counted : control.description.counts)
            {
                const auto found = controls.find ({ entity, selector, counted });

                // Counted controls that are already zero are passed over, so the host gets no
                // record for something that did not change.
                if (found != controls.end() && std::any_of (found->second.value.begin(), found->second.value.end(), [] (uint8_t b) { return b != 0; }))
                {
                    std::fill (found->second.value.begin(), found->second.value.end(), 0);
                    queueChange (found->first);
                }
            }
        }

        return TSTATUS_SUCCESS;
    }

    uint32_t SimulatedDevice::setMem (uint8_t entity, uint32_t address, const Bytes& data)
    {
        for (auto& region : memory)
        {
            if (! region.answers (entity, address))
                continue;

            // A write must fit in the region from its record on; the device stalls one that does not.
            const auto start = region.byteOffsetOf (address);

            // With a capacity of 64, four bytes at offset 60 fit and five stall. Nothing is
            // written in part.
            if (start + data.size() > region.capacity())
                return TSTATUS_REQUEST_STALLED;

            // Data grows only as far as it is written, and a gap before the new bytes reads as
            // zero: 4 bytes at offset 20 of a region holding 10 make it 24 long, with 10 to 19
            // zero.
            if (start + data.size() > region.bytes.size())
                region.bytes.resize (start + data.size(), 0);

            std::copy (data.begin(), data.end(), region.bytes.begin() + (std::ptrdiff_t) start);
            return TSTATUS_SUCCESS;
        }

        return TSTATUS_REQUEST_STALLED;
    }

    // The device may change what the host may not: read-only, width and ranges are not tested
    // here. A control that is not variable-width takes the bytes as given, and with them their
    // length.
    void SimulatedDevice::setControlFromDevice (const ControlAddress& address, const Bytes& value, bool queue)
    {
        const auto countsBefore = countersOf (address);
        auto found = controls.find (address);

        if (found == controls.end())
            controls[address] = Control { ControlDescription { value }, value };
        else if (found->second.description.variableWidth)
            found->second.value = paddedTo (value, found->second.value.size());
        else
            found->second.value = value;

        // Without queueing, counters whose count moved stay unreported too, not just the control
        // itself.
        if (queue)
        {
            queueChange (address);
            queueChangedCounts (countsBefore);
        }
    }

    // The pointer leads into the control map, so it shows later writes and must not outlive this
    // device; a reboot makes another one. Counting controls give null because their stored bytes
    // are not what a read answers.
    const Bytes* SimulatedDevice::findStoredValue (const ControlAddress& address) const
    {
        const auto found = controls.find (address);
        return found != controls.end() && found->second.description.counts.empty() ? &found->second.value : nullptr;
    }

    // Answers as a CUR read of a stored or counting control would, but takes nothing off the
    // change queue and gives no zeros for unknown controls, even when the description accepts
    // them.
    std::optional<Bytes> SimulatedDevice::getControl (const ControlAddress& address) const
    {
        const auto found = controls.find (address);

        if (found == controls.end())
            return std::nullopt;

        if (! found->second.description.counts.empty())
            return littleEndian ((int64_t) countOf (found->first, found->second), found->second.value.size());

        return found->second.value;
    }

    bool SimulatedDevice::setMemoryFromDevice (uint8_t entity, uint32_t address, const Bytes& bytes)
    {
        if (setMem (entity, address, bytes) != TSTATUS_SUCCESS)
            return false;

        // The profile manager hears of the write once the bytes are stored, and not at all when
        // they were refused.
        if (profileManager != nullptr)
            profileManager->memoryWritten (*this, entity, address);

        return true;
    }

    // Searches in the same order as getMem and setMem, so it finds the region they would use. The
    // pointer leads into the device's own memory and ends with it.
    MemoryRegion* SimulatedDevice::findMemoryRegion (uint8_t entity, uint32_t address)
    {
        for (auto& region : memory)
            if (region.answers (entity, address))
                return &region;

        return nullptr;
    }

    std::vector<std::pair<ControlAddress, Bytes>> SimulatedDevice::getControlsOf (uint8_t entity) const
    {
        std::vector<std::pair<ControlAddress, Bytes>> found;

        for (const auto& [address, control] : controls)
            if (address.entity == entity)
                found.emplace_back (address, control.value);

        return found;
    }

    // Goes straight to getMem, so looking at memory this way is not logged and uses up no failure
    // or panel rule. A read past the data gives empty bytes, not nullopt.
    std::optional<Bytes> SimulatedDevice::getMemory (uint8_t entity, uint32_t address, uint32_t length) const
    {
        Bytes reply;

        if (getMem (entity, address, length, reply) != TSTATUS_SUCCESS)
            return std::nullopt;

        return reply;
    }

    bool SimulatedDevice::queueChange (const ControlAddress& address)
    {
        if (! description.changeQueue.has_value())
            return false;

        // Entity 10, selector 2, channel 1 becomes 2, 1, 0, 10. The third byte is the channel's
        // high half, which stays 0 because channels here have 8 bits.
        const ChangeRecord record { address.selector, address.channel, 0, address.entity };

        // A record already waiting stands for this change too: the host reads the control when it comes.
        for (size_t i = 0; i < numQueuedChanges; ++i)
            if (changeQueue[(firstQueuedChange + i) % changeQueue.size()] == record)
                return true;

        if (numQueuedChanges >= changeQueue.size())
        {
            // Lost changes are not dropped silently: one overflow record takes the place of all that
            // waited, and tells the host to read every control back. What comes after it is new.
            changeQueue[0] = overflowRecord;
            firstQueuedChange = 0;
            numQueuedChanges = 1;
            return true;
        }

        // The old count gives the first free place and is then raised: with a capacity of 4, a
        // first index of 3 and 2 waiting, the record goes to index 1 and 3 are waiting.
        changeQueue[(firstQueuedChange + numQueuedChanges++) % changeQueue.size()] = record;
        return true;
    }

    bool SimulatedDevice::isClockValid (const ClockSourceDescription& source) const
    {
        // The clock source's validity control (selector 2) is the truth once the device has one:
        // a clock lost on the device shows in the driver's record too.
        if (source.unitId != 0)
            if (const auto validity = getControl ({ (uint8_t) source.unitId, clockValidSelector, 0 }); validity.has_value())
                return std::any_of (validity->begin(), validity->end(), [] (uint8_t b) { return b != 0; });

        // Reached when the source names no unit, or when its unit has no validity control.
        return source.valid;
    }

    // The failure rule is taken before the id is looked up, so an unknown id uses up a counted
    // rule as well.
    uint32_t SimulatedDevice::setCurrentClockSource (uint32_t clockSourceId)
    {
        if (auto failure = takeFailure ("clock"))
            return *failure;

        const auto& sources = description.clockSources;
        const auto found = std::find_if (sources.begin(), sources.end(), [clockSourceId] (const auto& s) { return s.id == clockSourceId; });

        if (found == sources.end())
            return TSTATUS_INVALID_PARAMETER;

        // Choosing the current source again is not filtered out: its selector change is queued
        // once more, whereas setSampleRate reports only a different rate.
        currentClockSource = clockSourceId;

        // The clock selector follows, and the device reports its change like any other.
        if (description.clockSelectorEntity.has_value() && found->selectorPin != 0)
            setControlFromDevice ({ *description.clockSelectorEntity, 1, 0 }, { (uint8_t) found->selectorPin }, true);

        // The device runs at the rate of a valid clock it is switched to.
        if (found->unitId != 0 && isClockValid (*found))
            if (const auto rate = getControl ({ (uint8_t) found->unitId, 1, 0 }); rate.has_value() && rate->size() == 4)
                if (const auto hz = (uint32_t) fromLittleEndian (*rate, false); hz != 0 && hz != sampleRate)
                {
                    // Only a 4-byte, non-zero rate that differs from the present one gets here: 80
                    // bb 00 00 is 48000 Hz. It is not checked against the described sample rates.
                    sampleRate = hz;

                    if (systemUnit != nullptr)
                        systemUnit->sampleRateChanged (*this, hz);
                }

        return TSTATUS_SUCCESS;
    }

    uint32_t SimulatedDevice::setSampleRate (uint32_t rate)
    {
        if (auto failure = takeFailure ("sampleRate"))
            return *failure;

        const auto& rates = description.sampleRates;

        // An empty list of rates sets no limit, and any rate is then taken.
        if (! rates.empty() && std::find (rates.begin(), rates.end(), rate) == rates.end())
            return TSTATUS_INVALID_PARAMETER;

        sampleRate = rate;

        // The current clock source's sampling-frequency control (selector 1) follows.
        for (const auto& source : description.clockSources)
        {
            // Other sources keep their own rate, which setCurrentClockSource picks up when the
            // device is switched to one of them.
            if (source.id != currentClockSource || source.unitId == 0)
                continue;

            const ControlAddress address { (uint8_t) source.unitId, 1, 0 };

            // Reported only when it changes, as the device does.
            if (auto value = getControl (address); value.has_value() && value->size() == 4 && *value != littleEndian (rate, 4))
                setControlFromDevice (address, littleEndian (rate, 4), true);
        }

        // Told on each accepted call, even when the rate is the one already set; after a switch of
        // clock it is told only of a new rate.
        if (systemUnit != nullptr)
            systemUnit->sampleRateChanged (*this, rate);

        return TSTATUS_SUCCESS;
    }
}
