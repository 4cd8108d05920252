#include "device_server/soundid/SoundIdProfileImportHandler.h"

#include "device_server/models/common/CoefficientText.h"
#include "device_server/models/common/DeviceReadBack.h"
#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/ProfileSelectionHold.h"
#include "device_server/soundid/SoundIdProfileReader.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/WriteRefusalScope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace treeIds = shared::treeIds;

namespace
{
    const juce::String noAnswerOnReadBack ("the device did not answer when the imported values were read back");
    constexpr double rankingSampleRate = 44100.0;
    constexpr int firstSpeakerOutput = 1, lastSpeakerOutput = 16;
    constexpr int headphoneOutputType = 1;

    juce::ValueTree findParameterBelow (const juce::ValueTree& tree, const juce::String& name)
    {
        juce::ValueTree found;
        shared::tree::findDescendantWithProperty (tree, treeIds::param, treeIds::name, name, found);
        return found;
    }

    double meanResponse (const shared::BiquadCoefficients& c)
    {
        double sum = 0.0;

        for (const auto f : SoundIdProfileImportHandler::responseTestFrequencies)
            sum += shared::biquadMagnitudeDb (f, c, rankingSampleRate);

        const auto mean = sum / (double) SoundIdProfileImportHandler::responseTestFrequencies.size();

        // A mean that is not a number would leave the order undefined; it ranks last.
        return std::isnan (mean) ? std::numeric_limits<double>::infinity() : mean;
    }

    std::vector<size_t> orderByMeanResponse (const std::vector<shared::BiquadCoefficients>& sets)
    {
        std::vector<double> means;

        for (const auto& set : sets)
            means.push_back (meanResponse (set));

        std::vector<size_t> order (sets.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        std::stable_sort (order.begin(), order.end(), [&means] (size_t a, size_t b) { return means[a] < means[b]; });
        return order;
    }
}

const std::array<double, 36> SoundIdProfileImportHandler::responseTestFrequencies {
    20, 30, 40, 50, 60, 70, 80, 90,
    100, 200, 300, 400, 500, 600, 700, 800, 900,
    1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000,
    10000, 11000, 12000, 13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000
};

SoundIdProfileImportHandler::SoundIdProfileImportHandler (juce::ValueTree s, shared::CommandManager& c,
                                                          std::shared_ptr<const Sonarworks::Profile> p)
    : state (std::move (s)), commands (c), profile (std::move (p))
{
    profiles = state.getChildWithName (treeIds::Profiles);
    done = findParameterBelow (profiles, "profileMgrDone");
    current = findParameterBelow (profiles, "CurProfile");

    // The models as the device publishes them, so that values are held to them as a client's are.
    for (const auto& vm : state.getParent().getChildWithName (treeIds::VMs))
        models.addValueModel (vm.createCopy());
}

SoundIdProfileImportHandler::~SoundIdProfileImportHandler()
{
    profiles.removeListener (this);
    stopWaiting();
    ProfileSelectionHold::release (profiles);
}

int SoundIdProfileImportHandler::getSelectedSlot() const
{
    return current.isValid() ? (int) current[treeIds::value] : -1;
}

juce::Array<int> SoundIdProfileImportHandler::getSlotsInUse() const
{
    juce::Array<int> inUse;

    for (const auto& slot : profiles)
        if (slot.hasType (treeIds::Profile))
            if (const auto valid = findParameterBelow (slot, "profileValid"); valid.isValid() && (bool) valid[treeIds::value])
                inUse.add ((int) slot[treeIds::index]);

    return inUse;
}

bool SoundIdProfileImportHandler::hasSelectedNewSlot() const
{
    const auto selected = getSelectedSlot();
    return selected >= 0 && ! slotsInUseBefore.contains (selected);
}

int SoundIdProfileImportHandler::findMadeSlot() const
{
    for (const auto inUse : getSlotsInUse())
        if (! slotsInUseBefore.contains (inUse))
            if (findParameterBelow (profiles.getChildWithProperty (treeIds::index, inUse), "name")[treeIds::value].toString() == slotName)
                return inUse;

    return -1;
}

std::optional<ProfileSelectionHold::DeviceSelection> SoundIdProfileImportHandler::readSelection()
{
    if (! ProfileSelectionHold::readsDevice (profiles))
        return ProfileSelectionHold::DeviceSelection { getSelectedSlot(), (bool) findParameterBelow (profiles, "unsavedChanges")[treeIds::value] };

    const juce::ScopedValueSetter<bool> reading (readingDevice, true);
    return ProfileSelectionHold::readFromDevice (profiles);
}

std::optional<ProfileSelectionHold::DeviceSelection> SoundIdProfileImportHandler::confirmOwnSlot (const juce::String& when)
{
    const auto selection = readSelection();

    if (! selection.has_value())
    {
        finish (false, "the device did not say which profile slot it has selected " + when + (saveSent ? juce::String() : "; nothing was saved"));
        return std::nullopt;
    }

    if (selection->slot == ownSlot)
        return selection;

    finish (false, "the device selected profile slot " + juce::String (selection->slot) + " instead of the imported slot "
                   + juce::String (ownSlot) + " " + when + (saveSent ? juce::String() : "; nothing was saved"));
    return std::nullopt;
}

bool SoundIdProfileImportHandler::refuse (const juce::String& reason)
{
    refusal = reason;
    juce::Logger::writeToLog ("SoundID import refused: " + reason);
    return false;
}

bool SoundIdProfileImportHandler::canImport()
{
    refusal.clear();

    if (profile == nullptr || ! validateSoundIdProfile (*profile))
        return refuse ("the profile cannot be imported");

    if (! done.isValid())
        return refuse ("the device has no profile manager");

    // The server's copy of the slots may trail the device (a change record lost to a stalled request):
    // the import starts from what the device holds.
    if (! readDeviceAgain())
        return refuse ("the device did not answer when its profile slots were read");

    expected.clear();
    writeRefusal.clear();
    selectedBefore = getSelectedSlot();
    return true;
}

bool SoundIdProfileImportHandler::readDeviceAgain()
{
    const juce::ScopedValueSetter<bool> reading (readingDevice, true);
    return DeviceReadBack::readAgain (state).value_or (true);
}

bool SoundIdProfileImportHandler::CreateNewProfileAndImport (const juce::String& name)
{
    if (! canImport())
        return false;

    // The device's command would drop an empty name without a report, and the import would wait for one.
    const auto anySlotName = findParameterBelow (profiles.getChildWithName (treeIds::Profile), "name");
    const auto nameForDevice = ProfileName::forDevice (name, modelOf (anySlotName).get());

    if (nameForDevice.trim().isEmpty())
        return refuse ("the profile has no name");

    int numSlots = 0;

    for (const auto& slot : profiles)
        numSlots += slot.hasType (treeIds::Profile) ? 1 : 0;

    // The device would make no slot and report nothing: the import would wait in vain.
    if (getSlotsInUse().size() >= numSlots)
        return refuse ("the device has no free profile slot");

    stopWaiting();
    ownSlot = -1;
    creating = true;
    saveSent = false;
    slotName = nameForDevice;
    previousName = juce::var();
    slotsInUseBefore = getSlotsInUse();
    reportedSinceCommand = false;
    ProfileSelectionHold::hold (profiles);
    waitForDevice (IMPORT_DATA);
    current.addListener (this);
    juce::Logger::writeToLog ("CreateNewProfileAndImport received. Next action: import data");

    return executeCommand (shared::CommandManager::newSoundIdProfile, name);
}

bool SoundIdProfileImportHandler::OverwriteExistingProfileAndImport (int index, const juce::String& name)
{
    if (! canImport())
        return false;

    const auto slot = profiles.getChildWithProperty (treeIds::index, index);

    // The slot index reaches the device through CurProfile's model, which would hold an index it
    // does not have to another slot.
    if (! current.isValid() || ! slot.hasType (treeIds::Profile))
        return refuse ("the device has no profile slot " + juce::String (index));

    // The device refuses to select an empty slot; the import would then write into and save the one selected.
    if (const auto valid = findParameterBelow (slot, "profileValid"); valid.isValid() && ! (bool) valid[treeIds::value])
        return refuse ("profile slot " + juce::String (index) + " holds no profile");

    auto nameParameter = findParameterBelow (slot, "name");
    const auto nameForDevice = ProfileName::forDevice (name, modelOf (nameParameter).get());

    if (nameParameter.isValid() && nameForDevice.trim().isEmpty())
        return refuse ("the profile has no name");

    stopWaiting();
    creating = false;
    saveSent = false;
    slotName = nameForDevice;
    previousName = nameParameter[treeIds::value];
    bool changed = false;

    if ((int) current[treeIds::value] != index)
    {
        changed = writeParameter (current, index) || changed;

        // A selection the device refused went back to the device's slot.
        if ((int) current[treeIds::value] != index)
            return refuse ("the device did not select profile slot " + juce::String (index));
    }

    // From here to the save, the slot is the import's: selections by others wait.
    ownSlot = index;
    ProfileSelectionHold::hold (profiles);

    if (nameParameter.isValid())
        changed = writeParameter (nameParameter, nameForDevice) || changed;

    if (writeRefusal.isNotEmpty())
    {
        phase = IMPORT_DATA;
        finish (false, writeRefusal + "; nothing was saved");
        return true;
    }

    if (! changed)
    {
        // The selected slot already has the name: the device has nothing to report.
        juce::Logger::writeToLog ("OverwriteExistingProfileAndImport received. Slot already selected: import data");
        phase = IMPORT_DATA;
        runImport();
        return true;
    }

    waitForDevice (IMPORT_DATA);
    juce::Logger::writeToLog ("OverwriteExistingProfileAndImport received. Next action: import data");
    return true;
}

void SoundIdProfileImportHandler::waitForDevice (Phase next)
{
    done.addListener (this);
    done.setProperty (treeIds::value, 0, nullptr);
    phase = next;
    startTimer (deviceTimeLimitMs);
}

void SoundIdProfileImportHandler::stopWaiting()
{
    done.removeListener (this);
    current.removeListener (this);
    stopTimer();
}

void SoundIdProfileImportHandler::timerCallback()
{
    static constexpr const char* steps[] { "to make or select the profile", "to take the profile's data", "to save the profile",
                                           "to recall the imported profile" };
    const auto step = phase >= IMPORT_DATA && phase <= RECALL_OWN_SLOT ? steps[(int) phase] : "to report";
    finish (false, "the device did not report back " + juce::String (step) + " within "
                   + juce::String (deviceTimeLimitMs / 1000.0, 1) + " s");
}

void SoundIdProfileImportHandler::finish (bool saved, const juce::String& failure)
{
    stopWaiting();
    phase = IDLE;
    ProfileSelectionHold::release (profiles);
    juce::Logger::writeToLog (saved ? juce::String ("SoundID import saved on the device") : "SoundID import failed: " + failure);

    const auto left = saved ? juce::String() : putBackAfterFailure();

    if (onFinished != nullptr)
        onFinished (saved, failure + left);
}

juce::String SoundIdProfileImportHandler::putBackAfterFailure()
{
    juce::String left;

    // What the device holds decides, not change records still on their way (a new slot's name).
    readDeviceAgain();
    const auto slotNode = profiles.getChildWithProperty (treeIds::index, creating && ownSlot < 0 ? findMadeSlot() : ownSlot);
    const auto slot = slotNode.isValid() ? (int) slotNode[treeIds::index] : -1;
    auto nameParameter = findParameterBelow (slotNode, "name");

    // The user's own selection first: the slot the import made can then go, and an overwritten slot
    // is recalled as it is stored, without the import's unsaved values. A client's selection made
    // meanwhile has been sent when the hold ended, and stands.
    if (current.isValid() && selectedBefore >= 0 && selectedBefore != slot && (int) current[treeIds::value] == slot && slot >= 0)
    {
        juce::Logger::writeToLog ("SoundID import: profile slot " + juce::String (selectedBefore) + " is selected again");

        if (! putBack (current, selectedBefore))
            left << "; profile slot " << selectedBefore << " could not be selected again";
    }

    if (creating)
    {
        // A slot the device makes after the import gave up on it is deleted when it shows.
        if (slot < 0)
        {
            watchingForLateSlot = true;
            profiles.addListener (this);
            return left;
        }

        // No slot held a profile when the import began is touched.
        if (slotsInUseBefore.contains (slot))
            return left;

        // A slot that has the import's name is the import's own: it goes, so that failures never fill
        // the device. The device's word on it counts.
        if (nameParameter[treeIds::value].toString() == slotName)
        {
            juce::Logger::writeToLog ("SoundID import: deleting profile slot " + juce::String (slot) + ": the import into it failed");

            if (runCommand (shared::CommandManager::deleteProfile, slot) && readDeviceAgain()
                && ! (bool) findParameterBelow (slotNode, "profileValid")[treeIds::value])
                return left;
        }

        // The device's name field holds 31 characters: the name gives way to the suffix.
        static const juce::String failedSuffix (" (IMPORT FAILED)");
        const auto failedName = slotName.substring (0, (int) ProfileName::maxBytes - failedSuffix.length()).trimEnd() + failedSuffix;
        if (putBack (nameParameter, failedName))
        {
            juce::Logger::writeToLog ("SoundID import: profile slot " + juce::String (slot) + " is named " + failedName.quoted()
                                      + ": the import into it failed");
            return left + "; the new profile slot " + juce::String (slot) + " is named " + failedName.quoted();
        }

        return left + "; the device did not delete or rename the new profile slot " + juce::String (slot)
                    + ", which keeps the name " + nameParameter[treeIds::value].toString().quoted();
    }

    // Nothing was saved over the slot: it keeps its name too.
    if (! saveSent && nameParameter.isValid() && ! previousName.isVoid() && nameParameter[treeIds::value] != previousName)
    {
        juce::Logger::writeToLog ("SoundID import: profile slot " + juce::String (ownSlot) + " gets its name back");

        if (! putBack (nameParameter, previousName))
            left << "; profile slot " << ownSlot << " could not get its name " << previousName.toString().quoted() << " back";
    }

    // The user's own slot was the one written: it is recalled as it is stored, so that none of the
    // import's values stays live as an unsaved change.
    if (ownSlot >= 0 && selectedBefore == ownSlot && getSelectedSlot() == ownSlot)
    {
        juce::Logger::writeToLog ("SoundID import: profile slot " + juce::String (ownSlot) + " is recalled as it is stored");

        if (! ProfileSelectionHold::recallForHolder (profiles, ownSlot))
            left << "; profile slot " << ownSlot << " could not be recalled, so the import's values are still live and unsaved";
    }

    return left;
}

bool SoundIdProfileImportHandler::runCommand (int id, const juce::var& argument)
{
    return commandRefusal (id, argument).isEmpty();
}

juce::String SoundIdProfileImportHandler::commandRefusal (int id, const juce::var& argument)
{
    shared::CommandManager::Message message;
    message.commandId = id;
    message.deviceKey = (int) state.getParent()[treeIds::key];
    message.payload = juce::Array<juce::var> { argument };

    try
    {
        // The device's refusal comes back here: the import tells the user itself, once.
        if (! shared::WriteRefusalScope::catchCommandRefusals ([&] { commands.executeCommand (message); }))
            return {};

        juce::Logger::writeToLog ("SoundID import: the device refused command " + juce::String (id));
        return id == shared::CommandManager::saveProfile ? juce::String ("the device refused to save the profile")
                                                         : "the device refused command " + juce::String (id);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("SoundID import could not run command " + juce::String (id) + ": " + e.what());
        return "the device did not take command " + juce::String (id);
    }
}

bool SoundIdProfileImportHandler::executeCommand (int id, const juce::var& argument)
{
    const auto why = commandRefusal (id, argument);

    if (why.isEmpty())
        return true;

    refusal = why;
    stopWaiting();
    phase = IDLE;
    ProfileSelectionHold::release (profiles);
    return false;
}

void SoundIdProfileImportHandler::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != treeIds::value || readingDevice)
        return;

    if (watchingForLateSlot)
    {
        if (const auto made = findMadeSlot(); made >= 0)
        {
            watchingForLateSlot = false;
            profiles.removeListener (this);
            juce::Logger::writeToLog ("SoundID import: deleting profile slot " + juce::String (made) + ": the device made it after the import failed");

            if (selectedBefore >= 0 && getSelectedSlot() == made)
                putBack (current, selectedBefore);

            runCommand (shared::CommandManager::deleteProfile, made);
        }

        return;
    }

    // The device's record of a change stands for every later change of that control until the host
    // reads it, so one report may close both another client's selection and the new slot: the import
    // goes on once the device has reported and selected a slot that held no profile before.
    if (phase == IMPORT_DATA && ownSlot < 0)
    {
        if (shared::tree::isParameterNamed (tree, "profileMgrDone") && (double) tree[treeIds::value] > 0.0)
            reportedSinceCommand = true;

        if (! reportedSinceCommand)
            return;

        if (hasSelectedNewSlot())
        {
            ownSlot = getSelectedSlot();
            runImport();
            return;
        }

        // The device made the slot but has another selected: the import goes on to find it moved.
        if (const auto made = findMadeSlot(); made >= 0)
        {
            ownSlot = made;
            runImport();
            return;
        }

        if (tree == done)
            juce::Logger::writeToLog ("SoundID import: the device reported an operation with profile slot "
                                      + juce::String (getSelectedSlot()) + " selected, not a new one; waiting for the new slot");
        return;
    }

    if (! shared::tree::isParameterNamed (tree, "profileMgrDone") || ! ((double) tree[treeIds::value] > 0.0))
        return;

    if (phase == IMPORT_DATA)
        runImport();
    else if (phase == SAVE_CURRENT_PROFILE)
        save();
    else if (phase == CONFIRM_SAVE)
        confirmSave();
    else if (phase == RECALL_OWN_SLOT)
        checkRecalledSlot();
}

void SoundIdProfileImportHandler::runImport()
{
    juce::Logger::writeToLog ("valueTreePropertyChanged IMPORT_DATA. Next action: SAVE_CURRENT_PROFILE");

    if (writeRefusal.isNotEmpty())
    {
        finish (false, writeRefusal + "; nothing was saved");
        return;
    }

    if (! confirmOwnSlot ("before the data was written"))
        return;

    // A value the tree still holds from before (a new slot's defaults not yet reported) would not be written.
    if (! readDeviceAgain())
    {
        finish (false, "the device did not answer when its values were read before the data was written; nothing was saved");
        return;
    }

    const auto changed = importData();

    // A refused value leaves the device without the whole profile: nothing is saved.
    if (writeRefusal.isNotEmpty())
    {
        finish (false, writeRefusal + "; nothing was saved");
        return;
    }

    if (changed)
    {
        waitForDevice (SAVE_CURRENT_PROFILE);
        return;
    }

    // The device already holds every value, so it will not report again.
    juce::Logger::writeToLog ("SoundID import changed nothing on the device; saving now");
    save();
}

void SoundIdProfileImportHandler::save()
{
    juce::Logger::writeToLog ("valueTreePropertyChanged SAVE_CURRENT_PROFILE. No next action.");

    // Command 4 saves whatever slot the device has selected.
    if (! confirmOwnSlot ("before the save"))
        return;

    stopWaiting();
    waitForDevice (CONFIRM_SAVE);
    saveSent = true;

    if (! executeCommand (shared::CommandManager::saveProfile, 0))
    {
        // A refused save stored nothing: the slot is put back whole, its name too.
        saveSent = false;
        finish (false, refusal);
    }
}

void SoundIdProfileImportHandler::confirmSave()
{
    const auto selection = readSelection();

    if (! selection.has_value())
    {
        finish (false, "the device did not say which profile slot it has selected while the profile was saved");
        return;
    }

    // Another slot selected (the front panel) before the save was taken or after it: the slot recalled
    // shows which. Its report goes on in checkRecalledSlot.
    if (selection->slot != ownSlot && ! selection->unsavedChanges && selection->slot >= 0)
    {
        selectedAtSave = selection->slot;
        juce::Logger::writeToLog ("SoundID import: the device has profile slot " + juce::String (selectedAtSave)
                                  + " selected after the save; profile slot " + juce::String (ownSlot) + " is recalled to see what it holds");
        stopWaiting();
        waitForDevice (RECALL_OWN_SLOT);

        if (! ProfileSelectionHold::selectForHolder (profiles, ownSlot))
            checkRecalledSlot();

        return;
    }

    if (selection->slot != ownSlot)
    {
        finish (false, "the device selected profile slot " + juce::String (selection->slot) + " instead of the imported slot "
                       + juce::String (ownSlot) + " while the profile was saved");
        return;
    }

    // A report of an earlier write leaves the changes unsaved; the save's leaves none.
    if (selection->unsavedChanges)
    {
        juce::Logger::writeToLog ("SoundID import: the device reported an earlier operation, not the save; waiting for the save");
        return;
    }

    // Imported only when the device, read back, holds the profile.
    const auto lacking = findWhatTheDeviceLacks();
    finish (lacking.isEmpty(), lacking);
}

void SoundIdProfileImportHandler::checkRecalledSlot()
{
    auto lacking = findWhatTheDeviceLacks();
    const auto other = selectedAtSave;
    const auto otherName = findParameterBelow (profiles.getChildWithProperty (treeIds::index, other), "name")[treeIds::value].toString();

    // The slot selected meanwhile was the user's choice: it is selected again.
    if (! ProfileSelectionHold::selectForHolder (profiles, other))
        juce::Logger::writeToLog ("SoundID import: the device did not select profile slot " + juce::String (other) + " again");

    // A slot that answered but lacks the import was not saved over: an overwritten one gets its name back.
    if (lacking.isNotEmpty() && lacking != noAnswerOnReadBack)
        saveSent = false;

    if (lacking.isNotEmpty())
        lacking << "; the device had profile slot " << other << " (" << otherName.quoted()
                << ") selected when it saved, so that slot may hold the import's values; it could not be put back";

    finish (lacking.isEmpty(), lacking);
}

juce::String SoundIdProfileImportHandler::findWhatTheDeviceLacks()
{
    if (! readDeviceAgain())
        return noAnswerOnReadBack;

    const auto selected = getSelectedSlot();
    const auto slot = profiles.getChildWithProperty (treeIds::index, ownSlot);

    if (selected != ownSlot)
        return "the device selected profile slot " + juce::String (selected) + " instead of the imported slot " + juce::String (ownSlot)
               + " while the profile was saved";

    if ((bool) findParameterBelow (profiles, "unsavedChanges")[treeIds::value])
        return "the device did not save all of profile slot " + juce::String (ownSlot);

    if (const auto valid = findParameterBelow (slot, "profileValid"); valid.isValid() && ! (bool) valid[treeIds::value])
        return "the device holds no profile in slot " + juce::String (ownSlot);

    for (const auto& [parameter, value] : expected)
        if (! holdsValue (parameter[treeIds::value], value))
            return "profile slot " + juce::String (ownSlot) + " holds " + describe (parameter) + " "
                   + parameter[treeIds::value].toString().quoted() + " instead of " + value.toString().quoted();

    return {};
}

juce::String SoundIdProfileImportHandler::describe (const juce::ValueTree& parameter)
{
    auto text = parameter[treeIds::name].toString();
    const char* joint = " of ";

    for (auto node = parameter.getParent(); node.isValid() && ! node.hasType (treeIds::State); node = node.getParent())
    {
        if (node.hasType (treeIds::param) || ! node.hasProperty (treeIds::index))
            continue;

        const auto kind = node.hasType (treeIds::Band) ? "band" : node.hasType (treeIds::Profile) ? "profile slot"
                        : node.getParent().hasType (treeIds::RoomCorrection) ? "room-correction channel" : "output";
        text << joint << kind << " " << (node.hasProperty (treeIds::outputId) ? node[treeIds::outputId] : node[treeIds::index]).toString();
        joint = ", ";
    }

    return text;
}

bool SoundIdProfileImportHandler::holdsValue (const juce::var& held, const juce::var& wanted)
{
    if (held.isString() || wanted.isString())
    {
        const auto a = CoefficientText::parse (held.toString()), b = CoefficientText::parse (wanted.toString());

        // A coefficient set comes back from the device's 2.30 fixed point.
        if (a.has_value() && b.has_value())
            return a->size() == b->size()
                && std::equal (a->begin(), a->end(), b->begin(), [] (double x, double y) { return std::abs (x - y) <= 1.0e-6; });

        return held.toString() == wanted.toString();
    }

    // Levels, delays and band values come back from the device's 8.8 fixed point.
    return std::abs ((double) held - (double) wanted) <= 0.005 + 1.0e-4 * std::abs ((double) wanted);
}

shared::ValueModelPtr SoundIdProfileImportHandler::modelOf (const juce::ValueTree& parameter) const
{
    return parameter.hasProperty (treeIds::key) ? models.getValueModel ((int) parameter[treeIds::key]) : nullptr;
}

SoundIdProfileImportHandler::Sent SoundIdProfileImportHandler::send (juce::ValueTree parameter, const juce::var& value,
                                                                     juce::var& constrained) const
{
    if (! parameter.isValid() || ! parameter.hasProperty (treeIds::key) || shared::ValueModel::isNonFiniteNumber (value))
        return Sent::notWritable;

    const auto model = modelOf (parameter);

    if (model == nullptr || (parameter.hasProperty (treeIds::editable) && ! (bool) parameter[treeIds::editable]))
        return Sent::notWritable;

    constrained = model->constrain (value);

    if (shared::ValueModel::isNonFiniteNumber (constrained))
        return Sent::notWritable;

    if (constrained == parameter[treeIds::value])
        return Sent::unchanged;

    parameter.setProperty (treeIds::value, constrained, nullptr);

    // A value the device refused has gone back to the one it holds.
    return holdsValue (parameter[treeIds::value], constrained) ? Sent::taken : Sent::refused;
}

bool SoundIdProfileImportHandler::writeParameter (juce::ValueTree parameter, const juce::var& value)
{
    if (writeRefusal.isNotEmpty())
        return false;

    juce::var constrained;
    const auto sent = send (parameter, value, constrained);

    if (sent == Sent::refused)
    {
        writeRefusal = "the device refused " + describe (parameter) + " " + constrained.toString().quoted();
        juce::Logger::writeToLog ("SoundID import: " + writeRefusal);
    }

    // A value the tree had already is read back too: the tree may trail the device.
    if (sent == Sent::taken || sent == Sent::unchanged)
        expected.emplace_back (parameter, constrained);

    return sent == Sent::taken;
}

bool SoundIdProfileImportHandler::putBack (juce::ValueTree parameter, const juce::var& value) const
{
    juce::var constrained;
    const auto sent = send (parameter, value, constrained);
    return sent == Sent::taken || sent == Sent::unchanged;
}

bool SoundIdProfileImportHandler::importData()
{
    const auto roomCorrection = state.getChildWithName (treeIds::RoomCorrection);
    const auto outputs = state.getChildWithName (treeIds::Outputs);
    bool changed = false;

    for (const auto& output : outputs)
    {
        const auto index = (int) output[treeIds::index];
        const auto id = output.hasProperty (treeIds::outputId) ? (int) output[treeIds::outputId] : index;

        if (id < firstSpeakerOutput || id > lastSpeakerOutput || (int) output[treeIds::outputType] == headphoneOutputType)
            continue;

        if (const auto* channel = profile->findChannel (id, 44100))
        {
            if (channel->balanceGain.has_value())
                changed = writeParameter (shared::tree::findChildParameter (output, "Trim"), *channel->balanceGain) || changed;

            if (channel->delay.has_value())
                changed = writeParameter (shared::tree::findChildParameter (output, "Dly"), *channel->delay) || changed;
        }
        else
        {
            changed = writeParameter (shared::tree::findChildParameter (output, "Dly"), 0.0) || changed;
        }

        changed = writeParameter (shared::tree::findChildParameter (output, "DlyOn"), 1) || changed;

        if (const auto channel = roomCorrection.getChildWithProperty (treeIds::index, index); channel.hasType (treeIds::Channel))
        {
            if (profile->getPeqFilters (id).empty())
                changed = writeCoefficients (channel, id) || changed;
            else
                changed = writeFilters (channel, id) || changed;

            changed = writeParameter (shared::tree::findChildParameter (channel, "coefMd"), 1) || changed;
        }
    }

    return changed;
}

bool SoundIdProfileImportHandler::writeCoefficients (const juce::ValueTree& channel, int outputId)
{
    bool changed = false;

    for (const auto& [parameterName, rate] : requiredSampleRateConfigs())
    {
        std::vector<shared::BiquadCoefficients> sections;

        // The profile was validated: every section normalises.
        for (const auto& section : profile->getCoefficients (outputId, rate))
            if (const auto normalised = normaliseSoundIdSection (section))
                sections.push_back (*normalised);

        juce::Logger::writeToLog (channel[treeIds::smpteName].toString() + " " + juce::String (rate) + " Coefs count: " + juce::String ((int) sections.size()));
        sections = sortSectionsByResponse (std::move (sections));

        for (const auto& band : channel)
        {
            if (! band.hasType (treeIds::Band))
                continue;

            const auto b = (int) band[treeIds::index];
            const auto set = b >= 0 && b < (int) sections.size() ? sections[(size_t) b] : shared::BiquadCoefficients::passThrough();
            const auto text = CoefficientText::fromNumbers (std::vector<double> { set.b0, set.b1, set.b2, set.a1, set.a2 });
            changed = writeParameter (shared::tree::findChildParameter (band, parameterName), text) || changed;
        }
    }

    return changed;
}

bool SoundIdProfileImportHandler::writeFilters (const juce::ValueTree& channel, int outputId)
{
    const auto filters = profile->getPeqFilters (outputId);
    const auto ranking = rankFiltersByResponse (filters);
    bool changed = false;

    for (const auto& band : channel)
    {
        const auto b = (int) band[treeIds::index];

        if (! band.hasType (treeIds::Band) || b < 0 || b >= (int) filters.size())
            continue;

        const auto& filter = filters[ranking[(size_t) b]];
        changed = writeParameter (findParameterBelow (band, "T"), (int) shared::FilterType::parametric) || changed;
        changed = writeParameter (findParameterBelow (band, "F"), filter.frequency) || changed;
        changed = writeParameter (findParameterBelow (band, "G"), filter.gain) || changed;
        changed = writeParameter (findParameterBelow (band, "Q"), filter.qFactor) || changed;
    }

    return changed;
}

std::vector<shared::BiquadCoefficients> SoundIdProfileImportHandler::sortSectionsByResponse (std::vector<shared::BiquadCoefficients> sections)
{
    std::vector<shared::BiquadCoefficients> sorted;

    for (const auto i : orderByMeanResponse (sections))
        sorted.push_back (sections[i]);

    return sorted;
}

std::vector<size_t> SoundIdProfileImportHandler::rankFiltersByResponse (const std::vector<Sonarworks::PeqFilter>& filters)
{
    std::vector<shared::BiquadCoefficients> sets;

    for (const auto& filter : filters)
        sets.push_back (shared::calculateBiquadCoefficients ((float) rankingSampleRate, (int) shared::FilterType::parametric,
                                                            (float) filter.frequency, (float) filter.gain, (float) filter.qFactor));

    return orderByMeanResponse (sets);
}
