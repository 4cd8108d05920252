#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The save button of the current profile's tile: saves the profile (command 4) and plays a short
    animation, idle glyph, then "saving", then "saved", then idle again.

        ProfileSaveButton save (sendCommand);
        save.setShown (unsavedChanges);

    While the animation runs, a change of the shown state waits for its end. Message thread only.
*/
class ProfileSaveButton : public juce::Button,
                          public juce::Timer
{
public:
    using CommandFunction = std::function<void (int commandId, const juce::var& value)>;

    enum class Phase { idle, saving, saved };

    static constexpr int idleMs = 1666, savingMs = 1666, savedMs = 5000;
    static constexpr int saveProfileCommand = 4;
    static constexpr juce::uint32 idleGlyphColour = 0xff757575;   // the colour its picture is drawn in

    explicit ProfileSaveButton (CommandFunction sendCommand);

    void setShown (bool shouldBeShown);
    bool isShown() const noexcept                   { return shown; }
    Phase getPhase() const noexcept                 { return phase; }

    /** Starts the animation without sending anything (the caller saved already). */
    void startAnimation();

    void timerCallback() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void lookAndFeelChanged() override;

protected:
    void clicked() override;

private:
    void applyShown();
    static void recolour (juce::Drawable& glyph, juce::Colour& current, juce::Colour wanted);

    CommandFunction sendCommand;
    std::unique_ptr<juce::Drawable> idleGlyph, savingGlyph, savedGlyph;
    juce::Colour idleColour { idleGlyphColour }, savingColour { juce::Colours::white };
    Phase phase = Phase::idle;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileSaveButton)
};
