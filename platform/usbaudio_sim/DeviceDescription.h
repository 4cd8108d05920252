#pragma once

#include "platform/usbaudio_sim/FailureRule.h"
#include "platform/usbaudio_sim/HexBytes.h"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace usbaudiosim
{
    /** Address of one control: entity id, control selector, channel. */
    struct ControlAddress
    {
        uint8_t entity = 0;
        uint8_t selector = 0;
        uint8_t channel = 0;

        auto operator<=> (const ControlAddress&) const = default;
    };

    struct ControlDescription
    {
        Bytes value;                                       // also fixes the control's width
        bool isSigned = false;
        bool readOnly = false;
        bool variableWidth = false;                        // a SET of 1 to width bytes is stored zero-padded (texts)
        size_t setWidth = 0;                               // a SET takes this many bytes (0: the width), stored extended
        std::vector<std::array<int64_t, 3>> ranges;        // (min, max, resolution) sub-ranges
        std::vector<uint8_t> counts;                       // channels (same entity and selector) it counts when non-zero
    };

    /** A block of an entity's memory. MEM addresses count records: address A in
        [offset, offset + records) stands for byte (A - offset) * recordSize of the region's bytes.
    */
    struct MemoryRegion
    {
        uint8_t entity = 0;
        uint32_t offset = 0;
        uint32_t recordSize = 1;
        uint32_t records = 1;
        Bytes bytes;
        bool growable = false;     // writes may extend the bytes up to records * recordSize
        std::optional<std::pair<uint8_t, uint16_t>> notice;    // the change record (selector, channel) the device queues when it changes the region itself

        bool answers (uint8_t entityId, uint32_t address) const noexcept
        {
            return entity == entityId && address >= offset && address < offset + records;
        }

        /** Where an address the region answers for starts in its bytes (possibly past their end). */
        size_t byteOffsetOf (uint32_t address) const noexcept { return (size_t) (address - offset) * recordSize; }

        /** How many bytes the region can hold: its bytes, or all its records when it grows. */
        size_t capacity() const noexcept { return growable ? (size_t) records * recordSize : bytes.size(); }
    };

    struct ClockSourceDescription
    {
        uint32_t id = 0;
        uint32_t unitId = 0;
        uint32_t selectorPin = 0;
        bool valid = true;
        bool sampleRateSetSupported = true;
        std::u16string name;
    };

    /** The units of a device that keeps profiles in slots (see SimulatedProfileManager). */
    struct ProfileManagerDescription
    {
        uint8_t managerUnit = 0;
        uint8_t slotUnit = 0;
        std::vector<uint8_t> settingsUnits;                // whose controls a profile holds
    };

    /** Everything a device data file says; see README.md for the file format. */
    struct DeviceDescription
    {
        std::string name;
        std::string file;                                  // the file it was plugged from, as a full path
        uint32_t vendorId = 0;
        uint32_t productId = 0;
        uint32_t bcdDevice = 0;
        std::u16string serialNumber;
        std::u16string productName;
        std::u16string manufacturerName;                   // "manufacturer", else string descriptor 1
        std::u16string instanceId;                         // empty: derived when plugged
        Bytes configurationDescriptor;
        std::map<int, std::u16string> strings;
        std::map<ControlAddress, ControlDescription> controls;
        std::vector<MemoryRegion> memory;
        std::optional<std::pair<uint8_t, uint8_t>> changeQueue; // (entity, selector)
        size_t changeQueueCapacity = 64;
        std::vector<ClockSourceDescription> clockSources;
        uint32_t currentClockSource = 0;
        std::optional<uint8_t> clockSelectorEntity;
        std::vector<uint32_t> sampleRates;
        uint32_t sampleRate = 48000;
        bool acceptUnknownControls = false;
        std::vector<FailureRule> failures;
        std::optional<ProfileManagerDescription> profileManager;
        std::optional<uint8_t> systemUnit;                 // sample rate, reset all and reboot (see SimulatedSystemUnit)

        /** Parses a description; throws std::exception with a readable message when it is malformed. */
        static DeviceDescription fromJson (const std::string& jsonText);

        /** A description file's text (at most 4 MiB); throws std::exception with a readable message. */
        static std::string readFile (const std::string& path);

        /** Parses the text of a file as fromJson does, naming the file in the message. */
        static DeviceDescription fromFileText (const std::string& path, const std::string& text);
    };

    std::u16string toUtf16 (const std::string& utf8);
    std::string toUtf8 (const std::u16string& utf16);
}
