/*
 * Builds the "System" subtree and keeps it in step with the system unit, the clock units and the
 * driver's buffer size. Edits in the tree run onValueChanged callbacks that write to the hardware,
 * while change notices re-read the control they name and store the result, silently for the system
 * unit and the clock selector. The clock handlers share currentClockIndex and each source's stored
 * validity: a source's rate reaches "SR" only when that source is both current and valid. A change
 * of the network clock's validity can also switch the current clock, which goes out through the
 * same callback as a user's choice.
 */
#include "device_server/models/tavra/TeskSystemModel.h"

#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "device_server/models/common/UacControl.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UacStatus.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/values/ValueTypeNames.h"
#include "shared/model/values/WriteRefusalScope.h"

namespace
{
    const juce::Identifier System { "System" }, ClockSources { "ClockSources" }, ClockSource { "ClockSource" };

    constexpr int clockSourceFrequency = 1, clockSourceValidity = 2, clockSelectorPin = 1;
    // Stored values of "ClkStatus", not what the device sends: its validity byte is mapped to 2
    // for non-zero and 1 for zero.
    constexpr int clockValid = 2, clockNotValid = 1;

    const juce::String intType = shared::getValueTypeName<int>();

    juce::ValueTree intRange (int min, int max, int defaultValue)
    {
        return RangeValueModelDescription::wholeNumbers (min, max, defaultValue).toTree();
    }

    juce::ValueTree lookup (std::vector<std::pair<int, juce::String>> entries)
    {
        return LookupValueModelDescription { intType, std::move (entries) }.toTree();
    }

    juce::ValueTree talkbackSourceSpec()
    {
        std::vector<std::pair<int, juce::String>> entries { { 0, "MIC 1" }, { 1, "MIC 2" } };

        // The two microphones take 0 and 1, so ADAT n is stored as n + 1: ADAT 1 is 2 and ADAT 16
        // is 17.
        for (int adat = 1; adat <= 16; ++adat)
            entries.emplace_back (adat + 1, "ADAT " + juce::String (adat));

        return lookup (std::move (entries));
    }
}

TeskSystemModel::TeskSystemModel (UacLib::UacAudioUnitBase* systemUnit, shared::Device& device, juce::ValueTree state,
                                  shared::ValueModelService& valueModels, shared::CommandManager* commands,
                                  UacLib::UsbAudioDevice& audioDevice, UacLib::UacStateSynchroniser* synchroniser)
    : unit (systemUnit), system (System)
{
    const auto sampleRateModel = valueModels.addValueModel (lookup ({ { 44100, "44.1kHz" }, { 48000, "48kHz" },
                                                                                              { 88200, "88.2kHz" }, { 96000, "96kHz" } }));
    const auto functionKeyModel = valueModels.addValueModel (lookup ({ { 0, "MONO" }, { 1, "DIM" }, { 2, "POLARITY" },
                                                                                               { 4, "REFERENCE VOLUME" }, { 5, "INPUT SOURCE" } }));
    const auto talkbackModel = valueModels.addValueModel (talkbackSourceSpec());
    const auto referenceVolumeModel = valueModels.addValueModel (RangeValueModelDescription { .valType = shared::getValueTypeName<float>(),
        .min = -60.0, .max = 0.0, .defaultValue = -20.0, .interval = 1.0, .displayUnit = juce::String ("dB") }.toTree());
    const auto errorCodeModel = valueModels.addValueModel (intRange (-1, 2147483647, 0));

    // Without a unit the parameters are still created, filed under id 0, but they get no callbacks
    // and no handler, so the tree keeps its shape.
    const auto unitId = uint8_t (unit != nullptr ? unit->getId() : 0);
    auto& sr = controls.create<int> (system, sampleRateModel, "SR", unitId, sampleRateSelector, 0);
    auto& functionKey = controls.create<int> (system, functionKeyModel, "FnKeyModeSurnd", unitId, functionKeySelector, 0);
    // The temporary is destroyed at the end of this statement, so no callback can be attached to
    // it and a change of this property sends nothing from here.
    std::make_unique<shared::ParameterModel<int>> (system, talkbackModel, "intTlkBckSrc");     // lives in the tree only
    controls.create<int> (system, errorCodeModel, "errCode", unitId, errorCodeSelector, 0);
    auto& referenceVolume = controls.create<float> (system, referenceVolumeModel, "RefVol", unitId, referenceVolumeSelector, 0);

    const auto bufferSizeModel = valueModels.addValueModel (lookup (
        { { 16, "16 Samples" }, { 32, "32 Samples" }, { 64, "64 Samples" }, { 128, "128 Samples" }, { 256, "256 Samples" },
          { 512, "512 Samples" }, { 1024, "1024 Samples" }, { 2048, "2048 Samples" } }));
    bufferSize = std::make_unique<shared::ParameterModel<int>> (system, bufferSizeModel, "BufferSize");

    // The driver's present size is stored before the callback below is attached, and silently, so
    // start-up does not write it back. When the query fails the parameter keeps its default.
    if (int size = 0; UacLib::getAsioBufferSize (size) == UacLib::statusOk)
        bufferSize->setValue (size, shared::ParameterModelBase::silent);

    // Holds audioDevice by reference, so the device must outlive this parameter.
    bufferSize->onValueChanged = [&audioDevice] (int size)
    {
        // A setting of the driver, put back like any write of the device that it serves.
        if (const auto status = UacLib::setAsioBufferSize (size); status != UacLib::statusOk)
        {
            UAC_LOG_DEVICE_USB_ERROR (audioDevice.getDeviceHandle(), status);
            audioDevice.writeRefused (std::nullopt);
        }
    };

    // These callbacks exist only with a unit, which is what lets send32 dereference it unchecked.
    // "errCode" gets none because it is only read from the device.
    if (unit != nullptr)
    {
        sr.onValueChanged = [this] (int rate) { send32 (sampleRateSelector, rate); };
        functionKey.onValueChanged = [this] (int mode) { send32 (functionKeySelector, mode); };
        referenceVolume.onValueChanged = [this] (float dB) { send32 (referenceVolumeSelector, UacControl::toFixedPoint (dB)); };
    }

    // Must be set before the clock sources are registered below: registering can run their
    // read-back at once, and that writes the rate through this pointer.
    sampleRate = &sr;

    // All four conditions are needed for the clock part. If one fails, neither "ClockSources" nor
    // "CurClkSrc" is created, which is why the methods below test currentClockSource and
    // clockSelector for null.
    if (synchroniser != nullptr && unit != nullptr && audioDevice.getNumClockSelectors() > 0 && audioDevice.getClockSelector (0) != nullptr)
    {
        clockSelector = audioDevice.getClockSelector (0);
        juce::ValueTree clockSources;
        // clockSources is an invalid tree until this call assigns the real node to it, so it has
        // to come before the children are appended.
        createClockManagerParameters (clockSources, *clockSelector, valueModels);

        const auto statusModel = valueModels.addValueModel (intRange (0, 2, 0));

        // A missing source is skipped without renumbering the rest: the index stays the position
        // in the device's list, which is what currentClockIndex and selectClock work with.
        for (int i = 0; i < juce::jmin (maxClockSources, audioDevice.getNumClockSources()); ++i)
            if (auto* source = audioDevice.getClockSource (i))
                clockSources.appendChild (createClockSourceParameters (i, *source, statusModel, valueModels, *synchroniser), nullptr);

        synchroniser->addHandler ((uint8_t) clockSelector->getId(), 1, { clockSelectorPin },
                                  [this] (UacLib::UacUnitControlId id) { handleClockSelectorChange (id); });
        system.appendChild (clockSources, nullptr);
    }

    // Not among the selectors registered below, so it is written to the device but never read
    // back.
    auto& resetAll = controls.create<int> (system, valueModels.getValueModel (0), "ResetAll", unitId, resetAllSelector, 0);

    if (unit != nullptr)
        resetAll.onValueChanged = [this] (int value) { send32 (resetAllSelector, value); };

    // Registered once the four parameters exist, because handleDeviceChange looks them up by id
    // and ignores a notice for which it finds none.
    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler (unitId, 1, { sampleRateSelector, functionKeySelector, errorCodeSelector, referenceVolumeSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });

    if (commands != nullptr)
    {
        // The handler keeps the unit, not the model: a late command finds what it needs.
        commands->addCommand (device, shared::CommandManager::rebootDevice, "Reboot Device", [unit = unit] (shared::CommandManager::Message&)
        {
            if (unit == nullptr)
                return;

            juce::Logger::writeToLog ("Reboot Device");

            shared::WriteRefusalScope::runCommand ("Reboot Device", [unit] { UacControl (*unit, rebootSelector, 0).write32 (1); });
        });
    }

    // Attached last, so a listener on state sees one added child with the whole subtree in it
    // instead of each step of its construction.
    state.appendChild (system, nullptr);
}

TeskSystemModel::~TeskSystemModel() = default;

void TeskSystemModel::createClockManagerParameters (juce::ValueTree& clockSources, UacLib::UacClockSelector&,
                                                    shared::ValueModelService& valueModels)
{
    clockSources = juce::ValueTree (ClockSources);
    // The keys are clock indices counted from 0, as selectClock takes them and
    // handleClockSelectorChange stores them. Index 2 has no entry.
    const auto clockSourceModel = valueModels.addValueModel (lookup ({ { 0, "INTERNAL" }, { 1, "ADAT" },
                                                                                               { 3, "WORD CLOCK" }, { 4, "AoIP" } }));
    currentClockSource = std::make_unique<shared::ParameterModel<int>> (clockSources, clockSourceModel, "CurClkSrc");
    currentClockSource->onValueChanged = [this] (int index) { selectClock (index); };
}

juce::ValueTree TeskSystemModel::createClockSourceParameters (int clockIndex, UacLib::UacClockSource& source,
                                                              const shared::ValueModelPtr& statusModel, shared::ValueModelService& valueModels,
                                                              UacLib::UacStateSynchroniser& synchroniser)
{
    juce::ValueTree node (ClockSource, { { shared::treeIds::index, clockIndex } });

    auto& status = controls.create<int> (node, statusModel, "ClkStatus", (uint8_t) source.getId(), clockSourceValidity, 0);
    // Starts as not valid, so a frequency notice that comes before the first successful validity
    // read cannot change the sample rate.
    status.setValue (clockNotValid, shared::ParameterModelBase::notifyIfChanged);

    // No control of the device stands behind this parameter, so it is kept by clock index instead
    // of in controls; applyAoipRule sets it.
    auto available = std::make_unique<shared::ParameterModel<int>> (node, valueModels.getValueModel (0), "ClkAvailable");
    clockAvailable.emplace (clockIndex, std::move (available));


    const auto sourceId = (uint8_t) source.getId();
    // The first callback serves a single change notice, the second a complete read-back. Both hold
    // source by reference, so it must outlive the registration.
    synchroniser.addHandler (sourceId, 1, { clockSourceValidity, clockSourceFrequency },
                             [this, clockIndex, &source] (UacLib::UacUnitControlId id) { handleClockSourceChange (clockIndex, source, id); },
                             [this, clockIndex, &source, sourceId]
                             {
                                 // Reading everything back tells the device nothing: the rate is shown, not sent again.
                                 for (const auto selector : { clockSourceValidity, clockSourceFrequency })
                                     handleClockSourceChange (clockIndex, source, { sourceId, 0, (uint8_t) selector }, shared::ParameterModelBase::silent);
                             });
    return node;
}

// Needs a unit; the callbacks that call this are attached only when there is one.
void TeskSystemModel::send32 (uint8_t selector, int value)
{
    UacControl (*unit, selector, 0).write32 (value);
}

void TeskSystemModel::selectClock (int clockIndex)
{
    // Set before the request goes out, so notices from the clock sources are already compared with
    // the newly chosen clock.
    currentClockIndex = clockIndex;

    if (clockSelector == nullptr)
        return;

    // The clock source at list position p is wired to the selector's input pin p (from 0).
    if (const auto sourceId = clockSelector->getSourceId (clockIndex); sourceId != 0)
        if (const auto status = clockSelector->selectClockSource (sourceId); status != UacLib::statusOk)
            UAC_LOG_DEVICE_USB_ERROR (clockSelector->getDeviceHandle(), status);
}

void TeskSystemModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // The notice's id is the key the parameters were filed under, so an id that was not filed ends
    // here.
    auto* parameter = controls.find (id);

    if (parameter == nullptr || unit == nullptr)
        return;

    const auto selector = id.controlSelector;

    // A failed read publishes nothing: its zero would be taken for the device's value.
    if (selector == sampleRateSelector || selector == functionKeySelector || selector == errorCodeSelector)
    {
        const auto value = UacControl (*unit, selector, 0).read32();

        if (! value)
            return;

        const auto* label = selector == sampleRateSelector ? "Sample Rate: " : selector == functionKeySelector ? "Func Key Mode: "
                                                                                                                : "Device Error Reported: ";
        juce::Logger::writeToLog (label + juce::String (*value));
        // Silent, because the callbacks of "SR" and "FnKeyModeSurnd" would otherwise send the
        // value just read back to the device.
        parameter->setValue ((int) *value, shared::ParameterModelBase::silent);
    }
    else if (selector == referenceVolumeSelector)
    {
        // The volume is read as a 16-bit fixed-point number and converted to dB; a failed read
        // leaves the old volume in place.
        if (const auto raw = UacControl (*unit, selector, 0).read16())
            parameter->setValue (UacControl::fromFixedPoint (*raw), shared::ParameterModelBase::silent);
    }
}

void TeskSystemModel::handleClockSourceChange (int clockIndex, UacLib::UacClockSource& source, UacLib::UacUnitControlId id,
                                               shared::ParameterModelBase::WriteMode rateMode)
{
    // Filed by createClockSourceParameters under the source's own id, so each source finds its own
    // status.
    auto* status = controls.find<int> ({ (uint8_t) source.getId(), 0, clockSourceValidity });
    const auto selector = id.controlSelector;

    if (selector == clockSourceFrequency)
    {
        // Uses the validity stored by the last successful read; the device is not asked for it
        // here.
        const bool valid = status != nullptr && status->value == clockValid;
        const auto frequency = UacControl (source, clockSourceFrequency, 0).read32();

        if (! frequency)
            return;

        juce::Logger::writeToLog ("FREQ changed for clock " + juce::String (clockIndex) + " valid:" + juce::String ((int) valid)
                                  + " freq: " + juce::String (*frequency) + " Current clock " + juce::String (currentClockIndex));

        // Forced for a change notice: the device hears the rate of the clock it runs on even when the
        // tree holds it already.
        if (clockIndex == currentClockIndex && valid && sampleRate != nullptr)
            sampleRate->setValue ((int) *frequency, rateMode);
    }
    else if (selector == clockSourceValidity)
    {
        if (status == nullptr)
            return;

        uint8_t validByte = 0;

        // A failed read returns before the status is touched, so the last known validity stands
        // and the AoIP rule is not applied.
        if (const auto result = source.getCur8 (clockSourceValidity, 0, validByte); result != UacLib::statusOk)
        {
            UAC_LOG_DEVICE_USB_ERROR (source.getDeviceHandle(), result);
            return;
        }

        const bool valid = validByte != 0;
        status->setValue (valid ? clockValid : clockNotValid, shared::ParameterModelBase::silent);

        const auto frequency = UacControl (source, clockSourceFrequency, 0).read32();

        // The 0 stands in for a failed read in the log only; the rate below is set only when the
        // read succeeded.
        juce::Logger::writeToLog ("VALIDITY changed for clock " + juce::String (clockIndex) + " valid:" + juce::String ((int) valid)
                                  + " freq: " + juce::String (frequency.value_or (0)) + " Current clock " + juce::String (currentClockIndex));

        // The network clock sets no rate here. Its rate comes through the frequency branch, which
        // in a complete read-back runs next, after the rule may have made this clock the current
        // one.
        if (clockIndex == aoipClockIndex)
            applyAoipRule (valid);
        else if (clockIndex == currentClockIndex && valid && frequency && sampleRate != nullptr)
            sampleRate->setValue ((int) *frequency, rateMode);
    }
}

void TeskSystemModel::applyAoipRule (bool aoipValid)
{
    // While the network clock is valid the device runs on it, and no other clock may be chosen.
    if (aoipValid && currentClockIndex != aoipClockIndex && currentClockSource != nullptr)
        currentClockSource->setValue (aoipClockIndex, shared::ParameterModelBase::notifyIfChanged);

    for (auto& [index, available] : clockAvailable)
        available->setValue ((index == aoipClockIndex) == aoipValid ? 1 : 0, shared::ParameterModelBase::silent);
}

void TeskSystemModel::handleClockSelectorChange (UacLib::UacUnitControlId id)
{
    if (currentClockSource == nullptr || clockSelector == nullptr || id.controlSelector != clockSelectorPin)
        return;

    const auto pin = UacControl (*clockSelector, clockSelectorPin, 0).read32();

    // Pins count from 1; 0 names no clock.
    if (! pin || *pin < 1)
        return;

    // Pin 1 becomes index 0 and pin 4 index 3. The index is set directly because the silent write
    // below does not run selectClock, which would send the selection back to the device.
    currentClockIndex = *pin - 1;
    currentClockSource->setValue (currentClockIndex, shared::ParameterModelBase::silent);
    juce::Logger::writeToLog ("Clock Selector changed to: " + juce::String (currentClockIndex));
}
