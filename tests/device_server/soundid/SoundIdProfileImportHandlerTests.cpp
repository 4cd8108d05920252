/*
 * Drives imports through their phases against a fixture device tree, with the test playing the
 * device. The handler listens to the tree: it sends a command or writes values, sets
 * profileMgrDone to 0, and moves on when the test writes a new count there. A new profile goes
 * from command 3 through IMPORT_DATA and SAVE_CURRENT_PROFILE to command 4, then CONFIRM_SAVE and
 * IDLE, where onFinished tells the result. An overwrite selects and renames a slot in place of
 * command 3. Further tests cover refusals, time limits, value ranges and the ranking of sections.
 */
#include "device_server/models/common/CoefficientText.h"
#include "device_server/soundid/SoundIdProfileImportHandler.h"
#include "device_server/soundid/SoundIdProfileReader.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/values/WriteRefusalScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/soundid/NewProfileSlot.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using Handler = SoundIdProfileImportHandler;

namespace
{
    // Six numbers with a0 in fourth place, as a document has them. The import divides by a0 and
    // drops it, which gives the five numbers of passThroughText.
    const std::vector<double> flat { 1, 0, 0, 1, 0, 0 };
    const juce::String passThroughText = "[1, 0, 0, 0, 0]";

    shared::BiquadCoefficients peak (double gainDb, double frequency = 1000.0)
    {
        // The rate stays 44100 even for texts checked at 48 or 96 kHz, because the import carries
        // a section's numbers over and does not recompute them for a rate.
        return shared::calculateBiquadCoefficients (44100.0f, (int) shared::FilterType::parametric, (float) frequency, (float) gainDb, 1.0f);
    }

    /** The set as a document gives it, b0, b1, b2, a0, a1, a2, scaled by a0 = 2 (exactly undone by the import). */
    std::vector<double> withA0Of2 (const shared::BiquadCoefficients& c)
    {
        // Multiplying by 2 changes the binary exponent alone, so the division gives back the same
        // numbers and the tests can compare texts exactly.
        return { 2 * c.b0, 2 * c.b1, 2 * c.b2, 2.0, 2 * c.a1, 2 * c.a2 };
    }

    juce::String textOf (const shared::BiquadCoefficients& c)
    {
        // a0 is left out because it is 1 once the section has been divided by it.
        return CoefficientText::fromNumbers (std::vector<double> { c.b0, c.b1, c.b2, c.a1, c.a2 });
    }

    juce::String peqFilter (double frequency, double gain, double q)
    {
        // The frequency loses its fraction and the other two keep two decimals, so a test value
        // has to fit that to be found again in a band.
        return "{\"frequency\": " + juce::String ((int) frequency) + ", \"gain\": " + juce::String (gain, 2) + ", \"qFactor\": " + juce::String (q, 2) + "}";
    }

    /** The fixture TAVRA's tree with the profile commands 3 and 4 recorded, and the device's profile
        manager scripted by the test through "profileMgrDone".
    */
    struct SoundIdImportTest : public ::testing::Test
    {
        SoundIdImportTest()
        {
            addCommands();
        }

        void addCommands()
        {
            // These commands record their call and change nothing in the tree, so a test has to
            // make the slot and write the report itself.
            for (int id : { shared::CommandManager::newSoundIdProfile, shared::CommandManager::saveProfile })
                commands.addCommand (fixture.device, id, "profile command", [this] (shared::CommandManager::Message& m)
                {
                    executed.push_back ({ m.commandId, m.payload });
                });
        }

        /** The fixture TAVRA as it was loaded, for the next case of a table. */
        void freshDevice()
        {
            // The fixture is replaced first, since addCommands registers the commands for the
            // device it finds there. A handler built before this call was given the earlier state,
            // so each case builds its own afterwards.
            fixture = loadFixtureDevice();
            executed.clear();
            addCommands();
        }

        std::unique_ptr<Handler> handlerFor (const juce::String& document)
        {
            // A document that cannot be parsed still yields a handler; the refusal comes from the
            // import call.
            return std::make_unique<Handler> (fixture.state, commands, std::shared_ptr<const Sonarworks::Profile> (parseSoundIdProfile (document)));
        }

        // Looked up at each call, so it stays right after freshDevice has replaced the fixture. A
        // ValueTree is a handle to shared data, so writes through the result reach the fixture.
        juce::ValueTree profiles() const           { return fixture.state.getChildWithName ("Profiles"); }
        juce::var done() const                     { return valueOf (profiles(), "profileMgrDone"); }

        /** The device's profile manager reports an operation done (it counts 2, 1, 2, ...). */
        void report (int value = 2)                { setValue (profiles(), "profileMgrDone", value); }

        /** The device makes a new slot for command 3. */
        void makeSlot()                            { makeNewProfileSlot (profiles()); }

        /** The same, then the operation is reported done. */
        void reportSlotMade (int value = 2)
        {
            // Both steps are needed: a report without a new slot leaves the import waiting in
            // IMPORT_DATA.
            makeSlot();
            report (value);
        }

        // Index 0 is the master, and the channels L, R and C are 1, 2 and 3. Bands count from 0.
        juce::ValueTree output (int index) const   { return outputOf (fixture, index); }
        juce::ValueTree band (int channel, int index) const { return bandOf (channelOf (fixture, channel), index); }

        std::vector<int> commandIds() const
        {
            std::vector<int> ids;

            for (const auto& [id, payload] : executed)
                ids.push_back (id);

            return ids;
        }

        // Members are built in this order before the constructor's body runs: commands is built
        // from map, and addCommands needs both fixture and commands.
        FixtureDevice fixture = loadFixtureDevice();
        maronel::network::MessageClientMap map;
        shared::CommandManager commands { map };
        std::vector<std::pair<int, juce::var>> executed;
    };

    juce::String twoChannelDocument()
    {
        // The two channels differ in level, delay and section, so values that land on the wrong
        // output show up.
        return soundIdDocument ("Studio", { SoundIdChannel { "L", 1.5, 2.25, { withA0Of2 (peak (-3)) }, {} },
                                            SoundIdChannel { "R", -0.5, 0.5, { flat }, {} } });
    }
}

TEST_F (SoundIdImportTest, CreatesASlotThenWritesTheProfileOnTheDevicesReportAndSavesOnTheNext)
{
    LogCapture log;
    auto handler = handlerFor (twoChannelDocument());
    std::vector<bool> finished;
    handler->onFinished = [&] (bool saved, const juce::String&) { finished.push_back (saved); };
    // Leaves a count other than 0, so that the 0 checked below proves the import's own reset and
    // not the starting state.
    report (1);

    ASSERT_TRUE (handler->CreateNewProfileAndImport ("SID ROOM"));

    ASSERT_EQ (commandIds(), std::vector<int> { 3 });
    EXPECT_EQ (executed[0].second, juce::var (juce::Array<juce::var> { "SID ROOM" }));
    EXPECT_EQ ((int) done(), 0);
    EXPECT_EQ (handler->getPhase(), Handler::IMPORT_DATA);
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 0.0);   // nothing before the device has the slot
    EXPECT_EQ ((int) valueOf (output (1), "DlyOn"), 0);

    // A report of another client's operation (a selection of a slot in use) is not the new slot.
    report();
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 0.0);
    EXPECT_EQ (handler->getPhase(), Handler::IMPORT_DATA);

    // The device's one record of the report stood for both operations: the new slot selected goes on.
    makeSlot();

    // The writes have happened inside makeSlot: the handler runs on the tree's change notice, so
    // nothing has to be pumped before checking.
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 1.5);
    EXPECT_EQ ((double) valueOf (output (1), "Dly"), 2.25);
    EXPECT_EQ ((int) valueOf (output (1), "DlyOn"), 1);
    EXPECT_EQ ((double) valueOf (output (2), "Trim"), -0.5);
    // The section came in scaled by 2, so this match also proves the division by a0.
    EXPECT_EQ (valueOf (band (1, 0), "coef96").toString(), textOf (peak (-3)));
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 1), "coefMd"), 1);
    // Back at 0 before the next wait, so that a count of 1 or 2 is a change either way. A
    // ValueTree tells its listeners nothing when a property is set to the value it already has.
    EXPECT_EQ ((int) done(), 0);
    EXPECT_EQ (commandIds(), std::vector<int> { 3 });
    EXPECT_EQ (handler->getPhase(), Handler::SAVE_CURRENT_PROFILE);

    report (1);

    ASSERT_EQ (commandIds(), (std::vector<int> { 3, 4 }));
    EXPECT_EQ (executed[1].second, juce::var (juce::Array<juce::var> { 0 }));
    EXPECT_EQ (handler->getPhase(), Handler::CONFIRM_SAVE);
    EXPECT_TRUE (finished.empty()) << "finished before the device saved";

    report (2);
    EXPECT_EQ (handler->getPhase(), Handler::IDLE);
    EXPECT_EQ (finished, std::vector<bool> { true });

    // An idle handler ignores further counts, so neither another command nor a second onFinished
    // may follow.
    report (1);
    EXPECT_EQ (commandIds().size(), 2u);   // done for good
    EXPECT_EQ (finished.size(), 1u);

    // The wording of these log lines is part of what is tested, and each must come exactly once,
    // so rewording or repeating one in the handler fails here.
    for (const auto* line : { "CreateNewProfileAndImport received. Next action: import data",
                              "valueTreePropertyChanged IMPORT_DATA. Next action: SAVE_CURRENT_PROFILE",
                              "valueTreePropertyChanged SAVE_CURRENT_PROFILE. No next action.", "L 48000 Coefs count: 1" })
        EXPECT_EQ (log.count (line), 1) << line;
}

// A count does not say which operation it belongs to. unsavedChanges tells them apart: while it is
// 1, the save cannot have been carried out yet.
TEST_F (SoundIdImportTest, OnlyAReportThatLeavesNoUnsavedChangesConfirmsTheSave)
{
    auto handler = handlerFor (twoChannelDocument());
    std::vector<bool> finished;
    handler->onFinished = [&] (bool saved, const juce::String&) { finished.push_back (saved); };
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("SID ROOM"));
    reportSlotMade();
    // Set before the save goes out. The save is sent all the same, since the flag matters in
    // CONFIRM_SAVE.
    setValue (profiles(), "unsavedChanges", 1);   // the data writes left changes
    report (1);
    ASSERT_EQ (handler->getPhase(), Handler::CONFIRM_SAVE);

    // A report of an earlier write, read after the save was sent.
    LogCapture log;
    report (2);
    EXPECT_TRUE (finished.empty()) << "an earlier write's report taken for the save's";
    EXPECT_EQ (log.countStartingWith ("SoundID import: the device reported an earlier operation, not the save"), 1);

    // The flag is cleared first, so the count that follows finds no unsaved changes and can
    // confirm the save.
    setValue (profiles(), "unsavedChanges", 0);
    report (1);
    EXPECT_EQ (finished, std::vector<bool> { true });
}

TEST_F (SoundIdImportTest, ASaveTheDeviceRefusesEndsTheImportAtOnceAndTheNewSlotIsNamedAsFailed)
{
    freshDevice();
    // Registers saveProfile again, this time with a refusal inside the call. The handler learns of
    // it while report (1) runs, so the failure is there without waiting for a time limit.
    commands.addCommand (fixture.device, shared::CommandManager::saveProfile, "Save Profile", [] (shared::CommandManager::Message&)
    {
        shared::WriteRefusalScope::runCommand ("Save Profile", [] { shared::WriteRefusalScope::refuse (nullptr); });
    });

    auto handler = handlerFor (twoChannelDocument());
    std::vector<juce::String> failures;
    handler->onFinished = [&] (bool saved, const juce::String& why) { failures.push_back (saved ? "saved" : why); };
    // The name has 31 characters. The failed slot keeps the first 15, and " (IMPORT FAILED)" adds
    // 16, which makes 31 again.
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("A NAME THAT FILLS THE FIELD ALL"));
    reportSlotMade();
    // The new slot is the selected one by now, so CurProfile gives the index that the expected
    // texts need.
    const auto slot = (int) valueOf (profiles(), "CurProfile");
    report (1);

    // The device shows no name on the slot, so the slot is not proven the import's own: it is named, and the message says so.
    EXPECT_EQ (failures, std::vector<juce::String> { "the device refused to save the profile; the new profile slot " + juce::String (slot)
                                                     + " is named \"A NAME THAT FIL (IMPORT FAILED)\"" });
    EXPECT_EQ (handler->getPhase(), Handler::IDLE);
    EXPECT_EQ (valueOf (profiles().getChildWithProperty ("index", slot), "name").toString(), "A NAME THAT FIL (IMPORT FAILED)");
    // The refusal has ended the import, so a later count must not call onFinished a second time.
    report (2);
    EXPECT_EQ (failures.size(), 1u);
}

TEST_F (SoundIdImportTest, ASlotTheDeviceMakesAfterTheImportGaveUpOnItIsDeletedWhenItShows)
{
    // The fixture records commands 3 and 4 alone, so this test adds the delete command in the same
    // way.
    commands.addCommand (fixture.device, shared::CommandManager::deleteProfile, "Delete Profile", [this] (shared::CommandManager::Message& m)
    {
        executed.push_back ({ m.commandId, m.payload });
    });

    auto handler = handlerFor (twoChannelDocument());
    std::vector<juce::String> failures;
    handler->onFinished = [&] (bool saved, const juce::String& why) { failures.push_back (saved ? "saved" : why); };
    // A short limit lets the import fail before a slot is made; the pump below keeps messages
    // running until onFinished is called.
    handler->setDeviceTimeLimit (10);
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("LATE"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! failures.empty(); }));
    EXPECT_EQ (commandIds(), std::vector<int> { shared::CommandManager::newSoundIdProfile });

    // The device carries the command out after all: the slot shows with the import's name, and goes.
    const auto slot = makeNewProfileSlot (profiles());
    // With this name the slot is known to be the import's own and can be deleted. Without it, as
    // in the test of the refused save, the slot is kept and renamed.
    setValue (profiles().getChildWithProperty ("index", slot), "name", "LATE");
    EXPECT_EQ (commandIds(), (std::vector<int> { shared::CommandManager::newSoundIdProfile, shared::CommandManager::deleteProfile }));
    EXPECT_EQ (executed.back().second, juce::var (juce::Array<juce::var> { slot }));
    // The failure was reported when the time ran out, so the late deletion does not call
    // onFinished again.
    EXPECT_EQ (failures.size(), 1u);
}

TEST_F (SoundIdImportTest, WritesSectionsMostAttenuatingFirstDividedByA0AndPassThroughInTheOtherBands)
{
    // Gains of 6, -6 and -1 dB, handed over as boost, cut, mild and expected in the bands as cut,
    // mild, boost.
    const auto boost = peak (6), cut = peak (-6, 200), mild = peak (-1, 5000);
    auto left = SoundIdChannel { "LEFT", {}, {}, { withA0Of2 (boost), withA0Of2 (cut), withA0Of2 (mild) }, {} };
    auto document = soundIdDocument ("Sections", { left }, { 48000 });
    // Adds the three rates the 48 kHz document lacks, since a profile with a missing rate is
    // refused. L gets a flat section at 44.1 kHz and has no channel at 88.2 or 96 kHz.
    document = document.replace ("\"profile_configs\": [", "\"profile_configs\": [{\"id\": 7, \"sample_rate\": 44100}, {\"id\": 8, \"sample_rate\": 88200}, {\"id\": 9, \"sample_rate\": 96000}, ")
                       .replace ("\"channel_config\": [", "\"channel_config\": [{\"profile_id\": 7, \"channels\": [{\"type\": \"L\", \"coefs\": [[1, 0, 0, 1, 0, 0]]}]}, "
                                                         "{\"profile_id\": 8, \"channels\": [{\"type\": \"C\"}]}, {\"profile_id\": 9, \"channels\": [{\"type\": \"C\"}]}, ");
    // Values unlike those the import would write, so that a kept level can be told from a cleared
    // delay or band.
    setValue (output (3), "Trim", 3.0);
    setValue (output (3), "Dly", 5.0);
    setValue (band (3, 4), "coef48", "[0.5, 0, 0, 0, 0]");

    auto handler = handlerFor (document);
    // With nothing to select or rename there is no report to wait for, so the values are in the
    // tree before this call returns.
    ASSERT_TRUE (handler->OverwriteExistingProfileAndImport (0, "STUDIO A"));   // selected already, same name: at once

    EXPECT_EQ (valueOf (band (1, 0), "coef48").toString(), textOf (cut));
    EXPECT_EQ (valueOf (band (1, 1), "coef48").toString(), textOf (mild));
    EXPECT_EQ (valueOf (band (1, 2), "coef48").toString(), textOf (boost));

    // Three sections fill bands 0 to 2. The bands after them are written too, or an old section
    // there would go on filtering.
    for (int b = 3; b < 20; ++b)
        EXPECT_EQ (valueOf (band (1, b), "coef48").toString(), passThroughText) << b;

    // The flat section divided by its a0 of 1 gives the pass-through text.
    EXPECT_EQ (valueOf (band (1, 0), "coef44_1").toString(), passThroughText);
    EXPECT_EQ (valueOf (band (1, 0), "coef88_2").toString(), passThroughText);   // L has no channel at 88.2 kHz
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 1), "coefMd"), 1);

    // An output the profile does not name keeps its level; its delay and filters go back to nothing.
    EXPECT_EQ ((double) valueOf (output (3), "Trim"), 3.0);
    EXPECT_EQ ((double) valueOf (output (3), "Dly"), 0.0);
    EXPECT_EQ (valueOf (band (3, 4), "coef48").toString(), passThroughText);
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 3), "coefMd"), 1);
    EXPECT_EQ ((int) valueOf (output (3), "DlyOn"), 1);
}

TEST_F (SoundIdImportTest, WritesParametricBandsInOrderOfResponseAndLeavesTheBandsBeyond)
{
    const double gains[] { 3, -6, 1, -2, 6, -1, 0.5 };
    // Has a section besides its filters: where both are present, the filters are what goes into
    // the bands.
    SoundIdChannel left { "L", {}, {}, { flat }, {} };

    // The frequency encodes the place in the document, so a band's frequency tells which filter it
    // received.
    for (int i = 0; i < 7; ++i)
        left.peqFilters.push_back (peqFilter (1000 + 100 * i, gains[i], 1.5));

    // Band 0 has to be overwritten. Band 7 is the first one beyond the seven filters and has to
    // keep its values.
    setValue (band (1, 0), "T", 1);
    setValue (band (1, 7), "T", 5);
    setValue (band (1, 7), "G", 4.0);
    setValue (band (1, 7), "coef44_1", "[0.5, 0, 0, 0, 0]");

    // R has no parametric filters, so its section is written as text: the choice is made for each
    // channel and not for the whole document.
    auto handler = handlerFor (soundIdDocument ("Peq", { left, SoundIdChannel { "R", {}, {}, { withA0Of2 (peak (-2)) }, {} } }));
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("PEQ"));
    reportSlotMade();

    // Indices into gains. Band 0 gets filter 1, 1100 Hz at -6 dB; band 3 gets filter 6, 1600 Hz at
    // 0.5 dB.
    const int expectedOrder[] { 1, 3, 5, 6, 2, 0, 4 };   // -6, -2, -1, 0.5, 1, 3, 6 dB

    for (int b = 0; b < 7; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ ((int) valueOf (band (1, b), "T"), (int) shared::FilterType::parametric);
        EXPECT_EQ ((int) valueOf (band (1, b), "F"), 1000 + 100 * expectedOrder[b]);
        EXPECT_NEAR ((double) valueOf (band (1, b), "G"), gains[expectedOrder[b]], 1e-9);
        EXPECT_NEAR ((double) valueOf (band (1, b), "Q"), 1.5, 1e-9);
    }

    EXPECT_EQ ((int) valueOf (band (1, 7), "T"), 5);
    EXPECT_EQ ((double) valueOf (band (1, 7), "G"), 4.0);
    EXPECT_EQ (valueOf (band (1, 7), "coef44_1").toString(), "[0.5, 0, 0, 0, 0]");   // no texts where filters go
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 1), "coefMd"), 1);

    EXPECT_EQ (valueOf (band (2, 0), "coef44_1").toString(), textOf (peak (-2)));
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 2), "coefMd"), 1);
}

TEST_F (SoundIdImportTest, HoldsEveryValueToItsModelAndLeavesOutWhatTheProfileLeavesOut)
{
    SoundIdChannel left { "L", {}, {}, { flat }, {} };                      // no level, no delay
    // Far outside the ranges, so the limits themselves are what must arrive: Trim from -12 to 12,
    // Dly at most 75, F from 20 to 20000, G from -12 to 12, Q from 0.5 to 12.
    SoundIdChannel right { "R", 40.0, 500.0, { flat }, { peqFilter (50000, 30, 100) } };
    SoundIdChannel centre { "C", -40.0, 1.0, { flat }, { peqFilter (5, -30, 0.01) } };
    SoundIdChannel master { "MASTER", 6.0, 20.0, { flat }, {} };
    setValue (output (1), "Trim", 2.0);
    setValue (output (1), "Dly", 10.0);
    const auto masterDelay = valueOf (output (0), "Dly");
    // A deep copy, because a second handle to the same tree would change along with it and the
    // comparison would prove nothing.
    const auto headphones = fixture.state.getChildWithName ("Outputs").getChildWithProperty ("index", 17).createCopy();

    auto handler = handlerFor (soundIdDocument ("Limits", { left, right, centre, master }));
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("LIMITS"));
    reportSlotMade();

    // A level or delay the document leaves out must not arrive as a number, so both outputs'
    // values stay as set above.
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 2.0);    // not -1 dB
    EXPECT_EQ ((double) valueOf (output (1), "Dly"), 10.0);    // not a negative delay
    EXPECT_EQ ((int) valueOf (output (1), "DlyOn"), 1);
    EXPECT_EQ ((double) valueOf (output (2), "Trim"), 12.0);
    EXPECT_EQ ((double) valueOf (output (2), "Dly"), 75.0);
    EXPECT_EQ ((double) valueOf (output (3), "Trim"), -12.0);
    // Each value of a filter is limited on its own: 50000 Hz, 30 dB and a Q of 100 become 20000,
    // 12 and 12.
    EXPECT_EQ ((int) valueOf (band (2, 0), "F"), 20000);
    EXPECT_EQ ((double) valueOf (band (2, 0), "G"), 12.0);
    EXPECT_EQ ((double) valueOf (band (2, 0), "Q"), 12.0);
    EXPECT_EQ ((int) valueOf (band (3, 0), "F"), 20);
    EXPECT_EQ ((double) valueOf (band (3, 0), "G"), -12.0);
    EXPECT_EQ ((double) valueOf (band (3, 0), "Q"), 0.5);
    EXPECT_EQ (valueOf (output (0), "Dly"), masterDelay);    // the master is no speaker output
    EXPECT_TRUE (fixture.state.getChildWithName ("Outputs").getChildWithProperty ("index", 17).isEquivalentTo (headphones));
}

TEST_F (SoundIdImportTest, RefusesWhatItCannotImportWritingNothing)
{
    const auto good = twoChannelDocument();
    // Slot 1 marks the cases tried both as a new profile and as an overwrite; 32 and -1 concern
    // the overwrite alone. The missing rate is 88200. The unstable section has its poles at the
    // roots of z * z - 2.5 z + 0.9, about 2.06 and 0.44, and the first lies outside the unit
    // circle. An a0 of 0 cannot be divided by.
    const struct { const char* what; juce::String document; std::function<void (juce::ValueTree&)> device; int slot; } cases[] {
        { "text that is not JSON", "{\"name\": ", nullptr, 1 },
        { "a missing rate", soundIdDocument ("x", { SoundIdChannel { "L", 1.0, 1.0, { flat }, {} } }, { 44100, 48000, 96000 }), nullptr, 1 },
        { "an unstable section", soundIdDocument ("x", { SoundIdChannel { "L", 1.0, 1.0, { { 1, 0, 0, 1, -2.5, 0.9 } }, {} } }), nullptr, 1 },
        { "a section with a0 of 0", soundIdDocument ("x", { SoundIdChannel { "L", 1.0, 1.0, { { 1, 0, 0, 0, 0, 0 } }, {} } }), nullptr, 1 },
        { "a section of four numbers", soundIdDocument ("x", { SoundIdChannel { "L", 1.0, 1.0, { { 1, 0, 0, 1 } }, {} } }), nullptr, 1 },
        { "a device without a profile manager", good, [] (juce::ValueTree& state)
          {
              // A value is a child found by its name property, so removing this one leaves a
              // device with no count to wait for.
              auto profiles = state.getChildWithName ("Profiles");
              profiles.removeChild (profiles.getChildWithProperty ("name", "profileMgrDone"), nullptr);
          }, 1 },
        { "a slot the device does not have", good, nullptr, 32 },
        { "a negative slot", good, nullptr, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshDevice();

        if (c.device != nullptr)
            c.device (fixture.state);

        // Copied after c.device has run, so that the test's own change is not taken for one the
        // import made.
        const auto before = fixture.state.createCopy();
        LogCapture log;

        {
            // The inner block ends the handler's life before the count is put back, so it cannot
            // react to that write.
            auto handler = handlerFor (c.document);

            if (c.slot < 32 && c.slot >= 0)
            {
                EXPECT_FALSE (handler->CreateNewProfileAndImport ("NEW"));
            }

            EXPECT_FALSE (handler->OverwriteExistingProfileAndImport (c.slot, "NEW"));
            // Counts that arrive after a refusal must start nothing.
            report();
            report (1);
            EXPECT_EQ (handler->getPhase(), Handler::IDLE);
        }

        // The two reports changed the count, so it goes back to its earlier value; otherwise the
        // comparison would fail over the test's own writes.
        setValue (profiles(), "profileMgrDone", before.getChildWithName ("Profiles").getChildWithProperty ("name", "profileMgrDone")["value"]);
        EXPECT_TRUE (fixture.state.isEquivalentTo (before));
        EXPECT_TRUE (executed.empty());
        // One line for each refused call: two where a new profile was tried as well, one for the
        // slots out of range.
        EXPECT_EQ (log.countStartingWith ("SoundID import refused"), c.slot == 1 ? 2 : 1) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (SoundIdImportTest, RefusesAnEmptySlotOrAnEmptyNameBeforeWritingAnything)
{
    // A slot of -1 chooses CreateNewProfileAndImport; the other rows go to the overwrite.
    const struct { const char* what; int slot; const char* name; } cases[] {
        { "a slot that holds no profile (the device refuses to select it)", 3, "NEW" },
        { "an overwrite without a name", 2, "" },
        { "a new profile without a name", -1, "" },
        { "a new profile whose name is only spaces", -1, "   " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture is not reloaded between cases: each has to leave the tree as it found it,
        // and the next starts from there.
        const auto before = fixture.state.createCopy();
        auto handler = handlerFor (twoChannelDocument());
        bool finished = false;
        handler->onFinished = [&] (bool, const juce::String&) { finished = true; };

        EXPECT_FALSE (c.slot < 0 ? handler->CreateNewProfileAndImport (c.name) : handler->OverwriteExistingProfileAndImport (c.slot, c.name));
        // A refused import gives its reason through getRefusal and its false result. onFinished is
        // for imports that have started, so it stays uncalled.
        EXPECT_TRUE (handler->getRefusal().isNotEmpty());
        report();
        report (1);

        EXPECT_EQ (handler->getPhase(), Handler::IDLE);
        EXPECT_FALSE (finished);
        EXPECT_TRUE (executed.empty());
        setValue (profiles(), "profileMgrDone", before.getChildWithName ("Profiles").getChildWithProperty ("name", "profileMgrDone")["value"]);
        EXPECT_TRUE (fixture.state.isEquivalentTo (before));
    }
}

TEST_F (SoundIdImportTest, ADeviceThatNeverReportsEndsTheImportAsFailedAfterTheTimeLimit)
{
    // With 0 the device falls silent while the new slot is awaited, with 1 after the data is
    // written, with 2 after the save is sent, so the time limit is tested in each waiting phase.
    for (const int reportsBeforeSilence : { 0, 1, 2 })
    {
        SCOPED_TRACE (reportsBeforeSilence);
        freshDevice();
        auto handler = handlerFor (twoChannelDocument());
        handler->setDeviceTimeLimit (20);
        std::vector<juce::String> failures;
        handler->onFinished = [&] (bool saved, const juce::String& failure) { failures.push_back (saved ? "saved" : failure); };
        ASSERT_TRUE (handler->CreateNewProfileAndImport ("SILENT"));

        // The first report comes with the new slot, the second is a bare count that lets the save
        // go out.
        for (int i = 0; i < reportsBeforeSilence; ++i)
            i == 0 ? reportSlotMade (1) : report (2);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! failures.empty(); }));
        EXPECT_TRUE (failures[0].startsWith ("the device did not report back")) << failures[0];
        EXPECT_EQ (handler->getPhase(), Handler::IDLE);

        // A late report changes nothing.
        const auto commandsSoFar = executed.size();
        report (2);
        EXPECT_EQ (executed.size(), commandsSoFar);
        EXPECT_EQ (failures.size(), 1u);
    }
}

TEST_F (SoundIdImportTest, OverwritesASlotBySelectingAndRenamingItThenImportsAndSaves)
{
    auto handler = handlerFor (twoChannelDocument());
    ASSERT_TRUE (handler->OverwriteExistingProfileAndImport (2, "late mix"));

    // Selection and name are written straight to the tree, with no command 3, and the name is put
    // in capitals. The profile's values wait for the report, as they could otherwise land in the
    // slot selected before.
    EXPECT_EQ ((int) valueOf (profiles(), "CurProfile"), 2);
    EXPECT_EQ (valueOf (profiles().getChildWithProperty ("index", 2), "name").toString(), "LATE MIX");
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 0.0);
    EXPECT_EQ ((int) done(), 0);

    report();
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 1.5);
    EXPECT_TRUE (executed.empty());

    report (1);
    EXPECT_EQ (commandIds(), std::vector<int> { 4 });
}

TEST_F (SoundIdImportTest, SavesAtOnceWhenTheDeviceHoldsTheProfileAlready)
{
    auto first = handlerFor (twoChannelDocument());
    // Slot 0 is selected and has this name already, so the data is written within the call and the
    // phase is past IMPORT_DATA when it returns.
    ASSERT_TRUE (first->OverwriteExistingProfileAndImport (0, "STUDIO A"));
    ASSERT_EQ (first->getPhase(), Handler::SAVE_CURRENT_PROFILE);
    report();
    ASSERT_EQ (commandIds(), std::vector<int> { 4 });

    // Nothing changes, so the device reports nothing: the handler does not wait for it.
    auto second = handlerFor (twoChannelDocument());
    // The tree holds equal values, so the writes change nothing and no report would follow.
    // Waiting for one would end in the time limit; instead the save is sent within this call.
    ASSERT_TRUE (second->OverwriteExistingProfileAndImport (0, "STUDIO A"));
    EXPECT_EQ (commandIds(), (std::vector<int> { 4, 4 }));
    EXPECT_EQ (second->getPhase(), Handler::CONFIRM_SAVE);
    report (1);
    EXPECT_EQ (second->getPhase(), Handler::IDLE);
}

TEST_F (SoundIdImportTest, AHandlerGoneStopsListening)
{
    auto handler = handlerFor (twoChannelDocument());
    ASSERT_TRUE (handler->CreateNewProfileAndImport ("GONE"));
    // Destroyed while it waits for the slot. The tree lives on, so a listener left registered
    // would be called on a freed object.
    handler.reset();

    report();
    EXPECT_EQ ((double) valueOf (output (1), "Trim"), 0.0);
    EXPECT_EQ (commandIds(), std::vector<int> { 3 });
}

TEST (SoundIdSectionOrder, RanksByMeanResponseAndKeepsTheOrderOfEqualOnes)
{
    const auto cut = peak (-6), boost = peak (6), through = shared::BiquadCoefficients::passThrough();
    const auto inverted = shared::BiquadCoefficients { -1, 0, 0, 0, 0 };   // the same response as the pass-through
    const auto mute = shared::BiquadCoefficients { 0, 0, 0, 0, 0 };         // minus infinity at every frequency

    using Sets = std::vector<shared::BiquadCoefficients>;
    // The pass-through and the inverted section both have a magnitude of 1 and are given in both
    // orders, so a sort that swaps equal sections fails one of the two rows. The mute section's
    // mean is minus infinity, which still has to compare as lowest and come first.
    const struct { const char* what; Sets given, expected; } cases[] {
        { "cut before boost", { boost, cut }, { cut, boost } },
        { "already in order", { cut, through, boost }, { cut, through, boost } },
        { "equal means keep their order", { through, inverted }, { through, inverted } },
        { "the same, reversed", { inverted, through }, { inverted, through } },
        { "a mute section first", { boost, mute, cut }, { mute, cut, boost } },
        { "none", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Handler::sortSectionsByResponse (c.given), c.expected);
    }

    using Filters = std::vector<Sonarworks::PeqFilter>;
    // A filter is given as frequency, gain and Q, and the result lists indices: gains of 3, -6 and
    // 0 give 1, 2, 0. At equal gain the lower Q reaches more frequencies, so its cut has the lower
    // mean. The filter of zeros has to rank as 0 dB, behind the -1 dB one, although a frequency
    // and Q of 0 describe no usable peak.
    const struct { const char* what; Filters given; std::vector<size_t> expected; } filterCases[] {
        { "by gain", { { 1000, 3, 1 }, { 1000, -6, 1 }, { 1000, 0, 1 } }, { 1, 2, 0 } },
        { "a wider cut attenuates more", { { 1000, -6, 4 }, { 1000, -6, 0.5 } }, { 1, 0 } },
        { "equal filters keep their order", { { 500, 2, 1 }, { 500, 2, 1 }, { 500, 2, 1 } }, { 0, 1, 2 } },
        { "a flat filter whatever its frequency", { { 0, 0, 0 }, { 100, -1, 1 } }, { 1, 0 } },
    };

    for (const auto& c : filterCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Handler::rankFiltersByResponse (c.given), c.expected);
    }
}
