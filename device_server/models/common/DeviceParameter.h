#pragma once

#include "shared/model/values/ParameterModel.h"

#include <memory>

/** A parameter that a device model creates under one of its nodes. A client's value is constrained by
    the parameter's value model before the change handler sends it to the device, so a device never
    receives a value outside the range the clients were given.
*/
template <typename T>
std::unique_ptr<shared::ParameterModel<T>> makeDeviceParameter (juce::ValueTree parent, shared::ValueModelPtr valueModel,
                                                                const juce::String& name)
{
    return std::make_unique<shared::ParameterModel<T>> (std::move (parent), std::move (valueModel), name);
}
