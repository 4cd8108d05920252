/*
 * Parses SVG text into drawables and recolours them in place whenever the colours change, then
 * hands them to the base button along with freshly made hover copies. Recolouring finds parts by
 * their present colour, so the current colour members must match what the images contain; each
 * recolouring is followed by an update of them. The one-colour form has no on image, and can
 * follow a look-and-feel colour.
 */
#include "control_app/widgets/ExtendedDrawableButton.h"

#include <vector>

namespace
{
    std::unique_ptr<juce::Drawable> parseSvg (const juce::String& svgText)
    {
        // Text that isn't valid XML gives a null image; the recolouring methods then return early
        // and the button shows no icon.
        const auto svg = juce::parseXML (svgText);
        return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
    }

    struct ColourChange
    {
        juce::Colour from, to;
    };

    /** Makes every change as if at once. One after the other, a part that a change gave a colour that a
        later change starts from would be recoloured twice: swapping two colours would paint all in one.
    */
    void replaceColours (juce::Drawable& drawable, const std::vector<ColourChange>& changes)
    {
        // Fully transparent stand-ins that artwork does not use.
        const auto standIn = [] (size_t i) { return juce::Colour ((juce::uint32) (0x00a5c3e0u + i)); };

        for (size_t i = 0; i < changes.size(); ++i)
            drawable.replaceColour (changes[i].from, standIn (i));

        for (size_t i = 0; i < changes.size(); ++i)
            drawable.replaceColour (standIn (i), changes[i].to);
    }

    /** The image recoloured to the new colours, and a copy of it as it was recoloured to them at hover alpha. */
    std::unique_ptr<juce::Drawable> recolourWithHoverCopy (juce::Drawable& image, juce::Colour fromFirst, juce::Colour fromSecond,
                                                           juce::Colour toFirst, juce::Colour toSecond)
    {
        // The copy has to be taken before the image is recoloured: afterwards the colours to start
        // from would be gone, and the hover image would keep the wrong ones.
        auto hover = image.createCopy();
        replaceColours (image, { { fromFirst, toFirst }, { fromSecond, toSecond } });
        replaceColours (*hover, { { fromFirst, toFirst.withAlpha (ExtendedDrawableButton::hoverAlpha) },
                                  { fromSecond, toSecond.withAlpha (ExtendedDrawableButton::hoverAlpha) } });
        return hover;
    }

    void makeBackgroundsTransparent (juce::DrawableButton& button)
    {
        const auto transparentWhite = juce::Colour (0x00ffffffu);
        button.setColour (juce::DrawableButton::backgroundColourId, transparentWhite);
        button.setColour (juce::DrawableButton::backgroundOnColourId, transparentWhite);
    }
}

// Both images are parsed from the same artwork, so the on image also starts out in the off
// colours; that is why the current on colours are initialised with them. The setColours call then
// brings the on image to its real colours.
ExtendedDrawableButton::ExtendedDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style, const juce::String& svgText,
                                                juce::Colour offFirst, juce::Colour offSecond, juce::Colour onFirst, juce::Colour onSecond)
    : juce::DrawableButton (name, style),
      offImage (parseSvg (svgText)),
      onImage (parseSvg (svgText)),
      currentOffFirst (offFirst), currentOffSecond (offSecond), currentOnFirst (offFirst), currentOnSecond (offSecond)
{
    setColours (offFirst, offSecond, onFirst, onSecond);
    makeBackgroundsTransparent (*this);
}

ExtendedDrawableButton::ExtendedDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style, const juce::String& svgText,
                                                juce::Colour colour, const juce::String& tooltip)
    : juce::DrawableButton (name, style),
      offImage (parseSvg (svgText)),
      currentOffFirst (colour), currentOffSecond (colour)
{
    setIconColour (colour);
    makeBackgroundsTransparent (*this);

    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
}

void ExtendedDrawableButton::setColours (juce::Colour offFirst, juce::Colour offSecond, juce::Colour onFirst, juce::Colour onSecond)
{
    if (offImage == nullptr)
        return;

    auto offHover = recolourWithHoverCopy (*offImage, currentOffFirst, currentOffSecond, offFirst, offSecond);
    currentOffFirst = offFirst;
    currentOffSecond = offSecond;

    if (onImage == nullptr)
        return;

    auto onHover = recolourWithHoverCopy (*onImage, currentOnFirst, currentOnSecond, onFirst, onSecond);
    currentOnFirst = onFirst;
    currentOnSecond = onSecond;

    // The base class copies the drawables, so the local hover images may go out of scope here. The
    // third image is the one for a press while off, so pressing already shows the on look. Null
    // entries fall back: disabled to a dimmed normal image, pressed while on to the on hover
    // image.
    setImages (offImage.get(), offHover.get(), onImage.get(), nullptr, onImage.get(), onHover.get(), nullptr, nullptr);
}

void ExtendedDrawableButton::setIconColour (juce::Colour colour)
{
    if (offImage == nullptr)
        return;

    // The same starting colour is passed twice because the helper takes pairs. The first change
    // takes every matching part, so the second finds nothing left to recolour.
    auto hover = recolourWithHoverCopy (*offImage, currentOffFirst, currentOffFirst, colour, colour);
    currentOffFirst = currentOffSecond = colour;
    setImages (offImage.get(), hover.get());
}

void ExtendedDrawableButton::setIconColourId (int colourId)
{
    // Remembered so that lookAndFeelChanged can look the colour up again; a later setIconColour
    // with a fixed colour lasts only until the next such change.
    iconColourId = colourId;
    setIconColour (findColour (colourId));
}

void ExtendedDrawableButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();

    if (iconColourId.has_value())
        setIconColour (findColour (*iconColourId));
}

void ExtendedDrawableButton::clicked (const juce::ModifierKeys& modifiers)
{
    // The callback must leave the button alive, since the base class is still called on it
    // afterwards.
    if (onClickWithModifiers != nullptr)
        onClickWithModifiers (modifiers);

    juce::DrawableButton::clicked (modifiers);
}
