#pragma once

#include "shared/model/values/ValueModelService.h"

/** The value models of a room-correction subtree, the same for both products but for the band count. */
struct RoomCorrectionValueModels
{
    shared::ValueModelPtr onOff;   // the device's value model 0
    shared::ValueModelPtr bandCount, attenuation, filterType, bandFrequency, crossoverFrequency, bandGain, bandQ, coefficientText;

    /** Takes value model 0 from the service and registers, in this order: the band count (0 to
        maxBandCount), the crossover attenuation, the filter type, the band frequency, the crossover
        frequency, the band gain, the band Q and the coefficient text.
    */
    static RoomCorrectionValueModels registerWith (shared::ValueModelService& service, int maxBandCount, int defaultBandCount);
};
