/*
 * Binds a switch to its parameter with the same integer table an LED gets, then sets the switch
 * mode on the same primitive.
 */
#include "device_server/control_surface/ExPrimitiveSwitch.h"

#include "device_server/control_surface/ExPrimitiveLed.h"

ExPrimitiveSwitch::ExPrimitiveSwitch (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<int> (owner, control, query, index, tavra::eucon::primitiveSwitch, &tavra::platform::EuConLibrary::EuPrimitiveSwitchConstructor)
{
}

void ExPrimitiveSwitch::configurePrimitive()
{
    configureWith ([] (EuHandle primitive, const shared::ValueModel& model)
    {
        ExPrimitiveLed::loadIntegerTable (primitive, model);
        eucon().EuPrimitiveSwitchSetSwitchModeV21 (primitive, 1);
    });
}
