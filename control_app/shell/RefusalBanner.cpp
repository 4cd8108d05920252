#include "control_app/shell/RefusalBanner.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

RefusalBanner::RefusalBanner()
{
    setComponentID ("RefusalBanner");
    setTitle ("Refused change");

    textLabel.setFont (shared::ui::FontStyles::withStyle (15.0f, shared::ui::FontStyles::semiBold));
    textLabel.setJustificationType (juce::Justification::centredLeft);
    textLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (textLabel);

    shared::ui::setStyle (okButton, shared::ui::ButtonStyle::outlinedPill);
    okButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (okButton);

    setVisible (false);
    lookAndFeelChanged();
}

RefusalBanner::~RefusalBanner()
{
    cancelPendingUpdate();
    device.removeListener (this);
}

void RefusalBanner::setDevice (const juce::ValueTree& newDevice)
{
    if (newDevice == device)
        return;

    device.removeListener (this);
    device = newDevice;
    lastRunNumber = device[shared::treeIds::refusalNumber];
    runShown = false;
    cancelPendingUpdate();
    setVisible (false);
    device.addListener (this);
}

void RefusalBanner::dismiss()
{
    runShown = false;
    setVisible (false);
}

void RefusalBanner::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The device's node only: the changes of its parameters come through here too.
    if (tree != device)
        return;

    if (property == shared::treeIds::refusalNumber)
    {
        const int number = device[shared::treeIds::refusalNumber];
        const auto newRun = number > lastRunNumber;
        lastRunNumber = number;

        if (newRun)
            startRun();
    }
    else if (property == shared::treeIds::refusal && runShown)
    {
        showText();
    }
}

void RefusalBanner::startRun()
{
    runShown = true;
    ++runsShown;
    showText();
    triggerAsyncUpdate();
}

void RefusalBanner::handleAsyncUpdate()
{
    const auto text = textLabel.getText();
    juce::Logger::writeToLog ("Refusal shown: " + text);
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void RefusalBanner::showText()
{
    // The server's text is shown on the line as a peer's text is: on one line, bounded.
    textLabel.setText (maronel::network::cleanPeerText (device[shared::treeIds::refusal].toString()), juce::dontSendNotification);
    setDescription (textLabel.getText());
    setVisible (runShown && textLabel.getText().isNotEmpty());

    if (isVisible())
        toFront (false);
}

void RefusalBanner::lookAndFeelChanged()
{
    // The colours of the program's alerts: the line says what an alert would, without stopping the user.
    auto& lf = getLookAndFeel();
    const auto text = lf.findColour (juce::AlertWindow::textColourId);
    const auto background = lf.findColour (juce::AlertWindow::backgroundColourId);

    textLabel.setColour (juce::Label::textColourId, text);
    okButton.setColour (shared::ui::outlineColourId, text);
    okButton.setColour (juce::TextButton::buttonColourId, background);
    okButton.setColour (juce::TextButton::textColourOffId, text);
    okButton.setColour (juce::TextButton::textColourOnId, text);
    repaint();
}

void RefusalBanner::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::AlertWindow::backgroundColourId));
}

void RefusalBanner::resized()
{
    auto area = getLocalBounds().reduced (margin, 0);
    okButton.setBounds (area.removeFromRight (okButtonWidth).withSizeKeepingCentre (okButtonWidth, okButtonHeight));
    area.removeFromRight (margin);
    textLabel.setBounds (area);
}
