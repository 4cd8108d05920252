#pragma once

#include "control_app/widgets/ParameterTextButton.h"

/** A ParameterTextButton with an SVG icon, drawn in the button's on or off text colour.

    The icon is recoloured when the toggle state, the colours or the enablement change (half alpha while
    disabled); its artwork must be drawn in the colour given to setIcon. Beside a text it stands right of
    the text, scaled to the text's height; alone it fills a centred box of 0.37 of the button.
    The look-and-feel makes room for it through the "hasIcon" property.
*/
class ParameterIconButton : public ParameterTextButton
{
public:
    /** Unbound. */
    explicit ParameterIconButton (const juce::String& name);

    /** Bound to the node, the name being both texts. */
    ParameterIconButton (const juce::ValueTree& node, shared::ValueModelServicePtr service, const juce::String& name);

    static constexpr float defaultIconScale = 0.65f;

    /** Replaces the icon with the SVG's; an SVG that does not parse leaves no icon. drawnColour is the
        colour the artwork is drawn in, which recolouring replaces.
    */
    void setIcon (const juce::String& svgText, juce::Colour drawnColour, float scale = defaultIconScale);

    bool hasIcon() const noexcept                 { return icon != nullptr; }
    juce::Colour getIconColour() const noexcept   { return iconColour; }

    /** Where the icon is drawn, in the button's coordinates. */
    juce::Rectangle<float> getIconArea();

    /** The opacity the icon is drawn with in the button's current state. */
    float getIconOpacity() const;

    void paint (juce::Graphics& g) override;

protected:
    void buttonStateChanged() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;

private:
    void readColours();
    void recolourIcon();

    std::unique_ptr<juce::Drawable> icon;
    float iconScale = defaultIconScale;
    juce::Colour onColour, offColour, iconColour;
};
