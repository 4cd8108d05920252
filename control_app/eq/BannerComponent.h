#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A strip of text on a coloured background, with an optional icon beside the text: the EQ panel's notice
    that the output plays calibrated coefficients.

        banner.setText ("SONARWORKS CALIBRATED EQ");
        banner.setIcon (lock.get(), BannerComponent::iconLeftOfText);

    The text is centred and wraps to at most three lines. Message thread only.
*/
class BannerComponent : public juce::Component
{
public:
    /** Where the icon goes; any other side puts it at the banner's left edge. */
    enum IconSide : int
    {
        iconLeftOfText  = 0,
        iconRightOfText = 1
    };

    /** White text on black until told otherwise. */
    BannerComponent();
    ~BannerComponent() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept   { return text; }

    /** Keeps a copy of the drawable; a null drawable keeps the icon there is. */
    void setIcon (const juce::Drawable* drawable, int side);
    const juce::Drawable* getIcon() const noexcept   { return icon.get(); }
    int getIconSide() const noexcept   { return iconSide; }

    void setBackgroundColour (juce::Colour colour);

    /** The text as it is drawn (fitted, centred, at most three lines) in a banner of that size. */
    static juce::GlyphArrangement layOutText (const juce::String& text, int width, int height);

    /** Where the icon is drawn beside text whose glyphs cover textBounds. */
    static juce::Rectangle<float> getIconArea (juce::Rectangle<float> textBounds, int side);

    void paint (juce::Graphics& g) override;

    static constexpr float fontHeight = 18.0f;
    static constexpr int maximumLines = 3;

private:
    juce::String text;
    std::unique_ptr<juce::Drawable> icon;
    int iconSide = iconLeftOfText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BannerComponent)
};
