#pragma once

#include "device_server/models/common/RoomCorrectionFilterState.h"
#include "shared/model/values/ParameterModel.h"

#include <map>
#include <memory>
#include <vector>

/** What the room-correction models of the TAVRA and the TAVRA Mini share: the "RoomCorrection" node
    (with "maxFBands") under the device's "State", its "Channel" nodes, each channel's bands and its
    count of Parametric bands ("add"), kept over the free bands unless a product counts more.

    A product builds its own parameters, bands and device traffic, and hands each band and count to
    this base, which keeps the count and the bands in step. Message thread only.
*/
class RoomCorrectionModelBase
{
public:
    /** A band's T, F, G and Q before the device is read. */
    struct BandDefaults
    {
        int type, frequency;
        float gain, q;
    };

    juce::ValueTree getNode() const { return node; }

    /** The change handler of "add": converts free bands until the channel has the wanted count (at
        most the number of free bands), then counts again.
    */
    void applyParametricBandCount (int channel, int wanted);

    /** Recounts the channel's Parametric free bands into "add", silently. */
    void countParametricBands (int channel);

    /** Counts the Parametric bands among the channel's first numBands into "add", silently; "add"
        holds the count to its value model's range.
    */
    void countParametricBandsAmong (int channel, int numBands);

protected:
    using IntParameter = shared::ParameterModel<int>;
    using FloatParameter = shared::ParameterModel<float>;
    using TextParameter = shared::ParameterModel<juce::String>;

    /** Appends the node to state (unless state is invalid); bands 0 to numFreeBands - 1 are the free ones. */
    RoomCorrectionModelBase (juce::ValueTree state, int numFreeBands);
    ~RoomCorrectionModelBase();

    /** A "Channel" node {index, name, smpteName}, appended to the node. */
    juce::ValueTree addChannel (int channel, const juce::String& name, const juce::String& smpteName);

    /** Creates the channel's "add" under its node; the product sets its change handler. */
    IntParameter& addBandCount (int channel, juce::ValueTree channelNode, shared::ValueModelPtr model);

    /** A new "Band" node {index}, for the band's parameters before it joins its channel. */
    static juce::ValueTree makeBandNode (int band);

    /** Sets a new band silently to its defaults; its "F" node keeps the default frequency for the clients. */
    static void setDefaults (RoomCorrectionFilterState& band, const BandDefaults& defaults);

    /** Appends a band node, complete with its parameters, to its channel and keeps the band. */
    void addBand (juce::ValueTree channelNode, juce::ValueTree bandNode, int channel, int band,
                  std::unique_ptr<RoomCorrectionFilterState> state);

    RoomCorrectionFilterState* getBand (int channel, int band) const;
    IntParameter* getBandCount (int channel) const;

    /** What a map of owned or plain pointers holds under the key, or null. */
    template <typename Map>
    static auto* find (const Map& map, int key)
    {
        const auto it = map.find (key);
        return it != map.end() ? std::to_address (it->second) : nullptr;
    }

private:
    /** The channel's bands 0 to numBands - 1 that it has. */
    std::vector<RoomCorrectionFilterState*> getBands (int channel, int numBands) const;

    static int bandIndex (int channel, int band) noexcept { return channel << 8 | band; }

    const int numFreeBands;
    juce::ValueTree node;
    std::map<int, std::unique_ptr<RoomCorrectionFilterState>> bands;   // by bandIndex
    std::map<int, std::unique_ptr<IntParameter>> bandCounts;           // by channel

    JUCE_DECLARE_NON_COPYABLE (RoomCorrectionModelBase)
};
