#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The updater's dark look: its colours over LookAndFeel_V4, the typefaces carried in the program, pill
    buttons, round radio toggles, a rounded progress bar and a warning alert with an exclamation mark.

    One instance per process (getInstance), made the default look-and-feel by the window.
*/
class LumoLookAndFeel : public juce::LookAndFeel_V4, public juce::DeletedAtShutdown
{
public:
    LumoLookAndFeel();
    ~LumoLookAndFeel() override;

    JUCE_DECLARE_SINGLETON (LumoLookAndFeel, true)

    static constexpr const char* regularName = "Poppins Regular";
    static constexpr const char* mediumName = "Poppins Medium";
    static constexpr const char* boldName = "Poppins Bold";

    /** Text of a disabled text button: dim, where enabled text can be read. */
    static constexpr int disabledButtonTextColourId = 0x2001000;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    int getAlertWindowButtonHeight() override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The knob of a toggle of this size: a circle of 0.88 × its height at the right (or centred without text). */
    static juce::Rectangle<float> getToggleKnobBounds (float width, float height, bool hasText);

    /** The exclamation mark of warning alerts, in its own 17.6 × 80.9 box. */
    static juce::Path createExclamationMark();

private:
    juce::Typeface::Ptr regular, medium, bold;
    juce::Colour progressForeground; // read from the first bar drawn
    bool progressForegroundKnown = false;

    JUCE_DECLARE_NON_COPYABLE (LumoLookAndFeel)
};
