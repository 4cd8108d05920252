#pragma once

#include "shared/gui/AlertWindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One remote client of the remotes list: its name, a green mark while it is connected, and an info button
    whose alert offers to forget an approved client or unblock a blocked one.

    The name and address come from the state file, which peers' names reach: they are shown cleaned and cut
    as peer names are. Forgetting removes the very entry the row shows (an address can be listed twice);
    the list shows it at its next poll. Message thread only.
*/
class RemoteDeviceStateIndicator : public juce::Component
{
public:
    /** Without an alert window manager the info button does nothing. */
    RemoteDeviceStateIndicator (const juce::String& name, const juce::String& ipAddress, bool approved, bool connected,
                                shared::ui::AlertWindowManager* alerts);

    /** The row of one "RemoteClient" entry of the state file. */
    RemoteDeviceStateIndicator (const juce::ValueTree& entry, bool connected, shared::ui::AlertWindowManager* alerts);

    /** Shows the client's address and the forget (unblock) question. */
    void showInfoDialog();

    /** The question the info button asks; its first button removes the entry from the state file. The
        answer holds its own copy of the entry: a poll may delete the row while the alert is open.
    */
    static shared::ui::AlertWindowManager::Request createInfoRequest (const juce::ValueTree& entry);
    static shared::ui::AlertWindowManager::Request createInfoRequest (const juce::String& name, const juce::String& ipAddress,
                                                                      bool approved);

    /** The entry as the file held it: "name", "ipAddress" and "accepted". */
    const juce::ValueTree& getEntry() const noexcept    { return entry; }
    const juce::String& getIpAddress() const noexcept   { return ipAddress; }
    bool isApproved() const noexcept                    { return approved; }
    bool isConnected() const noexcept                   { return connectedMark != nullptr; }

    juce::Label& getNameLabel() noexcept                { return nameLabel; }
    juce::DrawableButton& getInfoButton() noexcept      { return infoButton; }
    juce::Drawable* getConnectedMark() const noexcept   { return connectedMark.get(); }

    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    static constexpr juce::uint32 connectedColour = 0xff00a177, nameColour = 0xff757575;

private:
    void applyNameColour();

    const juce::ValueTree entry;
    const juce::String ipAddress;
    const bool approved;
    shared::ui::AlertWindowManager* alerts;

    juce::Label nameLabel;
    juce::DrawableButton infoButton { "Info Button", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> connectedMark;
    juce::Rectangle<int> markArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteDeviceStateIndicator)
};
