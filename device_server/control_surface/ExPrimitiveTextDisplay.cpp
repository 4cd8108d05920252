/*
 * Shows a bound text parameter, for which configurePrimitive only names the primitive and loads no
 * table, or fixed labels, which setLabels loads into a table of one entry.
 */
#include "device_server/control_surface/ExPrimitiveTextDisplay.h"

ExPrimitiveTextDisplay::ExPrimitiveTextDisplay (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<juce::String> (owner, control, query, index, tavra::eucon::primitiveTextDisplay, &tavra::platform::EuConLibrary::EuPrimitiveTextDisplayConstructor)
{
}

void ExPrimitiveTextDisplay::configurePrimitive()
{
    nameAfter (getParameter());
}

void ExPrimitiveTextDisplay::setLabels (const juce::String& longText, const juce::String& second, const juce::String& third)
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    eucon().EuPrimitiveControlInitializeV21 (primitive, 2, 1);

    // One short text is enough to take this branch; the other is then passed as an empty string.
    if (second.isNotEmpty() || third.isNotEmpty())
        eucon().EuPrimitiveControlLoadValueAtStrings48Long (primitive, 0, second.toRawUTF8(), third.toRawUTF8(), longText.toRawUTF8());
    else
        eucon().EuPrimitiveControlLoadValueAtString (primitive, 0, longText.toRawUTF8());
}
