#pragma once

#include "device_server/usb/uac/UsbDescriptor.h"

namespace UacLib
{
    /** A class-specific audio-control descriptor: one entity of the device's audio topology. */
    class UacDescriptor : public UsbDescriptor
    {
    public:
        using UsbDescriptor::UsbDescriptor;

        /** Descriptor subtypes of the audio-control interface that have an entity class here. */
        enum Subtype : uint8_t
        {
            header          = 1,
            inputTerminal   = 2,
            outputTerminal  = 3,
            mixerUnit       = 4,
            featureUnit     = 6,
            extensionUnit   = 9,
            clockSource     = 10,
            clockSelector   = 11
        };

        static constexpr uint8_t csInterface = 0x24;

        /** The entity id (byte 3), 0 when the descriptor is shorter than 4 bytes. */
        uint8_t getId() const noexcept { return getByte (3); }

        /** Position of the byte that holds the index of the entity's name string: the last byte. */
        virtual size_t getStringIndexOffset() const { return getLength() > 0 ? getLength() - 1 : 0; }
    };
}
