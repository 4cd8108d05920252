#pragma once

#include "shared/network/dispatch/MessageThreadTimer.h"
#include "device_server/models/common/ProfileSelectionHold.h"
#include "device_server/soundid/SonarworksProfile.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Writes one SoundID profile into one of the device's profile slots, paced by the device's
    "profileMgrDone" reports: it has the device make a new slot (command 3) or selects and renames an
    existing one, writes every speaker output's trim and delay and every room-correction channel's
    coefficient texts (or parametric bands), and has the device save the slot (command 4).

    Every import starts by reading the device back (DeviceReadBack), so that it starts from the slots
    the device holds. Every value goes in through the value model of its parameter, as a client's would;
    a parameter without a model, or not editable, is left alone. A value the device refuses (the
    parameter went back to what the device holds) ends the import before anything more is written or
    saved. A profile that fails validateSoundIdProfile, a device without a profile manager or without a
    free slot for a new one, a name the device cannot take, or a slot it does not have or that holds no
    profile (the device refuses to select an empty slot) is refused with a log line before anything is
    written. Where the profile leaves a level or delay out, the device keeps its own.

    From the answer to the save the import holds the device's selection (ProfileSelectionHold): a
    slot another client selects meanwhile is selected after the import. The device may select another
    slot all the same (its front panel), and the server's copy of its selection trails it: so the
    import reads the device itself before it writes, right before the save (command 4 saves whatever
    slot the device has selected) and on the save's report. Should the device have another slot
    selected before the save, nothing more is written or saved and the import fails; after the save,
    the import's slot is recalled to see what it holds, and the other slot is selected again.

    An import ends when the device has confirmed the save: a report after the save was sent, with the
    import's slot selected and no unsaved changes left (a report of an earlier write leaves them), and
    the device read back holds every value the import gave the slot. onFinished then hears true. A
    refused value or command, a read the device does not answer and a wait past its time limit end the
    import with onFinished (false, why). No failure costs a profile: the slot the user had selected is
    selected again, a new slot the device made for the import is deleted (named "<name> (IMPORT FAILED)"
    where the device does not delete it), an overwritten slot gets its name back unless the import
    was saved into it, and an overwritten slot that the user had selected is recalled as it is stored
    (the import's values written but not saved are dropped); why names what could not be put back.

    Message thread only.
*/
class SoundIdProfileImportHandler : private juce::ValueTree::Listener,
                                    private maronel::network::MessageThreadTimer
{
public:
    enum Phase : int
    {
        IDLE = -1,
        IMPORT_DATA = 0,
        SAVE_CURRENT_PROFILE = 1,
        CONFIRM_SAVE = 2,           // the save is sent; waiting for the device to report it done
        RECALL_OWN_SLOT = 3         // another slot was selected by the save's report: the import's slot is recalled to see what it holds
    };

    /** How long the device may take to report each step. */
    static constexpr int defaultDeviceTimeLimitMs = 15000;

    /** state: the device's "State" tree, below its "Device". */
    SoundIdProfileImportHandler (juce::ValueTree state, shared::CommandManager& commands,
                                 std::shared_ptr<const Sonarworks::Profile> profile);
    ~SoundIdProfileImportHandler() override;

    /** Starts an import into a new slot of that name; false when refused. */
    bool CreateNewProfileAndImport (const juce::String& name);

    /** Starts an import into the slot of that index, which takes the name; false when refused. */
    bool OverwriteExistingProfileAndImport (int index, const juce::String& name);

    Phase getPhase() const noexcept     { return phase; }
    bool isImporting() const noexcept   { return phase != IDLE; }

    /** Why the last Create or Overwrite was refused, in words for the user. */
    const juce::String& getRefusal() const noexcept    { return refusal; }

    void setDeviceTimeLimit (int milliseconds) noexcept    { deviceTimeLimitMs = milliseconds; }

    /** Once per started import: true when the device confirmed the save, else false and why. */
    std::function<void (bool saved, const juce::String& failure)> onFinished;

    /** The sections ordered by their mean response over responseTestFrequencies at 44.1 kHz, the most
        attenuating first; equal means keep their order.
    */
    static std::vector<shared::BiquadCoefficients> sortSectionsByResponse (std::vector<shared::BiquadCoefficients> sections);

    /** The filters' positions ordered the same way, each taken as a peaking band designed in single
        precision at 44.1 kHz.
    */
    static std::vector<size_t> rankFiltersByResponse (const std::vector<Sonarworks::PeqFilter>& filters);

    /** The 36 frequencies the responses are averaged over (20 Hz to 20 kHz, no 9 kHz). */
    static const std::array<double, 36> responseTestFrequencies;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback() override;

    bool canImport();
    int getSelectedSlot() const;

    /** The device's selection as the device answers now; the tree's where no profile manager reads
        the device (a device without one), none when the device did not answer.
    */
    std::optional<ProfileSelectionHold::DeviceSelection> readSelection();

    /** The device's selection when it has the import's slot selected now; otherwise none, and the
        import fails, saying when (e.g. "before the save").
    */
    std::optional<ProfileSelectionHold::DeviceSelection> confirmOwnSlot (const juce::String& when);

    /** On a report after the save was sent: finishes when it is the save's. */
    void confirmSave();

    /** On the report of the recall of the import's slot: finishes by what it holds, and selects the
        slot the device had selected meanwhile again.
    */
    void checkRecalledSlot();

    /** The slot the device made for this import: valid now, not before, with the import's name; -1 none. */
    int findMadeSlot() const;

    /** After a failure: a slot the import made is deleted (named as failed where the device does not
        delete it), an overwritten slot's name put back, and the slot the user had selected selected
        again. Returns what could not be put back, in words; empty when everything was.
    */
    juce::String putBackAfterFailure();

    /** Reads the device back into the tree (where a device interface can): false when it did not answer. */
    bool readDeviceAgain();

    /** After the save's report: empty when the device, read back, has the import's slot selected,
        saved and holding every value the import wrote; else why not.
    */
    juce::String findWhatTheDeviceLacks();

    /** The parameter's name and where it is, for the user: "Trim of output 1". */
    static juce::String describe (const juce::ValueTree& parameter);

    /** Whether a value read back is the one written, as near as the device keeps it (its fixed point). */
    static bool holdsValue (const juce::var& held, const juce::var& wanted);

    /** For a new slot: whether the device has selected one that held no profile before; a report
        before that is another operation's (a client's selection that reached the device first).
    */
    bool hasSelectedNewSlot() const;
    juce::Array<int> getSlotsInUse() const;
    bool refuse (const juce::String& reason);
    void waitForDevice (Phase next);
    void stopWaiting();
    void finish (bool saved, const juce::String& failure);
    /** Runs a profile command; false (and refusal says why) when it could not run or the device refused it. */
    bool executeCommand (int id, const juce::var& argument);
    void runImport();
    void save();

    /** Returns whether anything in the tree changed. */
    bool importData();
    bool writeCoefficients (const juce::ValueTree& channel, int outputId);
    bool writeFilters (const juce::ValueTree& channel, int outputId);

    /** The value model of a parameter, or null. */
    shared::ValueModelPtr modelOf (const juce::ValueTree& parameter) const;

    enum class Sent { notWritable, unchanged, taken, refused };

    /** Through the parameter's value model; refused when the device did not take the value (the
        parameter went back to what the device holds). constrained gets the value the model made of it.
    */
    Sent send (juce::ValueTree parameter, const juce::var& value, juce::var& constrained) const;

    /** One value of the import, through send: kept for the read-back, and a refusal ends the import
        (nothing more is written). True when the tree changed.
    */
    bool writeParameter (juce::ValueTree parameter, const juce::var& value);

    /** A value that puts back what the import changed; false when the device refused it. */
    bool putBack (juce::ValueTree parameter, const juce::var& value) const;

    /** Runs a profile command for a step after the import (no phase changes); false when refused. */
    bool runCommand (int id, const juce::var& argument);
    /** Runs a command of the import: empty when the device took it, else why not. */
    juce::String commandRefusal (int id, const juce::var& argument);

    juce::ValueTree state, profiles, done, current;
    shared::CommandManager& commands;
    shared::ValueModelService models;
    std::shared_ptr<const Sonarworks::Profile> profile;
    Phase phase = IDLE;
    int ownSlot = -1;           // the slot being written; -1 until the device has made a new one
    juce::Array<int> slotsInUseBefore;  // for a new slot: the slots that held a profile before it was asked for
    bool reportedSinceCommand = false;  // for a new slot: the device has reported an operation done since it was asked for
    bool creating = false;              // into a new slot (else over an existing one)
    bool saveSent = false;
    bool readingDevice = false;         // the tree takes the device's answer: no step of the import
    juce::String slotName;              // the name the slot takes, as the device keeps it
    juce::var previousName;             // an overwritten slot's name before the import
    int selectedBefore = -1;            // the slot the device had selected when the import began
    int selectedAtSave = -1;            // the slot the device had selected by the save's report, when not the import's
    std::vector<std::pair<juce::ValueTree, juce::var>> expected;    // every value the import gives the slot
    juce::String writeRefusal;          // the first value the device refused, in words
    bool watchingForLateSlot = false;   // a failed create whose slot the device had not made yet
    juce::String refusal;
    int deviceTimeLimitMs = defaultDeviceTimeLimitMs;

    JUCE_DECLARE_NON_COPYABLE (SoundIdProfileImportHandler)
};
