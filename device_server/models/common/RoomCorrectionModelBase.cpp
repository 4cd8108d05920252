/*
 * Builds the channel and band part of the tree and keeps the band objects in a map keyed by
 * channel and band number. A product adds a channel, makes a detached band node, creates the
 * parameters on it and then hands both to addBand. The Parametric count travels both ways: a
 * wanted count converts bands, and the recount that follows writes the real number back silently.
 */
#include "device_server/models/common/RoomCorrectionModelBase.h"

#include "device_server/models/common/ParametricBandCount.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;
using shared::ParameterModelBase;

RoomCorrectionModelBase::RoomCorrectionModelBase (juce::ValueTree state, int freeBands)
    : numFreeBands (freeBands),
      node (ids::RoomCorrection)
{
    // Set while the node is still detached, so that a listener on the state sees the node arrive
    // with its band limit already in place.
    node.setProperty (ids::maxFBands, numFreeBands, nullptr);

    if (state.isValid())
        state.appendChild (node, nullptr);
}

RoomCorrectionModelBase::~RoomCorrectionModelBase() = default;

juce::ValueTree RoomCorrectionModelBase::addChannel (int channel, const juce::String& name, const juce::String& smpteName)
{
    juce::ValueTree channelNode (ids::Channel);
    channelNode.setProperty (ids::index, channel, nullptr);
    channelNode.setProperty (ids::name, name, nullptr);
    channelNode.setProperty (ids::smpteName, smpteName, nullptr);
    node.appendChild (channelNode, nullptr);
    return channelNode;
}

RoomCorrectionModelBase::IntParameter& RoomCorrectionModelBase::addBandCount (int channel, juce::ValueTree channelNode,
                                                                              shared::ValueModelPtr model)
{
    // The parameter is owned through a pointer, so the returned reference stays good while the map
    // grows. A second call for the same channel destroys the earlier count.
    auto& count = bandCounts[channel] = std::make_unique<IntParameter> (std::move (channelNode), std::move (model), "add");
    return *count;
}

juce::ValueTree RoomCorrectionModelBase::makeBandNode (int band)
{
    juce::ValueTree bandNode (ids::Band);
    bandNode.setProperty (ids::index, band, nullptr);
    return bandNode;
}

void RoomCorrectionModelBase::setDefaults (RoomCorrectionFilterState& band, const BandDefaults& defaults)
{
    band.setSilently (defaults.type, defaults.frequency, defaults.gain, defaults.q);
    band.F.param.setProperty (ids::defaultValue, defaults.frequency, nullptr);
}

void RoomCorrectionModelBase::addBand (juce::ValueTree channelNode, juce::ValueTree bandNode, int channel, int band,
                                       std::unique_ptr<RoomCorrectionFilterState> state)
{
    channelNode.appendChild (bandNode, nullptr);
    // The key holds the band in its low 8 bits: channel 2, band 3 gives 2 * 256 + 3 = 515. Bands
    // must stay below 256, because band 256 of channel 0 would share its key with band 0 of
    // channel 1.
    bands[bandIndex (channel, band)] = std::move (state);
}

//==============================================================================
void RoomCorrectionModelBase::applyParametricBandCount (int channel, int wanted)
{
    ParametricBandCount::apply (getBands (channel, numFreeBands), wanted);

    // Also when no band could change: "add" shows the count the channel has.
    countParametricBands (channel);
}

void RoomCorrectionModelBase::countParametricBands (int channel)
{
    countParametricBandsAmong (channel, numFreeBands);
}

void RoomCorrectionModelBase::countParametricBandsAmong (int channel, int numBands)
{
    // A channel without a count is skipped. The write is silent because a notifying one would run
    // the change handler of "add", which is meant to call applyParametricBandCount and so lead
    // back here.
    if (auto* count = getBandCount (channel))
        count->setValue (ParametricBandCount::count (getBands (channel, numBands)), ParameterModelBase::silent);
}

//==============================================================================
RoomCorrectionFilterState* RoomCorrectionModelBase::getBand (int channel, int band) const
{
    return find (bands, bandIndex (channel, band));
}

RoomCorrectionModelBase::IntParameter* RoomCorrectionModelBase::getBandCount (int channel) const
{
    return find (bandCounts, channel);
}

std::vector<RoomCorrectionFilterState*> RoomCorrectionModelBase::getBands (int channel, int numBands) const
{
    std::vector<RoomCorrectionFilterState*> found;

    // Gaps are left out, so a position in the result is not always a band number: with bands 0 and
    // 2 present and numBands 3, the second entry is band 2. The pointers are borrowed from the
    // map.
    for (int b = 0; b < numBands; ++b)
        if (auto* band = getBand (channel, b))
            found.push_back (band);

    return found;
}
