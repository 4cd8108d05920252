#pragma once

#include "control_app/widgets/dsp/BandParameterModel.h"

#include <vector>

/** One room-correction channel: "Trim", "Dly", "DlyOn" (where the channel carries them; the TAVRA keeps
    them on the output), the crossover "X", "XOn", the coefficient mode "coefMd", and a model per band.

        DspParameterModel channel (channelNode, service, UndoManagerRegistry::getSharedUndoManager (index));
        for (int i = 0; i < channel.getNumBands(); ++i)
            channel.getBand (i)->resetToDefault (parameterNames::gain);

    Of the bands at or above the device's band limit ("maxFBands" of the "RoomCorrection" node, else 16)
    only the first low shelf (type 4 or 5) and the first high shelf (type 6 or 7) get models: the editors
    show the limit's worth of bands and one shelf of each kind.
*/
class DspParameterModel : public BaseDspParameterModel
{
public:
    DspParameterModel (const juce::ValueTree& channel, const shared::ValueModelServicePtr& service,
                       std::shared_ptr<juce::UndoManager> undoManager);
    ~DspParameterModel() override;

    /** The band model at that position, or null outside 0 .. getNumBands() - 1. */
    BandParameterModel* getBand (int position) const;

    int getNumBands() const noexcept   { return (int) bands.size(); }

    static constexpr int defaultBandLimit = 16;

private:
    std::vector<std::unique_ptr<BandParameterModel>> bands;
};
