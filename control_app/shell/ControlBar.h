#pragma once

#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "control_app/widgets/ParameterTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The strip across the top of the main window: the wordmark at the left, the light/dark toggle, the small
    logo in the middle and the SPEAKERS, BYPASS, MIXER and SYSTEM buttons at the right.

    The owner sets the click callbacks of the toggle, SYSTEM and SPEAKERS; the bar binds BYPASS to the
    room correction's global bypass and shows MIXER, which opens the mixer window, for a device with a mixer.

        ControlBar bar (&commandManager);
        bar.getSystemButton().onClick = [this] { showSystemPanel(); };
        bar.setDevice (deviceState, service);

    When the device leaves its tree, or setDevice is given an invalid state, BYPASS and MIXER are unbound and
    hidden: without a device BYPASS would show a state it does not have.
    Message thread only.
*/
class ControlBar : public juce::Component,
                   private juce::ValueTree::Listener
{
public:
    /** The command manager MIXER invokes ApplicationCommandIds::showMixerWindow through; null until the application has one. */
    explicit ControlBar (juce::ApplicationCommandManager* commandManager = nullptr);
    ~ControlBar() override;

    void setCommandManager (juce::ApplicationCommandManager* manager) noexcept  { commandManager = manager; }

    /** Binds and shows BYPASS when the device's "RoomCorrection" has a bypass, and shows MIXER when the
        device has a mixer.
    */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Unbinds and hides BYPASS, and hides MIXER. */
    void clear();

    juce::DrawableButton& getLightDarkButton() noexcept     { return lightDarkButton; }
    AccessibleTextButton& getSystemButton() noexcept        { return systemButton; }
    AccessibleTextButton& getSpeakersButton() noexcept      { return speakersButton; }
    ParameterTextButton& getBypassButton() noexcept         { return bypassButton; }
    ParameterIconButton& getMixerButton() noexcept          { return mixerButton; }

    /** Where the small logo and the wordmark are drawn, in the bar's coordinates. */
    juce::Rectangle<int> getSmallLogoBox() const noexcept   { return smallLogoBox; }
    juce::Rectangle<int> getWordmarkBox() const noexcept    { return wordmarkBox; }

    /** The colour the logos are drawn in now. */
    juce::Colour getArtworkColour() const noexcept          { return artworkColour; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void applySchemeColours();
    void setMixerVisible (bool shouldBeVisible);
    void watchDevice (const juce::ValueTree& state);
    void letGoIfDeviceGone();

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    juce::ApplicationCommandManager* commandManager;

    juce::DrawableButton lightDarkButton { "LightDarkButton", juce::DrawableButton::ImageFitted };
    AccessibleTextButton systemButton { "SYSTEM" };
    ParameterTextButton bypassButton { "BYPASS" };
    AccessibleTextButton speakersButton { "SPEAKERS" };
    ParameterIconButton mixerButton { "MIXER" };

    std::unique_ptr<juce::Drawable> lightDarkImage, smallLogo, wordmark;
    juce::Colour artworkColour { juce::Colours::white };
    juce::Rectangle<int> smallLogoBox, wordmarkBox;

    std::unique_ptr<ParameterButtonAttachment> bypassAttachment;
    juce::ValueTree deviceState, deviceRoot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBar)
};
