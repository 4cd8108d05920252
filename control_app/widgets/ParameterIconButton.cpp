/*
 * Draws an SVG over a text button and keeps its colour in step with the button's state. The state,
 * colour and enablement callbacks all end in recolourIcon, which swaps the artwork's present
 * colour for the wanted one. That works only while iconColour matches what the artwork holds, so
 * setIcon sets it anew for each icon.
 */
#include "control_app/widgets/ParameterIconButton.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/ButtonColourIds.h"

ParameterIconButton::ParameterIconButton (const juce::String& name)
    : ParameterTextButton (name)
{
    // Read here because the overrides of this class are not reached while the base is being
    // constructed.
    readColours();
    recolourIcon();
    repaint();
}

ParameterIconButton::ParameterIconButton (const juce::ValueTree& node, shared::ValueModelServicePtr service, const juce::String& name)
    : ParameterIconButton (name)
{
    setParameter (node, std::move (service), {}, {});
}

void ParameterIconButton::setIcon (const juce::String& svgText, juce::Colour drawnColour, float scale)
{
    const auto svg = juce::parseXML (svgText);
    icon = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

    if (icon == nullptr)
    {
        // No icon, no room kept for one.
        getProperties().remove (shared::ui::ComponentProperties::hasIcon);
        repaint();
        return;
    }

    iconScale = scale;
    iconColour = drawnColour;
    getProperties().set (shared::ui::ComponentProperties::hasIcon, true);

    // Shown in the state's colour at once: artwork drawn white would stay invisible on a light scheme
    // until the button next changed state.
    recolourIcon();
    repaint();
}

juce::Rectangle<float> ParameterIconButton::getIconArea()
{
    const auto bounds = getLocalBounds().toFloat();
    // The default look-and-feel is asked, not one set on this button; if it is of another type,
    // the icon is centred even beside a text.
    auto* tesk = dynamic_cast<shared::ui::TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());

    if (getButtonText().isEmpty() || tesk == nullptr)
        return bounds.withSizeKeepingCentre (bounds.getWidth() * 0.37f, bounds.getHeight() * 0.37f);

    const auto text = tesk->getButtonTextArea (*this).toFloat();
    // With a text area 20 high and a scale of 0.65 the icon is 13 square, starting 5 right of the
    // text and 6.5 above its centre line.
    const auto side = text.getHeight() * iconScale;
    return { text.getRight() + 5.0f, text.getCentreY() - side / 2.0f, side, side };
}

float ParameterIconButton::getIconOpacity() const
{
    // Down is tested first because isOver() is also true for a pressed button.
    return isDown() ? 0.8f : isOver() ? 0.9f : 1.0f;
}

void ParameterIconButton::paint (juce::Graphics& g)
{
    // The button goes first, so that its background does not cover the icon.
    ParameterTextButton::paint (g);

    if (icon != nullptr)
        icon->drawWithin (g, getIconArea(), juce::RectanglePlacement::centred, getIconOpacity());
}

void ParameterIconButton::buttonStateChanged()
{
    ParameterTextButton::buttonStateChanged();
    recolourIcon();
}

void ParameterIconButton::colourChanged()
{
    ParameterTextButton::colourChanged();
    readColours();
    recolourIcon();
    repaint();
}

void ParameterIconButton::lookAndFeelChanged()
{
    // A scheme switch changes the text colours the icon follows without a colourChanged call.
    ParameterTextButton::lookAndFeelChanged();
    colourChanged();
}

void ParameterIconButton::enablementChanged()
{
    recolourIcon();
    ParameterTextButton::enablementChanged();
}

void ParameterIconButton::readColours()
{
    onColour = findColour (juce::TextButton::textColourOnId);
    // A colour the button was given is kept; else the scheme's for icons, which are thinner than text.
    const auto iconColourGiven = ! isColourSpecified (juce::TextButton::textColourOffId)
                              && getLookAndFeel().isColourSpecified (shared::ui::iconOffColourId);
    offColour = findColour (iconColourGiven ? (int) shared::ui::iconOffColourId : (int) juce::TextButton::textColourOffId);
}

void ParameterIconButton::recolourIcon()
{
    if (icon == nullptr)
        return;

    // Starts from the stored colours on each call, so the halved alpha of a disabled button does
    // not build up and enabling it brings the full colour back.
    auto target = getToggleState() ? onColour : offColour;

    if (! isEnabled())
        target = target.withMultipliedAlpha (0.5f);

    // Remembers the new colour only if something was replaced. White artwork turned red must next
    // be searched for red; searching for white again would find nothing.
    if (icon->replaceColour (iconColour, target))
        iconColour = target;
}
