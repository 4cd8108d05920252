/*
 * Presents device commands as pages of soft keys on one processor and turns key presses into
 * parameter writes. The constructor makes the pages, finds the state nodes and binds the keys;
 * onPrimitive takes an event's control id as the page number, which is why the bind methods give
 * their pages fixed ids. The profiles page shares currentSlot, currentPosition and
 * profileKeyMembers, which selectProfile updates on a key press and the tree listener on a change
 * in the tree.
 */
#include "device_server/control_surface/TavraProcessorCommand.h"

#include "shared/model/tree/TreeQuery.h"

namespace
{
    // The order has to agree with the ids set in the bind methods, such as 2 for Visibility,
    // because the constructor uses one index for titles and pages.
    const char* const pageTitles[] = { "Profiles", "Monitoring", "Visibility", "Speaker Groups", "Speakers" };
    constexpr int profileKeys = 4;

    juce::var parameterValue (const juce::ValueTree& tree, const juce::String& name)
    {
        // A missing parameter gives a void value, which equals no number.
        return findParam (tree, name, true).getProperty ("value");
    }
}

TavraProcessorCommand::TavraProcessorCommand (const juce::ValueTree& deviceNode, const juce::ValueTree& stateNode,
                                              std::shared_ptr<shared::ValueModelService> service,
                                              shared::CommandManager* commands, TavraProcessorMonitor* monitorProcessor)
    : ExProcessor (std::move (service)),
      device (deviceNode), state (stateNode), commandManager (commands), monitor (monitorProcessor)
{
    // The pages must exist before bindControls puts keys into them.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = std::make_unique<SoftKeyContainer> (pageTitles[i], pageTitles[i], this);

    const auto& library = eucon();
    library.EuCommonSetAttributeInt32Int32 (getHandle(), 17, 3, 0);
    library.EuCommonSetAttributeInt32Int32 (getHandle(), 48, 1, 0);
    library.EuCommonSetAttributeInt32String (getHandle(), 5, "Key Commands", 0);
    library.EuCommonSetAttributeInt32Int32 (getHandle(), 56, 1, 0);
    library.EuProcessorSetPersistenceID (getHandle(), "Key Commands");

    // Either node may be invalid; the bind method that uses it checks and leaves its page without
    // keys.
    profiles = state.getChildWithName ("Profiles");
    applicationSync = state.getChildWithName ("ApplicationSync");
    bindControls();
}

TavraProcessorCommand::~TavraProcessorCommand()
{
    // Surface events and tree callbacks both reach into the pages, so both are cut off before the
    // pages go.
    setReceivingSurfaceEvents (false);
    profiles.removeListener (this);

    for (auto& page : pages)
        page.reset();
}

void TavraProcessorCommand::bindControls()
{
    bindProfilesPage();
    bindMonitoringPage();
    bindSpeakerGroupsPage();
    bindSpeakersPage();
    bindVisibilityPage();
}

// Makes a key with no parameter bound to it, so that its callback alone decides what a press does.
// The page owns the key; the pointer returned is borrowed, and null when the page made none.
ControlSwitch* TavraProcessorCommand::addActionKey (Page page, const juce::String& name, std::function<void()> action)
{
    auto* key = getPage (page).addKey (name);

    if (key != nullptr)
    {
        key->configureKey (0, 1, 0, 1, true);
        key->setCallback (std::move (action));
    }

    return key;
}

void TavraProcessorCommand::bindProfilesPage()
{
    if (! profiles.isValid())
        return;

    // Listening begins before the checks below can return. Changes are then still followed without
    // any keys, as light ignores positions that have no member id.
    profiles.addListener (this);
    const auto curProfile = findParam (profiles, "CurProfile", true);

    if (! curProfile.isValid())
        return;

    // Slot and position are different numbers: CurProfile holds a slot, which is a profile's
    // "index", while the position is its "profileIndex" and picks the key. If slot 7 has position
    // 2, the key "Profile 3" is the one to light.
    currentSlot = (int) curProfile.getProperty ("value");
    currentPosition = positionOfSlot (currentSlot);
    curProfileModel = getValueModel (curProfile);

    if (curProfileModel == nullptr)
        return;

    auto& page = getPage (profilesPage);
    page.setId (0);

    for (int position = 0; position < profileKeys; ++position)
    {
        // Profiles not marked valid get a key as well; pressing it makes selectProfile move on to
        // the next valid one.
        const auto profile = findProfileAt (position, false);

        if (! profile.isValid())
            continue;

        auto* key = page.addKey ("Profile " + juce::String (position + 1));

        if (key == nullptr)
            continue;

        key->configureKey (2, 2, 0, 1, true);

        if (const auto name = findParam (profile, "name", true); name.isValid())
        {
            key->addDynamicNameParam (name);
            int memberId = 0;

            // Keeps the id the library gave the key, since light addresses keys by member id; a
            // result of 0 means the call succeeded.
            if (eucon().EuControlGetMemberControlIdV21 (key->getHandle(), &memberId) == 0)
                profileKeyMembers.push_back (memberId);
        }

        // The position is captured by value because the loop variable is gone by the time the key
        // is pressed.
        key->setCallback ([this, position] { selectProfile (position, true); });
    }

    refreshProfileKeyNames();
    // Position 0 is cleared before the current one is lit, so the key ends up lit even when both
    // are 0.
    light (0, currentPosition);

    // Stepping starts from wherever the current profile is when the key is pressed.
    addActionKey (profilesPage, "Load Next Profile", [this] { selectProfile (currentPosition + 1, true); });
    // The start may lie outside the range: from position 0 the search begins at -1, finds no
    // profile there and wraps to the top of the range.
    addActionKey (profilesPage, "Load Previous Profile", [this] { selectProfile (currentPosition - 1, false); });
}

void TavraProcessorCommand::bindMonitoringPage()
{
    auto& page = getPage (monitoringPage);
    page.setId (1);
    const auto roomCorrection = state.getChildWithName ("RoomCorrection");

    // Each key of this page is made only if its parameter exists, so a device without one has a
    // shorter page.
    if (const auto bypass = shared::tree::findChildParameter (roomCorrection, "byps"); bypass.isValid())
        if (auto* key = page.addKey ("Global Bypass"))
            key->bind (bypass, true);

    if (const auto masterInput = roomCorrection.getChildWithName ("MasterInput"); masterInput.isValid())
    {
        for (const auto& [parameterName, keyName] : { std::pair { "mono", "Mono" }, std::pair { "plrty", "Polarity" } })
            if (const auto parameter = findParam (masterInput, parameterName, true); parameter.isValid())
                if (auto* key = page.addKey (keyName))
                    key->bind (parameter, true);
    }

    // Index 0 is the master output, whose "Vol" the reference volume key sets.
    const auto master = state.getChildWithName ("Outputs").getChildWithProperty ("index", 0);
    const auto system = state.getChildWithName ("System");

    // Only the presence of "RefVol" matters here; its value is read at the press, so later changes
    // to it count.
    if (findParam (system, "RefVol", true).isValid())
        addActionKey (monitoringPage, "Reference Volume", [this, system, master] { applyReferenceVolume (system, master); });
}

void TavraProcessorCommand::bindSpeakerGroupsPage()
{
    auto& page = getPage (speakerGroupsPage);
    page.setId (3);

    // Without a monitor the group keys are left out, but the clear keys below are still made.
    if (monitor != nullptr)
    {
        // Each switch keeps a reference to this helper, so the helper must outlive the keys.
        const auto& groups = monitor->getSpeakerGroups();

        for (const auto& [groupId, outputIndexes] : groups.getGroups())
        {
            const auto name = SpeakerGroupHelper::getGroupName (groupId) + " SOLO";
            page.appendKey (std::make_unique<SpeakerGroupSwitch> (name, name, this, groupId, groups, "Solo"));
        }
    }

    const auto outputs = state.getChildWithName ("Outputs");

    for (const auto* parameterName : { "Mute", "Solo" })
    {
        const auto name = "CLEAR ALL " + juce::String (parameterName).toUpperCase();
        auto* key = page.appendKey (std::make_unique<ControlSwitch> (name, name, this));

        if (key == nullptr)
            continue;

        key->configureKey (0, 1, 0, 1, true);
        // parameterName points to a string literal, which lasts as long as the program, so the
        // callback may keep the bare pointer. The outputs are walked at the press, and those
        // without the parameter are passed over.
        key->setCallback ([this, outputs, parameterName]
        {
            for (const auto& output : outputs)
                if ((int) output.getProperty ("index") != 0)
                    if (const auto parameter = findParam (output, parameterName, true); parameter.isValid())
                        writeParameter (parameter, false);
        });
    }
}

void TavraProcessorCommand::bindSpeakersPage()
{
    auto& page = getPage (speakersPage);
    page.setId (4);

    for (const auto& output : state.getChildWithName ("Outputs"))
    {
        if ((int) output.getProperty ("index") == 0)
            continue;

        for (const auto* parameterName : { "Mute", "Solo" })
        {
            const auto parameter = findParam (output, parameterName, true);

            if (! parameter.isValid())
                continue;

            // The text serves as both persistence id and visible name; an output named "Left"
            // gives "Left MUTE" and "Left SOLO".
            const auto name = output.getProperty ("name").toString() + " " + juce::String (parameterName).toUpperCase();

            if (auto* key = page.appendKey (std::make_unique<ControlSwitch> (name, name, this)))
                key->bind (parameter, true);
        }
    }
}

void TavraProcessorCommand::bindVisibilityPage()
{
    if (! applicationSync.isValid())
        return;

    // The id is 2 although this page is bound last: ids follow the order of the titles, not the
    // order of binding.
    getPage (visibilityPage).setId (2);

    for (const auto& [name, window] : { std::pair { "Show Monitor Window", 0 }, std::pair { "Show Mixer Window", 1 } })
    {
        // The init-capture copies the number out of the structured binding, so the callback does
        // not depend on the loop.
        addActionKey (visibilityPage, name, [this, window = window]
        {
            if (const auto focus = findParam (applicationSync, "curFocusWindow", true); focus.isValid())
                writeParameter (focus, window);
        });
    }
}

juce::ValueTree TavraProcessorCommand::findProfileAt (int position, bool validOnly) const
{
    juce::ValueTree found;

    // Depth first in "Profiles"; a later match replaces an earlier one.
    std::function<void (const juce::ValueTree&)> search = [&] (const juce::ValueTree& tree)
    {
        // Compared as a var: a profile without a "profileIndex" holds a void value and does not
        // match position 0, which a cast to int would let it do.
        if (tree.hasType ("Profile")
            && parameterValue (tree, "profileIndex") == juce::var (position)
            && (! validOnly || (bool) parameterValue (tree, "profileValid")))
        {
            found = tree;
            return;
        }

        for (const auto& child : tree)
            search (child);
    };

    search (profiles);
    return found;
}

// The way back from a slot to its position, looking at direct children only. A void value casts to
// 0, so a slot with no profile gives position 0.
int TavraProcessorCommand::positionOfSlot (int slot) const
{
    const auto profile = profiles.getChildWithProperty ("index", slot);
    return (int) findParam (profile, "profileIndex", true).getProperty ("value");
}

// The old key goes dark before the new one lights, so equal positions end up lit. Either position
// may have no key: with 4 stored members, moving from 1 to 6 darkens the second key and lights
// none.
void TavraProcessorCommand::light (int oldPosition, int newPosition)
{
    auto& page = getPage (profilesPage);

    if (juce::isPositiveAndBelow (oldPosition, (int) profileKeyMembers.size()))
        page.setKeyState (0, profileKeyMembers[(size_t) oldPosition]);

    if (juce::isPositiveAndBelow (newPosition, (int) profileKeyMembers.size()))
        page.setKeyState (1, profileKeyMembers[(size_t) newPosition]);
}

// Names belong to positions, so when profiles change places each key is pointed at the name of the
// profile now standing there.
void TavraProcessorCommand::refreshProfileKeyNames()
{
    for (int position = 0; position < profileKeys && position < (int) profileKeyMembers.size(); ++position)
    {
        const auto profile = findProfileAt (position, false);

        if (! profile.isValid())
            continue;

        if (auto* key = getPage (profilesPage).getKey (profileKeyMembers[(size_t) position]))
            if (const auto name = findParam (profile, "name", true); name.isValid())
                key->addDynamicNameParam (name);
    }
}

// Looks for a valid profile from start in one direction, wrapping at the ends of the range. With a
// range of 0 to 9 and only 2 and 5 valid, stepping forward from 5 tries 6 to 9, wraps to 0 and
// stops at 2. If none is valid, neither keys nor parameters change.
void TavraProcessorCommand::selectProfile (int start, bool forward)
{
    if (curProfileModel == nullptr)
        return;

    const auto range = curProfileModel->getRange();
    const auto min = (int) range.getStart();
    const auto max = (int) range.getEnd();
    auto position = start;

    // Every position of the range once, whichever end the start lies past.
    for (long long tries = 0; tries <= (long long) max - (long long) min + 1; ++tries)
    {
        if (const auto profile = findProfileAt (position, true); profile.isValid())
        {
            const auto slot = (int) profile.getProperty ("index");
            // light needs the old position to darken its key, so currentPosition is updated only
            // after this.
            light (currentPosition, position);

            if (const auto curProfile = findParam (profiles, "CurProfile", true); curProfile.isValid())
                writeParameter (curProfile, slot, this);

            currentSlot = slot;
            currentPosition = position;
            return;
        }

        if (forward)
            position = position >= max ? min : position + 1;
        else
            position = position <= min ? max : position - 1;

        // A start inside the range is met again after a full round. One outside it, such as -1, is
        // not, and there the count of tries ends the loop.
        if (position == start)
            return;
    }
}

void TavraProcessorCommand::applyReferenceVolume (const juce::ValueTree& system, const juce::ValueTree& masterOutput)
{
    if (! system.isValid() || ! masterOutput.isValid())
        return;

    // Both parameters are looked up on each press, and nothing is written unless both exist.
    const auto referenceVolume = findParam (system, "RefVol", true);
    const auto volume = findParam (masterOutput, "Vol", true);

    if (referenceVolume.isValid() && volume.isValid())
        writeParameter (volume, referenceVolume.getProperty ("value"));
}

void TavraProcessorCommand::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A listener on "Profiles" also hears changes deep inside its subtree, so all but parameter
    // values are dropped here.
    if (! tree.hasType ("param") || property != juce::Identifier ("value"))
        return;

    const auto name = tree.getProperty ("name").toString();

    if (name == "profileIndex")
    {
        // The current profile itself has moved: if its position goes from 1 to 2, the second key
        // goes dark and the third lights, while the slot stays the same.
        if ((int) tree.getParent().getProperty ("index") == currentSlot)
        {
            const auto newPosition = (int) tree.getProperty ("value");
            light (currentPosition, newPosition);
            currentPosition = newPosition;
        }

        // Runs even when another profile moved, since that too changes which name belongs on a
        // key.
        refreshProfileKeyNames();
    }
    else if (name == "CurProfile")
    {
        // Here the slot changes, so the position has to be looked up anew before the keys are
        // switched.
        currentSlot = (int) tree.getProperty ("value");
        const auto newPosition = positionOfSlot (currentSlot);
        light (currentPosition, newPosition);
        currentPosition = newPosition;
    }
}

void TavraProcessorCommand::onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t)
{
    // The bounds check must come before the cast, as the control id arrives from the surface and
    // is used directly as a page.
    if (eventCode == tavra::eucon::valueChangedEvent && juce::isPositiveAndBelow (controlId, (int) numPages))
        getPage ((Page) controlId).onPrimitive (primitiveIndex, memberId);
}
