#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The About box shown inside an alert: a title, the product's wordmark and a centred text (versions and
    legal notices). The wordmark is drawn in the label text colour, so it shows on either scheme's alert.

        auto about = std::make_unique<AboutComponent> ("ABOUT", AboutComponent::composeText ("1.3.5", device, 2026));
        about->setSize (450, 220);
*/
class AboutComponent : public juce::Component
{
public:
    /** The wordmark comes from the SVG text; without one that parses the box has none. */
    AboutComponent (const juce::String& title, const juce::String& text, const char* wordmarkSvg = nullptr);

    /** The box's text: the program's version, the device server's and the firmware's when a "Device" node is
        given, then the legal notices, whose periods end with the year.
    */
    static juce::String composeText (const juce::String& programVersion, const juce::ValueTree& device, int year);

    const juce::Label& getTitleLabel() const noexcept   { return titleLabel; }
    const juce::Label& getTextLabel() const noexcept    { return textLabel; }

    /** The wordmark, or null when its SVG did not parse. */
    juce::Drawable* getWordmark() const noexcept        { return wordmark.get(); }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void recolourWordmark();

    juce::Label titleLabel, textLabel;
    std::unique_ptr<juce::Drawable> wordmark;
    juce::Colour wordmarkColour { juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
