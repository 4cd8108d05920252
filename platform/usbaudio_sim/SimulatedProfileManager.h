#pragma once

#include "platform/usbaudio_sim/DeviceDescription.h"

#include <optional>

namespace usbaudiosim
{
    class SimulatedDevice;

    /** The profile slots of a device like the TAVRA, acting as the device does.

        The manager unit's write-only controls run the operations (6 recall a slot, 7 new profile
        with a name, 8 save, 9 delete a slot, 11 duplicate a slot, 15 save to a new profile with a
        name); each ends by raising the done report (selector 14 = 1) through the change queue.
        Selector 13 tells whether the live settings (the controls of the settings units) differ from
        the current profile since it was recalled or saved. The slot unit keeps each slot's name (6),
        list position (7), validity (9) and checksum (10), one channel per slot; the data of slot s
        lies in the manager unit's memory at (s << 8) | page, 256-byte pages. A profile's data is the
        whole of the settings units' settings: their controls, one record each (entity, selector,
        channel, length, bytes), and their memory regions, one record each (memoryRecord, entity, the
        region's first address in 4 bytes and its length in 4, little-endian, bytes). A recall puts
        every one back, queuing the change record of each control and the notice of each region it
        changed.

        State lives in the device's controls and memory, so the control interface (set, set-mem) can
        place anything a test needs; slot memory written from the device side gets its checksum and
        validity updated.
    */
    class SimulatedProfileManager
    {
    public:
        static constexpr int numSlots = 32;
        static constexpr uint32_t pageSize = 256, pagesPerSlot = 144;
        static constexpr uint8_t memoryRecord = 0xff;     // no settings unit has this entity id

        enum ManagerSelector : uint8_t
        {
            currentProfile = 6, newProfile = 7, saveProfile = 8, deleteProfile = 9,
            duplicateProfile = 11, unsavedChanges = 13, done = 14, saveToNewProfile = 15
        };

        enum SlotSelector : uint8_t { slotName = 6, slotPosition = 7, slotValid = 9, slotChecksum = 10 };

        explicit SimulatedProfileManager (ProfileManagerDescription description);

        /** A host SET CUR: the status when it is one of the manager's operations, else nothing. */
        std::optional<uint32_t> handleSet (SimulatedDevice& device, uint8_t entity, uint8_t selector, uint8_t channel, const Bytes& data);

        /** After a host write that the device accepted: a settings unit's change leaves unsaved changes, and
            a write to a profile (settings or slot) is reported done. */
        void written (SimulatedDevice& device, uint8_t entity);

        /** Device memory written from the device side: a slot's checksum and validity follow its data. */
        void memoryWritten (SimulatedDevice& device, uint8_t entity, uint32_t address);

        /** The front panel selects a slot that holds a profile: it is recalled, and the change records
            of the selection and the recalled settings are queued (no done report: the host asked for
            nothing). Nothing happens for an empty slot.
        */
        void selectFromPanel (SimulatedDevice& device, int slot);

        /** Every control and memory region of the settings units back to what the device came with. */
        void resetSettings (SimulatedDevice& device);

    private:
        Bytes slotData (SimulatedDevice&, int slot) const;
        void storeSlot (SimulatedDevice&, int slot, const Bytes& data);
        int32_t read32 (const SimulatedDevice&, uint8_t entity, uint8_t selector, uint8_t channel) const;
        void write32 (SimulatedDevice&, uint8_t entity, uint8_t selector, uint8_t channel, int32_t value);
        bool isValid (const SimulatedDevice&, int slot) const;
        int firstFreeSlot (const SimulatedDevice&) const;
        int nextPosition (const SimulatedDevice&) const;
        Bytes liveSettings (SimulatedDevice&) const;

        /** A region of a settings unit takes the bytes, and its notice is queued, when they differ. */
        void restoreMemory (SimulatedDevice&, uint8_t entity, uint32_t address, const Bytes& bytes);
        bool isSettingsMemory (const MemoryRegion&) const;
        void recall (SimulatedDevice&, int slot);
        int createProfile (SimulatedDevice&, const Bytes& name);
        void setUnsaved (SimulatedDevice&, bool unsaved);
        void reportDone (SimulatedDevice&);

        ProfileManagerDescription units;
    };
}
