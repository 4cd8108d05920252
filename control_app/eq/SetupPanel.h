#pragma once

#include "control_app/eq/ProfileSetup.h"
#include "control_app/eq/SpeakerSetup.h"
#include "control_app/widgets/AccessibleTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EqClipboard;

/** The set-up view of the main window: SPEAKER SETUP (trim, delay, crossover and the EQ editor of the output
    selected in the room panel) and PROFILE SETUP (the active profile's name and trim), one shown at a time
    behind two buttons at the top. The SPEAKER SETUP button wears the selected speaker group's colour.

        SetupPanel setup (windowState, { &commandManager, [&window] (auto id, auto* t) { window.setCommandTarget (id, t); } });
        setup.onOpenEqWindow = [&] { windowManager.openWindow ("EqWindow"); };
        setup.setDevice (state, service, &clipboard);   // an invalid tree lets go of the device
        setup.setHidden (true);                          // out of view: the EQ editor gives up its shortcuts

    Message thread only.
*/
class SetupPanel : public juce::Component,
                   private juce::ValueTree::Listener
{
public:
    /** The window state is the main window's ("OutputSelected", "OutputGroupSelected"); the command host
        is its window's, for the EQ editor's commands. */
    SetupPanel (const juce::ValueTree& windowState, EqPanel::CommandHost commandHost);
    ~SetupPanel() override;

    /** Binds both views to the device's "State"; the clipboard is not owned and may be null. */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service, EqClipboard* clipboard);

    void setHidden (bool shouldBeHidden);
    bool isHidden() const noexcept                          { return hidden; }

    /** Called when the user asks for the EQ window. */
    std::function<void()> onOpenEqWindow;

    /** Shows the speaker set-up (true) or the profile set-up, as the buttons do. */
    void showSpeakerSetup (bool shouldShowSpeakerSetup);

    AccessibleTextButton& getSpeakerSetupButton() noexcept  { return speakerButton; }
    AccessibleTextButton& getProfileSetupButton() noexcept  { return profileButton; }
    SpeakerSetup& getSpeakerSetup() noexcept                { return speakerSetup; }
    ProfileSetup& getProfileSetup() noexcept                { return profileSetup; }

    static constexpr int headerHeight = 65, buttonWidth = 122;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void updateGroupColour();
    void applyTextColours();
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    juce::ValueTree windowState;
    bool hidden = false;

    AccessibleTextButton speakerButton { "SPEAKER\nSETUP" }, profileButton { "PROFILE\nSETUP" };
    SpeakerSetup speakerSetup;
    ProfileSetup profileSetup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupPanel)
};
