#include "device_server/control_surface/ExPrimitiveTextDisplay.h"

ExPrimitiveTextDisplay::ExPrimitiveTextDisplay (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : PrimitiveWrapper (control, query, index, tavra::eucon::primitiveTextDisplay, &tavra::platform::EuConLibrary::EuPrimitiveTextDisplayConstructor),
      VTWrapper<juce::String> (owner)
{
}

void ExPrimitiveTextDisplay::configurePrimitive()
{
    nameAfter (getParameter());
}

void ExPrimitiveTextDisplay::setSurfaceValue (const juce::String& value)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveControlChangeText (primitive, value.toRawUTF8(), 0);

    setCachedValue (value);
}

void ExPrimitiveTextDisplay::readSurfaceValue()
{
    auto* primitive = getPrimitive();
    char text[256] = {};

    if (primitive == nullptr || eucon().EuPrimitiveControlGetCurrentValueString (primitive, text, (int) sizeof (text), 2) != 0)
        return;

    setCachedValue (juce::String::fromUTF8 (text));
    triggerAsyncUpdate();
}

void ExPrimitiveTextDisplay::setLabels (const juce::String& longText, const juce::String& second, const juce::String& third)
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    eucon().EuPrimitiveControlInitializeV21 (primitive, 2, 1);

    if (second.isNotEmpty() || third.isNotEmpty())
        eucon().EuPrimitiveControlLoadValueAtStrings48Long (primitive, 0, second.toRawUTF8(), third.toRawUTF8(), longText.toRawUTF8());
    else
        eucon().EuPrimitiveControlLoadValueAtString (primitive, 0, longText.toRawUTF8());
}
