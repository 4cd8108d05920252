#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacUnitControlId.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

namespace UacLib
{
    class UacAudioUnitBase;
    class UacClockSelector;
    class UacClockSource;
    class UacStateSynchroniser;
    class UsbAudioDevice;
}

namespace shared
{
    class CommandManager;
    class Device;
}

/** The TAVRA's global settings as the "System" subtree of a device's "State": sample rate, function-key
    mode, talkback source, error code, reference volume, the driver's ASIO buffer size, the clock
    ("ClockSources": the selected clock and every clock's state) and reset all; and the device command
    "Reboot Device".

    The system unit's controls are written with SET CUR and read back through the state synchroniser;
    the clock entities are read back the same way and a clock is selected through the driver. Clients'
    values are constrained by the parameters' value models before they reach the device or driver,
    and a failed read publishes nothing. Message thread only.
*/
class TeskSystemModel
{
public:
    enum Selector : uint8_t
    {
        sampleRateSelector = 6,
        resetAllSelector = 9,
        referenceVolumeSelector = 15,
        functionKeySelector = 16,
        errorCodeSelector = 17,
        rebootSelector = 255
    };

    /** The clock-source list position whose validity decides which clocks may be chosen. */
    static constexpr int aoipClockIndex = 4;
    static constexpr int maxClockSources = 5;

    /** Builds the subtree (appended to state last), reads the device and the driver, and registers
        the reboot command. Every pointer may be null: without the system unit nothing is written or
        read and there is no clock subtree; without a synchroniser nothing is read back; without a
        command registry there is no reboot command.
    */
    TeskSystemModel (UacLib::UacAudioUnitBase* systemUnit, shared::Device& device, juce::ValueTree state,
                     shared::ValueModelService& valueModels, shared::CommandManager* commands,
                     UacLib::UsbAudioDevice& audioDevice, UacLib::UacStateSynchroniser* synchroniser);
    ~TeskSystemModel();

    /** Read-back of the system unit's sample rate, function key, error code and reference volume. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Read-back of the validity (selector 2) or frequency (selector 1) of the clock at a list position.
        The current clock's valid rate goes into "SR" with rateMode: force sends it to the system unit
        even when "SR" holds it (a change notice); silent only shows it (the synchroniser reading
        everything back).
    */
    void handleClockSourceChange (int clockIndex, UacLib::UacClockSource& source, UacLib::UacUnitControlId id,
                                  shared::ParameterModelBase::WriteMode rateMode = shared::ParameterModelBase::force);

    /** Read-back of the clock selector's selected pin (1-based). */
    void handleClockSelectorChange (UacLib::UacUnitControlId id);

    juce::ValueTree getTree() const { return system; }

    /** The list position of the clock the selector has selected, as last set or read. */
    int getCurrentClockIndex() const noexcept { return currentClockIndex; }

private:
    using IntParameter = shared::ParameterModel<int>;

    void createClockManagerParameters (juce::ValueTree& clockSources, UacLib::UacClockSelector& selector,
                                       shared::ValueModelService& valueModels);
    juce::ValueTree createClockSourceParameters (int clockIndex, UacLib::UacClockSource& source,
                                                 const shared::ValueModelPtr& statusModel, shared::ValueModelService& valueModels,
                                                 UacLib::UacStateSynchroniser& synchroniser);
    void applyAoipRule (bool aoipValid);
    void selectClock (int clockIndex);
    void send32 (uint8_t selector, int value);

    UacLib::UacAudioUnitBase* unit = nullptr;
    UacLib::UacClockSelector* clockSelector = nullptr;
    juce::ValueTree system;
    UacControlMap controls;
    std::unique_ptr<IntParameter> bufferSize;
    std::unique_ptr<IntParameter> currentClockSource;
    std::map<int, std::unique_ptr<IntParameter>> clockAvailable;
    int currentClockIndex = 0;
    IntParameter* sampleRate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TeskSystemModel)
};
