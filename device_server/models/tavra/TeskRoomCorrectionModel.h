#pragma once

#include "device_server/models/common/RoomCorrectionModelBase.h"
#include "device_server/models/common/RoomCorrectionValueModels.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>

/** The TAVRA's room-correction DSP as the "RoomCorrection" subtree of a device's "State" node: for each
    of the 16 speaker channels 20 EQ bands (type, frequency, gain, Q and a coefficient text per sample
    rate), a crossover, an EQ bypass, a channel bypass, the coefficient mode and the count of
    Parametric bands ("add"); a global bypass; the crossover attenuation ("XAtten").

    The switches and the coefficient mode are CUR controls of the room-correction extension unit
    (extension code 3); the band records, crossover records and coefficient sets live in that unit's
    DSP memory, reached with MEM requests:

        band record       (c << 8) | b                               b = 0-19 bands, 20-21 crossover
        coefficient set   0x8000 | (c << 8) | (r << 5) | b           r = 0 44.1, 1 48, 2 88.2, 3 96 kHz

    The attenuation is selector 12 of the output control unit. Either unit may be absent: then its
    parameters exist with their defaults and nothing is sent, read or registered for it.

    A change of a band's T, F, G or Q writes its record and its four coefficient sets, recomputed from
    the band (writeBand). A changed coefficient text is sent as it stands (uploadCoefficients), so a
    calibration import can write texts directly; "coefMd" says which of the two a channel follows.
    Device changes come through the state synchroniser and are written into the tree silently, never
    echoed. A read that fails leaves the tree as it was.

    Message thread only. The model must not outlive the units; the synchroniser may outlive the model
    (its handlers then do nothing).
*/
class TeskRoomCorrectionModel : public RoomCorrectionModelBase
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numBands = 20;
    static constexpr int numFreeBands = 16;           // bands 0-15: "add" converts these; a band change counts them
    static constexpr int numRates = 4;
    static constexpr int subChannel = 4;              // its crossover is a low-pass
    static constexpr uint8_t roomCorrectionExtensionCode = 3;
    static constexpr uint8_t outputControlUnitId = 15;

    enum Selector : uint8_t
    {
        coefficientModeSelector = 6,
        coefficientsSelector = 8,      // notice only: the sets are read from memory
        bandRecordsSelector = 9,       // notice only: the records are read from memory
        eqBypassSelector = 33,
        bypassSelector = 34,
        attenuationSelector = 12       // on the output control unit
    };

    static constexpr std::array<double, numRates> sampleRates { 44100.0, 48000.0, 88200.0, 96000.0 };
    static const std::array<const char*, numRates> coefficientNames;   // "coef44_1", "coef48", "coef88_2", "coef96"

    /** Every channel's bands before the device is read: 0-7 Parametric, 8-16 Bypass, 17 a first-order
        low shelf, 18 and 19 a first-order high shelf (19 is the hidden second section of 18).
    */
    static const std::array<BandDefaults, numBands> kDefaultBandTable;

    /** Builds the subtree under state and, when a synchroniser is given, registers the read-backs, which
        read the whole state of the device before the constructor returns. The service must hold the
        device's value model 0 (the on/off lookup). Either unit and the synchroniser may be null.
    */
    TeskRoomCorrectionModel (UacLib::UacAudioUnitBase* roomCorrectionUnit, UacLib::UacAudioUnitBase* outputUnit,
                             juce::ValueTree state, shared::ValueModelService& service,
                             UacLib::UacStateSynchroniser* synchroniser);

    ~TeskRoomCorrectionModel();

    TeskRoomCorrectionModel (const TeskRoomCorrectionModel&) = delete;
    TeskRoomCorrectionModel& operator= (const TeskRoomCorrectionModel&) = delete;

    //==============================================================================
    /** Read-back of the room-correction unit: selectors 6, 8, 9, 33 on channels 1-16, 34 on 0-16. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Read-back of the output control unit: selector 12. */
    void handleAttenuationChange (UacLib::UacUnitControlId id);

    /** Writes a band's record and its four coefficient sets, computed from T, F, G and Q, into the
        device and the band's texts; a first-order shelf has Q 0.707 (not editable), a first-order high
        shelf is computed at half its gain and, on band 18, its sets go to band 19 too. A request the
        device refuses ends the write: a refused record changes nothing, a refused set has the channel
        read again.
    */
    void writeBand (int channel, int band);

    /** Sends a coefficient text (JSON array b0, b1, b2, a1, a2) as a Q2.30 set; an empty text or one
        that is not an array sends nothing. False when the device refused the set.
    */
    bool uploadCoefficients (int channel, int band, int rate, const juce::String& text);

    /** Writes the channel's two crossover records from "X" and "XOn"; the second only when the device
        took the first.
    */
    void writeCrossover (int channel);

    /** Writes the mode; then 1 re-sends every stored text of the channel, 0 rewrites bands 0-18 from
        their parameters; nothing more when the device refused the mode.
    */
    void setCoefficientMode (int channel, int value);

    /** Reads the channel's coefficient sets of the four rates into its texts (silently); stops at the
        first rate whose read fails.
    */
    void readCoefficients (int channel);

    /** Reads the channel's records 0-20 into T, F, G, Q, "X" and "XOn" (silently) and sets "add" to the
        number of Parametric records among all 20 bands.
    */
    void readBandRecords (int channel);

    //==============================================================================
    static uint16_t bandKey (int channel, int band) noexcept                        { return uint16_t (channel << 8 | band); }
    static uint16_t coefficientKey (int channel, int band, int rate) noexcept       { return uint16_t (bandKey (channel, band) | rate << 5); }
    static uint16_t bandRecordAddress (int channel, int record) noexcept            { return bandKey (channel, record); }
    static uint16_t coefficientAddress (int channel, int band, int rate) noexcept   { return uint16_t (0x8000 | coefficientKey (channel, band, rate)); }

private:
    void buildChannel (int channel, const RoomCorrectionValueModels& models);
    void buildBand (int channel, int band, juce::ValueTree& channelNode, const RoomCorrectionValueModels& models);
    void registerReadBacks (UacLib::UacStateSynchroniser& synchroniser);

    /** Writes a switch as the device takes it: onValue when the parameter is on, else 0. */
    void writeSwitch (uint8_t selector, int channel, int value, int32_t onValue);

    /** GET CUR of 4 bytes into an int parameter, silently; nothing on failure. */
    void readSwitch (uint8_t selector, int channel, IntParameter* parameter);

    TextParameter* getCoefficientText (int channel, int band, int rate) const;

    /** Has the channel's band records and coefficient sets read again, as the device's notices of them would. */
    void readChannelAgain (int channel);

    UacLib::UacAudioUnitBase* roomCorrection = nullptr;
    UacLib::UacAudioUnitBase* outputs = nullptr;
    UacLib::UacStateSynchroniser* synchroniser = nullptr;

    std::unique_ptr<FloatParameter> xAtten;
    std::map<int, std::unique_ptr<IntParameter>> crossoverFrequency, crossoverOn, coefficientMode, eqBypass, bypass;
    std::map<int, std::unique_ptr<TextParameter>> coefficientTexts;  // by coefficientKey

    // Lets handlers left in a synchroniser that outlives the model find it gone.
    std::shared_ptr<TeskRoomCorrectionModel*> alive;
};
