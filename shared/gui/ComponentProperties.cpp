/*
 * Stores drawing choices as int properties on JUCE components and reads them back as enums. The
 * typed overloads share two templates and one "style" key, while arc mode has its own key, so a
 * slider can hold both. Nothing here repaints, so a change on a visible component shows at its
 * next paint.
 */
#include "shared/gui/ComponentProperties.h"

namespace shared::ui
{
    namespace
    {
        template <typename Style>
        void setStyleProperty (juce::Component& component, Style style)
        {
            component.getProperties().set (ComponentProperties::style, static_cast<int> (style));
        }

        template <typename Style>
        Style getStyleProperty (const juce::Component& component)
        {
            // The number isn't checked against the enumerators: a stored 42 comes back as a
            // ButtonStyle that matches no named value, so a switch over the result must cope with
            // that.
            return static_cast<Style> (ComponentProperties::get (component, ComponentProperties::style, 0));
        }
    }

    void setStyle (juce::Button& button, ButtonStyle style)     { setStyleProperty (button, style); }
    void setStyle (juce::Label& label, LabelStyle style)        { setStyleProperty (label, style); }
    void setStyle (juce::ComboBox& box, ComboBoxStyle style)    { setStyleProperty (box, style); }
    void setStyle (juce::Slider& slider, KnobStyle style)       { setStyleProperty (slider, style); }

    ButtonStyle getStyle (const juce::Button& button)           { return getStyleProperty<ButtonStyle> (button); }
    LabelStyle getStyle (const juce::Label& label)              { return getStyleProperty<LabelStyle> (label); }
    ComboBoxStyle getStyle (const juce::ComboBox& box)          { return getStyleProperty<ComboBoxStyle> (box); }
    KnobStyle getStyle (const juce::Slider& slider)             { return getStyleProperty<KnobStyle> (slider); }

    void setArcMode (juce::Slider& slider, KnobArcMode mode)
    {
        slider.getProperties().set (ComponentProperties::mode, static_cast<int> (mode));
    }

    KnobArcMode getArcMode (const juce::Slider& slider)
    {
        return static_cast<KnobArcMode> (ComponentProperties::get (slider, ComponentProperties::mode, 0));
    }
}
