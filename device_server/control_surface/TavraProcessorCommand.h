#pragma once

#include "device_server/control_surface/SoftKeyContainer.h"
#include "device_server/control_surface/TavraProcessorMonitor.h"

namespace shared
{
    class CommandManager;
}

/** Five pages of soft keys for the main product: profile recall and stepping, monitoring switches, speaker-
    group solo and clear keys, per-speaker mute and solo keys, and keys that bring the control program's
    monitor or mixer window to the front.
*/
class TavraProcessorCommand : public ExProcessor,
                              private juce::ValueTree::Listener
{
public:
    TavraProcessorCommand (const juce::ValueTree& device, const juce::ValueTree& state, std::shared_ptr<shared::ValueModelService> service,
                           shared::CommandManager* commandManager, TavraProcessorMonitor* monitor);
    ~TavraProcessorCommand() override;

    void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value) override;

    /** Recalls the first valid profile from the position on, in the direction given, wrapping at the ends
        of "CurProfile"'s range; nothing when no position holds a valid profile.
    */
    void selectProfile (int startPosition, bool forward);

    /** Copies the system's reference volume into the master output's volume, through its value model. */
    void applyReferenceVolume (const juce::ValueTree& system, const juce::ValueTree& masterOutput);

    int getCurrentPosition() const noexcept   { return currentPosition; }
    int getCurrentSlot() const noexcept       { return currentSlot; }

    enum Page { profilesPage, monitoringPage, visibilityPage, speakerGroupsPage, speakersPage, numPages };
    SoftKeyContainer& getPage (Page page) noexcept   { return *pages[(size_t) page]; }

    /** The member of the profile key at each position (0 to 3) that follows a profile's name. */
    const std::vector<int>& getProfileKeyMembers() const noexcept   { return profileKeyMembers; }

private:
    void bindControls();
    void bindProfilesPage();
    void bindMonitoringPage();
    void bindSpeakerGroupsPage();
    void bindSpeakersPage();
    void bindVisibilityPage();

    juce::ValueTree findProfileAt (int position, bool validOnly) const;
    int positionOfSlot (int slot) const;
    void light (int oldPosition, int newPosition);
    void refreshProfileKeyNames();
    ControlSwitch* addActionKey (Page page, const juce::String& name, std::function<void()> action);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree device, state;
    shared::CommandManager* commandManager;
    TavraProcessorMonitor* monitor;
    std::array<std::unique_ptr<SoftKeyContainer>, numPages> pages;
    juce::ValueTree profiles, applicationSync;
    int currentPosition = 0, currentSlot = 0;
    shared::ValueModelPtr curProfileModel;
    std::vector<int> profileKeyMembers;
};
