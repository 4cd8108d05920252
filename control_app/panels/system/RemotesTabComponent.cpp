/*
 * Polls the state file and feeds the same section to the approved and the blocked list, each of
 * which picks its own clients. What is read goes through show(), which also keeps the copy the
 * next poll compares with, so an unchanged section causes no rebuild. The view watcher starts and
 * stops the timer through followView().
 */
#include "control_app/panels/system/RemotesTabComponent.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/state/StateFile.h"

RemotesTabComponent::RemotesTabComponent (shared::ui::AlertWindowManager* alerts)
    : approvedList ("APPROVED DEVICES", true, alerts),
      blockedList ("BLOCKED DEVICES", false, alerts)
{
    setTitle ("Remotes");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    title.setName ("Remotes Label");
    title.setText ("REMOTES", juce::dontSendNotification);
    shared::ui::setStyle (title, shared::ui::LabelStyle::largeHeading);
    addAndMakeVisible (title);
    addAndMakeVisible (approvedList);
    addAndMakeVisible (blockedList);

    // The lists start out filled if the file is readable, without waiting for the first tick.
    if (const auto current = shared::readRemoteClients(); current.isValid())
        show (current);

    startTimer (pollIntervalMs);
}

RemotesTabComponent::~RemotesTabComponent()
{
    stopTimer();
}

void RemotesTabComponent::timerCallback()
{
    // The comparison covers properties and children at all depths. Before a first valid read
    // lastSeen is invalid, so the first readable section is shown.
    const auto current = shared::readRemoteClients();

    // An unreadable file (missing, damaged, or written by an older program in place) tells nothing new.
    if (current.isValid() && ! (lastSeen.isValid() && current.isEquivalentTo (lastSeen)))
        show (current);
}

void RemotesTabComponent::followView()
{
    if (! InViewWatcher::isInView (*this))
    {
        stopTimer();
        return;
    }

    // A running timer means polling never stopped, so no extra read is made.
    if (! isTimerRunning())
    {
        // What changed while it was out of view shows at once.
        timerCallback();
        startTimer (pollIntervalMs);
    }
}

void RemotesTabComponent::show (const juce::ValueTree& remoteClients)
{
    approvedList.rebuild (remoteClients);
    blockedList.rebuild (remoteClients);
    lastSeen = remoteClients.createCopy();
}

void RemotesTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::panelBackgroundColourId));
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));

    const auto x = (float) listsArea.getCentreX();
    g.drawLine (x, (float) listsArea.getY(), x, (float) listsArea.getBottom(), 2.0f);
}

void RemotesTabComponent::resized()
{
    auto area = juce::Rectangle<int> (50, 50, juce::jmax (0, getWidth() - 100), juce::jmax (0, getHeight() - 100));
    title.setBounds (area.removeFromTop (juce::jmin (juce::jmax (0, getHeight() - 100), 100)));

    const auto margin = (int) (0.1f * (float) area.getHeight());
    listsArea = area.withTrimmedTop (margin).withTrimmedBottom (margin);

    auto lists = listsArea;
    // Lists 900 px wide give half 450: approved takes 0 to 350 and blocked 550 to 900, with 100 px
    // clear on each side of the divider at 450.
    const auto half = (int) (0.5f * (float) lists.getWidth());
    approvedList.setBounds (lists.withWidth (half - juce::jmin (half, 100)));
    lists.removeFromLeft (half);
    lists.removeFromLeft (juce::jmin (lists.getWidth(), 100));
    blockedList.setBounds (lists);
}
