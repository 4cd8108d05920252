/*
 * Stacks a title, a wordmark and a text from top to bottom and keeps the wordmark in the label
 * text colour. The constructor parses the SVG once; a null result is kept, and both resized and
 * recolourWordmark check for it. composeText needs no box: it only builds a string that a caller
 * can hand to the constructor.
 */
#include "control_app/shell/AboutComponent.h"

#include "control_app/shell/ProductArtwork.h"

namespace
{
    constexpr int emptyBottom = 20, maxLogoHeight = 50, logoInset = 12;
    constexpr float titleFontHeight = 18.0f;
}

AboutComponent::AboutComponent (const juce::String& title, const juce::String& text, const char* wordmarkSvg)
{
    auto& lf = getLookAndFeel();

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (lf.getAlertWindowTitleFont().withHeight (titleFontHeight));

    textLabel.setText (text, juce::dontSendNotification);
    textLabel.setJustificationType (juce::Justification::centred);
    textLabel.setFont (lf.getAlertWindowMessageFont());

    // Only a null pointer selects the built-in wordmark; a given text that does not parse is not
    // replaced by it.
    wordmark = ProductArtwork::createDrawable (wordmarkSvg != nullptr ? wordmarkSvg : ProductArtwork::wordmark);

    if (wordmark != nullptr)
    {
        addAndMakeVisible (*wordmark);
        recolourWordmark();
    }

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (textLabel);
}

juce::String AboutComponent::composeText (const juce::String& programVersion, const juce::ValueTree& device, int year)
{
    static const juce::Identifier version { "version" };

    auto text = "Version: " + programVersion;

    // The device server's version sits on the device's parent node. Without a valid device both
    // lines are left out.
    if (device.isValid())
        text << "\nDevice Manager Version: " << device.getParent()[version].toString()
             << "\nFirmware Version: " << device[version].toString();

    text << "\n\n "
         << "TAVRA Desktop (c) 2021-" << year << ". All rights reserved.\n"
         << "Built with the JUCE framework (c) 2017-" << year << " Raw Material Software Limited.";
    return text;
}

void AboutComponent::resized()
{
    const auto bounds = getLocalBounds();
    const auto usable = juce::jmax (bounds.getHeight() - emptyBottom, 0);
    const auto titleHeight = juce::jmin (usable, (int) titleLabel.getFont().getHeight());

    titleLabel.setBounds (bounds.getX(), bounds.getY(), bounds.getWidth(), titleHeight);

    if (wordmark == nullptr)
    {
        textLabel.setBounds (bounds.getX(), bounds.getY() + titleHeight, bounds.getWidth(), usable - titleHeight);
        return;
    }

    // In a box of 450 by 220, usable is 200 and the title takes 18, so the logo strip is 50 high:
    // the drawing gets 426 by 26 at y 30, and the text starts at y 68 with 132 left.
    const auto logoHeight = juce::jmin (usable - titleHeight, maxLogoHeight);
    const juce::Rectangle<int> logoArea (bounds.getX() + logoInset, bounds.getY() + titleHeight + logoInset,
                                         juce::jmax (bounds.getWidth() - 2 * logoInset, 0),
                                         juce::jmax (logoHeight - 2 * logoInset, 0));

    wordmark->setTransformToFit (logoArea.toFloat(), juce::RectanglePlacement::centred);
    textLabel.setBounds (bounds.getX(), bounds.getY() + titleHeight + logoHeight, bounds.getWidth(),
                         usable - titleHeight - logoHeight);
}

void AboutComponent::lookAndFeelChanged()
{
    recolourWordmark();
}

void AboutComponent::recolourWordmark()
{
    // Drawn white, the wordmark would vanish on the light scheme's pale alert.
    const auto target = findColour (juce::Label::textColourId);

    // replaceColour searches for the colour now in the drawing, so wordmarkColour moves on only
    // when something was replaced; otherwise the next scheme change would search for a colour that
    // is not there.
    if (wordmark != nullptr && wordmark->replaceColour (wordmarkColour, target))
        wordmarkColour = target;
}
