#include "device_server/control_surface/ExPrimitiveSwitch.h"

#include "device_server/control_surface/ExPrimitiveLed.h"

ExPrimitiveSwitch::ExPrimitiveSwitch (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : PrimitiveWrapper (control, query, index, tavra::eucon::primitiveSwitch, &tavra::platform::EuConLibrary::EuPrimitiveSwitchConstructor),
      VTWrapper<int> (owner)
{
}

void ExPrimitiveSwitch::configurePrimitive()
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    if (const auto model = getProcessor() != nullptr ? getProcessor()->getValueModel (getParameter()) : nullptr)
    {
        ExPrimitiveLed::loadIntegerTable (primitive, *model);
        eucon().EuPrimitiveSwitchSetSwitchModeV21 (primitive, 1);
    }

    nameAfter (getParameter());
}

void ExPrimitiveSwitch::setSurfaceValue (const int& value)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveControlSetCurrentIndex (primitive, value != 0 ? 1 : 0, 0);

    setCachedValue (value);
}

void ExPrimitiveSwitch::readSurfaceValue()
{
    auto* primitive = getPrimitive();
    int32_t value = 0;

    if (primitive == nullptr || eucon().EuPrimitiveControlGetCurrentValueInt32V21 (primitive, &value) != 0)
        return;

    setCachedValue ((int) value);
    triggerAsyncUpdate();
}
