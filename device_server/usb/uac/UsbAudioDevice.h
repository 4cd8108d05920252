#pragma once

#include "device_server/usb/uac/UacClockSelector.h"
#include "device_server/usb/uac/UacClockSource.h"
#include "device_server/usb/uac/UacExtensionUnit.h"
#include "device_server/usb/uac/UacFeatureUnit.h"
#include "device_server/usb/uac/UacHeader.h"
#include "device_server/usb/uac/UacInputTerminal.h"
#include "device_server/usb/uac/UacMixerUnit.h"
#include "device_server/usb/uac/UacOutputTerminal.h"
#include "device_server/usb/uac/UacUnitControlId.h"
#include "device_server/usb/uac/UsbConfigurationDescriptor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace UacLib
{
    /** The parsed audio-control interface of one Audio Class device: one object per entity.

        Built from the device's configuration descriptor 0. Only the first audio-control header's
        block is parsed; malformed descriptors yield fewer entities or zero fields, never a crash.
        Models hold plain pointers to the entities and must not outlive this object.

        Every write to the device that fails (a SET request of an entity, a clock selection) is told to
        the refused-write handler on the thread that made it, so that the device's owner can put back
        what the write was to change.
    */
    class UsbAudioDevice
    {
    public:
        /** Parses configuration descriptor 0 of the device behind the handle; stays empty without one. */
        explicit UsbAudioDevice (UsbDeviceHandle* deviceHandle);

        /** Parses the given configuration descriptor; the entities get the descriptor's device handle. */
        explicit UsbAudioDevice (const UsbConfigurationDescriptor& configuration);

        ~UsbAudioDevice();

        UsbAudioDevice (const UsbAudioDevice&) = delete;
        UsbAudioDevice& operator= (const UsbAudioDevice&) = delete;

        UsbDeviceHandle* getDeviceHandle() const noexcept { return handle; }

        /** The first entity with this id among input terminals, output terminals, mixer units,
            feature units and extension units, in that order; clock entities are not searched.
        */
        UacAudioUnitBase* findUnit (int entityId) const;

        /** The first extension unit with both this code and this id. */
        UacExtensionUnit* findExtensionUnit (int extensionCode, int entityId) const;

        /** Every extension unit with this code, in descriptor order. */
        std::vector<UacExtensionUnit*> findExtensionUnitsByCode (int extensionCode) const;

        UacMixerUnit* getMixerUnit (int index) const;
        UacInputTerminal* getInputTerminal (int index) const;
        UacOutputTerminal* getOutputTerminal (int index) const;
        UacFeatureUnit* getFeatureUnit (int index) const;
        UacExtensionUnit* getExtensionUnit (int index) const;
        UacClockSource* getClockSource (int index) const;
        UacClockSelector* getClockSelector (int index) const;

        /** The clock source with this entity id. */
        UacClockSource* findClockSource (int entityId) const;

        int getNumMixerUnits() const noexcept       { return (int) mixerUnits.size(); }
        int getNumInputTerminals() const noexcept   { return (int) inputTerminals.size(); }
        int getNumOutputTerminals() const noexcept  { return (int) outputTerminals.size(); }
        int getNumFeatureUnits() const noexcept     { return (int) featureUnits.size(); }
        int getNumExtensionUnits() const noexcept   { return (int) extensionUnits.size(); }
        int getNumClockSources() const noexcept     { return (int) clockSources.size(); }
        int getNumClockSelectors() const noexcept   { return (int) clockSelectors.size(); }

        /** The audio-control header (the last one met in the parsed block), or none. */
        const UacHeader* getHeader() const noexcept { return header.get(); }

        /** Called with the control that a refused write was to change, so that it can be read again;
            with none when that cannot be read (memory, a setting of the driver).
        */
        using RefusedWriteHandler = std::function<void (std::optional<UacUnitControlId> control)>;

        void setRefusedWriteHandler (RefusedWriteHandler handler)    { refusedWriteHandler = std::move (handler); }

        /** Tells the handler, when there is one, of a refused write. */
        void writeRefused (std::optional<UacUnitControlId> control) const
        {
            if (refusedWriteHandler != nullptr)
                refusedWriteHandler (control);
        }

        /** Counts a read of an entity that the device did not answer (any thread). */
        void readFailed() const noexcept    { failedReads.fetch_add (1, std::memory_order_relaxed); }

        /** How many reads of its entities the device has not answered so far: a reader that must know
            that what it read is the device's (not the value kept from before) compares two counts.
        */
        uint64_t getFailedReads() const noexcept    { return failedReads.load (std::memory_order_relaxed); }

    private:
        void parse (const UsbConfigurationDescriptor& configuration);
        void addEntity (const uint8_t* data, size_t length);

        UsbDeviceHandle* handle = nullptr;
        std::vector<std::unique_ptr<UacMixerUnit>> mixerUnits;
        std::vector<std::unique_ptr<UacInputTerminal>> inputTerminals;
        std::vector<std::unique_ptr<UacOutputTerminal>> outputTerminals;
        std::vector<std::unique_ptr<UacFeatureUnit>> featureUnits;
        std::vector<std::unique_ptr<UacExtensionUnit>> extensionUnits;
        std::vector<std::unique_ptr<UacClockSource>> clockSources;
        std::vector<std::unique_ptr<UacClockSelector>> clockSelectors;
        std::unique_ptr<UacHeader> header;
        RefusedWriteHandler refusedWriteHandler;
        mutable std::atomic<uint64_t> failedReads { 0 };
    };
}
