/*
 * Builds the parameter models of one channel: its own names are bound in the base class, then each
 * accepted "Band" child gets a BandParameterModel. Below the band limit a valid index is enough;
 * from the limit on, the band's type decides. The models keep the order of the tree, so a position
 * passed to getBand() need not equal the band's index.
 */
#include "control_app/widgets/dsp/DspParameterModel.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

namespace
{
    int bandLimitOf (const juce::ValueTree& channel)
    {
        // The search starts at the channel itself and climbs; the nearest "RoomCorrection" node
        // decides, and if it has no "maxFBands" no further parent is asked.
        for (auto node = channel; node.isValid(); node = node.getParent())
            if (node.hasType (ids::RoomCorrection))
                return node.hasProperty (ids::maxFBands) ? static_cast<int> (node[ids::maxFBands])
                                                         : DspParameterModel::defaultBandLimit;

        return DspParameterModel::defaultBandLimit;
    }

    bool isLowShelf (int type)    { return type == 4 || type == 5; }
    bool isHighShelf (int type)   { return type == 6 || type == 7; }
}

// The undo manager is copied to the base instead of moved, because the band models created below
// need it too.
DspParameterModel::DspParameterModel (const juce::ValueTree& channel, const shared::ValueModelServicePtr& service,
                                      std::shared_ptr<juce::UndoManager> undoManager)
    : BaseDspParameterModel (undoManager)
{
    for (const auto& name : { parameterNames::trim, parameterNames::delay, parameterNames::delayOn,
                              parameterNames::crossover, parameterNames::crossoverOn, parameterNames::coefficientMode })
        addParameter (name, channel, service);

    const auto bandLimit = bandLimitOf (channel);
    bool lowShelfTaken = false, highShelfTaken = false;

    for (const auto& band : channel)
    {
        if (! band.hasType (ids::Band))
            continue;

        const auto index = band.hasProperty (ids::index) ? static_cast<int> (band[ids::index]) : -1;

        if (index < 0)
            continue;

        const auto type = static_cast<int> (shared::tree::findChildParameter (band, parameterNames::bandType)[ids::value]);

        if (index >= bandLimit)
        {
            // A type that is no shelf gets the low shelf's flag here, but the next test drops the
            // band before the flag is set.
            auto& taken = isHighShelf (type) ? highShelfTaken : lowShelfTaken;

            if (taken || ! (isHighShelf (type) || isLowShelf (type)))
                continue;

            // With a limit of 16, bands 16 (type 4), 17 (type 5) and 18 (type 6) give models for
            // 16 and 18 only, since 17 is a second low shelf.
            taken = true;
        }

        bands.push_back (std::make_unique<BandParameterModel> (band, service, index, undoManager));
    }
}

DspParameterModel::~DspParameterModel() = default;

BandParameterModel* DspParameterModel::getBand (int position) const
{
    return juce::isPositiveAndBelow (position, getNumBands()) ? bands[(size_t) position].get() : nullptr;
}
