#pragma once

#include "device_server/usb/uac/UacUnitBase.h"
#include "device_server/usb/uac/UacUnitControlId.h"
#include "shared/model/values/ParameterModel.h"

#include <map>
#include <memory>
#include <optional>

/** The parameters of a device model by the Audio Class control each follows, under the control key
    unit id << 16 | control selector << 8 | channel.

    A device model creates its parameters through it and finds the parameter of a change notice:

        auto& mute = controls.create<int> (channelNode, onOff, "Mute", unitId, muteSelector, channel);
        mute.onValueChanged = [this, channel] (int v) { writeMute (channel, v); };
        ...
        void handleDeviceChange (UacLib::UacUnitControlId id)
        {
            if (auto* p = controls.find<int> (id))
                if (auto raw = UacControlMap::readCur32 (*unit, id.controlSelector, uint8_t (id.channel)))
                    p->setValue (*raw, shared::ParameterModelBase::silent);
        }

    Parameters made here constrain what clients write through their value model (non-finite values
    are refused by the parameter model), so handlers only ever see values the model allows. Reads
    say whether the device answered: a failed read publishes nothing. Message thread only.
*/
class UacControlMap
{
public:
    static int makeKey (uint8_t unitId, uint8_t selector, uint8_t channel) noexcept
    {
        return (int (unitId) << 16) | (int (selector) << 8) | int (channel);
    }

    /** Creates the parameter under parent (appended last) and files it under its control. A control
        that already has a parameter keeps it; the new one is still created and owned.
    */
    template <typename T>
    shared::ParameterModel<T>& create (juce::ValueTree parent, shared::ValueModelPtr valueModel, const juce::String& name,
                                       uint8_t unitId, uint8_t selector, uint8_t channel)
    {
        auto model = std::make_unique<shared::ParameterModel<T>> (std::move (parent), std::move (valueModel), name);
        model->constrainIncomingValues = true;
        auto& created = *model;
        const auto key = makeKey (unitId, selector, channel);

        if (models.count (key) == 0)
            models[key] = std::move (model);
        else
            unfiled.push_back (std::move (model));

        return created;
    }

    /** The parameter of a change notice, when it has one of type T. */
    template <typename T>
    shared::ParameterModel<T>* find (const UacLib::UacUnitControlId& id) const
    {
        return dynamic_cast<shared::ParameterModel<T>*> (find (id));
    }

    shared::ParameterModelBase* find (const UacLib::UacUnitControlId& id) const
    {
        // Channels travel in 16 bits but controls have 8: a wider one is nobody's.
        if (id.channel > 0xFF)
            return nullptr;

        const auto found = models.find (makeKey (id.unitId, id.controlSelector, uint8_t (id.channel)));
        return found != models.end() ? found->second.get() : nullptr;
    }

    /** A 4-byte GET CUR, or nothing when the request failed. */
    static std::optional<int32_t> readCur32 (const UacLib::UacUnitBase& unit, uint8_t selector, uint8_t channel);

    /** A 1-byte GET CUR, or nothing when the request failed. */
    static std::optional<uint8_t> readCur8 (const UacLib::UacUnitBase& unit, uint8_t selector, uint8_t channel);

private:
    std::map<int, std::unique_ptr<shared::ParameterModelBase>> models;
    std::vector<std::unique_ptr<shared::ParameterModelBase>> unfiled;
};
