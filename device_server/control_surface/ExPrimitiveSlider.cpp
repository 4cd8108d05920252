/*
 * Binds a fader to its parameter and loads the whole value table within configurePrimitive, in one
 * loadEntries call.
 */
#include "device_server/control_surface/ExPrimitiveSlider.h"

ExPrimitiveSlider::ExPrimitiveSlider (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<float> (owner, control, query, index, tavra::eucon::primitiveSlider, &tavra::platform::EuConLibrary::EuPrimitiveSliderConstructor)
{
}

void ExPrimitiveSlider::configurePrimitive()
{
    configureWith ([this] (EuHandle primitive, const shared::ValueModel& model)
    {
        table = SurfaceValueTable::forLayout (SurfaceValueTable::fromModel (model));
        table->initialise (primitive);
        table->loadEntries (primitive, 0, table->getCount());
        // Has to come last: loadEntries covers entry 0 too, and this gives that entry its own text
        // afterwards.
        eucon().EuPrimitiveControlLoadValueAtString (primitive, 0, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")).toRawUTF8());
    });
}
