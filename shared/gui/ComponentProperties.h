#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** Shapes of a text button. The number of each is what its "style" property stores. */
    enum class ButtonStyle : int
    {
        flat            = 0, // flat rectangle; edge lines on connected edges, "outline" thick
        outlinedPill    = 1, // pill with a 1-pixel outline: alert buttons
        pill            = 2, // pill without outline
        smallTextCircle = 3, // circle without outline, small regular text
        outlinedCircle  = 4, // circle with a 1-pixel outline
        circle          = 5, // circle without outline
        roomOutput      = 6, // room output button (IRoomOutputButton): dot with state marks, caption strip below
        invertingCircle = 7, // circle that inverts when on
        textOnly        = 8  // no background, as for any other number the property holds
    };

    /** Fonts of a label. The number of each is what its "style" property stores. */
    enum class LabelStyle : int
    {
        ownFont          = 0, // the label's own font, as for any other number the property holds
        title            = 1, // 36, bold
        caption          = 2, // 12.5, SemiBold
        sliderValue      = 3, // value box of a style 2 slider: the slider's smaller side / 3.9, SemiBold
        sliderValueLight = 4, // value box of other sliders: the slider's smaller side x 0.28, Light
        heading          = 5, // 20, Bold
        largeHeading     = 6  // 24, Bold
    };

    /** Looks of a combo box. The number of each is what its "style" property stores. */
    enum class ComboBoxStyle : int
    {
        plain  = 0, // no background, text right-aligned
        filled = 1, // filled background with a 1-pixel outline, text left-aligned
        large  = 2  // no background, large bold font, text left-aligned
    };

    /** Looks of a rotary knob. The number of each is what the slider's "style" property stores. */
    enum class KnobStyle : int
    {
        plain       = 0, // track-coloured ticks, fill-coloured arc, as for any other number the property holds
        whiteTicks  = 1, // white ticks, a disc darker than the slider background: the EQ editor
        gradientArc = 2  // 50 ticks, a wider disc, a green-to-blue arc and a wedge pointer: volume knobs
    };

    /** Where a knob's value arc runs. The number of each is what the slider's "mode" property stores. */
    enum class KnobArcMode : int
    {
        fromStart = 0, // from the start of the dial to the value, as for any other number
        fromTop   = 1, // from the top of the dial to the value: pan knobs
        narrowing = 2  // symmetric about the top, narrowing as the value rises
    };

    /** The component properties that the look-and-feel reads: panels and widgets steer the
        drawing through them. A missing one reads as the default given. "style" holds an int: set and read
        it with setStyle and getStyle below, never as a bare number.
    */
    struct ComponentProperties
    {
        static constexpr const char* style = "style";           // int, 0
        static constexpr const char* mode = "mode";             // int, 0
        static constexpr const char* minLabel = "minLabel";     // text, empty
        static constexpr const char* maxLabel = "maxLabel";     // text, empty
        static constexpr const char* unitsLabel = "unitsLabel"; // text, empty
        static constexpr const char* hasIcon = "hasIcon";       // bool, false
        static constexpr const char* kerning = "kerning";       // float, -1
        static constexpr const char* fontHeight = "fontHeight"; // int, -1
        static constexpr const char* outline = "outline";       // float, 1

        /** The component's property, or defaultValue when it has none. */
        template <typename Type>
        static Type get (const juce::Component& component, const char* name, Type defaultValue)
        {
            const auto* value = component.getProperties().getVarPointer (juce::Identifier (name));
            return value != nullptr ? static_cast<Type> (*value) : defaultValue;
        }
    };

    void setStyle (juce::Button& button, ButtonStyle style);
    void setStyle (juce::Label& label, LabelStyle style);
    void setStyle (juce::ComboBox& box, ComboBoxStyle style);
    void setStyle (juce::Slider& slider, KnobStyle style);
    void setArcMode (juce::Slider& slider, KnobArcMode mode);

    /** The style the component's "style" property holds (a missing one reads as 0). */
    ButtonStyle getStyle (const juce::Button& button);
    LabelStyle getStyle (const juce::Label& label);
    ComboBoxStyle getStyle (const juce::ComboBox& box);
    KnobStyle getStyle (const juce::Slider& slider);

    /** The arc mode the slider's "mode" property holds (a missing one reads as 0). */
    KnobArcMode getArcMode (const juce::Slider& slider);
}
