/*
 * Turns the audio-control part of a configuration descriptor into one object per entity and
 * answers lookups on the result. Both constructors lead to parse, which walks the sub-descriptors,
 * finds the first audio-control header and hands the class-specific descriptors of its block to
 * addEntity. That method picks the class by subtype and appends to the list of that kind, so each
 * list keeps descriptor order. The lookups only read these lists and return plain pointers that
 * the lists go on owning.
 */
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "device_server/usb/uac/UacDeviceAccess.h"
#include "shared/bytes/LittleEndian.h"

namespace UacLib
{
    namespace
    {
        // The index is signed so that a negative one can be rejected before the cast to size_t; an
        // index outside the list gives nullptr.
        template <typename Entity>
        Entity* at (const std::vector<std::unique_ptr<Entity>>& list, int index)
        {
            return index >= 0 && index < (int) list.size() ? list[(size_t) index].get() : nullptr;
        }

        // Returns the base pointer so that findUnit can chain lists of different entity types.
        // When an id occurs twice in a list, the earlier descriptor wins.
        template <typename Entity>
        UacAudioUnitBase* firstWithId (const std::vector<std::unique_ptr<Entity>>& list, int entityId)
        {
            for (auto& entity : list)
                if (entity->getId() == entityId)
                    return entity.get();

            return nullptr;
        }
    }

    UsbAudioDevice::UsbAudioDevice (UsbDeviceHandle* deviceHandle)
        : handle (deviceHandle)
    {
        // Without a handle there is nothing to read, so the lists stay empty and the lookups give
        // nullptr.
        if (handle == nullptr)
            return;

        if (auto configuration = copyConfigurationDescriptor (handle))
            parse (*configuration);
    }

    UsbAudioDevice::UsbAudioDevice (const UsbConfigurationDescriptor& configuration)
        : handle (configuration.getDeviceHandle())
    {
        parse (configuration);
    }

    UsbAudioDevice::~UsbAudioDevice() = default;

    void UsbAudioDevice::parse (const UsbConfigurationDescriptor& configuration)
    {
        const auto* bytes = configuration.getData();
        bool inHeaderBlock = false;
        size_t totalLength = 0, byteCount = 0;

        configuration.forEachDescriptor ([&] (size_t offset, size_t length)
        {
            // The walk passes only descriptors that lie wholly inside the buffer, so checking the
            // descriptor's own length is enough before reading its bytes. A length of 1 has no
            // type byte and reads as type 0.
            const auto* descriptor = bytes + offset;
            const auto type = length >= 2 ? descriptor[1] : uint8_t (0);
            const auto subtype = length >= 3 ? descriptor[2] : uint8_t (0);

            if (! inHeaderBlock)
            {
                // Everything before the first audio-control header is skipped.
                if (type != UacDescriptor::csInterface || subtype != UacDescriptor::header)
                    return true;

                inHeaderBlock = true;
                // Bytes 6 and 7 of the header hold the size of the whole block, header included:
                // 1A 00 gives 26. A header shorter than 8 bytes gives 0, which ends the walk below
                // before even the header is added.
                totalLength = length >= 8 ? size_t (tavra::littleEndian::get<uint16_t> (descriptor + 6)) : 0;
            }

            // Tested before the descriptor is counted, so the block's size decides where it ends.
            // With a total of 26, a 9-byte header starts at 0 and a 17-byte terminal at 9, and
            // both are added; the next descriptor meets 26 and stops the walk.
            if (byteCount >= totalLength)
                return false;

            // addEntity reads byte 2 unchecked and relies on this length test. Descriptors of
            // other types make no entity, but their bytes still count towards the block below.
            if (type == UacDescriptor::csInterface && length > 2)
                addEntity (descriptor, length);

            byteCount += length;
            return true;
        });
    }

    void UsbAudioDevice::addEntity (const uint8_t* data, size_t length)
    {
        switch (data[2])
        {
            // A further header in the block replaces this object, while the block size that parse
            // uses stays that of the first one.
            case UacDescriptor::header:         header = std::make_unique<UacHeader> (data, length, handle); break;
            case UacDescriptor::inputTerminal:  inputTerminals.push_back (std::make_unique<UacInputTerminal> (data, length, handle, this)); break;
            case UacDescriptor::outputTerminal: outputTerminals.push_back (std::make_unique<UacOutputTerminal> (data, length, handle, this)); break;
            case UacDescriptor::mixerUnit:      mixerUnits.push_back (std::make_unique<UacMixerUnit> (data, length, handle, this)); break;
            case UacDescriptor::featureUnit:    featureUnits.push_back (std::make_unique<UacFeatureUnit> (data, length, handle, this)); break;
            case UacDescriptor::extensionUnit:  extensionUnits.push_back (std::make_unique<UacExtensionUnit> (data, length, handle, this)); break;
            case UacDescriptor::clockSource:    clockSources.push_back (std::make_unique<UacClockSource> (data, length, handle, this)); break;
            case UacDescriptor::clockSelector:  clockSelectors.push_back (std::make_unique<UacClockSelector> (data, length, handle, this)); break;
            default:                            break; // selector, effect, processing units etc. have no class here
        }
    }

    UacAudioUnitBase* UsbAudioDevice::findUnit (int entityId) const
    {
        if (auto* unit = firstWithId (inputTerminals, entityId))  return unit;
        if (auto* unit = firstWithId (outputTerminals, entityId)) return unit;
        if (auto* unit = firstWithId (mixerUnits, entityId))      return unit;
        if (auto* unit = firstWithId (featureUnits, entityId))    return unit;
        return firstWithId (extensionUnits, entityId);
    }

    // Code and id must match in the same unit; a unit that has the id but another code is passed
    // over.
    UacExtensionUnit* UsbAudioDevice::findExtensionUnit (int extensionCode, int entityId) const
    {
        for (auto& unit : extensionUnits)
            if (unit->getExtensionCode() == extensionCode && unit->getId() == entityId)
                return unit.get();

        return nullptr;
    }

    // The vector is empty when no unit has the code. Its pointers are borrowed from this object.
    std::vector<UacExtensionUnit*> UsbAudioDevice::findExtensionUnitsByCode (int extensionCode) const
    {
        std::vector<UacExtensionUnit*> found;

        for (auto& unit : extensionUnits)
            if (unit->getExtensionCode() == extensionCode)
                found.push_back (unit.get());

        return found;
    }

    UacClockSource* UsbAudioDevice::findClockSource (int entityId) const
    {
        for (auto& source : clockSources)
            if (source->getId() == entityId)
                return source.get();

        return nullptr;
    }

    // Indexes count from 0 within one kind of entity, in descriptor order, and are unrelated to
    // entity ids.
    UacMixerUnit* UsbAudioDevice::getMixerUnit (int index) const            { return at (mixerUnits, index); }
    UacInputTerminal* UsbAudioDevice::getInputTerminal (int index) const    { return at (inputTerminals, index); }
    UacOutputTerminal* UsbAudioDevice::getOutputTerminal (int index) const  { return at (outputTerminals, index); }
    UacFeatureUnit* UsbAudioDevice::getFeatureUnit (int index) const        { return at (featureUnits, index); }
    UacExtensionUnit* UsbAudioDevice::getExtensionUnit (int index) const    { return at (extensionUnits, index); }
    UacClockSource* UsbAudioDevice::getClockSource (int index) const        { return at (clockSources, index); }
    UacClockSelector* UsbAudioDevice::getClockSelector (int index) const    { return at (clockSelectors, index); }
}
