/*
 * Draws a coloured strip with fitted text and an optional icon. The setters store their value and
 * ask for a repaint; paint then lays the text out afresh and places the icon from the bounds of
 * the resulting glyphs, so the icon follows the text as it wraps or shrinks.
 */
#include "control_app/eq/BannerComponent.h"

#include "shared/gui/colours/EqColourIds.h"
#include "shared/gui/drawing/FontStyles.h"

using shared::ui::FontStyles;

BannerComponent::BannerComponent()
{
    setColour (shared::ui::eqBannerTextColourId, juce::Colours::white);
    setColour (shared::ui::eqBannerBackgroundColourId, juce::Colours::black);
}

BannerComponent::~BannerComponent() = default;

void BannerComponent::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void BannerComponent::setIcon (const juce::Drawable* drawable, int side)
{
    if (drawable == nullptr)
        return;

    iconSide = side;
    icon = drawable->createCopy();
    repaint();
}

void BannerComponent::setBackgroundColour (juce::Colour colour)
{
    setColour (shared::ui::eqBannerBackgroundColourId, colour);
    repaint();
}

juce::GlyphArrangement BannerComponent::layOutText (const juce::String& textToShow, int width, int height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (FontStyles::withStyle (fontHeight, FontStyles::semiBold), textToShow, 0.0f, 0.0f,
                          (float) width, (float) height, juce::Justification::centred, maximumLines);
    return glyphs;
}

// The icon is a square 3 px smaller than the text height, and x is cut to a whole pixel before the
// 1.5 px inset. Text at x 100.6, y 10 and 20 high, icon on the left: 75.6 becomes 75, giving a 17
// px square at (76.5, 11.5).
juce::Rectangle<float> BannerComponent::getIconArea (juce::Rectangle<float> textBounds, int side)
{
    const auto x = side == iconLeftOfText    ? (int) (textBounds.getX() - textBounds.getHeight() - 5.0f)
                 : side == iconRightOfText   ? (int) (textBounds.getRight() + 5.0f)
                                             : 0;
    const auto edge = juce::jmax (0.0f, textBounds.getHeight() - 3.0f);
    return { (float) x + 1.5f, textBounds.getY() + 1.5f, edge, edge };
}

void BannerComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::eqBannerBackgroundColourId));

    const auto glyphs = layOutText (text, getWidth(), getHeight());
    g.setColour (findColour (shared::ui::eqBannerTextColourId));
    glyphs.draw (g);

    // Without glyphs there are no bounds to place the icon by, so an empty text hides it.
    if (icon != nullptr && glyphs.getNumGlyphs() > 0)
        icon->drawWithin (g, getIconArea (glyphs.getBoundingBox (0, -1, true), iconSide),
                          juce::RectanglePlacement::stretchToFit, 1.0f);
}
