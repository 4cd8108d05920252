/*
 * Keeps the room correction settings of the left, right and sub channels in step with the device
 * in both directions. A changed band is packed into a record and sent; its coefficients are then
 * computed and stored as text, and the text's change callback sends them as fixed-point words.
 * Crossover sections also go out as records, but a section without a text sends its words
 * directly. Read-back handlers set the parameters silently, so that a read does not start a write;
 * the shelf migration notifies on purpose. The constructor builds the channels' parameters before
 * registering their read-backs, because those handlers look the parameters up.
 */
#include "device_server/models/tavra_mini/TavraMiniRoomCorrectionModel.h"

#include "device_server/models/common/CoefficientText.h"
#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "shared/bytes/LittleEndian.h"
#include "shared/model/filters/FilterCoefficients.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

namespace ids = shared::treeIds;
namespace le = tavra::littleEndian;
using shared::ParameterModelBase;
using Encoding = MaronelDeviceParameters::Encoding;
using Width = MaronelDeviceControlsManager::ValueWidth;

namespace
{
    struct ChannelName
    {
        const char* name;
        const char* smpteName;
    };

    // Channels count from 1 and this table from 0, so channel c takes entry c - 1: channel 3 is
    // "SUB".
    const std::array<ChannelName, TavraMiniRoomCorrectionModel::numChannels> channelNames {{
        { "LEFT", "L" }, { "RIGHT", "R" }, { "SUB", "SUB" }
    }};

    using shared::FilterType;
    constexpr int highPass = (int) FilterType::highPass2ndOrder, lowPass = (int) FilterType::lowPass2ndOrder;
    // A crossover that is off uses both types: its high-pass sections become bypass and its
    // low-pass sections mute. handleCrossover relies on that mute to tell off from on.
    constexpr int bypassType = (int) FilterType::bypass, muteType = (int) FilterType::mute;

    constexpr std::uint8_t reservedByte = 1;
    // The switches have their own "on" codes instead of 1, so they are written through
    // writeSwitch; off is 0 for both kinds.
    constexpr std::uint8_t bypassOn = 7, eqBypassOn = 4;
    // Shown as the Q of a second-order shelf whatever Q its record carries, since Q cannot be
    // edited for those types.
    constexpr float secondOrderShelfQ = 0.707f;
    constexpr double wordScale = 1073741824.0; // 2^30
    // The four crossover records are consecutive: 25 and 26 are the high-pass sections, 27 and 28
    // the low-pass ones. The second constant must therefore stay the first plus 2.
    constexpr int firstCrossoverRecordId = 25, lowPassCrossoverRecordId = 27;

    bool isSecondOrderShelf (int type)   { return type == (int) FilterType::lowShelf2ndOrder || type == (int) FilterType::highShelf2ndOrder; }
    // A range test on the enum values: it holds only while the shelf types lie next to each other
    // in FilterType, with the first-order low shelf first and the second-order high shelf last.
    bool isShelf (int type)              { return type >= (int) FilterType::lowShelf1stOrder && type <= (int) FilterType::highShelf2ndOrder; }
    bool isLowShelf (int type)           { return type == (int) FilterType::lowShelf1stOrder || type == (int) FilterType::lowShelf2ndOrder; }
    bool hasCrossover (int channel)      { return channel != TavraMiniRoomCorrectionModel::subChannel; }
}

// The row number is the band index, and buildChannel reads a row as type, frequency, gain, Q and
// visibility. The last four rows are the shelf sections: rows 16 and 18 are equal, as are 17 and
// 19, because each shelf runs as two sections.
const std::array<TavraMiniRoomCorrectionModel::BandDefaults, TavraMiniRoomCorrectionModel::numBands>
    TavraMiniRoomCorrectionModel::kMiniDefaultBandTable {{
    { 8, 60, 0.0f, 2.0f, 1 }, { 8, 150, 0.0f, 2.0f, 1 }, { 8, 360, 0.0f, 2.0f, 1 },
    { 8, 870, 0.0f, 2.0f, 1 }, { 8, 2200, 0.0f, 2.0f, 1 }, { 8, 5400, 0.0f, 2.0f, 1 },
    { 11, 6000, 0.0f, 2.0f, 1 }, { 11, 6400, 0.0f, 2.0f, 1 }, { 11, 7000, 0.0f, 2.0f, 1 }, { 11, 8000, 0.0f, 2.0f, 1 },
    { 11, 9000, 0.0f, 2.0f, 1 }, { 11, 10000, 0.0f, 2.0f, 1 }, { 11, 11000, 0.0f, 2.0f, 1 }, { 11, 12000, 0.0f, 2.0f, 1 },
    { 11, 13000, 0.0f, 2.0f, 1 }, { 11, 14000, 0.0f, 2.0f, 1 },
    { 5, 25, 0.0f, 0.707f, 1 },
    { 7, 12800, 0.0f, 0.707f, 1 },
    { 5, 25, 0.0f, 0.707f, 1 },
    { 7, 12800, 0.0f, 0.707f, 1 }
}};

// Adds visibility to the filter values of the base. It belongs to the tree only: neither writeBand
// nor handleBandRecord carries it to or from the device.
TavraMiniRoomCorrectionModel::FilterState::FilterState (juce::ValueTree bandNode, const RoomCorrectionValueModels& models)
    : RoomCorrectionFilterState (bandNode, models.filterType, models.bandFrequency, models.bandGain, models.bandQ),
      Visible (bandNode, models.onOff, "Visible")
{
}

// Turns a channel that counts from 1 into an instance that counts from 0: channel 3 gives instance
// 2. Channel 0 stands for device-wide parameters and also gives instance 0, so it is the type, not
// the instance, that separates those from channel 1.
int TavraMiniRoomCorrectionModel::packedId (std::uint8_t type, std::uint8_t parameterId, int channel) noexcept
{
    return MaronelDeviceControlsManager::packId (type, parameterId, (std::uint8_t) (channel > 0 ? channel - 1 : 0));
}

//==============================================================================
TavraMiniRoomCorrectionModel::TavraMiniRoomCorrectionModel (juce::ValueTree state, shared::ValueModelService& service,
                                                            MaronelDeviceControlsManager& c, MaronelDeviceSynchroniser& synchroniser)
    : RoomCorrectionModelBase (state, numFreeBands),
      controls (c),
      parameters (c, &synchroniser)
{
    const auto node = getNode();
    const auto models = RoomCorrectionValueModels::registerWith (service, numFreeBands, numFreeBands);
    const auto filterModels = service.addValueModel (LookupValueModelDescription { shared::valueTypeNames::intType,
                                                                                    { { biquadModel, "BIQUAD" }, { svfModel, "SVF" } } }.toTree());

    sync = &parameters.create<int> (node, models.onOff, "sync");
    // The handler walks coefficientMode, which is still empty here. A notice handled before the
    // channels are built would only set the sync value.
    parameters.addReadBack (packedId (deviceInformationType, profileSyncId, 0), [this] { handleProfileSync(); });

    attenuation = &parameters.create<float> (node, models.attenuation, "XAtten");
    parameters.bind (*attenuation, packedId (globalType, attenuationId, 0), Encoding::level());

    globalBypass = &parameters.create<int> (node, models.onOff, "byps");
    // The local name hides the class constant of the same name, even inside its own initialiser,
    // so the constant has to be qualified.
    const auto globalBypassId = packedId (globalType, TavraMiniRoomCorrectionModel::globalBypassId, 0);
    parameters.bind (*globalBypass, globalBypassId, Encoding::readOnly());
    // Writing is done here rather than by the binding, because "on" has to go out as 7 and not as
    // the parameter's own value.
    globalBypass->onValueChanged = [this, globalBypassId] (int v) { writeSwitch (globalBypassId, v, bypassOn); };

    filterModel = &parameters.create<int> (node, filterModels, "model");
    const auto filterModelPackedId = packedId (globalType, filterModelId, 0);
    filterModel->onValueChanged = [this, filterModelPackedId] (int v) { controls.writeValue (filterModelPackedId, v); };
    // Registered ahead of the channels' read-backs: handleCoefficients looks at this model to
    // decide whether a set has five or six words. A failed read keeps the present model.
    parameters.addReadBack (filterModelPackedId, [this, filterModelPackedId]
    {
        if (const auto raw = controls.readValue (filterModelPackedId, Width::bits8))
        {
            juce::Logger::writeToLog (juce::String ("Using filter model: ") + (*raw != 0 ? "SVF" : "BIQUAD"));
            filterModel->setValue ((int) *raw, ParameterModelBase::silent);
        }
    });

    // All channels are built before any read-back is registered. The read-back handlers
    // dereference map entries that buildChannel creates.
    for (int channel = 1; channel <= numChannels; ++channel)
        buildChannel (channel, models);

    for (int channel = 1; channel <= numChannels; ++channel)
        registerChannelReadBacks (channel);
}

TavraMiniRoomCorrectionModel::~TavraMiniRoomCorrectionModel() = default;

// Creates one channel's parameters and their write callbacks. The callbacks capture the channel
// and band numbers and look the parameters up again when they run, so the map entries have to stay
// in place as long as the callbacks can fire.
void TavraMiniRoomCorrectionModel::buildChannel (int c, const RoomCorrectionValueModels& models)
{
    auto channelNode = addChannel (c, channelNames[(size_t) c - 1].name, channelNames[(size_t) c - 1].smpteName);

    if (! hasCrossover (c))
    {
        auto& controlsShown = *(eqControls[c] = &parameters.create<int> (channelNode, models.onOff, "eqCtrls"));
        // Agrees with a coefficient mode of 0; the read-back of the mode later shows the inverse
        // of what the device reports.
        controlsShown.setValue (1, ParameterModelBase::silent);
    }

    auto& mode = *(coefficientMode[c] = &parameters.create<int> (channelNode, models.onOff, "coefMd"));
    mode.onValueChanged = [this, c] (int v) { controls.writeValue (packedId (outputChannelType, coefficientModeId, c), v); };

    if (hasCrossover (c))
    {
        auto& x = *(crossoverFrequency[c] = &parameters.create<int> (channelNode, models.crossoverFrequency, "X"));
        auto& xOn = *(crossoverOn[c] = &parameters.create<int> (channelNode, models.onOff, "XOn"));
        // Frequency and switch end up in the same four records, so a change of either one rewrites
        // all of them from both current values.
        x.onValueChanged = [this, c] (int) { writeCrossover (c); };
        xOn.onValueChanged = [this, c] (int) { writeCrossover (c); };
    }

    auto& channelEqBypass = *(eqBypass[c] = &parameters.create<int> (channelNode, models.onOff, "eqByps"));
    channelEqBypass.onValueChanged = [this, c] (int v) { writeSwitch (packedId (outputChannelType, eqBypassId, c), v, eqBypassOn); };

    auto& channelBypass = *(bypass[c] = &parameters.create<int> (channelNode, models.onOff, "byps"));
    channelBypass.onValueChanged = [this, c] (int v) { writeSwitch (packedId (outputChannelType, channelBypassId, c), v, bypassOn); };

    auto& count = addBandCount (c, channelNode, models.bandCount);
    count.onValueChanged = [this, c] (int v) { applyParametricBandCount (c, v); };

    for (int b = 0; b < numBands; ++b)
    {
        auto bandNode = makeBandNode (b);
        auto band = std::make_unique<FilterState> (bandNode, models);
        const auto& defaults = kMiniDefaultBandTable[(size_t) b];
        // The defaults are set before onChanged is attached below, so building a band does not
        // send default records over the settings stored in the device.
        setDefaults (*band, { defaults.type, defaults.frequency, defaults.gain, defaults.q });
        band->Visible.setValue (defaults.visible, ParameterModelBase::silent);

        auto text = std::make_unique<shared::ParameterModel<juce::String>> (bandNode, models.coefficientText, "coef96");
        // This callback is how a band's coefficients reach the device, whether updateCoefficients
        // computed the text or it was set directly.
        text->onValueChanged = [this, c, b] (const juce::String& t) { uploadCoefficients (c, b, t); };
        band->onChanged = [this, c, b] { writeBand (c, b); };

        addBand (channelNode, bandNode, c, b, std::move (band));
        coefficientTexts[bandKey (c, b)] = std::move (text);
    }
}

// Connects the parameters made by buildChannel to what the device reports. It must run after
// buildChannel for the same channel, since the entries are dereferenced without a check.
void TavraMiniRoomCorrectionModel::registerChannelReadBacks (int c)
{
    parameters.bind (*bypass[c], packedId (outputChannelType, channelBypassId, c), Encoding::readOnly());

    const auto modeId = packedId (outputChannelType, coefficientModeId, c);
    // Registered before the band records, because handleBandRecord checks the coefficient mode
    // before it decides on a migration.
    parameters.addReadBack (modeId, [this, c, modeId]
    {
        if (const auto raw = controls.readValue (modeId, Width::bits8))
        {
            coefficientMode[c]->setValue ((int) *raw, ParameterModelBase::silent);

            // Only the sub channel has this parameter, so the lookup yields null for left and
            // right. The exclusive-or swaps 0 and 1: mode 0 shows the controls, mode 1 hides them.
            if (auto* shown = find (eqControls, c))
                shown->setValue ((int) (*raw ^ 1), ParameterModelBase::silent);
        }
    });

    parameters.bind (*eqBypass[c], packedId (outputChannelType, eqBypassId, c), Encoding::readOnly());

    // Starts at zero without calling applyParametricBandCount; handleBandRecord recounts after
    // each record it accepts.
    getBandCount (c)->setValue (0, ParameterModelBase::silent);

    for (int b = 0; b < numBands; ++b)
    {
        parameters.addReadBack (packedId (outputChannelType, (std::uint8_t) (firstBandRecordId + b), c), [this, c, b] { handleBandRecord (c, b); });
        parameters.addReadBack (packedId (outputChannelType, (std::uint8_t) (firstCoefficientId + b), c), [this, c, b] { handleCoefficients (c, b); });
    }

    // One of the four crossover records is enough: the sections share one frequency, and the
    // low-pass type also tells whether the crossover is on.
    if (hasCrossover (c))
        parameters.addReadBack (packedId (outputChannelType, lowPassCrossoverRecordId, c), [this, c] { handleCrossover (c); });
}

//==============================================================================
void TavraMiniRoomCorrectionModel::writeSwitch (int id, int value, std::uint8_t onValue)
{
    // Any non-zero value counts as on: with an onValue of 7, both 1 and 5 are sent as 7, and 0 is
    // sent as 0.
    controls.writeValue8 (id, value != 0 ? onValue : 0);
}

// Takes the device's notice as the sync value, then reads the coefficient mode of each channel
// again. If the notice cannot be read nothing changes; if a single mode cannot be read, that
// channel keeps the mode it had.
void TavraMiniRoomCorrectionModel::handleProfileSync()
{
    const auto notice = controls.readValue (packedId (deviceInformationType, profileSyncId, 0), Width::bits32);

    if (! notice.has_value())
        return;

    juce::Logger::writeToLog ("Profile Sync: " + juce::String (*notice));
    sync->setValue ((int) *notice, ParameterModelBase::silent);

    for (const auto& [c, mode] : coefficientMode)
    {
        juce::Logger::writeToLog ("sync-Get coef mode output: " + juce::String (c));

        if (const auto raw = controls.readValue (packedId (outputChannelType, coefficientModeId, c), Width::bits8))
        {
            juce::Logger::writeToLog ("sync-value: " + juce::String (*raw));
            mode->setValue ((int) *raw, ParameterModelBase::silent);
        }
    }
}

//==============================================================================
void TavraMiniRoomCorrectionModel::writeBand (int c, int b)
{
    // Runs from the band's onChanged and builds the record from the band's current values, so it
    // does not matter which of them changed.
    auto* band = getBand (c, b);

    if (band == nullptr)
        return;

    const auto record = FilterRecord::fromBand (band->T.value, band->F.value, band->G.value, band->Q.value, reservedByte);
    band->setQEditable (! isSecondOrderShelf (band->T.value));

    // A refused record leaves the band as the device has it: nothing more is sent, and the change is put back.
    if (! writeRecord (c, firstBandRecordId + b, record))
        return;

    // Coefficients follow only an accepted record, so that the device does not run a filter that
    // differs from the settings it stores.
    updateCoefficients (c, b, record);
    countParametricBands (c);
}

// Computes the coefficients for section s from a record. The record is taken by value because its
// gain may be halved here, while the caller's copy and the record in the device keep the whole
// gain. The result goes out as words or as text, depending on the section number.
void TavraMiniRoomCorrectionModel::updateCoefficients (int c, int s, FilterRecord record)
{
    const int type = record.type;

    // The shelves run as two sections, each at half the gain (the record keeps the whole gain).
    if (s >= lowShelfBand && s <= highShelfSecondSection && isShelf (type))
        record.gain = (std::int16_t) (record.gain / 2);

    const auto frequency = (float) record.frequency;
    const auto gain = record.getGainDb();
    const auto q = record.getQ();
    const bool biquad = filterModel->value == biquadModel;

    const auto biquadSet = shared::calculateBiquadCoefficients ((float) sampleRate, type, frequency, gain, q);
    const auto svfSet = shared::calculateSvfCoefficients ((float) sampleRate, type, frequency, gain, q);

    // Texts exist only for sections below numBands. From there on no text callback can do the
    // upload, so the words are written directly.
    if (s >= numBands)
    {
        if (biquad)
        {
            const auto words = shared::biquadToFixedPoint (biquadSet);
            writeCoefficientWords (c, s, { words.begin(), words.end() });
        }
        else
        {
            const auto words = shared::svfToFixedPoint (svfSet);
            writeCoefficientWords (c, s, { words.begin(), words.end() });
        }

        return;
    }

    // The number of values marks the form: five for a biquad, six for the state-variable form.
    // uploadCoefficients chooses the conversion by that count, so the count and order here must
    // match what it expects.
    const auto text = biquad ? CoefficientText::fromNumbers ({ biquadSet.b0, biquadSet.b1, biquadSet.b2, biquadSet.a1, biquadSet.a2 })
                             : CoefficientText::fromNumbers ({ svfSet.m0, svfSet.m1, svfSet.m2, svfSet.a1, svfSet.a2, svfSet.a3 });

    // Forced so that the upload also runs when the text comes out the same as before.
    if (auto* parameter = getCoefficientText (c, s))
        parameter->setValue (text, ParameterModelBase::force);

    // The second section of a shelf band takes the same set. In the state-variable form bands 18 and 19
    // always follow 16 and 17.
    const bool copies = ! biquad || isShelf (type);
    // Only a first section has a partner: band 16 leads to 18 and band 17 to 19. Other bands, the
    // second sections included, give -1 and copy nothing.
    const int secondSection = s == lowShelfBand ? lowShelfSecondSection : s == highShelfBand ? highShelfSecondSection : -1;

    // Copies the coefficients only; the partner's record is not written here. With a biquad model
    // and band 16 set to a non-shelf type, band 18 keeps its own text.
    if (copies && secondSection >= 0)
        if (auto* second = getCoefficientText (c, secondSection))
            second->setValue (text, ParameterModelBase::force);
}

// Sends a coefficient text to the device as fixed-point words. The count of numbers decides the
// form, not the current filter model. Text that does not parse, or that holds neither five nor six
// numbers, sends nothing.
void TavraMiniRoomCorrectionModel::uploadCoefficients (int c, int b, const juce::String& text)
{
    const auto numbers = CoefficientText::parse (text);

    if (! numbers.has_value())
        return;

    const auto& n = *numbers;

    if (n.size() == 5)
    {
        const auto words = shared::biquadToFixedPoint ({ n[0], n[1], n[2], n[3], n[4] });
        writeCoefficientWords (c, b, { words.begin(), words.end() });
    }
    else if (n.size() == 6)
    {
        const auto words = shared::svfToFixedPoint ({ n[0], n[1], n[2], n[3], n[4], n[5] });
        juce::Logger::writeToLog ("H2D" + juce::String (c) + " " + juce::String (b) + "coefs: " + text);
        writeCoefficientWords (c, b, { words.begin(), words.end() });
    }
}

// Writes the crossover as four sections, two high-pass and two low-pass, each with its record
// first and its coefficients second. The sub channel has no crossover parameters, so the lookups
// give null and nothing is sent.
void TavraMiniRoomCorrectionModel::writeCrossover (int c)
{
    auto* x = find (crossoverFrequency, c);
    auto* xOn = find (crossoverOn, c);

    if (x == nullptr || xOn == nullptr)
        return;

    const bool on = xOn->value != 0;
    // The order fixes the record ids: entry 0 goes to record 25 and entry 2 to record 27, the one
    // handleCrossover reads back. Each pair uses the same two Q values in the same order.
    const std::array<std::pair<int, std::int16_t>, numCrossoverSections> sections {{
        { on ? highPass : bypassType, FilterRecord::crossoverQ1 },
        { on ? highPass : bypassType, FilterRecord::crossoverQ2 },
        { on ? lowPass : muteType,    FilterRecord::crossoverQ1 },
        { on ? lowPass : muteType,    FilterRecord::crossoverQ2 }
    }};

    for (int i = 0; i < numCrossoverSections; ++i)
    {
        FilterRecord record;
        record.type = (std::uint8_t) sections[(size_t) i].first;
        record.reserved = reservedByte;
        // The record holds 16 bits, so a larger value wraps instead of being limited: 65616 would
        // be stored as 80.
        record.frequency = (std::uint16_t) (x->value & 0xffff);
        record.q = sections[(size_t) i].second;

        // The first refusal ends the sequence. If the third record is refused, the two high-pass
        // sections are already written and both low-pass sections stay as they were.
        if (! writeRecord (c, firstCrossoverRecordId + i, record))
            return;

        updateCoefficients (c, firstCrossoverSection + i, record);
    }
}

//==============================================================================
void TavraMiniRoomCorrectionModel::handleBandRecord (int c, int b)
{
    // Takes one band record from the device into the band. An incomplete read leaves the band as
    // it is. The values are set silently, since otherwise onChanged would send the same record
    // back.
    auto* band = getBand (c, b);
    const auto record = readRecord (c, firstBandRecordId + b);

    if (band == nullptr || ! record.has_value())
        return;

    const bool secondOrderShelf = isSecondOrderShelf (record->type);
    band->setQEditable (! secondOrderShelf);
    band->Q.setValue (secondOrderShelf ? secondOrderShelfQ : record->getQ(), ParameterModelBase::silent);
    band->T.setValue ((int) record->type, ParameterModelBase::silent);
    band->F.setValue ((int) record->frequency, ParameterModelBase::silent);
    band->G.setValue (record->getGainDb(), ParameterModelBase::silent);

    // A bypassed first low-shelf section in coefficient mode 0 is only a hint of the older layout;
    // migrateShelfBands makes the final check on the records themselves.
    if (b == lowShelfBand && record->type == bypassType && coefficientMode[c]->value == 0)
        migrateShelfBands (c);

    countParametricBands (c);
}

// Moves shelves stored in the older layout to their present bands: the low shelf from band 17 to
// 16 and 18, the high shelf from 18 to 17, while 19 keeps its own record.
void TavraMiniRoomCorrectionModel::migrateShelfBands (int c)
{
    // All sources are read before anything is set, because the targets overlap them: band 18
    // receives the low shelf while its old content is still needed for band 17. If one read fails,
    // no band is changed.
    const auto lowShelf = readRecord (c, firstBandRecordId + highShelfBand);
    const auto highShelf = readRecord (c, firstBandRecordId + lowShelfSecondSection);
    const auto highShelfSecond = readRecord (c, firstBandRecordId + highShelfSecondSection);

    if (! lowShelf.has_value() || ! highShelf.has_value() || ! highShelfSecond.has_value())
        return;

    // Only the older layout keeps a low shelf in band 17. A band 16 that a user bypassed in this layout
    // has the high shelf there, which must not be copied over the user's bands.
    if (! isLowShelf (lowShelf->type))
        return;

    auto halved = *lowShelf;
    halved.gain = (std::int16_t) (halved.gain / 2);

    setRecordNotifying (c, lowShelfBand, halved);
    setRecordNotifying (c, lowShelfSecondSection, halved);
    setRecordNotifying (c, highShelfBand, *highShelf);
    setRecordNotifying (c, highShelfSecondSection, *highShelfSecond);
}

// Notifies, unlike the read-back handlers, so that the moved values pass through the band's
// onChanged and writeBand to the device. Fields that already match do not notify.
void TavraMiniRoomCorrectionModel::setRecordNotifying (int c, int b, const FilterRecord& record)
{
    if (auto* band = getBand (c, b))
    {
        band->T.setValue ((int) record.type, ParameterModelBase::notifyIfChanged);
        band->F.setValue ((int) record.frequency, ParameterModelBase::notifyIfChanged);
        band->G.setValue (record.getGainDb(), ParameterModelBase::notifyIfChanged);
        band->Q.setValue (record.getQ(), ParameterModelBase::notifyIfChanged);
    }
}

// Turns the device's coefficient words for one band into text. The text is set silently, as a set
// that was just read must not be uploaded again.
void TavraMiniRoomCorrectionModel::handleCoefficients (int c, int b)
{
    auto* text = getCoefficientText (c, b);
    // Sized for the larger form, six words or 24 bytes; a biquad needs only the first 20.
    std::vector<std::uint8_t> bytes (6 * sizeof (std::int32_t), 0);
    const auto received = controls.getParameterBytes (outputChannelType, (std::uint8_t) (c - 1), (std::uint8_t) (firstCoefficientId + b), bytes);

    // A set is taken whole or not at all: six words in the state-variable form, five as a biquad.
    const bool biquad = filterModel->value == biquadModel;
    const int words = biquad ? 5 : 6;

    if (text == nullptr || received < words * 4)
        return;

    std::vector<double> numbers;

    for (int i = 0; i < words; ++i)
        numbers.push_back (le::get<std::int32_t> (bytes.data() + 4 * i) / wordScale);

    // A biquad set holds -a1 and -a2; its text holds a1 and a2, as the upload takes them.
    if (biquad)
    {
        numbers[3] = -numbers[3];
        numbers[4] = -numbers[4];
    }

    text->setValue (CoefficientText::fromReadBackNumbers (numbers), ParameterModelBase::silent);
}

void TavraMiniRoomCorrectionModel::handleCrossover (int c)
{
    const auto record = readRecord (c, lowPassCrossoverRecordId);

    // The count check comes before the map is indexed, since operator[] would add a null entry for
    // a channel without a crossover and the next line would dereference it.
    if (! record.has_value() || crossoverFrequency.count (c) == 0)
        return;

    crossoverFrequency[c]->setValue ((int) record->frequency, ParameterModelBase::silent);
    // Tests for mute because that is what writeCrossover stores in the low-pass records when the
    // crossover is off; any other type reads as on.
    crossoverOn[c]->setValue (record->type != muteType ? 1 : 0, ParameterModelBase::silent);
}

//==============================================================================
std::optional<FilterRecord> TavraMiniRoomCorrectionModel::readRecord (int c, int recordId)
{
    std::vector<std::uint8_t> bytes (FilterRecord::size, 0);

    // Only a complete record is accepted, so a short reply never turns into a filter made partly
    // of the buffer's zeros.
    if (controls.getParameterBytes (outputChannelType, (std::uint8_t) (c - 1), (std::uint8_t) recordId, bytes) != (int) FilterRecord::size)
        return std::nullopt;

    return FilterRecord::fromBytes (bytes.data());
}

// The result tells the callers whether the device call succeeded; writeBand and writeCrossover
// stop on false before they send any coefficients.
bool TavraMiniRoomCorrectionModel::writeRecord (int c, int recordId, const FilterRecord& record)
{
    const auto bytes = record.toBytes();
    return controls.setParameter (outputChannelType, (std::uint8_t) (c - 1), (std::uint8_t) recordId, bytes.data(), (int) bytes.size());
}

// Packs the words in little-endian order, four bytes each, so five biquad words make 20 bytes and
// six make 24. The section number is added to the first coefficient id, so bands and crossover
// sections share one id range.
void TavraMiniRoomCorrectionModel::writeCoefficientWords (int c, int section, const std::vector<std::int32_t>& words)
{
    std::vector<std::uint8_t> bytes (words.size() * 4);

    for (size_t i = 0; i < words.size(); ++i)
        le::put (bytes.data() + 4 * i, words[i]);

    controls.setParameter (outputChannelType, (std::uint8_t) (c - 1), (std::uint8_t) (firstCoefficientId + section),
                           bytes.data(), (int) bytes.size());
}

//==============================================================================
TavraMiniRoomCorrectionModel::TextParameter* TavraMiniRoomCorrectionModel::getCoefficientText (int c, int b) const
{
    return find (coefficientTexts, bandKey (c, b));
}
