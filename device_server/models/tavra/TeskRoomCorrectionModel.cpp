/*
 * Keeps a tree of equaliser, crossover, bypass and attenuation parameters in step with two device
 * units, in both directions. A change in the tree runs a callback that writes to the device; a
 * change reported by the synchroniser runs a handler that reads the device and sets the parameters
 * silently. A band exists on the device twice, as a record of type, frequency, gain and Q and as
 * one computed coefficient set per sample rate, so writing a band sends the record first and then
 * the sets. When a multi-part write is refused partway, the channel is queued for reading again,
 * because the tree and the device may then differ. Callbacks are attached only for units that
 * exist, so without a unit the tree is still built but sends nothing there.
 */
#include "device_server/models/tavra/TeskRoomCorrectionModel.h"
#include "device_server/models/tavra/TeskSpeakerChannels.h"

#include "device_server/models/common/CoefficientText.h"
#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/FilterRecord.h"
#include "device_server/models/common/RoomCorrectionValueModels.h"
#include "device_server/models/common/UacControl.h"
#include "shared/bytes/LittleEndian.h"
#include "shared/model/filters/FilterCoefficients.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;
using shared::ParameterModelBase;
using UacLib::statusOk;
namespace le = tavra::littleEndian;

namespace
{
    constexpr auto& channelNames = TeskSpeakerChannels::all;
    // Channels are numbered from 1 and look up their names at c - 1, so the name table must have
    // exactly one entry per channel.
    static_assert (channelNames.size() == TeskRoomCorrectionModel::numChannels);

    constexpr int lowShelf1stOrder = (int) shared::FilterType::lowShelf1stOrder;
    constexpr int highShelf1stOrder = (int) shared::FilterType::highShelf1stOrder;
    constexpr int crossoverLowPass = (int) shared::FilterType::lowPass2ndOrder;
    constexpr int crossoverHighPass = (int) shared::FilterType::highPass2ndOrder;
    constexpr int bypassType = (int) shared::FilterType::bypass;

    constexpr float firstOrderShelfQ = 0.707f;
    constexpr int highShelfBand = 18, highShelfSecondSection = 19;
    constexpr int firstCrossoverRecord = 20;
    constexpr int bandRecordBlockSize = 21 * (int) FilterRecord::size;   // records 0-20
    // One set is five 32-bit words, 5 * 4 = 20 bytes. The sets of one channel and rate lie one
    // after another in band order, which lets readCoefficients fetch them as a single block.
    constexpr int coefficientSetSize = 20;
    constexpr int coefficientBlockSize = TeskRoomCorrectionModel::numBands * coefficientSetSize;
    // The words written for "on"; "off" is written as 0 for both switches.
    constexpr int32_t eqBypassOn = 4, bypassOn = 15;

    bool isFirstOrderShelf (int type) { return type == lowShelf1stOrder || type == highShelf1stOrder; }
    // Channel 0 is deliberately outside this range: it stands for the global bypass and has no
    // bands, crossover or coefficients.
    bool isChannel (int channel)      { return channel >= 1 && channel <= TeskRoomCorrectionModel::numChannels; }
}

// The position in this list is the rate index r used throughout: the same r picks the sample rate
// to compute for and the device address to write to, so the order must match sampleRates.
const std::array<const char*, TeskRoomCorrectionModel::numRates> TeskRoomCorrectionModel::coefficientNames { "coef44_1", "coef48", "coef88_2", "coef96" };

// Rows are indexed by band number and hold type, frequency, gain and Q. Rows 18 and 19 are equal
// because these two bands can run together as one shelf, see writeBand.
const std::array<TeskRoomCorrectionModel::BandDefaults, TeskRoomCorrectionModel::numBands> TeskRoomCorrectionModel::kDefaultBandTable {{
    { 8, 50, 0.0f, 2.0f }, { 8, 100, 0.0f, 2.0f }, { 8, 200, 0.0f, 2.0f }, { 8, 400, 0.0f, 2.0f },
    { 8, 800, 0.0f, 2.0f }, { 8, 1600, 0.0f, 2.0f }, { 8, 3200, 0.0f, 2.0f }, { 8, 6400, 0.0f, 2.0f },
    { 11, 7000, 0.0f, 2.0f }, { 11, 8000, 0.0f, 2.0f }, { 11, 9000, 0.0f, 2.0f }, { 11, 10000, 0.0f, 2.0f },
    { 11, 11000, 0.0f, 2.0f }, { 11, 12000, 0.0f, 2.0f }, { 11, 13000, 0.0f, 2.0f }, { 11, 14000, 0.0f, 2.0f },
    { 11, 15000, 0.0f, 2.0f },
    { 4, 25, 0.0f, 0.707f },
    { 6, 12800, 0.0f, 0.707f },
    { 6, 12800, 0.0f, 0.707f }
}};

//==============================================================================
TeskRoomCorrectionModel::TeskRoomCorrectionModel (UacLib::UacAudioUnitBase* roomCorrectionUnit, UacLib::UacAudioUnitBase* outputUnit,
                                                  juce::ValueTree state, shared::ValueModelService& service,
                                                  UacLib::UacStateSynchroniser* stateSynchroniser)
    : RoomCorrectionModelBase (state, numFreeBands),
      roomCorrection (roomCorrectionUnit),
      outputs (outputUnit),
      synchroniser (stateSynchroniser),
      alive (std::make_shared<TeskRoomCorrectionModel*> (this))
{
    const auto node = getNode();
    const auto models = RoomCorrectionValueModels::registerWith (service, numFreeBands, 8);

    xAtten = std::make_unique<shared::ParameterModel<float>> (node, models.attenuation, "XAtten");

    if (outputs != nullptr)
        xAtten->onValueChanged = [this] (float dB) { UacControl (*outputs, attenuationSelector, 0).write32 (UacControl::toFixedPoint (dB)); };

    // Index 0 of the bypass map is the global switch; the channels add theirs from index 1, so one
    // selector and one read path serve both.
    auto& globalBypass = bypass[0] = std::make_unique<shared::ParameterModel<int>> (node, models.onOff, "byps");

    if (roomCorrection != nullptr)
        globalBypass->onValueChanged = [this] (int v) { writeSwitch (bypassSelector, 0, v, bypassOn); };

    for (int c = 1; c <= numChannels; ++c)
        buildChannel (c, models);

    // Registered last, once every parameter that the handlers look up has been created.
    if (synchroniser != nullptr)
        registerReadBacks (*synchroniser);
}

// Clears the shared pointer's target, so a read-back handler that still manages to lock it sees
// null instead of a model being torn down.
TeskRoomCorrectionModel::~TeskRoomCorrectionModel()
{
    *alive = nullptr;
}

// Creates the parameters of one channel and then its bands. The callbacks capture the channel
// number and look their parameters up again when they run, so both crossover parameters can share
// one write that sends frequency and switch together.
void TeskRoomCorrectionModel::buildChannel (int c, const RoomCorrectionValueModels& models)
{
    auto channelNode = addChannel (c, channelNames[(size_t) c - 1].name, channelNames[(size_t) c - 1].smpteName);

    auto& mode = coefficientMode[c] = std::make_unique<shared::ParameterModel<int>> (channelNode, models.onOff, "coefMd");
    auto& x = crossoverFrequency[c] = std::make_unique<shared::ParameterModel<int>> (channelNode, models.crossoverFrequency, "X");
    auto& xOn = crossoverOn[c] = std::make_unique<shared::ParameterModel<int>> (channelNode, models.onOff, "XOn");
    auto& channelBypass = bypass[c] = std::make_unique<shared::ParameterModel<int>> (channelNode, models.onOff, "byps");
    auto& channelEqBypass = eqBypass[c] = std::make_unique<shared::ParameterModel<int>> (channelNode, models.onOff, "eqByps");
    auto& count = addBandCount (c, channelNode, models.bandCount);

    if (roomCorrection != nullptr)
    {
        x->onValueChanged = [this, c] (int) { writeCrossover (c); };
        xOn->onValueChanged = [this, c] (int) { writeCrossover (c); };
        mode->onValueChanged = [this, c] (int v) { setCoefficientMode (c, v); };
        channelEqBypass->onValueChanged = [this, c] (int v) { writeSwitch (eqBypassSelector, c, v, eqBypassOn); };
        channelBypass->onValueChanged = [this, c] (int v) { writeSwitch (bypassSelector, c, v, bypassOn); };
        count.onValueChanged = [this, c] (int v) { applyParametricBandCount (c, v); };
    }

    for (int b = 0; b < numBands; ++b)
        buildBand (c, b, channelNode, models);
}

void TeskRoomCorrectionModel::buildBand (int c, int b, juce::ValueTree& channelNode, const RoomCorrectionValueModels& models)
{
    auto bandNode = makeBandNode (b);
    auto state = std::make_unique<RoomCorrectionFilterState> (bandNode, models.filterType, models.bandFrequency, models.bandGain, models.bandQ);
    // The defaults go in before onChanged is attached below, so filling them in does not write the
    // band to the device.
    setDefaults (*state, kDefaultBandTable[(size_t) b]);

    for (int r = 0; r < numRates; ++r)
    {
        auto text = std::make_unique<shared::ParameterModel<juce::String>> (bandNode, models.coefficientText, coefficientNames[(size_t) r]);

        // A text set by a client goes straight to the device, without touching the band's record.
        // Texts set by writeBand or a read-back are set silently, as the device already holds
        // those numbers.
        if (roomCorrection != nullptr)
            text->onValueChanged = [this, c, b, r] (const juce::String& t) { uploadCoefficients (c, b, r, t); };

        coefficientTexts[coefficientKey (c, b, r)] = std::move (text);
    }

    if (roomCorrection != nullptr)
        state->onChanged = [this, c, b] { writeBand (c, b); };

    addBand (channelNode, bandNode, c, b, std::move (state));
}

// Subscribes to the device's change reports. The handlers hold only a weak reference, so they do
// not keep the model alive and do nothing once it is gone. The room correction unit is registered
// with one channel more than the model has, to include channel 0.
void TeskRoomCorrectionModel::registerReadBacks (UacLib::UacStateSynchroniser& synchroniser)
{
    std::weak_ptr<TeskRoomCorrectionModel*> model = alive;

    if (roomCorrection != nullptr)
        synchroniser.addHandler (roomCorrection->getId(), numChannels + 1,
                                 { coefficientModeSelector, coefficientsSelector, bandRecordsSelector, eqBypassSelector, bypassSelector },
                                 [model] (UacLib::UacUnitControlId id)
                                 {
                                     if (auto m = model.lock(); m != nullptr && *m != nullptr)
                                         (*m)->handleDeviceChange (id);
                                 });

    if (outputs != nullptr)
        synchroniser.addHandler (outputs->getId(), 1, { attenuationSelector },
                                 [model] (UacLib::UacUnitControlId id)
                                 {
                                     if (auto m = model.lock(); m != nullptr && *m != nullptr)
                                         (*m)->handleAttenuationChange (id);
                                 });
}

//==============================================================================
void TeskRoomCorrectionModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    if (roomCorrection == nullptr)
        return;

    const int c = id.channel;

    switch (id.controlSelector)
    {
        case coefficientModeSelector:  if (isChannel (c)) readSwitch (coefficientModeSelector, c, find (coefficientMode, c)); break;
        case coefficientsSelector:     if (isChannel (c)) readCoefficients (c); break;
        case bandRecordsSelector:      if (isChannel (c)) readBandRecords (c); break;
        case eqBypassSelector:         if (isChannel (c)) readSwitch (eqBypassSelector, c, find (eqBypass, c)); break;
        // The one selector that also accepts channel 0, for the global bypass. The others ignore
        // it, since nothing is built for that number.
        case bypassSelector:           if (c == 0 || isChannel (c)) readSwitch (bypassSelector, c, find (bypass, c)); break;
        default: break;
    }
}

void TeskRoomCorrectionModel::handleAttenuationChange (UacLib::UacUnitControlId id)
{
    if (outputs == nullptr || id.controlSelector != attenuationSelector)
        return;

    if (const auto raw = UacControl (*outputs, attenuationSelector, 0).read16())
        xAtten->setValue (UacControl::fromFixedPoint (*raw), ParameterModelBase::silent);
}

// Needs the room correction unit: the callbacks that lead here are attached only when it exists.
// Any value other than 0 is sent as onValue, so a bypass of 1 goes out as 15 and an equaliser
// bypass of 1 as 4.
void TeskRoomCorrectionModel::writeSwitch (uint8_t selector, int channel, int value, int32_t onValue)
{
    UacControl (*roomCorrection, selector, (uint8_t) channel).write32 (value != 0 ? onValue : 0);
}

// A failed read leaves the parameter at its last value, and a parameter that was not found is
// skipped.
void TeskRoomCorrectionModel::readSwitch (uint8_t selector, int channel, IntParameter* parameter)
{
    if (parameter == nullptr)
        return;

    // Through the on/off model, so the device's 4 and 15 read as 1.
    if (const auto raw = UacControl (*roomCorrection, selector, (uint8_t) channel).read32())
        parameter->setValue ((int) *raw, ParameterModelBase::silent);
}

//==============================================================================
void TeskRoomCorrectionModel::writeBand (int c, int b)
{
    auto* band = getBand (c, b);

    if (band == nullptr || roomCorrection == nullptr)
        return;

    // Local copies: the fixed shelf Q and the halved gain below change what is computed, while the
    // gain shown in the tree stays whole.
    const int type = band->T.value;
    const int frequency = band->F.value;
    auto gain = band->G.value;
    auto q = band->Q.value;

    if (isFirstOrderShelf (type))
    {
        // The tree shows Q on the band model's grid; the record carries the shelf's own Q.
        band->Q.setValue (firstOrderShelfQ, ParameterModelBase::silent);
        q = firstOrderShelfQ;
    }

    band->setQEditable (! isFirstOrderShelf (type));

    // A refused record leaves the device's band as it was: nothing more is sent, and the change is put back.
    const auto record = FilterRecord::fromBand (type, frequency, gain, q, 0).toBytes();

    // The record goes out with the full gain, before any halving, so reading it back gives the
    // gain the user set. Example: band 18 at 6 dB stores 6 dB in its record, while sections 18 and
    // 19 are each computed at 3 dB and together give 6 dB.
    if (roomCorrection->setMem (bandRecordAddress (c, b), record.data(), record.size()) != statusOk)
        return;

    // Band 18 runs as two identical half-gain sections (18 and 19); any other first-order high shelf
    // is computed at half its gain too.
    if (type == highShelf1stOrder)
        gain *= 0.5f;

    // Only band 18 as a first-order high shelf spans two sections; in every other case this equals
    // b and the section loop runs once. The shelf therefore costs 2 uploads for each rate.
    const auto lastSection = type == highShelf1stOrder && b == highShelfBand ? highShelfSecondSection : b;

    for (int r = 0; r < numRates; ++r)
    {
        juce::var coefficients;
        shared::writeBiquadCoefficients ((float) sampleRates[(size_t) r], type, (float) frequency, gain, q, coefficients);
        // Computed once per rate and used for every section, so the two halves of the shelf are
        // identical.
        const auto text = CoefficientText::fromNumbers (coefficients);

        for (int section = b; section <= lastSection; ++section)
        {
            // Refused after the record went: the device holds part of the band, which is read again.
            if (! uploadCoefficients (c, section, r, text))
            {
                readChannelAgain (c);
                return;
            }

            // The text follows only after the device accepted the set, so the tree does not show
            // coefficients that were refused.
            if (auto* parameter = getCoefficientText (c, section, r))
                parameter->setValue (text, ParameterModelBase::silent);
        }
    }

    countParametricBands (c);
}

// Queues both the records and the coefficient sets of a channel, because a write that stopped
// partway may have changed either. The values arrive later through handleDeviceChange; without a
// synchroniser nothing is queued.
void TeskRoomCorrectionModel::readChannelAgain (int c)
{
    if (synchroniser == nullptr || roomCorrection == nullptr)
        return;

    for (const auto selector : { bandRecordsSelector, coefficientsSelector })
        synchroniser->readBackLater ({ roomCorrection->getId(), (uint16_t) c, selector });
}

// Returns false only when the device refuses the write. A missing unit or a text that does not
// parse sends nothing and counts as success, so callers do not start a read-back for it.
bool TeskRoomCorrectionModel::uploadCoefficients (int c, int b, int r, const juce::String& text)
{
    if (roomCorrection == nullptr)
        return true;

    const auto numbers = CoefficientText::parse (text);

    if (! numbers.has_value())
        return true;

    // Numbers missing from a short text count as 0, and those after the fifth are ignored. "1 0"
    // would become 1, 0, 0, 0, 0.
    auto at = [&] (size_t i) { return i < numbers->size() ? (*numbers)[i] : 0.0; };
    const auto words = shared::biquadToFixedPoint ({ at (0), at (1), at (2), at (3), at (4) });

    std::array<uint8_t, coefficientSetSize> bytes {};

    for (size_t i = 0; i < words.size(); ++i)
        le::put (bytes.data() + 4 * i, words[i]);

    return roomCorrection->setMem (coefficientAddress (c, b, r), bytes.data(), bytes.size()) == statusOk;
}

// Sends the crossover as two records, 20 and 21, with the same type and frequency but different Q:
// two second-order sections in a row. The subwoofer channel gets low passes, the others high
// passes. Switched off, both become bypass records that still carry the frequency, so a read-back
// can restore X as well as XOn.
void TeskRoomCorrectionModel::writeCrossover (int c)
{
    auto* x = find (crossoverFrequency, c);
    auto* xOn = find (crossoverOn, c);

    if (roomCorrection == nullptr || x == nullptr || xOn == nullptr)
        return;

    FilterRecord record;
    record.type = (uint8_t) (xOn->value == 0 ? bypassType : c == subChannel ? crossoverLowPass : crossoverHighPass);
    record.frequency = (uint16_t) (x->value & 0xffff);
    record.q = FilterRecord::crossoverQ1;
    auto bytes = record.toBytes();

    // Nothing has changed on the device if the first record is refused, so there is nothing to
    // read again. If only the second is refused, the pair no longer matches and the channel is
    // read back.
    if (roomCorrection->setMem (bandRecordAddress (c, firstCrossoverRecord), bytes.data(), bytes.size()) != statusOk)
        return;

    record.q = FilterRecord::crossoverQ2;
    bytes = record.toBytes();

    if (roomCorrection->setMem (bandRecordAddress (c, firstCrossoverRecord + 1), bytes.data(), bytes.size()) != statusOk)
        readChannelAgain (c);
}

// Chooses which form of the filters is in charge and then resends them all. Any value but 0
// uploads the coefficient texts as they stand; 0 computes them anew from type, frequency, gain and
// Q, which also overwrites the texts.
void TeskRoomCorrectionModel::setCoefficientMode (int c, int value)
{
    if (roomCorrection == nullptr)
        return;

    // A refused mode changes nothing on the device: nothing is sent again.
    if (! UacControl (*roomCorrection, coefficientModeSelector, (uint8_t) c).write32 (value))
        return;

    if (value != 0)
    {
        for (int b = 0; b < numBands; ++b)
            for (int r = 0; r < numRates; ++r)
                if (auto* text = getCoefficientText (c, b, r))
                    uploadCoefficients (c, b, r, text->value);
    }
    else
    {
        // Band 19 keeps the sets band 18 gives it.
        for (int b = 0; b < highShelfSecondSection; ++b)
            writeBand (c, b);
    }
}

// Reads one block per rate, starting at band 0, and turns each set back into text. Rates read
// before a failure keep their new values.
void TeskRoomCorrectionModel::readCoefficients (int c)
{
    if (roomCorrection == nullptr)
        return;

    for (int r = 0; r < numRates; ++r)
    {
        std::array<uint8_t, coefficientBlockSize> block {};
        uint32_t transferred = 0;

        // A short block is as good as a failed one: nothing of this rate or the later ones is taken.
        if (roomCorrection->getMemWithLength (coefficientAddress (c, 0, r), block.data(), block.size(), transferred) != statusOk
            || transferred != block.size())
            return;

        for (int b = 0; b < numBands; ++b)
        {
            // Band b starts at b * 20 bytes, for example band 3 at byte 60.
            const auto* set = block.data() + b * coefficientSetSize;
            constexpr double scale = 1073741824.0;   // 2^30
            // The words are fixed-point with 30 fraction bits, so 1073741824 reads as 1.0. The
            // last two have the opposite sign on the device: a stored 536870912 becomes -0.5 in
            // the text.
            const auto text = CoefficientText::fromReadBackNumbers ({ le::get<int32_t> (set) / scale, le::get<int32_t> (set + 4) / scale, le::get<int32_t> (set + 8) / scale,
                                                                      -le::get<int32_t> (set + 12) / scale, -le::get<int32_t> (set + 16) / scale });

            if (auto* parameter = getCoefficientText (c, b, r))
                parameter->setValue (text, ParameterModelBase::silent);
        }
    }
}

// Reads the bands and the first crossover record in one block, so they come from the same
// transfer. The channel must be one that was built, as handleDeviceChange ensures: the lookups
// below are used without a null check.
void TeskRoomCorrectionModel::readBandRecords (int c)
{
    if (roomCorrection == nullptr)
        return;

    std::array<uint8_t, bandRecordBlockSize> block {};
    uint32_t transferred = 0;

    if (roomCorrection->getMemWithLength (bandRecordAddress (c, 0), block.data(), block.size(), transferred) != statusOk
        || transferred != block.size())
        return;

    for (int b = 0; b < numBands; ++b)
    {
        auto* band = getBand (c, b);
        const auto record = FilterRecord::fromBytes (block.data() + b * (int) FilterRecord::size);

        // Everything here is set silently, so values just read from the device are not written
        // back to it. Q is editable according to the type in the record, as in writeBand.
        band->T.setValue ((int) record.type, ParameterModelBase::silent);
        band->setQEditable (! isFirstOrderShelf (record.type));
        band->F.setValue ((int) record.frequency, ParameterModelBase::silent);
        band->G.setValue (record.getGainDb(), ParameterModelBase::silent);
        band->Q.setValue (record.getQ(), ParameterModelBase::silent);
    }

    // Record 20 alone is enough: writeCrossover gives both records the same type and frequency,
    // and they differ only in Q. Any type other than bypass reads as switched on.
    const auto crossover = FilterRecord::fromBytes (block.data() + firstCrossoverRecord * (int) FilterRecord::size);
    find (crossoverFrequency, c)->setValue ((int) crossover.frequency, ParameterModelBase::silent);
    find (crossoverOn, c)->setValue (crossover.type != bypassType ? 1 : 0, ParameterModelBase::silent);

    // The device's records count among all the bands; a band change counts the free ones again.
    countParametricBandsAmong (c, numBands);
}

//==============================================================================
TeskRoomCorrectionModel::TextParameter* TeskRoomCorrectionModel::getCoefficientText (int c, int b, int r) const
{
    // Callers check the result for null before they use it.
    return find (coefficientTexts, coefficientKey (c, b, r));
}
