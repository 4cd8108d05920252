#pragma once

#include "device_server/usb/uac/UacAudioUnitBase.h"

namespace UacLib
{
    /** A unit with several input pins (mixer and extension units). */
    class UacAudioDestinationMultipleSources : public UacAudioUnitBase
    {
    public:
        using UacAudioUnitBase::UacAudioUnitBase;

        /** Position of bNrInPins. */
        virtual size_t getNumInPinsOffset() const = 0;

        /** Position of the first baSourceID. */
        virtual size_t getSourceIdsOffset() const = 0;

        int getNumInPins() const { return getByte (getNumInPinsOffset()); }

        /** The entity id wired to input pin `pin` (0-based), 0 when there is no such pin. */
        uint8_t getSourceId (int pin) const;

        /** The sum of the channel counts of the entities on the input pins; a pin whose source is
            not found counts 0, and a unit without an owning device has 0.
        */
        int getNumInputChannels() const;

    protected:
        /** The byte after the source ids, which holds bNrChannels in both unit kinds. */
        int getChannelCountAfterSources() const { return getByte (getSourceIdsOffset() + size_t (getNumInPins())); }
    };
}
