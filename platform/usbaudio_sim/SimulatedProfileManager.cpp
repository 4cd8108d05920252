/*
 * Keeps profiles in a simulated device's own controls and memory, holding nothing itself but the
 * unit numbers. handleSet() runs the host's operations: saving serialises the live settings into
 * records through liveSettings() and stores them with storeSlot(), and recall() parses the same
 * records back. A slot counts as occupied when its validity control is non-zero, which
 * memoryWritten() derives from whether the slot has data. Writers and readers of the record layout
 * must therefore change together, and slot data must be followed by memoryWritten() to take
 * effect.
 */
#include "platform/usbaudio_sim/SimulatedProfileManager.h"

#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/SimulatedDevice.h"
#include "shared/bytes/ProfileSlotChecksum.h"

#include <algorithm>

namespace usbaudiosim
{
    namespace
    {
        constexpr size_t nameFieldSize = 32;

        bool contains (const std::vector<uint8_t>& units, uint8_t entity)
        {
            return std::find (units.begin(), units.end(), entity) != units.end();
        }

        /** A name as the device keeps it: the text up to its first zero, at most 31 bytes, zero-padded. */
        Bytes nameField (const Bytes& text)
        {
            // The cut to 31 bytes before padding to 32 keeps at least one closing zero: a 32-byte
            // name without a zero loses its last byte.
            Bytes field (text.begin(), std::find (text.begin(), text.end(), uint8_t (0)));
            field.resize (std::min (field.size(), nameFieldSize - 1));
            field.resize (nameFieldSize, 0);
            return field;
        }
    }

    SimulatedProfileManager::SimulatedProfileManager (ProfileManagerDescription description)
        : units (std::move (description))
    {
    }

    // A control the device doesn't have reads as 0, so callers can't tell it from a stored 0;
    // write32() checks for presence separately for that reason.
    int32_t SimulatedProfileManager::read32 (const SimulatedDevice& device, uint8_t entity, uint8_t selector, uint8_t channel) const
    {
        // Read in place: every write of a live setting comes through here.
        if (const auto* stored = device.findStoredValue ({ entity, selector, channel }))
            return (int32_t) fromLittleEndian (*stored, true);

        const auto value = device.getControl ({ entity, selector, channel });
        return value.has_value() ? (int32_t) fromLittleEndian (*value, true) : 0;
    }

    void SimulatedProfileManager::write32 (SimulatedDevice& device, uint8_t entity, uint8_t selector, uint8_t channel, int32_t value)
    {
        // Only a change is reported, as the device does.
        const bool present = device.findStoredValue ({ entity, selector, channel }) != nullptr
                          || device.getControl ({ entity, selector, channel }).has_value();

        // The presence test matters for a first write of 0, such as the list position of the first
        // profile: read32() would answer 0 for the missing control and the write would be skipped
        // as no change.
        if (! present || read32 (device, entity, selector, channel) != value)
            device.setControlFromDevice ({ entity, selector, channel }, littleEndian (value, 4), true);
    }

    bool SimulatedProfileManager::isValid (const SimulatedDevice& device, int slot) const
    {
        // The range test must come before the cast to a channel byte, where 256 would turn into
        // channel 0 and -1 into 255. It also makes a current profile of -1, meaning none, invalid.
        return slot >= 0 && slot < numSlots && read32 (device, units.slotUnit, slotValid, (uint8_t) slot) != 0;
    }

    Bytes SimulatedProfileManager::slotData (SimulatedDevice& device, int slot) const
    {
        // A slot's number sits above the 8-bit page number, so slot 3 starts at 0x300. The result
        // is a copy, which later writes to the slot don't disturb; a missing region gives the same
        // empty result as an empty slot.
        const auto* region = device.findMemoryRegion (units.managerUnit, (uint32_t) slot << 8);
        return region != nullptr ? region->bytes : Bytes();
    }

    void SimulatedProfileManager::storeSlot (SimulatedDevice& device, int slot, const Bytes& data)
    {
        if (auto* region = device.findMemoryRegion (units.managerUnit, (uint32_t) slot << 8))
        {
            region->bytes = data;
            // Data beyond the region's capacity is dropped. The checksum below is taken from what
            // was stored, not from the data passed in.
            region->bytes.resize (std::min (data.size(), region->capacity()));
        }

        memoryWritten (device, units.managerUnit, (uint32_t) slot << 8);
    }

    void SimulatedProfileManager::memoryWritten (SimulatedDevice& device, uint8_t entity, uint32_t address)
    {
        // Any address within a slot leads to the same slot: 0x305 >> 8 is 3. Checksum and validity
        // are then recomputed over the slot's whole data, not just the page written.
        const auto slot = (int) (address >> 8);

        if (entity != units.managerUnit || slot >= numSlots)
            return;

        const auto data = slotData (device, slot);
        const auto checksum = tavra::profileSlotChecksum (data.data(), data.size());
        device.setControlFromDevice ({ units.slotUnit, slotChecksum, (uint8_t) slot }, littleEndian (checksum, 4), false);
        // Emptying a slot's data is what frees it, since validity becomes 0 here. The checksum is
        // set first, so it already matches when the validity change is reported.
        write32 (device, units.slotUnit, slotValid, (uint8_t) slot, data.empty() ? 0 : 1);
    }

    int SimulatedProfileManager::firstFreeSlot (const SimulatedDevice& device) const
    {
        for (int slot = 0; slot < numSlots; ++slot)
            if (! isValid (device, slot))
                return slot;

        return -1;
    }

    int SimulatedProfileManager::nextPosition (const SimulatedDevice& device) const
    {
        // Positions 0, 1 and 2 in use give 3, and no valid slot gives 0. The cap keeps the result
        // at 31 or below even if a test placed a larger position.
        int next = 0;

        for (int slot = 0; slot < numSlots; ++slot)
            if (isValid (device, slot))
                next = std::max (next, read32 (device, units.slotUnit, slotPosition, (uint8_t) slot) + 1);

        return std::min (next, numSlots - 1);
    }

    Bytes SimulatedProfileManager::liveSettings (SimulatedDevice& device) const
    {
        Bytes data;

        for (const auto unit : units.settingsUnits)
            for (const auto& [address, value] : device.getControlsOf (unit))
            {
                // A control record is four header bytes and the value, so a 4-byte value takes 8
                // bytes. recall() relies on this order and on the length byte to find the next
                // record.
                data.insert (data.end(), { address.entity, address.selector, address.channel, (uint8_t) value.size() });
                data.insert (data.end(), value.begin(), value.end());
            }

        // The regions as the description lists them, with the bytes they hold now.
        for (const auto& described : device.getDescription().memory)
        {
            if (! isSettingsMemory (described))
                continue;

            if (const auto* region = device.findMemoryRegion (described.entity, described.offset))
            {
                // A region record has a 10-byte header: marker, entity, 4 bytes of address, 4 of
                // length. The length is wider than in a control record because a region can exceed
                // 255 bytes.
                const auto address = littleEndian (region->offset, 4), length = littleEndian ((uint32_t) region->bytes.size(), 4);
                data.insert (data.end(), { memoryRecord, region->entity });
                data.insert (data.end(), address.begin(), address.end());
                data.insert (data.end(), length.begin(), length.end());
                data.insert (data.end(), region->bytes.begin(), region->bytes.end());
            }
        }

        return data;
    }

    bool SimulatedProfileManager::isSettingsMemory (const MemoryRegion& region) const
    {
        // A region of a settings unit that the device reports when it changes it (the room correction's
        // records); a meter bank changes all the time unreported, and is no setting a profile holds.
        return contains (units.settingsUnits, region.entity) && region.notice.has_value();
    }

    void SimulatedProfileManager::restoreMemory (SimulatedDevice& device, uint8_t entity, uint32_t address, const Bytes& bytes)
    {
        auto* region = device.findMemoryRegion (entity, address);

        // Bytes are taken only at the exact start of a settings region and only if they fit. Equal
        // bytes return early too, so an unchanged region queues no notice.
        if (region == nullptr || ! isSettingsMemory (*region) || region->offset != address || region->bytes == bytes || bytes.size() > std::max (region->capacity(), region->bytes.size()))
            return;

        region->bytes = bytes;

        if (region->notice.has_value())
            device.queueChange ({ entity, region->notice->first, (uint8_t) region->notice->second });
    }

    // Walks the records from the start and stops at the first one that runs past the end of the
    // data; settings applied before that stay applied. An empty slot changes no setting, but still
    // clears the unsaved flag.
    void SimulatedProfileManager::recall (SimulatedDevice& device, int slot)
    {
        const auto data = slotData (device, slot);

        // The settings the slot holds come back, each reported as the device changes it.
        for (size_t i = 0; i + 4 <= data.size();)
        {
            // The marker stands where a control record has its entity, so it must be tested before
            // the bytes are read as a control address.
            if (data[i] == memoryRecord)
            {
                if (i + 10 > data.size())
                    break;

                const auto entity = data[i + 1];
                const auto address = (uint32_t) fromLittleEndian (Bytes (data.begin() + (std::ptrdiff_t) i + 2, data.begin() + (std::ptrdiff_t) i + 6), false);
                const auto length = (size_t) fromLittleEndian (Bytes (data.begin() + (std::ptrdiff_t) i + 6, data.begin() + (std::ptrdiff_t) i + 10), false);

                if (i + 10 + length > data.size())
                    break;

                if (contains (units.settingsUnits, entity))
                    restoreMemory (device, entity, address, Bytes (data.begin() + (std::ptrdiff_t) (i + 10), data.begin() + (std::ptrdiff_t) (i + 10 + length)));

                i += 10 + length;
                continue;
            }

            const ControlAddress address { data[i], data[i + 1], data[i + 2] };
            const size_t length = data[i + 3];

            if (i + 4 + length > data.size())
                break;

            const Bytes value (data.begin() + (std::ptrdiff_t) (i + 4), data.begin() + (std::ptrdiff_t) (i + 4 + length));
            // Advances before the entity test, so that skipping a record of a foreign unit still
            // moves on to the next one.
            i += 4 + length;

            if (! contains (units.settingsUnits, address.entity))
                continue;

            // Only a control the device has now, with a value of the same size, is restored; other
            // records are passed over without an error.
            if (const auto current = device.getControl (address); current.has_value() && current->size() == value.size() && *current != value)
                device.setControlFromDevice (address, value, true);
        }

        // Comes last because the live settings match the slot only once the records have been
        // applied.
        setUnsaved (device, false);
    }

    // Gives a free slot its name and list position but leaves it invalid: it becomes a profile
    // only when the caller stores data in it with storeSlot(). Until then firstFreeSlot() would
    // return the same slot again. Returns -1, with nothing written, when all 32 are taken.
    int SimulatedProfileManager::createProfile (SimulatedDevice& device, const Bytes& name)
    {
        const auto slot = firstFreeSlot (device);

        if (slot < 0)
            return -1;

        device.setControlFromDevice ({ units.slotUnit, slotName, (uint8_t) slot }, nameField (name), true);
        // The new slot isn't valid yet, so a position left over from its earlier use doesn't count
        // in nextPosition().
        write32 (device, units.slotUnit, slotPosition, (uint8_t) slot, nextPosition (device));
        return slot;
    }

    void SimulatedProfileManager::setUnsaved (SimulatedDevice& device, bool unsaved)
    {
        write32 (device, units.managerUnit, unsavedChanges, 0, unsaved ? 1 : 0);
    }

    void SimulatedProfileManager::reportDone (SimulatedDevice& device)
    {
        // Every operation ends with the same report; the host counts reports, not values.
        static const auto one = littleEndian (1, 4);
        device.setControlFromDevice ({ units.managerUnit, done, 0 }, one, true);
    }

    void SimulatedProfileManager::resetSettings (SimulatedDevice& device)
    {
        // Defaults come from the description, while the comparison uses the device's present
        // value, so only settings that were altered are reported.
        for (const auto& [address, control] : device.getDescription().controls)
            if (contains (units.settingsUnits, address.entity))
                if (const auto current = device.getControl (address); current.has_value() && *current != control.value)
                    device.setControlFromDevice (address, control.value, true);

        for (const auto& region : device.getDescription().memory)
            if (isSettingsMemory (region))
                restoreMemory (device, region.entity, region.offset, region.bytes);

        // Defaults needn't match the current profile, so the settings count as unsaved; a new
        // profile clears the flag again once it is stored.
        setUnsaved (device, true);
    }

    void SimulatedProfileManager::selectFromPanel (SimulatedDevice& device, int slot)
    {
        if (! isValid (device, slot))
            return;

        // Choosing the slot that is already current reports no selection change, yet recall()
        // still runs and undoes unsaved edits.
        write32 (device, units.managerUnit, currentProfile, 0, slot);
        recall (device, slot);
    }

    void SimulatedProfileManager::written (SimulatedDevice& device, uint8_t entity)
    {
        // The profile manager takes in every write to a profile (its settings or its slot's name) and
        // reports that it is done, as after its own operations: a host that writes a whole profile waits
        // for that report to save, also when only the name changed.
        if (contains (units.settingsUnits, entity))
            setUnsaved (device, true);

        if (contains (units.settingsUnits, entity) || entity == units.slotUnit)
            reportDone (device);
    }

    std::optional<uint32_t> SimulatedProfileManager::handleSet (SimulatedDevice& device, uint8_t entity, uint8_t selector,
                                                                uint8_t channel, const Bytes& data)
    {
        if (entity != units.managerUnit)
            return std::nullopt;

        const bool isName = selector == newProfile || selector == saveToNewProfile;
        const bool isNumber = selector == currentProfile || selector == saveProfile || selector == deleteProfile
                           || selector == duplicateProfile;

        // Other selectors of the manager unit, such as unsavedChanges, are left to the caller.
        if (! isName && ! isNumber)
            return std::nullopt;

        // The operations take a 4-byte number or a name of 1 to 32 bytes on channel 0.
        if (channel != 0 || (isNumber && data.size() != 4) || (isName && (data.empty() || data.size() > nameFieldSize)))
            return TSTATUS_REQUEST_STALLED;

        const auto argument = isNumber ? (int) (int32_t) fromLittleEndian (data, true) : 0;
        // Read before the operation runs, so saving and deleting compare against the profile that
        // was current when the request came.
        const auto current = read32 (device, entity, currentProfile, 0);

        switch (selector)
        {
            case currentProfile:
                // An empty or out-of-range slot stalls here with no done report. Save, delete and
                // duplicate instead do nothing for such a slot, but still report done and succeed.
                if (! isValid (device, argument))
                    return TSTATUS_REQUEST_STALLED;

                device.setControlFromDevice ({ entity, currentProfile, 0 }, data, false);
                recall (device, argument);
                break;

            case newProfile:
            case saveToNewProfile:
            {
                // A new profile starts from the default settings; saving to a new one keeps the live ones.
                if (selector == newProfile)
                    resetSettings (device);

                const auto slot = createProfile (device, data);

                if (slot >= 0)
                {
                    // The settings are gathered after any reset, so a new profile stores the
                    // defaults. The unsaved flag is cleared last because resetSettings() has set
                    // it.
                    storeSlot (device, slot, liveSettings (device));
                    write32 (device, entity, currentProfile, 0, slot);
                    setUnsaved (device, false);
                }

                break;
            }

            case saveProfile:
                if (isValid (device, current))
                {
                    storeSlot (device, current, liveSettings (device));
                    setUnsaved (device, false);
                }

                break;

            case deleteProfile:
                if (isValid (device, argument))
                {
                    // The slots behind it in the list move up.
                    const auto position = read32 (device, units.slotUnit, slotPosition, (uint8_t) argument);
                    storeSlot (device, argument, {});
                    device.setControlFromDevice ({ units.slotUnit, slotName, (uint8_t) argument }, Bytes (nameFieldSize, 0), true);

                    // Deleting position 1 of 0, 1, 2 turns the 2 into 1 and leaves the 0, so the
                    // list has no gap. The deleted slot is invalid by now and is skipped.
                    for (int slot = 0; slot < numSlots; ++slot)
                        if (const auto p = read32 (device, units.slotUnit, slotPosition, (uint8_t) slot); isValid (device, slot) && p > position)
                            write32 (device, units.slotUnit, slotPosition, (uint8_t) slot, p - 1);

                    // With -1 as the current profile, a later save finds no valid slot and stores
                    // nothing until a profile is selected or created.
                    if (current == argument)
                        write32 (device, entity, currentProfile, 0, -1);
                }

                break;

            case duplicateProfile:
                if (isValid (device, argument))
                {
                    const auto name = device.getControl ({ units.slotUnit, slotName, (uint8_t) argument }).value_or (Bytes());
                    const auto source = slotData (device, argument);

                    // The copy goes to the end of the list with the same name and data. The
                    // current profile and the live settings stay as they were.
                    if (const auto slot = createProfile (device, name); slot >= 0)
                        storeSlot (device, slot, source);
                }

                break;

            default:
                break;
        }

        reportDone (device);
        return TSTATUS_SUCCESS;
    }
}
