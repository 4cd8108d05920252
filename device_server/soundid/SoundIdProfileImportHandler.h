#pragma once

#include "device_server/soundid/SonarworksProfile.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>
#include <vector>

/** Writes one SoundID profile into one of the device's profile slots, paced by the device's
    "profileMgrDone" reports: it has the device make a new slot (command 3) or selects and renames an
    existing one, writes every speaker output's trim and delay and every room-correction channel's
    coefficient texts (or parametric bands), and has the device save the slot (command 4).

    Every value goes in through the value model of its parameter, as a client's would; a parameter
    without a model, or not editable, is left alone. A profile that fails validateSoundIdProfile, a
    device without a profile manager or a slot it does not have is refused with a log line before
    anything is written. Where the profile leaves a level or delay out, the device keeps its own.

    Message thread only.
*/
class SoundIdProfileImportHandler : private juce::ValueTree::Listener
{
public:
    enum Phase : int
    {
        IDLE = -1,
        IMPORT_DATA = 0,
        SAVE_CURRENT_PROFILE = 1
    };

    /** state: the device's "State" tree, below its "Device". */
    SoundIdProfileImportHandler (juce::ValueTree state, shared::CommandManager& commands,
                                 std::shared_ptr<const Sonarworks::Profile> profile);
    ~SoundIdProfileImportHandler() override;

    /** Starts an import into a new slot of that name; false when refused. */
    bool CreateNewProfileAndImport (const juce::String& name);

    /** Starts an import into the slot of that index, which takes the name; false when refused. */
    bool OverwriteExistingProfileAndImport (int index, const juce::String& name);

    Phase getPhase() const noexcept     { return phase; }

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

    bool canImport() const;
    void waitForDevice (Phase next);
    void stopWaiting();
    bool executeCommand (int id, const juce::var& argument);
    void runImport();
    void save();

    /** Returns whether anything in the tree changed. */
    bool importData();
    bool writeCoefficients (const juce::ValueTree& channel, int outputId);
    bool writeFilters (const juce::ValueTree& channel, int outputId);

    /** Through the parameter's value model; true when the tree changed. */
    bool writeParameter (juce::ValueTree parameter, const juce::var& value) const;

    juce::ValueTree state, profiles, done;
    shared::CommandManager& commands;
    shared::ValueModelService models;
    std::shared_ptr<const Sonarworks::Profile> profile;
    Phase phase = IDLE;

    JUCE_DECLARE_NON_COPYABLE (SoundIdProfileImportHandler)
};
