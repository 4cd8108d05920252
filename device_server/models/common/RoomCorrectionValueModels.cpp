#include "device_server/models/common/RoomCorrectionValueModels.h"

#include "device_server/models/common/ValueModelDescription.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/values/ValueTypeNames.h"

RoomCorrectionValueModels RoomCorrectionValueModels::registerWith (shared::ValueModelService& service, int maxBandCount, int defaultBandCount)
{
    using D = ValueModelDescription;
    namespace types = shared::valueTypeNames;

    RoomCorrectionValueModels m;
    m.onOff = service.getValueModel (0);
    m.bandCount = service.addValueModel (D::range (types::intType, { { "min", 0 }, { "max", maxBandCount }, { "defaultValue", defaultBandCount },
                                                                     { "interval", 1 } }));
    m.attenuation = service.addValueModel (D::range (types::floatType, { { "min", -10.0 }, { "max", 0.0 }, { "defaultValue", 0.0 },
                                                                         { "interval", 0.1 }, { "displayUnit", "dB" } }));
    m.filterType = service.addValueModel (D::lookup (shared::getFilterTypeNames()));
    m.bandFrequency = service.addValueModel (D::range (types::intType, { { "min", 20 }, { "max", 20000 }, { "defaultValue", 1000 }, { "interval", 1 },
                                                                         { "skew", 0.25 }, { "displayUnit", "Hz" } }));
    m.crossoverFrequency = service.addValueModel (D::range (types::intType, { { "min", 30 }, { "max", 500 }, { "defaultValue", 100 }, { "interval", 1 },
                                                                              { "skew", 0.75 }, { "displayUnit", "Hz" } }));
    m.bandGain = service.addValueModel (D::range (types::floatType, { { "min", -12.0 }, { "max", 12.0 }, { "defaultValue", 0.0 },
                                                                      { "interval", 0.1 }, { "displayUnit", "dB" } }));
    m.bandQ = service.addValueModel (D::range (types::floatType, { { "min", 0.5 }, { "max", 12.0 }, { "defaultValue", 2.0 },
                                                                   { "interval", 0.01 }, { "displayUnit", juce::String() } }));

    // A text's "max" is its length: five or six numbers at full precision fit well within it.
    m.coefficientText = service.addValueModel (D::range (types::stringType, { { "min", 0 }, { "max", 186 }, { "defaultValue", juce::String() },
                                                                              { "displayUnit", juce::String() } }));
    return m;
}
