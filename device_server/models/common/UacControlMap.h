#pragma once

#include "shared/model/values/ParameterModel.h"
#include "device_server/models/common/UacControl.h"

#include <map>
#include <memory>
#include <vector>

/** The parameters of a device model by the Audio Class control each follows (UacControl::makeKey), so
    that a change notice finds its parameter:

        auto& mute = controls.create<int> (channelNode, onOff, "Mute", unitId, muteSelector, channel);
        mute.onValueChanged = [this, channel] (int v) { UacControl (*unit, muteSelector, channel).write32 (v); };
        ...
        if (auto* mute = controls.find<int> (id))
            if (auto raw = UacControl (*unit, id.controlSelector, uint8_t (id.channel)).read32())
                mute->setValue (*raw, shared::ParameterModelBase::silent);

    create makes parameters with the creating constructor, which constrains clients' values by the value model.
    Message thread only.
*/
class UacControlMap
{
public:
    /** Creates the parameter under parent (appended last) and files it under its control. */
    template <typename T>
    shared::ParameterModel<T>& create (juce::ValueTree parent, shared::ValueModelPtr valueModel, const juce::String& name,
                                       std::uint8_t unitId, std::uint8_t selector, std::uint8_t channel)
    {
        return file (std::make_unique<shared::ParameterModel<T>> (std::move (parent), std::move (valueModel), name), unitId, selector, channel);
    }

    /** Files a parameter made elsewhere under its control. A control that has a parameter already
        keeps it; the new one is still owned.
    */
    template <typename T>
    shared::ParameterModel<T>& file (std::unique_ptr<shared::ParameterModel<T>> model,
                                     std::uint8_t unitId, std::uint8_t selector, std::uint8_t channel)
    {
        auto& filed = *model;
        auto& slot = models[UacControl::makeKey (unitId, selector, channel)];

        if (slot == nullptr)
            slot = std::move (model);
        else
            unfiled.push_back (std::move (model));

        return filed;
    }

    /** The parameter of a change notice, or null. */
    shared::ParameterModelBase* find (const UacLib::UacUnitControlId& id) const
    {
        // Channels travel in 16 bits but controls have 8: a wider one is nobody's.
        if (id.channel > 0xFF)
            return nullptr;

        const auto found = models.find (UacControl::makeKey (id));
        return found != models.end() ? found->second.get() : nullptr;
    }

    /** The parameter of a change notice when it is one of type T, or null. */
    template <typename T>
    shared::ParameterModel<T>* find (const UacLib::UacUnitControlId& id) const
    {
        return dynamic_cast<shared::ParameterModel<T>*> (find (id));
    }

private:
    std::map<int, std::unique_ptr<shared::ParameterModelBase>> models;
    std::vector<std::unique_ptr<shared::ParameterModelBase>> unfiled;
};
