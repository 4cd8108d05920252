#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A window's content below a header band with the product logos and the window's name. The logos
    follow the label text colour, so they change with the colour scheme; narrow windows show only the
    small logo.
*/
class TeskWindowContent : public juce::Component
{
public:
    TeskWindowContent (const juce::String& headerText, std::unique_ptr<juce::Component> content);
    ~TeskWindowContent() override;

    static constexpr int headerHeight = 84;
    static constexpr int contentInset = 14;
    /** Narrower than this, the header shows the small logo alone. */
    static constexpr int fullHeaderWidth = 700;

    juce::Label& getHeaderLabel() noexcept;
    juce::Drawable& getSmallLogo() noexcept;
    juce::Drawable& getWordmark() noexcept;
    juce::Component* getContent() const noexcept;

    /** The colour both logos are drawn in now. */
    juce::Colour getLogoColour() const noexcept;

    void resized() override;
    void paint (juce::Graphics&) override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

private:
    juce::Label headerLabel;
    juce::Colour logoColour;
    std::unique_ptr<juce::Drawable> smallLogo, wordmark;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> headerArea;

    void recolourLogos();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskWindowContent)
};
