#pragma once

#include "control_app/panels/profiles/ProfileComponent.h"
#include "control_app/panels/profiles/ProfileComponentContainer.h"
#include "control_app/panels/profiles/ProfileManagerDoneWaiter.h"
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The "SPEAKER PROFILES" group of the main window: one tile per profile slot of the bound device, in
    the device's list order; recall by click, reorder by drag and drop, create and import, and the
    unsaved-changes prompts before a switch, a new profile or quitting.

        ProfilesPanel panel (windowManager.getWindowState (WindowManager::mainWindowId));
        panel.setWindowAlerts (&windowManager.getAlertWindowManager());
        panel.onImportProfile = [&] { application.importProfile ({}); };
        panel.onExportProfile = [&] (int slot, const juce::String& name) { application.exportProfile (slot, name); };
        panel.setProfiles (profilesNode, device.getChildWithName ("CMDs"), service, sendProfileCommand);

    The panel owns no profile data: it writes parameter values of the mirrored tree (CurProfile,
    profileIndex, name, profileMgrDone) and sends profile commands, and follows what the device reports.
    It keeps "profListFull" on the main window's state. Message thread only.
*/
class ProfilesPanel : public juce::GroupComponent,
                      public juce::DragAndDropContainer,
                      public juce::DragAndDropTarget
{
public:
    using CommandFunction = std::function<void (int commandId, const juce::var& value)>;

    enum Command { newProfileCommand = 2, saveProfileCommand = 4, saveToNewProfileCommand = 5 };

    static constexpr int pinnedPositions = 4;
    static constexpr int defaultProfileLimit = 32;
    static constexpr const char* defaultProfileName = "NEW PROFILE";
    static const juce::Identifier listFullId;

    explicit ProfilesPanel (const juce::ValueTree& mainWindowState);
    ~ProfilesPanel() override;

    /** Binds to a device's "Profiles" node, dropping everything of an earlier binding. commands is the
        device's "CMDs" node: a valid one limits what is sent to the commands it lists; the command
        function sends one command with its value to the device.
    */
    void setProfiles (const juce::ValueTree& profiles, const juce::ValueTree& commands,
                      shared::ValueModelServicePtr models, CommandFunction sendCommand);

    /** No device: no tiles, nothing sent. */
    void clear();

    /** Sends through the bound command function; nothing while none is bound or the device does not
        offer the command.
    */
    void sendProfileCommand (int id, const juce::var& value);

    // What the tiles call.
    void tileClicked (ProfileComponent& tile);
    void startTileDrag (ProfileComponent& tile);
    void moveTileTo (ProfileComponent& source, ProfileComponent& target);
    void refileTile (ProfileComponent& tile);
    void relayoutTiles();
    void applyPendingName (ProfileComponent& tile);
    ProfileComponent* tileAtPosition (int position) const;
    void exportTile (ProfileComponent& tile);

    /** Recalls the tile's profile, through the switch prompt while the current profile has unsaved
        changes; nothing for no tile or the current one.
    */
    void selectProfile (ProfileComponent* tile);
    void highlightProfile (int slotIndex);

    /** Asks for a name and creates a profile from the default settings (the Add Profile button). */
    void promptNewProfile();

    // The naming prompt's title, button and message: one kind for a profile from the defaults, one for
    // the current settings stored as a new profile.
    static constexpr const char* createProfileTitle = "CREATE NEW PROFILE";
    static constexpr const char* createProfileButton = "CREATE PROFILE";
    static constexpr const char* createProfileMessage = "The new profile starts from the default settings.";
    static constexpr const char* saveAsTitle = "SAVE NEW PROFILE";
    static constexpr const char* saveAsButton = "SAVE PROFILE";
    static constexpr const char* saveAsMessage = "The current settings are saved as a new profile.";

    /** Quits, after asking what to do with unsaved changes of the current profile. */
    void showQuitPrompt();

    /** Runs next at once, or after the switch prompt (save, save as, discard) when leaving the current
        profile for target would drop unsaved changes; never after CANCEL.
    */
    void askBeforeLeavingCurrentProfile (ProfileComponent& target, std::function<void()> next);

    /** The window manager's alert helper; the tiles' warnings and questions use it (the panel's own
        helper while there is none).
    */
    void setWindowAlerts (shared::ui::AlertWindowManager* alerts) noexcept   { windowAlerts = alerts; }
    shared::ui::AlertWindowManager& getTileAlerts() noexcept                { return windowAlerts != nullptr ? *windowAlerts : alerts; }
    shared::ui::AlertWindowManager& getAlerts() noexcept                    { return alerts; }

    /** The Import Profile button. */
    std::function<void()> onImportProfile;

    /** A tile's Export item, once leaving the current profile is settled. */
    std::function<void (int slotIndex, const juce::String& name)> onExportProfile;

    /** Ends the program; replaceable for tests. */
    std::function<void()> quitApplication;

    /** Says a text to screen readers; the default posts it through the framework with high priority. */
    std::function<void (const juce::String& text)> announce;

    const std::vector<std::unique_ptr<ProfileComponent>>& getTiles() const noexcept   { return tiles; }
    ProfileComponent* getCurrentTile() const noexcept            { return currentTile; }
    ProfileComponent* findTileOfSlot (int slotIndex) const;
    int getProfileLimit() const noexcept                         { return limit; }
    const juce::String& getPendingName() const noexcept          { return pendingName; }
    bool isWaitingForSave() const noexcept                       { return saveDoneWaiter.isWaiting(); }
    ExtendedDrawableButton& getAddButton() noexcept              { return addButton; }
    ExtendedDrawableButton& getImportButton() noexcept           { return importButton; }
    ProfileComponentContainer& getPinnedContainer() noexcept     { return pinned; }
    ProfileComponentContainer& getListContainer() noexcept       { return list; }
    juce::Viewport& getViewport() noexcept                       { return viewport; }

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void dropBinding();
    void updateListFull();
    bool isListFull() const;
    void recall (int slotIndex);
    void placeTile (ProfileComponent& tile);
    void layOut();
    /** A new profile either starts from the device's defaults (command 2) or stores the current settings
        (command 5): the naming prompt says which, so that nobody expects the one and gets the other.
    */
    enum class NewProfileSource { defaults, currentSettings };
    void askForNewName (NewProfileSource source, std::function<void (const juce::String& name)> then);
    void saveAsThen (const juce::String& name, std::function<void()> next);
    void createProfile (const juce::String& name);
    bool offersCommand (int id) const;

    juce::ValueTree mainWindowState;
    juce::ValueTree profiles, commands;
    shared::ValueModelServicePtr models;
    CommandFunction sendCommand;
    int limit = defaultProfileLimit;

    std::vector<std::unique_ptr<ProfileComponent>> tiles;
    ProfileComponent* currentTile = nullptr;
    ProfileComponent* dragSource = nullptr;
    bool unsaved = false;
    juce::String pendingName;

    ProfileComponentContainer pinned { tiles, 0, pinnedPositions };
    ProfileComponentContainer list { tiles, pinnedPositions, defaultProfileLimit };
    juce::Viewport viewport;
    ExtendedDrawableButton addButton, importButton;

    shared::ui::AlertWindowManager alerts;
    shared::ui::AlertWindowManager* windowAlerts = nullptr;
    std::unique_ptr<shared::ui::ProfileNameTextEditorFilter> nameFilter;

    std::vector<std::unique_ptr<shared::PropertyListener>> validListeners;
    std::unique_ptr<shared::PropertyListener> currentListener, unsavedListener;
    ProfileManagerDoneWaiter saveDoneWaiter;
    TreeDepartureWatcher departureWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfilesPanel)
};
