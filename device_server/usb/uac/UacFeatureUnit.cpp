#include "device_server/usb/uac/UacFeatureUnit.h"
#include "device_server/usb/uac/UsbAudioDevice.h"

namespace UacLib
{
    int UacFeatureUnit::getNumChannels() const
    {
        auto* device = getOwner();

        if (device == nullptr)
            return 0;

        // Follow the chain of feature units without recursion. findUnit is deterministic, so a chain
        // longer than the number of feature units must have entered a cycle.
        const auto limit = device->getNumFeatureUnits();
        const UacFeatureUnit* current = this;

        for (int step = 0; step <= limit; ++step)
        {
            auto* source = device->findUnit (current->getSourceId());

            if (source == nullptr)
                return 0;

            auto* sourceFeature = dynamic_cast<const UacFeatureUnit*> (source);

            if (sourceFeature == nullptr)
                return source->getNumChannels();

            current = sourceFeature;
        }

        return 0;
    }
}
