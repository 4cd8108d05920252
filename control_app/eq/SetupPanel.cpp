/*
 * Switches between two set-up views that share the area below a row of two buttons, and passes the
 * device and the hidden state on to them. Both views stay alive and bound whichever one is
 * visible, so switching only changes visibility and toggle states. The window state is listened to
 * for the speaker group, whose colour the speaker button takes while it is on.
 */
#include "control_app/eq/SetupPanel.h"

#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"

namespace
{
    const juce::Colour lightText { 0xfff2f2f2 };
    constexpr int buttonFontHeight = 12;
    constexpr int radioGroup = 1;
}

SetupPanel::SetupPanel (const juce::ValueTree& state, EqPanel::CommandHost commandHost)
    : windowState (state),
      speakerSetup (state, std::move (commandHost))
{
    setName ("SETUP");

    for (auto [button, title] : { std::pair { &speakerButton, "Speaker Setup" }, { &profileButton, "Profile Setup" } })
    {
        shared::ui::setStyle (*button, shared::ui::ButtonStyle::flat);
        button->getProperties().set (shared::ui::ComponentProperties::fontHeight, buttonFontHeight);
        button->setConnectedEdges (juce::Button::ConnectedOnRight);
        button->setTitle (title);
        button->setRadioGroupId (radioGroup, juce::dontSendNotification);
        addAndMakeVisible (*button);
    }

    speakerButton.onClick = [this] { showSpeakerSetup (true); };
    profileButton.onClick = [this] { showSpeakerSetup (false); };

    // The forwarder reads onOpenEqWindow at the time of the click, so the owner may set or replace
    // it after construction.
    speakerSetup.onOpenEqWindow = [this]
    {
        if (onOpenEqWindow != nullptr)
            onOpenEqWindow();
    };

    addAndMakeVisible (speakerSetup);
    addChildComponent (profileSetup);
    // Puts buttons and views into a matching state before the first paint; until here neither
    // button is on.
    showSpeakerSetup (true);

    applyTextColours();
    updateGroupColour();
    windowState.addListener (this);
}

SetupPanel::~SetupPanel()
{
    windowState.removeListener (this);
}

void SetupPanel::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service, EqClipboard* clipboard)
{
    speakerSetup.setDevice (state, service, clipboard);
    profileSetup.setDevice (state, service);
    updateGroupColour();
}

void SetupPanel::setHidden (bool shouldBeHidden)
{
    if (shouldBeHidden == hidden)
        return;

    hidden = shouldBeHidden;
    // The profile view has no EQ editor with shortcuts to give up, so it is not told.
    speakerSetup.setHidden (hidden);
}

void SetupPanel::showSpeakerSetup (bool shouldShowSpeakerSetup)
{
    // Without notification onClick does not run, so the buttons' own onClick can call this method
    // without setting it off again.
    speakerButton.setToggleState (shouldShowSpeakerSetup, juce::dontSendNotification);
    profileButton.setToggleState (! shouldShowSpeakerSetup, juce::dontSendNotification);
    speakerSetup.setVisible (shouldShowSpeakerSetup);
    profileSetup.setVisible (! shouldShowSpeakerSetup);
}

void SetupPanel::updateGroupColour()
{
    // A window state without a group gives the default group 4, the same fallback
    // SelectedOutputPanel uses, so button and speaker view agree.
    const auto group = (int) windowState.getProperty (SelectedOutputPanel::outputGroupSelectedId, SelectedOutputPanel::defaultGroupId);
    speakerButton.setColour (juce::TextButton::buttonOnColourId, speakerGroups::getColour (group));
}

void SetupPanel::applyTextColours()
{
    speakerButton.setColour (juce::TextButton::textColourOnId, lightText);

    // The light scheme draws the on profile button light: its text stays as dark as when off.
    if (auto* lookAndFeel = dynamic_cast<shared::ui::TeskLookAndFeel*> (&getLookAndFeel()); lookAndFeel != nullptr && lookAndFeel->isLightTheme())
        profileButton.setColour (juce::TextButton::textColourOnId, findColour (juce::TextButton::textColourOffId));
}

void SetupPanel::lookAndFeelChanged()
{
    applyTextColours();
}

void SetupPanel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == windowState && property == SelectedOutputPanel::outputGroupSelectedId)
        updateGroupColour();
}

void SetupPanel::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == windowState)
        updateGroupColour();
}

void SetupPanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (shared::ui::outlineColourId));
    g.fillRect (profileButton.getRight(), profileButton.getY(), 1, profileButton.getHeight());
}

void SetupPanel::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (juce::jmin (area.getHeight(), headerHeight));

    // Each width is cut to what is left of the header: a panel 200 wide gives the speaker button
    // 122 and the profile button 78. A panel lower than 65 is all header and leaves the views no
    // height.
    speakerButton.setBounds (header.removeFromLeft (juce::jmin (header.getWidth(), buttonWidth)));
    profileButton.setBounds (header.removeFromLeft (juce::jmin (header.getWidth(), buttonWidth)));
    speakerSetup.setBounds (area);
    profileSetup.setBounds (area);
}
