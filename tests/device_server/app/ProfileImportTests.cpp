/*
 * Runs profile imports against a device that exists only as a ValueTree. A test writes a profile
 * file, sends the import command through the CommandManager, and plays the device's part by
 * setting profileMgrDone. The ProfileImportManager answers by changing the device's tree, by
 * sending commands that the fixture records, and by passing issues to a callback. An import into a
 * slot that is not current waits for one report before it writes and for another before it saves.
 * Apart from the timeout, this all happens within the calls, so the results can be read straight
 * after them.
 */
#include "device_server/app/ProfileImportManager.h"

#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/profiles/ProfileJson.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using shared::importExport::COMPATIBILITY_ISSUE_TYPE;
namespace importExport = shared::importExport;

namespace
{
    const juce::File fixtures = tavra::test::sourceTreeFile ("tests/device_server/app/profile_import");

    // The type of the root is given by the caller: "Device" for a single device, "Devices" for a
    // profile, whose first child is then the device.
    juce::ValueTree loadFixture (const juce::String& name, const juce::Identifier& type)
    {
        return shared::jsonToValueTree (juce::JSON::parse (fixtures.getChildFile (name)), type);
    }

    /** A device server's side of an import: the "Devices" tree with one device from the fixture, the
        command manager with the device's profile commands 2 and 4 recorded, and the import manager.
    */
    struct ProfileImportTest : public ::testing::Test
    {
        ProfileImportTest()
        {
            // Long enough that no import times out while a test plays the device; the timeout test
            // sets its own, shorter time.
            manager.setDeviceTimeout (30000);
            manager.attach (devices, &commands);
            devices.appendChild (device, nullptr);

            // The recorder only notes these commands and leaves the tree as it is, so a test sees
            // what was asked of the device, and the import goes on only when the test reports for
            // it.
            for (int id : { shared::CommandManager::newProfile, shared::CommandManager::saveProfile })
                commands.addCommand (device, id, "profile command", [this] (shared::CommandManager::Message& m)
                {
                    executed.push_back ({ m.commandId, m.payload });
                });
        }

        juce::String writeProfile (const juce::ValueTree& tree, const juce::String& name = "profile.tpf")
        {
            const auto file = folder.getChildFile (name);
            // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that
            // returns a value. The path returned is a full one, because the import refuses a
            // relative path.
            EXPECT_TRUE (shared::writeProfileFile (tree, true, file, key));
            return file.getFullPathName();
        }

        void import (const juce::String& path, int index, const juce::String& name = "studio b")
        {
            // The payload is read by position: name, path, index. An index of -1 asks for a new
            // slot, while 0 and 1 pick slots the fixture's device already has.
            shared::CommandManager::Message message;
            message.commandId = shared::CommandManager::importTavraProfile;
            message.deviceKey = 7;
            message.payload = juce::Array<juce::var> { name, path, index };
            commands.executeCommand (message);
        }

        // Looked up anew at each call, so the helpers built on it follow the tree as a test
        // changes it.
        juce::ValueTree state() const                { return device.getChildWithName ("State"); }
        juce::ValueTree profiles() const             { return state().getChildWithName ("Profiles"); }
        juce::var value (const juce::String& path) const
        {
            // "Outputs/L/Trim": a parameter of a named channel of a State child.
            const auto parts = juce::StringArray::fromTokens (path, "/", "");
            auto node = state().getChildWithName (parts[0]).getChildWithProperty ("name", parts[1]);
            return shared::tree::findParameter (node, parts[2])["value"];
        }

        // A ValueTree tells its listeners only of a value that differs. A second report is
        // therefore noticed only because the manager has put the parameter back to 0 after the
        // first.
        void deviceReportsDone()
        {
            shared::tree::findChildParameter (profiles(), "profileMgrDone").setProperty ("value", 1, nullptr);
        }

        // The callback may also be given NO_ISSUE, which is dropped here. An empty result means
        // that nothing went wrong, and the order of the real issues is kept.
        std::vector<int> nonZeroIssues() const
        {
            std::vector<int> result;

            for (auto issue : issues)
                if (issue != importExport::NO_ISSUE)
                    result.push_back (issue);

            return result;
        }

        tavra::test::TemporaryFolder folder;
        // The files are written with the same key that the manager reads with. Members are built
        // in the order they are declared, so key, commands and issues have to stay above the
        // manager that uses them.
        juce::MemoryBlock key = tavra::test::makeRandomKey();
        tavra::test::LogLines log;
        maronel::network::MessageClientMap messageMap;
        shared::CommandManager commands { messageMap };
        std::vector<int> issues;
        // The limits the refusal cases are measured against: a file of format 1.1.0 falls below
        // 1.1.1, and one from firmware 1.0.9 falls below the 1.1.0 given for product 14.
        shared::ProfileImportManager manager { "1.1.1", { "14:1.1.0", "19:0.0.14" },
                                               [this] (COMPATIBILITY_ISSUE_TYPE issue) { issues.push_back (issue); }, key };
        juce::ValueTree devices { "Devices" };
        juce::ValueTree device = loadFixture ("device.json", "Device");
        juce::ValueTree profile = loadFixture ("profile.json", "Devices");
        std::vector<std::pair<int, juce::var>> executed;
    };
}

TEST_F (ProfileImportTest, IntoANewSlotWritesOnlyAfterTheDeviceIsDoneAndSavesAfterItsNextReport)
{
    import (writeProfile (profile), -1);

    ASSERT_EQ (executed.size(), 1u);
    EXPECT_EQ (executed[0].first, shared::CommandManager::newProfile);
    // The name was sent as "studio b"; the import turns it into capitals before it reaches the
    // device.
    EXPECT_EQ (executed[0].second, juce::var (juce::Array<juce::var> { "STUDIO B" }));
    EXPECT_EQ (value ("Outputs/L/Trim"), juce::var (0.0)) << "nothing is written before the device is done";

    deviceReportsDone();

    EXPECT_EQ (value ("RoomCorrection/L/byps"), juce::var (1));
    EXPECT_TRUE (log.contains ("MDM: trigger import"));
    // Were this left at 1, the next report would change nothing in the tree and the save would
    // never be triggered.
    EXPECT_EQ ((int) shared::tree::findChildParameter (profiles(), "profileMgrDone")["value"], 0) << "waits again before saving";
    EXPECT_EQ (executed.size(), 1u);

    deviceReportsDone();

    ASSERT_EQ (executed.size(), 2u);
    EXPECT_EQ (executed[1].first, shared::CommandManager::saveProfile);
    // The save names slot 0, not the -1 the import was asked with.
    EXPECT_EQ (executed[1].second, juce::var (juce::Array<juce::var> { 0 }));
    EXPECT_TRUE (log.contains ("MDM: triggering save after complete profile import"));
    EXPECT_TRUE (nonZeroIssues().empty());
}

TEST_F (ProfileImportTest, IntoTheCurrentSlotWritesAtOnceConstrainedSkippingMasterLockedAndUnmatchedParameters)
{
    import (writeProfile (profile), 0);

    // Slot 0 is already current, so there is no device to wait for: the values are written without
    // a report, and no command has gone out by then.
    EXPECT_TRUE (executed.empty());
    EXPECT_EQ (value ("RoomCorrection/L/byps"), juce::var (1));

    // Bands pair by position: the file's one band reaches the first, the second keeps its value.
    const auto channel = state().getChildWithName ("RoomCorrection").getChild (0);
    // The bands are children 1 and 2 of the channel. The file's single band sets the first to 3.5,
    // and the second stays at 0.
    EXPECT_EQ ((double) shared::tree::findParameter (channel.getChild (1), "G")["value"], 3.5);
    EXPECT_EQ ((double) shared::tree::findParameter (channel.getChild (2), "G")["value"], 0.0);

    EXPECT_EQ ((double) value ("Outputs/L/Trim"), 20.0) << "constrained by the device's own value model";
    EXPECT_EQ ((double) value ("Outputs/L/Dly"), 0.0) << "not editable";
    EXPECT_EQ ((double) value ("Outputs/master/Vol"), 0.0) << "the master output is never imported";
    EXPECT_EQ ((double) value ("Outputs/R/Trim"), 0.0);

    const auto current = profiles().getChildWithProperty ("index", 0);
    EXPECT_EQ (shared::tree::findChildParameter (current, "name")["value"].toString(), "STUDIO B");
    EXPECT_EQ ((int) shared::tree::findChildParameter (current, "sndIdProf")["value"], 1);
    EXPECT_TRUE (nonZeroIssues().empty());
}

TEST_F (ProfileImportTest, AnotherSlotIsSelectedFirstAndAnUnchangedImportSavesNothing)
{
    const auto path = writeProfile (profile);
    import (path, 1);

    // Selecting the slot is a change of CurProfile in the tree, not a command. The values wait for
    // the first report, and the save, the one command recorded here, for the second.
    EXPECT_EQ ((int) shared::tree::findChildParameter (profiles(), "CurProfile")["value"], 1);
    EXPECT_EQ (value ("Outputs/L/Trim"), juce::var (0.0));
    deviceReportsDone();
    EXPECT_EQ ((double) value ("Outputs/L/Trim"), 20.0);
    deviceReportsDone();
    ASSERT_EQ (executed.size(), 1u);

    // The same file again changes nothing, so nothing is saved.
    import (path, 1, "");
    // Slot 1 is current by now, so the comparison is made at once, without a report from the
    // device.
    EXPECT_TRUE (log.contains ("MDM: Imported file matches current state, no changes made"));
    EXPECT_EQ (executed.size(), 1u);
}

TEST_F (ProfileImportTest, EveryRefusedFileIsReportedAndChangesNothing)
{
    // The path is made by a function, so each file is created only when its turn comes, in the
    // folder of the running test.
    struct Case
    {
        const char* what;
        std::function<juce::String (ProfileImportTest&)> makePath;
        int issue;
    };

    // Product 19 has an entry of its own in the manager's version list, so that case is refused
    // for being another device and not for its version. The import checks the path before the
    // content: a bad path gives INVALID_FILE_PATH, an unreadable or incomplete profile
    // INVALID_DATA.
    const std::vector<Case> cases {
        { "format too old", [] (ProfileImportTest& t) { auto p = t.profile.createCopy(); p.setProperty ("version", "1.1.0", nullptr); return t.writeProfile (p); }, importExport::VERSIONS_INCOMPATIBLE },
        { "firmware too old", [] (ProfileImportTest& t) { auto p = t.profile.createCopy(); p.getChild (0).setProperty ("version", "1.0.9", nullptr); return t.writeProfile (p); }, importExport::VERSIONS_INCOMPATIBLE },
        { "another product", [] (ProfileImportTest& t) { auto p = t.profile.createCopy(); p.getChild (0).setProperty ("pid", 19, nullptr); return t.writeProfile (p); }, importExport::DIFFERENT_DEVICE },
        { "no State", [] (ProfileImportTest& t) { auto p = t.profile.createCopy(); p.getChild (0).removeChild (p.getChild (0).getChildWithName ("State"), nullptr); return t.writeProfile (p); }, importExport::INVALID_DATA },
        { "another key", [] (ProfileImportTest& t)
          {
              // A proper profile in all but its key: it ends with the same issue as plain noise.
              const auto file = t.folder.getChildFile ("other-key.tpf");
              shared::writeProfileFile (t.profile, true, file, tavra::test::makeRandomKey());
              return file.getFullPathName();
          }, importExport::INVALID_DATA },
        { "not a profile", [] (ProfileImportTest& t) { auto f = t.folder.getChildFile ("noise.tpf"); f.replaceWithText ("not encrypted at all, not JSON either"); return f.getFullPathName(); }, importExport::INVALID_DATA },
        { "relative path", [] (ProfileImportTest&) { return juce::String ("profile.tpf"); }, importExport::INVALID_FILE_PATH },
        { "missing file", [] (ProfileImportTest& t) { return t.folder.getChildFile ("missing.tpf").getFullPathName(); }, importExport::INVALID_FILE_PATH },
        { "not .tpf", [] (ProfileImportTest& t) { return t.writeProfile (t.profile, "profile.txt"); }, importExport::INVALID_FILE_PATH },
        { "a folder", [] (ProfileImportTest& t) { auto f = t.folder.getChildFile ("folder.tpf"); f.createDirectory(); return f.getFullPathName(); }, importExport::INVALID_FILE_PATH },
        { "a FIFO", [] (ProfileImportTest& t) { auto f = t.folder.getChildFile ("pipe.tpf"); ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f.getFullPathName(); }, importExport::INVALID_FILE_PATH },
        { "a device", [] (ProfileImportTest& t)
          {
              // The link has the right ending, but reading /dev/zero would never come to an end,
              // so the import has to look at what the link leads to.
              auto link = t.folder.getChildFile ("zero.tpf");
              juce::File ("/dev/zero").createSymbolicLink (link, true);
              return link.getFullPathName();
          }, importExport::INVALID_FILE_PATH },
        { "too large", [] (ProfileImportTest& t)
          {
              // Truncating upwards gives the file its size, one byte over the limit, without
              // writing that much data.
              auto f = t.folder.getChildFile ("large.tpf");
              f.create();
              ::truncate (f.getFullPathName().toRawUTF8(), shared::maxProfileFileSize + 1);
              return f.getFullPathName();
          }, importExport::INVALID_FILE_PATH },
    };

    // One copy serves all the cases, as none of them may change the device. They use slot 0, where
    // an accepted file would be written at once, so a wrongly accepted one shows up straight after
    // the call.
    const auto before = device.createCopy();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        issues.clear();
        import (c.makePath (*this), 0);

        EXPECT_EQ (nonZeroIssues(), std::vector<int> { c.issue });
        EXPECT_TRUE (device.isEquivalentTo (before));
        EXPECT_TRUE (executed.empty());
    }
}

TEST_F (ProfileImportTest, AFullProfileListIsReportedBeforeANewSlotIsAskedFor)
{
    auto list = profiles();

    // The copies take the indexes from 2 up to one below the maximum, following the slots 0 and 1
    // of the fixture.
    for (int i = 2; i < shared::ProfileImportHandler::maximumProfiles; ++i)
        list.appendChild (list.getChild (2).createCopy().setProperty ("index", i, nullptr), nullptr);

    // The list also holds parameters such as CurProfile, so only the Profile children are marked.
    // Only values change here, not the list being walked.
    for (const auto& p : list)
        if (p.hasType ("Profile"))
            shared::tree::findChildParameter (p, "profileValid").setProperty ("value", 1, nullptr);

    import (writeProfile (profile), -1);

    EXPECT_EQ (nonZeroIssues(), std::vector<int> { importExport::IMPORT_FAILED });
    EXPECT_TRUE (executed.empty());
    EXPECT_TRUE (log.contains ("profile list is full"));
}

TEST_F (ProfileImportTest, ADeviceThatNeverReportsDoneEndsTheImportWithAReport)
{
    // Set before the import, in place of the fixture's 30 seconds, so that the wait for the new
    // slot runs out quickly.
    manager.setDeviceTimeout (200);
    import (writeProfile (profile), -1);
    ASSERT_EQ (executed.size(), 1u);

    // The timeout arrives through the message loop, so this test has to pump messages where the
    // others just read the result.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return ! nonZeroIssues().empty(); }));
    EXPECT_EQ (nonZeroIssues(), std::vector<int> { importExport::DEVICE_DID_NOT_ANSWER });
    EXPECT_EQ (manager.getCurrentImport()->getPhase(), shared::ProfileImportHandler::idle);

    // A late report does not start the import any more.
    deviceReportsDone();
    // While the import was waiting, the same report would have made it write the file's values.
    EXPECT_EQ (value ("Outputs/L/Trim"), juce::var (0.0));
}

TEST_F (ProfileImportTest, ADeviceWithoutStateIsReported)
{
    // The device itself stays in the tree. A State missing here counts as a device not found,
    // whereas one missing from the file counts as invalid data.
    device.removeChild (state(), nullptr);
    import (writeProfile (profile), 0);
    EXPECT_EQ (nonZeroIssues(), std::vector<int> { importExport::DEVICE_NOT_FOUND });
    EXPECT_TRUE (log.contains ("Couldn't find tavra device state vt!"));
}
