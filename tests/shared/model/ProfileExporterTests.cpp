/*
 * Runs selectProfile against a device tree held in memory. The current profile is written to the
 * file within the call; for another one the call changes CurProfile, sets profileMgrDone to 0 and
 * keeps the target in exportFile until the flag becomes 1. The tests play the device's part by
 * setting that flag themselves, and the export runs inside that setProperty call. Results are read
 * back with readProfileFile and the exporter's own key.
 */
#include "shared/model/profiles/ProfileExporter.h"
#include "shared/model/profiles/ProfileFile.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::LogLines;

namespace
{
    // A setting is a node of type "param" whose value sits in a property, so tests change "value"
    // and never replace the node.
    juce::ValueTree param (const juce::String& name, const juce::var& value)
    {
        return juce::ValueTree ("param", { { "name", name }, { "value", value } });
    }

    /** "Devices" / "Device" / "State" as the control program mirrors it, current profile 3. */
    struct DeviceTree
    {
        // The members are handles to shared nodes, so a change made through profiles or state is
        // seen by an exporter that holds only device. They are initialised before this body runs,
        // although they are declared below it.
        DeviceTree()
        {
            devices.appendChild (device, nullptr);
            device.appendChild (state, nullptr);

            state.appendChild (juce::ValueTree ("Mixer", { { "level", 1 } }), nullptr);
            state.appendChild (juce::ValueTree ("Outputs", { { "count", 8 } }), nullptr);
            state.appendChild (juce::ValueTree ("RoomCorrection", {}, { juce::ValueTree ("Band", { { "gain", -2.5 } }) }), nullptr);
            state.appendChild (juce::ValueTree ("System"), nullptr);
            state.appendChild (profiles, nullptr);

            profiles.appendChild (param ("CurProfile", 3), nullptr);
            profiles.appendChild (juce::ValueTree ("Manager", {}, { param ("profileMgrDone", 1) }), nullptr);

            // These land at child positions 2 to 7, behind CurProfile and Manager, so the profile
            // with index 3 is child 5.
            for (int i = 0; i < 6; ++i)
                profiles.appendChild (juce::ValueTree ("Profile", { { "index", i } }, { param ("name", "P" + juce::String (i)) }), nullptr);
        }

        // Both accessors go by position, not by name. Once the first child of profiles is removed
        // they return other nodes.
        juce::ValueTree currentProfile() const  { return profiles.getChild (0); }
        juce::ValueTree managerDone() const     { return profiles.getChild (1).getChild (0); }

        juce::ValueTree devices { "Devices", { { "serverVersion", "1.3.5" } } };
        juce::ValueTree device { "Device", { { "name", "TAVRA" }, { "uid", "abc" }, { "pid", 14 }, { "key", 0 } } };
        juce::ValueTree state { "State" };
        juce::ValueTree profiles { "Profiles" };
    };

    class ProfileExporterTest : public ::testing::Test
    {
    protected:
        // The key is set here so that readExport can decrypt with the same one.
        ProfileExporterTest()  { exporter.key = tavra::test::makeRandomKey(); }

        // Gives an invalid tree when the file is missing or cannot be decrypted, so isValid()
        // tells whether an export took place.
        juce::ValueTree readExport() const  { return readProfileFile (target, true, "Devices", exporter.key); }

        // The order of these members matters: target needs folder, and exporter needs tree.
        // Destruction runs the other way, so the exporter goes before the tree it works on.
        tavra::test::TemporaryFolder folder;
        juce::File target = folder.getChildFile ("export.tpf");
        DeviceTree tree;
        ProfileExporter exporter { tree.device };
    };

    // Keeps the order of the children, so a comparison checks their sequence as well as their
    // types.
    juce::String childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types.joinIntoString (",");
    }
}

TEST_F (ProfileExporterTest, ExportingTheCurrentProfileWritesTheFileAtOnce)
{
    LogLines log;
    selectProfile (exporter, 3, target);

    const auto exported = readExport();
    ASSERT_TRUE (exported.isValid());
    EXPECT_EQ (exported["serverVersion"].toString(), "1.3.5");

    const auto device = exported.getChildWithName ("Device");
    EXPECT_EQ (device["name"].toString(), "TAVRA");
    EXPECT_EQ ((int) device["pid"], 14);
    EXPECT_EQ (childTypes (device), "State");

    const auto state = device.getChildWithName ("State");
    // Mixer and System are in the source tree but must not reach the file.
    EXPECT_EQ (childTypes (state), "Outputs,RoomCorrection,Profiles");
    // The tree that was read consists of new nodes, so the contents are compared; == on ValueTree
    // would ask whether both are the same node.
    EXPECT_TRUE (state.getChildWithName ("RoomCorrection").isEquivalentTo (tree.state.getChildWithName ("RoomCorrection")));
    EXPECT_EQ (state.getChildWithName ("Profiles").getNumChildren(), tree.profiles.getNumChildren());

    // A default File means that no export is waiting.
    EXPECT_EQ (exporter.exportFile, juce::File());
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Starting profile export", "Exporting Outputs", "Exporting RoomCorrection", "Exporting Profiles" }));
}

TEST_F (ProfileExporterTest, ExportingAnotherProfileSwitchesFirstAndWritesWhenTheDeviceIsDone)
{
    LogLines log;
    selectProfile (exporter, 5, target);

    EXPECT_TRUE (log.contains ("UI Select preset: 5"));
    EXPECT_EQ ((int) tree.currentProfile()["value"], 5);
    // The flag starts at 1 and has to be reset, because a ValueTree tells its listeners only about
    // values that change. Without the 0, the device's later 1 would go unnoticed.
    EXPECT_EQ ((int) tree.managerDone()["value"], 0);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (exporter.exportFile, target);

    tree.managerDone().setProperty ("value", 1, nullptr);

    EXPECT_TRUE (readExport().isValid());
    EXPECT_EQ (exporter.waiter, nullptr);
    EXPECT_EQ (exporter.exportFile, juce::File());

    // Later completions of the profile manager export nothing more.
    ASSERT_TRUE (target.deleteFile());
    // Going through 0 makes the following 1 a real change, so a listener that was still registered
    // would be called.
    tree.managerDone().setProperty ("value", 0, nullptr);
    tree.managerDone().setProperty ("value", 1, nullptr);
    EXPECT_FALSE (target.exists());
}

TEST_F (ProfileExporterTest, ANewExportWhileWaitingReplacesTheWaitingOne)
{
    const auto otherTarget = folder.getChildFile ("other.tpf");
    // There is one exportFile, so the second call overwrites the first target, and a single
    // completion writes only the second file.
    selectProfile (exporter, 5, target);
    selectProfile (exporter, 4, otherTarget);

    tree.managerDone().setProperty ("value", 1, nullptr);

    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (readProfileFile (otherTarget, true, "Devices", exporter.key).isValid());
}

TEST_F (ProfileExporterTest, DroppingTheExporterAbandonsAWaitingExport)
{
    {
        // The exporter is destroyed at the end of this scope while its export waits; the flag
        // change below must not reach it any more.
        ProfileExporter dropped (tree.device);
        selectProfile (dropped, 5, target);
    }

    tree.managerDone().setProperty ("value", 1, nullptr);
    EXPECT_FALSE (target.exists());
}

TEST_F (ProfileExporterTest, NothingIsExportedWithoutProfilesOrACurrentProfile)
{
    {
        LogLines log;
        ProfileExporter bare (juce::ValueTree ("Device", {}, { juce::ValueTree ("State") }));
        selectProfile (bare, 3, target);
        EXPECT_EQ (log.getLines(), juce::StringArray ("Profiles vt not found"));
    }

    // Two ways of having no current profile follow: a value of -1, then no CurProfile node at all.
    // In both cases no target may be left waiting.
    tree.currentProfile().setProperty ("value", -1, nullptr);
    selectProfile (exporter, 3, target);

    tree.profiles.removeChild (tree.currentProfile(), nullptr);
    selectProfile (exporter, 3, target);

    EXPECT_FALSE (target.exists());
    EXPECT_EQ (exporter.exportFile, juce::File());
}

TEST_F (ProfileExporterTest, WithoutAProfileManagerFlagTheProfileIsSwitchedButNotExported)
{
    // Manager stays but loses its flag, so there is nothing to wait on. The switch to 5 happens
    // all the same.
    tree.profiles.getChild (1).removeAllChildren (nullptr);
    LogLines log;

    selectProfile (exporter, 5, target);

    EXPECT_EQ ((int) tree.currentProfile()["value"], 5);
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (log.contains ("profileMgrDone not found"));
}

TEST (ProfileExporterCurrentProfile, FindsTheProfileWhoseIndexIsTheCurrentOne)
{
    DeviceTree tree;
    // == compares node identity, so the result has to be the node in the tree and not a copy.
    EXPECT_EQ (getCurrentProfile (tree.state), tree.profiles.getChild (5));

    // The indexes run from 0 to 5, so 9 matches none. The checks below take away the parameter,
    // then Profiles, then the tree itself.
    tree.currentProfile().setProperty ("value", 9, nullptr);
    EXPECT_FALSE (getCurrentProfile (tree.state).isValid());

    tree.profiles.removeChild (0, nullptr);
    EXPECT_FALSE (getCurrentProfile (tree.state).isValid());
    EXPECT_FALSE (getCurrentProfile (juce::ValueTree ("State")).isValid());
    EXPECT_FALSE (getCurrentProfile ({}).isValid());
}
