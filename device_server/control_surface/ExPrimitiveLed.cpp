/*
 * Binds an LED to its parameter by loading an integer table over the model's range. The table
 * loader uses nothing of the LED object, so ExPrimitiveSwitch loads its table with it too.
 */
#include "device_server/control_surface/ExPrimitiveLed.h"

ExPrimitiveLed::ExPrimitiveLed (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<int> (owner, control, query, index, tavra::eucon::primitiveLed, &tavra::platform::EuConLibrary::EuPrimitiveLedConstructor)
{
}

void ExPrimitiveLed::configurePrimitive()
{
    configureWith ([] (EuHandle primitive, const shared::ValueModel& model) { loadIntegerTable (primitive, model); });
}

void ExPrimitiveLed::loadIntegerTable (EuHandle primitive, const shared::ValueModel& model)
{
    // The casts drop fractions: a range of 0 to 1.9 counts as 0 to 1, two entries.
    const auto range = model.getRange();
    const auto first = (int) range.getStart();
    const auto last = (int) range.getEnd();
    // A range the model gives upside down, or wider than 16 bits count, still makes a table.
    const auto entries = juce::jlimit<long long> (1, 65535, (long long) last - (long long) first + 1);
    // A range of 0 to 100000 is held to 65535 entries, yet the first and last values below stay 0
    // and 100000.
    eucon().EuPrimitiveControlInitializeV21 (primitive, 0, (uint16_t) entries);
    eucon().EuPrimitiveControlLoadValueTableInterpolatedInt32 (primitive, first, last);
}
