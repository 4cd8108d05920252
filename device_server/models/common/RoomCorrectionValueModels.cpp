/*
 * Describes the limits, steps, defaults and units of the room-correction parameters as trees and
 * lets the service turn each into a value model. The resulting pointers are collected in one
 * struct, from which a product can build its parameters. The on/off model is only looked up, so
 * the service must already hold it when this runs; UsbDeviceInterface adds its two fixed models in
 * its constructor.
 */
#include "device_server/models/common/RoomCorrectionValueModels.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/values/ValueTypeNames.h"

namespace
{
    juce::ValueTree filterTypeLookup()
    {
        LookupValueModelDescription lookup { shared::valueTypeNames::intType, {} };
        const auto names = shared::getFilterTypeNames();

        // A name's position becomes the stored value, so the third name gets 2. Changing the order
        // of the names changes what every stored filter type means.
        for (int type = 0; type < names.size(); ++type)
            lookup.entries.emplace_back (type, names[type]);

        return lookup.toTree();
    }
}

RoomCorrectionValueModels RoomCorrectionValueModels::registerWith (shared::ValueModelService& service, int maxBandCount, int defaultBandCount)
{
    namespace types = shared::valueTypeNames;
    using Range = RangeValueModelDescription;

    RoomCorrectionValueModels m;
    m.onOff = service.getValueModel (0);
    // The casts spell out the int to double conversion, which braced initialisation rejects as
    // narrowing for values that are not constants.
    m.bandCount = service.addValueModel (Range { .valType = types::intType, .min = 0, .max = (double) maxBandCount,
                                                 .defaultValue = (double) defaultBandCount, .interval = 1 }.toTree());
    // The range ends at 0 dB, so this parameter can cut by up to 10 dB but offers no boost.
    m.attenuation = service.addValueModel (Range { .valType = types::floatType, .min = -10, .max = 0, .defaultValue = 0,
                                                   .interval = 0.1, .displayUnit = "dB" }.toTree());
    m.filterType = service.addValueModel (filterTypeLookup());
    m.bandFrequency = service.addValueModel (Range { .valType = types::intType, .min = 20, .max = 20000, .defaultValue = 1000,
                                                     .interval = 1, .skew = 0.25, .displayUnit = "Hz" }.toTree());
    // Kept apart from the band frequency because its limits are much narrower: 30 to 500 Hz
    // instead of 20 to 20000 Hz.
    m.crossoverFrequency = service.addValueModel (Range { .valType = types::intType, .min = 30, .max = 500, .defaultValue = 100,
                                                          .interval = 1, .skew = 0.75, .displayUnit = "Hz" }.toTree());
    m.bandGain = service.addValueModel (Range { .valType = types::floatType, .min = -12, .max = 12, .defaultValue = 0,
                                                .interval = 0.1, .displayUnit = "dB" }.toTree());
    m.bandQ = service.addValueModel (Range { .valType = types::floatType, .min = 0.5, .max = 12, .defaultValue = 2,
                                             .interval = 0.01, .displayUnit = juce::String() }.toTree());
    // Five or six numbers at full precision fit well within 186 characters.
    m.coefficientText = service.addValueModel (Range::text (0, 186, juce::String()).toTree());
    return m;
}
