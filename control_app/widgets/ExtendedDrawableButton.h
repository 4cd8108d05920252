#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** A button drawn from SVG artwork that is recoloured by state, and that tells its owner the modifier
    keys of a click.

    Two-colour form: the artwork is drawn in two colours (the off colours given at construction); off and
    on images are made from it in the off and on colours, the hover images in the same colours at
    hoverAlpha. One-colour form: one image in one colour, its hover image at hoverAlpha. The button's own
    backgrounds are transparent.
*/
class ExtendedDrawableButton : public juce::DrawableButton
{
public:
    /** Two-colour form; the SVG must be drawn in offFirst and offSecond. */
    ExtendedDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style, const juce::String& svgText,
                            juce::Colour offFirst, juce::Colour offSecond, juce::Colour onFirst, juce::Colour onSecond);

    /** One-colour form; the SVG must be drawn in colour. An empty tooltip sets none. */
    ExtendedDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style, const juce::String& svgText,
                            juce::Colour colour, const juce::String& tooltip);

    /** Recolours the two-colour images and installs them. */
    void setColours (juce::Colour offFirst, juce::Colour offSecond, juce::Colour onFirst, juce::Colour onSecond);

    /** Recolours the one-colour image and installs it. */
    void setIconColour (juce::Colour colour);

    /** Gives the one-colour image the look-and-feel's colour of that id, now and whenever the scheme changes. */
    void setIconColourId (int colourId);

    /** Called with the modifier keys of each click, before the click listeners. */
    std::function<void (const juce::ModifierKeys&)> onClickWithModifiers;

    /** Light enough to show the mouse, not so light that the icon fades into its background. */
    static constexpr float hoverAlpha = 0.9f;

protected:
    void clicked (const juce::ModifierKeys& modifiers) override;
    void lookAndFeelChanged() override;

private:
    std::unique_ptr<juce::Drawable> offImage, onImage;
    juce::Colour currentOffFirst, currentOffSecond, currentOnFirst, currentOnSecond;
    std::optional<int> iconColourId;
};
