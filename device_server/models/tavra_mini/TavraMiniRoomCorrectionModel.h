#pragma once

#include "device_server/models/common/FilterRecord.h"
#include "device_server/models/common/RoomCorrectionModelBase.h"
#include "device_server/models/common/RoomCorrectionValueModels.h"
#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"
#include "shared/model/values/ValueModelService.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/** The TAVRA Mini's room-correction DSP as the "RoomCorrection" subtree of the device's "State" node:
    for LEFT, RIGHT and SUB 20 EQ bands (type, frequency, gain, Q, a display flag and the 96 kHz
    coefficient text "coef96"), the coefficient mode, the EQ and channel bypasses and the count of
    Parametric bands ("add"); on LEFT and RIGHT a crossover ("X", "XOn"); on SUB "eqCtrls"; globally
    the profile-sync notice, the crossover attenuation, a bypass and the DSP's filter structure
    ("model": 0 biquads, 1 state-variable filters).

    Everything is a vendor parameter. Per channel c (type 2, instance c - 1):

        5 + b       band b's record (8 bytes, reserved byte 1)      b = 0-19
        25-28       crossover records: two high-pass, two low-pass sections at "X"
        29 + s      coefficient set of band or crossover section s, in the form of "model"
        53, 54, 55  coefficient mode, bypass (7 when on), EQ bypass (4 when on)

    and globally (type 5): 4 the attenuation, 6 the bypass (7 when on), 12 the filter model; the
    profile-sync notice is (0, 4, 0).

    A change of a band writes its record and its coefficients; the low shelf (band 16) and the high
    shelf (band 17) run as two sections at half gain, their second sections being bands 18 and 19.
    Device changes arrive through the synchroniser and are written silently; a read that fails leaves
    the tree as it was.

    Message thread only. The model must not outlive the controls manager; the synchroniser may outlive
    it (its read-backs then do nothing).
*/
class TavraMiniRoomCorrectionModel : public RoomCorrectionModelBase
{
public:
    static constexpr int numChannels = 3;
    static constexpr int numBands = 20;
    static constexpr int numFreeBands = 6;
    static constexpr int lowShelfBand = 16, highShelfBand = 17, lowShelfSecondSection = 18, highShelfSecondSection = 19;
    static constexpr int firstCrossoverSection = 20, numCrossoverSections = 4;
    static constexpr int subChannel = 3;
    static constexpr double sampleRate = 96000.0;

    enum ParameterId : std::uint8_t
    {
        firstBandRecordId = 5,
        firstCoefficientId = 29,
        coefficientModeId = 53,
        channelBypassId = 54,
        eqBypassId = 55,
        attenuationId = 4,      // global
        globalBypassId = 6,     // global
        filterModelId = 12,     // global
        profileSyncId = 4       // device information
    };

    static constexpr std::uint8_t outputChannelType = 2, globalType = 5, deviceInformationType = 0;
    static constexpr int biquadModel = 0, svfModel = 1;

    struct BandDefaults
    {
        int type, frequency;
        float gain, q;
        int visible;
    };

    /** Every channel's bands before the device is read: 0-5 Parametric, 6-15 Bypass, 16 and 18 the low
        shelf, 17 and 19 the high shelf (second-order).
    */
    static const std::array<BandDefaults, numBands> kMiniDefaultBandTable;

    /** A band: the shared T, F, G, Q and onChanged, and the display flag "Visible" (tree only). */
    struct FilterState : public RoomCorrectionFilterState
    {
        FilterState (juce::ValueTree bandNode, const RoomCorrectionValueModels& models);
        shared::ParameterModel<int> Visible;
    };

    /** Builds the subtree under state and reads the whole device state before it returns. The service
        must hold the device's value model 0.
    */
    TavraMiniRoomCorrectionModel (juce::ValueTree state, shared::ValueModelService& service,
                                  MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser& synchroniser);
    ~TavraMiniRoomCorrectionModel();

    TavraMiniRoomCorrectionModel (const TavraMiniRoomCorrectionModel&) = delete;
    TavraMiniRoomCorrectionModel& operator= (const TavraMiniRoomCorrectionModel&) = delete;

    //==============================================================================
    /** Reads the notice into "sync" and re-reads the channels' coefficient modes. */
    void handleProfileSync();

    //==============================================================================
    /** Writes band b's record and its coefficients. */
    void writeBand (int channel, int band);

    /** Computes the 96 kHz coefficients of a record (band or crossover section s) in the form of
        "model" and sends them; shelves of bands 16-19 at half gain.
    */
    void updateCoefficients (int channel, int section, FilterRecord record);

    /** Sends a coefficient text: five numbers as a biquad (b0, b1, b2, a1, a2), six as a
        state-variable set; anything else sends nothing.
    */
    void uploadCoefficients (int channel, int band, const juce::String& text);

    /** Writes the four crossover sections of LEFT or RIGHT from "X" and "XOn". */
    void writeCrossover (int channel);

    /** Read-backs. */
    void handleBandRecord (int channel, int band);
    void handleCoefficients (int channel, int band);
    void handleCrossover (int channel);

    /** Moves a channel in the older shelf layout (band 16 Bypass, the low shelf in band 17, the high
        shelf in band 18) into this one, writing the moved bands to the device.
    */
    void migrateShelfBands (int channel);

    //==============================================================================
    static int packedId (std::uint8_t type, std::uint8_t parameterId, int channel) noexcept;
    static int bandKey (int channel, int band) noexcept { return channel << 8 | band; }

private:
    void buildChannel (int channel, const RoomCorrectionValueModels& models);
    void registerChannelReadBacks (int channel);

    /** Writes one byte: onValue when the switch is on, else 0. */
    void writeSwitch (int packedId, int value, std::uint8_t onValue);

    /** A record read back from the device; empty unless all 8 bytes came. */
    std::optional<FilterRecord> readRecord (int channel, int recordId);

    /** False when the device refused the record. */
    bool writeRecord (int channel, int recordId, const FilterRecord& record);
    void writeCoefficientWords (int channel, int section, const std::vector<std::int32_t>& words);
    void setRecordNotifying (int channel, int band, const FilterRecord& record);

    TextParameter* getCoefficientText (int channel, int band) const;

    MaronelDeviceControlsManager& controls;
    MaronelDeviceParameters parameters;

    IntParameter* sync = nullptr;
    IntParameter* filterModel = nullptr;
    FloatParameter* attenuation = nullptr;
    IntParameter* globalBypass = nullptr;
    std::map<int, IntParameter*> coefficientMode, crossoverFrequency, crossoverOn, eqBypass, bypass, eqControls;
    std::map<int, std::unique_ptr<TextParameter>> coefficientTexts;  // by bandKey
};
