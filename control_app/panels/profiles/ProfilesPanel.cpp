/*
 * Binds a device's profile tree to a set of tiles split between a pinned block and a scrolling
 * list, and turns clicks, drags and prompts into tree writes and device commands. setProfiles
 * builds the tiles and listeners; from then on the listeners move the highlight, the unsaved mark
 * and the list-full state. Whatever would leave the current profile first passes a check for
 * unsaved changes, and its next step is a callback that may run much later or not at all. Tiles
 * are owned by one vector, while currentTile and dragSource are plain pointers into it and must be
 * reset whenever it is emptied.
 */
#include "control_app/panels/profiles/ProfilesPanel.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/ProfileColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace
{
    namespace ids = shared::treeIds;

    // The same grey that both SVG strings below draw with, so keep the three in step.
    constexpr juce::uint32 iconColour = 0xff757575;
    constexpr int headerX = 16, headerTop = 15, headerHeight = 14, headerRightInset = 31, buttonSize = 14, buttonGap = 5;
    constexpr int contentX = 20, contentTop = 36, contentWidthCut = 40, contentHeightCut = 50;
    constexpr int listGap = 28, viewportWidthCut = 5, dropBelowPinned = 20;

    const char* const addIconSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 14 14\" width=\"14\" height=\"14\">"
        "<rect x=\"0.75\" y=\"0.75\" width=\"12.5\" height=\"12.5\" rx=\"2\" fill=\"none\" stroke=\"#757575\" stroke-width=\"1.5\"/>"
        "<path d=\"M7 3.5 V10.5 M3.5 7 H10.5\" stroke=\"#757575\" stroke-width=\"1.5\"/>"
        "</svg>";

    const char* const importIconSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 14 14\" width=\"14\" height=\"14\">"
        "<rect x=\"0.75\" y=\"0.75\" width=\"12.5\" height=\"12.5\" rx=\"2\" fill=\"none\" stroke=\"#757575\" stroke-width=\"1.5\"/>"
        "<path d=\"M7 3 V9.5 M4.2 6.8 L7 9.6 L9.8 6.8\" fill=\"none\" stroke=\"#757575\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>"
        "</svg>";

    juce::String unsavedTitle (const ProfileComponent& current)
    {
        return "'" + current.getName() + "' currently has some unsaved changes";
    }
}

const juce::Identifier ProfilesPanel::listFullId { "profListFull" };

ProfilesPanel::ProfilesPanel (const juce::ValueTree& windowState)
    : juce::GroupComponent ("ProfilesPanel", "SPEAKER PROFILES"),
      mainWindowState (windowState),
      addButton ("Add Profile", juce::DrawableButton::ImageFitted, addIconSvg, juce::Colour (iconColour), "CREATE A NEW PROFILE"),
      importButton ("Import Profile", juce::DrawableButton::ImageFitted, importIconSvg, juce::Colour (iconColour), "IMPORT A NEW PROFILE")
{
    setTitle ("Profiles");
    setFocusContainerType (FocusContainerType::focusContainer);

    // The false keeps ownership here: list is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (pinned);
    addAndMakeVisible (viewport);
    addAndMakeVisible (addButton);
    addAndMakeVisible (importButton);

    // The icons fill their buttons, in the scheme's icon colour.
    for (auto* icon : { &addButton, &importButton })
    {
        icon->setEdgeIndent (0);
        icon->setIconColourId (shared::ui::profileHeaderIconColourId);
    }

    // Both hooks get working defaults here. A replacement must be callable too, since
    // showQuitPrompt calls quitApplication without testing it.
    quitApplication = [] { juce::JUCEApplicationBase::quit(); };
    announce = [] (const juce::String& text)
    {
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
    };
}

ProfilesPanel::~ProfilesPanel()
{
    // Members are destroyed in reverse order, which would take the two containers before the tiles
    // they show. Emptying the binding first lets the tiles leave while their parents still exist.
    dropBinding();
}

void ProfilesPanel::dropBinding()
{
    // Everything that can call back into the panel stops first, then the plain pointers are reset,
    // and the tiles go last. In another order a callback could reach a tile that is already
    // deleted.
    departureWatcher.stop();
    saveDoneWaiter.cancel();
    currentListener.reset();
    unsavedListener.reset();
    validListeners.clear();
    currentTile = dragSource = nullptr;
    tiles.clear();
}

void ProfilesPanel::clear()
{
    dropBinding();
    // With no command function, sendProfileCommand does nothing, so an answer to a prompt that is
    // still open sends no command to the old device.
    sendCommand = nullptr;
    profiles = commands = {};
    models.reset();
    addButton.onClick = importButton.onClick = nullptr;
    // With no tiles left, both containers shrink to zero rows.
    layOut();
}

void ProfilesPanel::setProfiles (const juce::ValueTree& profilesNode, const juce::ValueTree& commandsNode,
                                 shared::ValueModelServicePtr valueModels, CommandFunction commandFunction)
{
    // currentTile is reset before the vector is emptied, so it never points at a deleted tile.
    validListeners.clear();
    currentTile = nullptr;
    tiles.clear();
    currentListener.reset();
    unsavedListener.reset();
    sendCommand = std::move (commandFunction);
    profiles = profilesNode;
    commands = commandsNode;
    models = std::move (valueModels);

    // The list can be no longer than the positions the device allows.
    for (const auto& child : profiles)
    {
        if (! child.hasType (ids::Profile))
            continue;

        // The first profile that has a position parameter decides for all of them. Positions count
        // from 0, so a range ending at 31 gives a limit of 32. If no value model is found, limit
        // keeps the value it had.
        if (const auto index = shared::tree::findChildParameter (child, parameterNames::profilePosition); index.isValid())
        {
            if (models != nullptr)
                if (const auto model = models->getValueModel ((int) index[ids::key]))
                    limit = (int) model->getRange().getEnd() + 1;

            break;
        }
    }

    nameFilter = std::make_unique<shared::ui::ProfileNameTextEditorFilter> (profiles, models);
    // The helper gets a bare pointer while the panel keeps ownership, so it has to be told again
    // each time the filter is replaced.
    alerts.setTextEditorFilter (nameFilter.get());

    for (const auto& child : profiles)
    {
        if (! child.hasType (ids::Profile))
            continue;

        // A profile without a position parameter reads as 0 here and still gets a tile.
        const auto position = (int) shared::tree::findChildParameter (child, parameterNames::profilePosition)[ids::value];

        if (position < limit)
            tiles.push_back (std::make_unique<ProfileComponent> (child, models, *this, sendCommand, mainWindowState));

        // Made even for a profile whose position is past the limit and which has no tile, because
        // updateListFull counts those profiles as well.
        if (const auto valid = shared::tree::findChildParameter (child, parameterNames::profileValid); valid.isValid())
            validListeners.push_back (std::make_unique<shared::PropertyListener> (valid, ids::value, [this] (const juce::var&) { updateListFull(); }, true));
    }

    // Follows profile changes that do not start in this panel. The tiles must exist by now, since
    // highlightProfile searches them.
    if (const auto current = shared::tree::findChildParameter (profiles, parameterNames::currentProfile); current.isValid())
        currentListener = std::make_unique<shared::PropertyListener> (current, ids::value, [this] (const juce::var& value)
        {
            juce::Logger::writeToLog ("Model preset: " + value.toString());
            highlightProfile ((int) value);
        }, true);

    addButton.onClick = [this] { promptNewProfile(); };
    importButton.onClick = [this]
    {
        if (onImportProfile != nullptr)
            onImportProfile();
    };

    // Needed besides the listeners: it settles the button and the stored flag even when no profile
    // has a validity parameter.
    updateListFull();

    for (const auto& tile : tiles)
    {
        tile->setVisible (tile->isNamed());
        placeTile (*tile);
    }

    layOut();

    if (const auto changes = shared::tree::findChildParameter (profiles, parameterNames::unsavedChanges); changes.isValid())
        unsavedListener = std::make_unique<shared::PropertyListener> (changes, ids::value, [this] (const juce::var& value)
        {
            // Kept in the panel as well as on the tile, so that highlightProfile can hand it to
            // whichever tile becomes current next.
            unsaved = (bool) value;

            if (currentTile != nullptr)
                currentTile->setUnsaved (unsaved);
        }, true);

    departureWatcher.watch (profiles, [this] { clear(); });
}

bool ProfilesPanel::offersCommand (int id) const
{
    // No command node means no restriction, whereas a valid node without children blocks every
    // command.
    if (! commands.isValid())
        return true;

    for (const auto& command : commands)
        if ((int) command[ids::value] == id)
            return true;

    return false;
}

void ProfilesPanel::sendProfileCommand (int id, const juce::var& value)
{
    if (sendCommand != nullptr && offersCommand (id))
        sendCommand (id, value);
}

bool ProfilesPanel::isListFull() const
{
    // The flag is read back from the window state, where updateListFull stores it, and counts as
    // false until it has been written.
    return (bool) mainWindowState.getProperty (listFullId, false);
}

void ProfilesPanel::updateListFull()
{
    int count = 0;

    // Counts from the tree instead of the tiles, so profiles that got no tile are included.
    for (const auto& child : profiles)
        if (child.hasType (ids::Profile) && (bool) shared::tree::findChildParameter (child, parameterNames::profileValid)[ids::value])
            ++count;

    // With a limit of 32, 31 valid profiles leave the button enabled; the 32nd disables it and
    // sets the flag to true.
    addButton.setEnabled (count < limit);
    mainWindowState.setProperty (listFullId, count >= limit, nullptr);
}

ProfileComponent* ProfilesPanel::findTileOfSlot (int slotIndex) const
{
    for (const auto& tile : tiles)
        if (tile->getIndex() == slotIndex)
            return tile.get();

    return nullptr;
}

void ProfilesPanel::highlightProfile (int slotIndex)
{
    // If no tile has this slot, there is no current tile afterwards, and the unsaved-changes
    // prompts are skipped until one is highlighted.
    currentTile = nullptr;

    for (const auto& tile : tiles)
    {
        tile->setSelected (tile->getIndex() == slotIndex);

        if (tile->getIndex() == slotIndex)
            currentTile = tile.get();
    }

    if (currentTile != nullptr)
        currentTile->setUnsaved (unsaved);
}

void ProfilesPanel::recall (int slotIndex)
{
    juce::Logger::writeToLog ("UI Select preset: " + juce::String (slotIndex));

    if (auto current = shared::tree::findChildParameter (profiles, parameterNames::currentProfile); current.isValid())
        current.setProperty (ids::value, slotIndex, nullptr);

    // Called directly as well, because a tree listener is not told when the property already holds
    // this slot, and there may be no current-profile parameter to write at all.
    highlightProfile (slotIndex);
}

void ProfilesPanel::selectProfile (ProfileComponent* tile)
{
    // Compares slots, not positions, so a tile that was dragged elsewhere still counts as the
    // current one.
    if (tile == nullptr || (currentTile != nullptr && tile->getIndex() == currentTile->getIndex()))
        return;

    // Captures the slot number instead of the tile, which may be gone by the time the prompt is
    // answered.
    askBeforeLeavingCurrentProfile (*tile, [this, slot = tile->getIndex()] { recall (slot); });
}

void ProfilesPanel::exportTile (ProfileComponent& tile)
{
    // Slot and name are copied now, because this may run after a prompt, when the tile might no
    // longer exist.
    const auto export_ = [this, slot = tile.getIndex(), name = tile.getName()]
    {
        if (onExportProfile != nullptr)
            onExportProfile (slot, name);
    };

    // Exporting another profile recalls it first, which would drop the current profile's unsaved changes.
    if (&tile == currentTile)
        export_();
    else
        askBeforeLeavingCurrentProfile (tile, export_);
}

void ProfilesPanel::askBeforeLeavingCurrentProfile (ProfileComponent& target, std::function<void()> next)
{
    // With nothing to lose, next runs before this function returns. Otherwise the function returns
    // while the prompt is open, so callers must put all later work into next.
    if (currentTile == nullptr || ! currentTile->isUnsaved())
    {
        next();
        return;
    }

    // Becomes null if the tile is deleted while the prompt is open; the save command is still sent
    // then, just without the animation.
    juce::Component::SafePointer<ProfileComponent> current (currentTile);
    alerts.showAlertWindow (unsavedTitle (*currentTile),
                            "Would you like to save the current changes made to '" + currentTile->getName()
                                + "' before switching to '" + target.getName() + "' ?",
                            { { "SAVE", true }, { "SAVE TO A NEW PROFILE", ! isListFull() }, { "DON'T SAVE", true }, { "CANCEL", true } },
                            juce::MessageBoxIconType::QuestionIcon, getTopLevelComponent(),
                            [this, current, next] (int result, juce::String)
                            {
                                // Results follow the button order from 1: SAVE, SAVE TO A NEW
                                // PROFILE, DON'T SAVE. CANCEL and any other result reach the
                                // default, where next is dropped.
                                switch (result)
                                {
                                    case 1:
                                        if (current != nullptr)
                                            current->startSaveAnimation();

                                        // Must go out before next, which may recall another
                                        // profile and so replace the settings to be saved.
                                        sendProfileCommand (saveProfileCommand, 0);
                                        next();
                                        break;
                                    case 2:
                                        // Cancelling the naming prompt also drops next, so the
                                        // current profile stays and nothing is saved.
                                        askForNewName (NewProfileSource::currentSettings,
                                                       [this, next] (const juce::String& name) { saveAsThen (name, next); });
                                        break;
                                    case 3:
                                        next();
                                        break;
                                    default:
                                        break;
                                }
                            });
}

void ProfilesPanel::saveAsThen (const juce::String& name, std::function<void()> next)
{
    // The next step waits until the device has stored the new profile.
    saveDoneWaiter.start (profiles, std::move (next));
    // Stored before the command is sent, so the name is ready for the first tile that calls
    // applyPendingName. The waiter is started earlier for a like reason: a quick reply finds it
    // waiting.
    pendingName = name;
    sendProfileCommand (saveToNewProfileCommand, name);
}

void ProfilesPanel::askForNewName (NewProfileSource source, std::function<void (const juce::String& name)> then)
{
    // The source only picks the wording; which command is sent is up to the callback in then.
    const auto fromDefaults = source == NewProfileSource::defaults;
    alerts.showAlertWindow (fromDefaults ? createProfileTitle : saveAsTitle, fromDefaults ? createProfileMessage : saveAsMessage,
                            { { fromDefaults ? createProfileButton : saveAsButton, true }, { "CANCEL", true } },
                            juce::MessageBoxIconType::NoIcon, getTopLevelComponent(),
                            [then] (int result, juce::String text)
                            {
                                // Any result but the first button drops the name. Empty text
                                // becomes the default name, and the rest is upper-cased, so
                                // "Studio a" is passed on as "STUDIO A".
                                if (result == 1)
                                    then ((text.isEmpty() ? juce::String (defaultProfileName) : text).toUpperCase());
                            },
                            defaultProfileName);
}

void ProfilesPanel::promptNewProfile()
{
    askForNewName (NewProfileSource::defaults, [this] (const juce::String& name)
    {
        // Checked after the name is entered, not when the button is pressed, so it reflects the
        // state at that moment.
        if (currentTile == nullptr || ! currentTile->isUnsaved())
        {
            createProfile (name);
            return;
        }

        juce::Component::SafePointer<ProfileComponent> current (currentTile);

        alerts.showAlertWindow (unsavedTitle (*currentTile),
                                "Would you like to save the current changes made to '" + currentTile->getName()
                                    + "' before creating '" + name + "'?",
                                { { "SAVE", true }, { "DON'T SAVE", true }, { "CANCEL", true } },
                                juce::MessageBoxIconType::QuestionIcon, getTopLevelComponent(),
                                [this, current, name] (int result, juce::String)
                                {
                                    if (result == 1)
                                    {
                                        if (current != nullptr)
                                            current->startSaveAnimation();

                                        // Sent ahead of the create command, so the old settings
                                        // are stored before the new profile replaces them.
                                        sendProfileCommand (saveProfileCommand, 0);
                                    }

                                    // CANCEL creates nothing: a name kept for it would rename the next slot that
                                    // gets one, whatever made it.
                                    if (result == 1 || result == 2)
                                        createProfile (name);
                                });
    });
}

void ProfilesPanel::createProfile (const juce::String& name)
{
    // Kept until a tile collects it through applyPendingName; a second request before then
    // overwrites it.
    pendingName = name;
    sendProfileCommand (newProfileCommand, name);
}

void ProfilesPanel::showQuitPrompt()
{
    if (currentTile == nullptr || ! currentTile->isUnsaved())
    {
        quitApplication();
        return;
    }

    alerts.showAlertWindow ("PROFILE SETTINGS",
                            "It appears you have made changes to your current Profile. Before closing the TAVRA App would you like "
                            "to save your changes to the exisiting profile or would you like to create a new profile?",
                            { { "SAVE CHANGES", true }, { "SAVE TO A NEW PROFILE", ! isListFull() }, { "QUIT WITHOUT SAVING", true }, { "CANCEL", true } },
                            juce::MessageBoxIconType::QuestionIcon, getTopLevelComponent(),
                            [this] (int result, juce::String)
                            {
                                switch (result)
                                {
                                    case 1:
                                        // The save has to be sent before quitting, as in the next
                                        // case, where cancelling the naming prompt leaves the
                                        // program running.
                                        sendProfileCommand (saveProfileCommand, 0);
                                        quitApplication();
                                        break;
                                    case 2:
                                        askForNewName (NewProfileSource::currentSettings, [this] (const juce::String& name)
                                        {
                                            pendingName = name;
                                            sendProfileCommand (saveToNewProfileCommand, name);
                                            quitApplication();
                                        });
                                        break;
                                    case 3:
                                        quitApplication();
                                        break;
                                    default:
                                        break;
                                }
                            });
}

void ProfilesPanel::tileClicked (ProfileComponent& tile)
{
    // The release that ends a drag recalls nothing.
    if (dragSource == nullptr)
        selectProfile (&tile);

    // Reset here so that only the one click ending a drag is ignored and the next one recalls
    // again.
    dragSource = nullptr;
}

void ProfilesPanel::startTileDrag (ProfileComponent& tile)
{
    dragSource = &tile;
    // The empty image makes JUCE use a snapshot of the tile as the drag picture, and false keeps
    // the drag inside the application's own windows.
    startDragging ({}, &tile, juce::ScaledImage(), false);
}

void ProfilesPanel::moveTileTo (ProfileComponent& source, ProfileComponent& target)
{
    // Only the source's position is set here; layOut then places the rows from the positions the
    // tiles report.
    source.setPosition (target.getPosition());
    layOut();
}

ProfileComponent* ProfilesPanel::tileAtPosition (int position) const
{
    for (const auto& tile : tiles)
        if (tile->getPosition() == position)
            return tile.get();

    // Without an exact match a tile at a lower position stands in: with tiles held in order at 0
    // to 5, asking for 9 gives the one at 5. The result is null if there is no lower tile either.
    ProfileComponent* below = nullptr;

    for (const auto& tile : tiles)
        if (tile->getPosition() < position)
            below = tile.get();

    return below;
}

bool ProfilesPanel::isInterestedInDragSource (const SourceDetails& details)
{
    // Anything dragged that is not a profile tile is refused, and itemDropped repeats the test
    // before using the source.
    return dynamic_cast<ProfileComponent*> (details.sourceComponent.get()) != nullptr;
}

void ProfilesPanel::itemDropped (const SourceDetails& details)
{
    auto* source = dynamic_cast<ProfileComponent*> (details.sourceComponent.get());

    if (source == nullptr)
        return;

    const auto y = details.localPosition.y;
    const auto pinnedBottom = pinned.getBottom();
    int target;

    // Picks a position from the height of the drop. With the pinned block ending at 200, a drop at
    // 150 gives position 0, one at 210 gives the last named pinned position, and from 220 on the
    // drop belongs to the list.
    if (y < pinnedBottom + dropBelowPinned)
    {
        target = y <= pinnedBottom ? 0 : pinned.getLastNamedPosition();
    }
    else
    {
        // The list's bottom edge where the panel shows it, scrolled as it is.
        const auto listBottom = getLocalArea (&viewport, list.getBounds()).getBottom();
        // Below the last row means the end of the list; anywhere else in this branch means its
        // first position, 4.
        target = y > listBottom ? list.getLastNamedPosition() : pinnedPositions;
    }

    if (auto* tile = tileAtPosition (target))
    {
        source->setPosition (tile->getPosition());
        layOut();
    }
}

void ProfilesPanel::placeTile (ProfileComponent& tile)
{
    auto& container = pinned.holdsPosition (tile.getPosition()) ? pinned : list;

    // Adding a tile to one container takes it out of the other. addChildComponent leaves
    // visibility alone, so an unnamed tile stays hidden.
    if (tile.getParentComponent() != &container)
        container.addChildComponent (tile);
}

void ProfilesPanel::refileTile (ProfileComponent& tile)
{
    // Moves just this tile between the containers and leaves its visibility as it is;
    // relayoutTiles redoes both for all tiles.
    placeTile (tile);
    layOut();
}

void ProfilesPanel::relayoutTiles()
{
    for (const auto& tile : tiles)
    {
        tile->setVisible (tile->isNamed());
        placeTile (*tile);
    }

    layOut();
}

void ProfilesPanel::applyPendingName (ProfileComponent& tile)
{
    if (pendingName.isNotEmpty())
        tile.setNameText (pendingName);

    // Cleared after the first use, so one request names one tile and later callers keep their own
    // names.
    pendingName = {};
}

void ProfilesPanel::layOut()
{
    // Called directly because the panel's own size has not changed, so JUCE would not call it. The
    // repaint moves the divider, which hangs on the pinned block's bottom edge.
    resized();
    repaint();
}

void ProfilesPanel::resized()
{
    const auto bounds = getLocalBounds();
    // Read before the bounds change and put back at the end, so that a new layout does not make
    // the list jump.
    const auto scroll = viewport.getViewPositionY();

    // Buttons are cut from the right, import first. At a panel width of 300 the header ends at
    // 285, so import spans 271 to 285 and add spans 252 to 266.
    auto header = juce::Rectangle<int> (bounds.getX() + headerX, headerTop, juce::jmax (0, bounds.getWidth() - headerRightInset), headerHeight);
    importButton.setBounds (header.removeFromRight (buttonSize));
    header.removeFromRight (buttonGap);
    addButton.setBounds (header.removeFromRight (buttonSize));

    auto content = juce::Rectangle<int> (bounds.getX() + contentX, bounds.getY() + contentTop,
                                         juce::jmax (0, bounds.getWidth() - contentWidthCut), juce::jmax (0, bounds.getHeight() - contentHeightCut));

    // Only named tiles take up height, so the list moves up when fewer pinned positions are in
    // use.
    pinned.setBounds (content.removeFromTop (pinned.getNumNamedTiles() * ProfileComponentContainer::rowHeight));
    content.removeFromTop (listGap);
    viewport.setBounds (content.withTrimmedRight (viewportWidthCut));
    // Uses the untrimmed width, so list rows are as wide as pinned ones although the viewport is 5
    // pixels narrower.
    list.setBounds (0, 0, content.getWidth(), list.getNumNamedTiles() * ProfileComponentContainer::rowHeight);

    // A container whose size did not change still has tiles that moved.
    pinned.resized();
    list.resized();
    viewport.setViewPosition (0, scroll);
}

void ProfilesPanel::paint (juce::Graphics& g)
{
    juce::GroupComponent::paint (g);
    g.setColour (findColour (shared::ui::secondaryTextColourId));
    // The divider sits halfway down the 28 pixel gap, 14 below the pinned block.
    g.fillRect (pinned.getX(), pinned.getBottom() + listGap / 2, pinned.getWidth(), 1);
}
