/*
 * Publishes the level, mono and polarity controls of one DSP input unit as parameters on a single
 * node, all on control channel 0. Client changes leave through the parameters' handlers, the level
 * as fixed point and the switches as 0 or 1. Device notices reach handleDeviceChange, which reads
 * the control and sets the parameter silently, so a value just read is not sent back.
 */
#include "device_server/models/tavra/TeskDspInputControlModel.h"

#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

using shared::ParameterModelBase;

TeskDspInputControlModel::TeskDspInputControlModel (UacLib::UacAudioUnitBase* dspInputUnit, juce::ValueTree& parent,
                                                    shared::ValueModelService& service,
                                                    UacLib::UacStateSynchroniser* synchroniser)
    : masterInput (shared::treeIds::MasterInput),
      unit (dspInputUnit),
      unitId (dspInputUnit != nullptr ? dspInputUnit->getId() : 0)
{
    const auto volumeModel = createVolumeValueModel (service);
    // Model 0 is looked up, not registered here, so the on/off description has to be in the
    // service before this constructor runs.
    const auto onOff = service.getValueModel (0);

    // An invalid tree cannot take children; the node then stays detached and is reached through
    // getMasterInputNode.
    if (parent.isValid())
        parent.appendChild (masterInput, nullptr);

    auto& volume = controls.create<float> (masterInput, volumeModel, "Vol", unitId, volumeSelector, 0);
    auto& mono = controls.create<int> (masterInput, onOff, "mono", unitId, monoSelector, 0);
    auto& polarity = controls.create<int> (masterInput, onOff, "plrty", unitId, polaritySelector, 0);

    if (unit != nullptr)
    {
        volume.onValueChanged = [this] (float dB)
        {
            UacControl (*unit, volumeSelector, 0).write32 (UacControl::toFixedPoint (dB));
        };

        mono.onValueChanged = [this] (int v) { writeSwitch (monoSelector, v); };
        polarity.onValueChanged = [this] (int v) { writeSwitch (polaritySelector, v); };

        if (synchroniser != nullptr)
            synchroniser->addHandler (unitId, 1, { volumeSelector, monoSelector, polaritySelector },
                                      [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });
    }
}

shared::ValueModelPtr TeskDspInputControlModel::createVolumeValueModel (shared::ValueModelService& service)
{
    // The default equals the minimum, so falling back on it gives the lowest level, not the 0 dB
    // at the top of the range.
    return service.addValueModel (RangeValueModelDescription { .valType = shared::valueTypeNames::floatType, .min = -127.0, .max = 0.0,
                                                                 .defaultValue = -127.0, .interval = 0.1, .skew = 4.0,
                                                                 .displayUnit = "dB" }.toTree());
}

void TeskDspInputControlModel::writeSwitch (uint8_t selector, int value)
{
    // Folds every non-zero value to 1: a client's 5 is sent as 1.
    UacControl (*unit, selector, 0).write32 (value != 0 ? 1 : 0);
}

void TeskDspInputControlModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // The typed lookups below are dereferenced without a test, so unknown controls must leave
    // here, before a request is made. Those lookups must also name the type each parameter was
    // created with: float for the level, int for the switches.
    if (unit == nullptr || controls.find (id) == nullptr)
        return;

    const auto channel = uint8_t (id.channel);

    if (id.controlSelector == volumeSelector)
    {
        // An empty result means the read failed, and the parameter then keeps its last value.
        if (const auto raw = UacControl (*unit, volumeSelector, channel).read32())
            controls.find<float> (id)->setValue (UacControl::levelFromDevice (*raw), ParameterModelBase::silent);
    }
    else if (id.controlSelector == monoSelector || id.controlSelector == polaritySelector)
    {
        if (const auto byte = UacControl (*unit, id.controlSelector, channel).read8())
            controls.find<int> (id)->setValue (int (*byte), ParameterModelBase::silent);
    }
}
