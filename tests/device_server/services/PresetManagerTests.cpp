/*
 * Checks how a device's state is saved to preset files, listed in the device's tree and loaded
 * back. Each fixture test redirects the configuration folder to a temporary one, builds a small
 * device tree and gives it to a PresetManager; the manager and the test share that tree, so
 * results can be read from it as well as from the files. A save keeps the name and value of
 * parameters, and a load matches them by output index and parameter name. Names pass two stages:
 * getPresetName() cleans what a client sent, and getPresetFile() refuses a name that cannot stand
 * as a plain file name.
 */
#include "device_server/services/PresetManager.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <limits>

namespace
{
    juce::ValueTree param (const juce::String& name, const juce::var& value)
    {
        // The key and the editable flag are there to be dropped: the test of the stored file
        // expects two properties per parameter out of these four.
        return juce::ValueTree ("param", { { "name", name }, { "value", value }, { "key", 7 }, { "editable", true } });
    }

    // Two outputs, each with a gain and a mute, plus a device-wide parameter.
    juce::ValueTree makeDevice (const juce::String& name = "TAVRA")
    {
        juce::ValueTree state ("State");
        // The device-wide parameter is child 0 of the state, so output 0 is child 1 and output 1
        // is child 2. Tests that pick outputs by position rely on this.
        state.appendChild (param ("dim", 0), nullptr);

        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree output ("Output", { { "index", i }, { "name", "Out " + juce::String (i) } });
            output.appendChild (param ("gain", -10.0), nullptr);
            output.appendChild (param ("mute", false), nullptr);
            state.appendChild (output, nullptr);
        }

        juce::ValueTree device ("Device", { { "name", name }, { "pid", 14 } });
        device.appendChild (state, nullptr);
        return device;
    }

    // Returns a handle on the device's own node, not a copy, so setting a property on the result
    // changes the device. If a step finds no match, the result is an invalid tree.
    juce::ValueTree gainOf (const juce::ValueTree& device, int output)
    {
        return device.getChildWithName ("State").getChildWithProperty ("index", output).getChildWithProperty ("name", "gain");
    }

    // Keeps the order of the published list, so comparisons with it check the sorting too. Without
    // a Presets node it is empty.
    juce::StringArray listedPresets (const juce::ValueTree& device)
    {
        juce::StringArray names;

        for (const auto& preset : device.getChildWithName ("Presets"))
            names.add (preset["name"].toString());

        return names;
    }

    struct PresetTest : public ::testing::Test
    {
        tavra::test::TemporaryFolder folder;
        // Has to be in place before a PresetManager is made, so that presets land in the temporary
        // folder and not in the user's own configuration. It is declared after the folder because
        // it takes its path from it.
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

        juce::File presetFolder (const juce::String& deviceFolder = "TAVRA") const
        {
            return folder.getChildFile ("Maronel/MaronelDeviceManager").getChildFile (deviceFolder).getChildFile ("presets");
        }

        // Relative paths, sorted, so that two snapshots can be compared whatever order the file
        // system lists the files in. Files at any depth are included, which would reveal one
        // written outside the presets folder.
        juce::StringArray filesBelowConfigHome() const
        {
            juce::StringArray paths;

            for (const auto& file : folder.getFolder().findChildFiles (juce::File::findFiles, true, "*"))
                paths.add (file.getRelativePathFrom (folder.getFolder()));

            paths.sort (false);
            return paths;
        }
    };
}

TEST_F (PresetTest, ASavedPresetLoadsItsValuesBackByIndexAndName)
{
    auto device = makeDevice();
    PresetManager presets (device);

    // From here the outputs differ: the file will hold -3.5 for output 1 and -10 for output 0.
    gainOf (device, 1).setProperty ("value", -3.5, nullptr);
    ASSERT_TRUE (presets.savePreset ("Mix A"));

    // Both gains are moved off their saved values, so a load that skipped an output or swapped the
    // two would be seen.
    gainOf (device, 1).setProperty ("value", 0.0, nullptr);
    gainOf (device, 0).setProperty ("value", 2.0, nullptr);
    ASSERT_TRUE (presets.loadPreset ("Mix A"));

    EXPECT_EQ (gainOf (device, 1)["value"], juce::var (-3.5));
    EXPECT_EQ (gainOf (device, 0)["value"], juce::var (-10.0));
    EXPECT_TRUE (presetFolder().getChildFile ("Mix A.mdp").existsAsFile());
}

TEST_F (PresetTest, TheFileKeepsOnlyNameAndValueOfEachParameter)
{
    auto device = makeDevice();
    PresetManager presets (device);
    ASSERT_TRUE (presets.savePreset ("A"));

    juce::FileInputStream in (presetFolder().getChildFile ("A.mdp"));
    const auto stored = juce::ValueTree::readFromStream (in);

    EXPECT_EQ (stored.getType().toString(), "Device");
    EXPECT_EQ (stored["name"].toString(), "TAVRA");

    // Child 2 is the output with index 1, after the device-wide parameter and output 0.
    const auto output = stored.getChildWithName ("State").getChild (2);
    EXPECT_EQ (output["name"].toString(), "Out 1");
    const auto gain = output.getChild (0);
    EXPECT_EQ (gain.getNumProperties(), 2);
    EXPECT_EQ (gain["value"], juce::var (-10.0));
}

// Both devices are named TAVRA and therefore share one folder. A load sets values where the file
// and the device both have the parameter; it neither adds nor removes any.
TEST_F (PresetTest, APresetLoadsIntoAnotherDeviceOfTheSameNameSkippingWhatEitherSideLacks)
{
    auto first = makeDevice();
    PresetManager firstPresets (first);
    gainOf (first, 0).setProperty ("value", -1.0, nullptr);
    first.getChildWithName ("State").appendChild (param ("onlyHere", 5), nullptr);
    ASSERT_TRUE (firstPresets.savePreset ("Shared"));

    auto second = makeDevice();
    // The file has a gain and a mute for output 1, which no longer has anywhere to put them. The
    // load must still succeed and set output 0.
    second.getChildWithName ("State").getChildWithProperty ("index", 1).removeAllChildren (nullptr);
    second.getChildWithName ("State").appendChild (param ("onlyThere", 9), nullptr);
    PresetManager secondPresets (second);

    // The second manager is made after the save and finds the preset on disk at construction, with
    // no refresh call.
    EXPECT_EQ (listedPresets (second), juce::StringArray ("Shared"));
    ASSERT_TRUE (secondPresets.loadPreset ("Shared"));
    EXPECT_EQ (gainOf (second, 0)["value"], juce::var (-1.0));
    EXPECT_EQ (second.getChildWithName ("State").getChildWithProperty ("name", "onlyThere")["value"], juce::var (9));
    EXPECT_FALSE (second.getChildWithName ("State").getChildWithProperty ("name", "onlyHere").isValid());
}

TEST_F (PresetTest, TheListIsRebuiltFromTheFolderOnStartAndAfterEverySave)
{
    presetFolder().createDirectory();
    // Its content is no valid preset, but the list goes by the file alone: a regular file ending
    // in .mdp is listed. The text file and the folder with the same ending are not.
    presetFolder().getChildFile ("Copied by hand.mdp").replaceWithText ("x");
    presetFolder().getChildFile ("notes.txt").replaceWithText ("x");
    presetFolder().getChildFile ("folder.mdp").createDirectory();

    auto device = makeDevice();
    // Stands for a list left over from before, naming a preset whose file is gone. The manager
    // must replace that entry without adding a second Presets node.
    juce::ValueTree stale ("Presets");
    stale.appendChild (juce::ValueTree ("Preset", { { "name", "Deleted meanwhile" } }), nullptr);
    device.appendChild (stale, nullptr);
    PresetManager presets (device);

    EXPECT_EQ (device.getChildWithName ("Presets").getNumChildren(), 1);
    EXPECT_EQ (listedPresets (device), juce::StringArray ("Copied by hand"));

    ASSERT_TRUE (presets.savePreset ("B"));
    ASSERT_TRUE (presets.savePreset ("A"));
    // Saving under a name that exists overwrites the file, so A is listed once.
    ASSERT_TRUE (presets.savePreset ("A"));
    EXPECT_EQ (listedPresets (device), juce::StringArray ("A", "B", "Copied by hand"));
}

TEST_F (PresetTest, ASaveChangesOnlyItsOwnEntryOfThePublishedList)
{
    auto device = makeDevice();
    PresetManager presets (device);

    // Saved out of order and with gaps, so that a later B has to be inserted in the middle and F
    // at the end.
    for (const auto* name : { "C", "A", "E" })
        ASSERT_TRUE (presets.savePreset (name));

    struct Changes : public juce::ValueTree::Listener
    {
        int added = 0, removed = 0;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override          { ++added; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override   { ++removed; }
    } changes;

    // Kept in a variable because listeners belong to this ValueTree object, not to the node it
    // refers to. A temporary would take the registration with it.
    auto list = device.getChildWithName ("Presets");
    list.addListener (&changes);

    // B goes between A and C with one addition and no removal. Clearing and refilling the list
    // would give the same names but would show up in the counts.
    ASSERT_TRUE (presets.savePreset ("B"));
    EXPECT_EQ (changes.added, 1);
    ASSERT_TRUE (presets.savePreset ("B"));
    ASSERT_TRUE (presets.savePreset ("F"));
    // Saving B again added nothing, so the total is one for B and one for F.
    EXPECT_EQ (changes.added, 2);
    EXPECT_EQ (changes.removed, 0);
    EXPECT_EQ (listedPresets (device), juce::StringArray ("A", "B", "C", "E", "F"));

    // Deleted behind the manager's back, so the list learns of it through the refresh, which
    // removes that single entry.
    ASSERT_TRUE (presetFolder().getChildFile ("C.mdp").deleteFile());
    presets.refreshPresetList();
    EXPECT_EQ (changes.removed, 1);
    EXPECT_EQ (listedPresets (device), juce::StringArray ("A", "B", "E", "F"));

    list.removeListener (&changes);
}

TEST_F (PresetTest, TheNumberOfPresetsAndTheirSizeAreCappedWithARefusalInTheLog)
{
    auto device = makeDevice();
    PresetManager presets (device);

    // Padded to three digits, giving P000, P001 and so on, which keeps the names in numeric order
    // and makes P007 one of them.
    for (int i = 0; i < PresetManager::maxPresets; ++i)
        ASSERT_TRUE (presets.savePreset ("P" + juce::String (i).paddedLeft ('0', 3)));

    tavra::test::LogCapture log;
    EXPECT_FALSE (presets.savePreset ("One too many"));
    EXPECT_FALSE (presetFolder().getChildFile ("One too many.mdp").exists());
    EXPECT_EQ (log.countStartingWith ("PresetManager::savePreset - refused \"One too many\": the device has "), 1);
    // At the limit a save under an existing name still succeeds, because it replaces a file and
    // the count stays the same.
    EXPECT_TRUE (presets.savePreset ("P007")) << "a preset saved again under its own name";
    EXPECT_EQ (device.getChildWithName ("Presets").getNumChildren(), PresetManager::maxPresets);

    // A folder that is full by size refuses a new preset; the sparse file takes no disk.
    for (int i = 0; i < PresetManager::maxPresets; ++i)
        presetFolder().getChildFile ("P" + juce::String (i).paddedLeft ('0', 3) + ".mdp").deleteFile();

    ASSERT_TRUE (presetFolder().getChildFile ("Huge.mdp").create());
    // Leaves 10 bytes below the size limit, fewer than a preset of this device needs. The log text
    // checked afterwards shows that the size limit refused the save, not the count.
    std::filesystem::resize_file (presetFolder().getChildFile ("Huge.mdp").getFullPathName().toStdString(),
                                  (std::uintmax_t) PresetManager::maxTotalBytes - 10);
    EXPECT_FALSE (presets.savePreset ("Small"));
    EXPECT_EQ (log.countStartingWith ("PresetManager::savePreset - refused \"Small\": the presets would take more than "), 1);
    EXPECT_FALSE (presetFolder().getChildFile ("Small.mdp").exists());
}

// Separators, parent steps, a drive prefix, line breaks, a direction override and outer spaces are
// all refused as they stand. The manager does not repair such a name, so it cannot end up as the
// file of another preset.
TEST_F (PresetTest, HostileNamesNeverTouchAFile)
{
    auto device = makeDevice();
    PresetManager presets (device);
    ASSERT_TRUE (presets.savePreset ("Good"));
    const auto before = filesBelowConfigHome();

    for (const auto* utf8 : { "../x", "..", "a/b", "", "a\\b", "/tmp/x", "C:x", "..hidden", "a\nb",
                              "gpj.\u202e" "exe", "a\u2028b", " padded " })
    {
        const juce::String name (juce::CharPointer_UTF8 { utf8 });
        SCOPED_TRACE (utf8);
        // An empty File is the sign of refusal, and saving and loading under that name both return
        // false.
        EXPECT_EQ (presets.getPresetFile (name), juce::File());
        EXPECT_FALSE (presets.savePreset (name));
        EXPECT_FALSE (presets.loadPreset (name));
    }

    // Compares everything below the configuration folder with the snapshot taken after the one
    // good save, so a stray file in any subfolder would count.
    EXPECT_EQ (filesBelowConfigHome(), before);
    EXPECT_EQ (listedPresets (device), juce::StringArray ("Good"));
}

TEST_F (PresetTest, DeviceNamesBecomePlainFolderNames)
{
    // Separators are dropped and each pair of dots becomes an underscore, so "../../evil" turns
    // into "__evil" and ".." alone into "_". A name that is empty or a single dot falls back to
    // the fixed folder name.
    const struct { const char* deviceName; const char* folderName; } cases[] = {
        { "TAVRA Mini", "TAVRA Mini" },
        { "", "UNKOWN-DEVICE" },
        { ".", "UNKOWN-DEVICE" },
        { "..", "_" },
        { "../../evil", "__evil" },
        { "a/b", "ab" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceName);
        PresetManager presets (makeDevice (c.deviceName));
        EXPECT_EQ (presets.getPresetFolder(), presetFolder (c.folderName));
        EXPECT_TRUE (presets.savePreset ("P"));
        EXPECT_TRUE (presetFolder (c.folderName).getChildFile ("P.mdp").existsAsFile());
    }

    // A device with no name property at all gets the same folder as one with an empty name.
    juce::ValueTree nameless ("Device");
    nameless.appendChild (juce::ValueTree ("State"), nullptr);
    EXPECT_EQ (PresetManager (nameless).getPresetFolder(), presetFolder ("UNKOWN-DEVICE"));
}

TEST_F (PresetTest, ACorruptPresetFileChangesNothingAndIsReported)
{
    auto device = makeDevice();
    PresetManager presets (device);
    ASSERT_TRUE (presets.savePreset ("Good"));
    const auto good = presetFolder().getChildFile ("Good.mdp");
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    juce::MemoryOutputStream noState;
    // A well-formed tree of the right type but without a State, so it can be read and must still
    // be rejected.
    juce::ValueTree ("Device").writeToStream (noState);

    const juce::MemoryBlock contents[] = {
        {},                                                     // empty
        { "garbage that is not a tree", 26 },
        { goodBytes.getData(), goodBytes.getSize() / 2 },       // cut short
        noState.getMemoryBlock(),
    };

    // Changed after the good preset was saved. If the truncated copy were applied even in part,
    // the gain would fall back to -10 and differ from the snapshot.
    gainOf (device, 0).setProperty ("value", 4.0, nullptr);
    // A deep copy is needed: a plain ValueTree would refer to the same node and compare equal
    // whatever the load did.
    const auto stateBefore = device.getChildWithName ("State").createCopy();

    for (size_t i = 0; i < std::size (contents); ++i)
    {
        SCOPED_TRACE (i);
        const auto bad = presetFolder().getChildFile ("Bad.mdp");
        // deleteFile() also succeeds when there is no file, as on the first pass. The file is
        // created explicitly because appending zero bytes, in the empty case, would not do it.
        ASSERT_TRUE (bad.deleteFile() && bad.create().wasOk());
        ASSERT_TRUE (bad.appendData (contents[i].getData(), contents[i].getSize()));

        // Made anew on each pass, so every kind of damage has to produce its own report.
        tavra::test::LogLines log;
        EXPECT_FALSE (presets.loadPreset ("Bad"));
        EXPECT_TRUE (log.contains ("not a preset file")) << log.joined();
        EXPECT_TRUE (device.getChildWithName ("State").isEquivalentTo (stateBefore));
    }
}

// A stored parameter without a value, or with one that is not a number, is skipped by itself. The
// rest of the preset is applied and the load counts as successful.
TEST_F (PresetTest, StoredParametersWithoutAUsableValueLeaveTheDeviceAlone)
{
    auto device = makeDevice();
    PresetManager presets (device);

    juce::ValueTree state ("State");
    state.appendChild (juce::ValueTree ("param", { { "name", "dim" } }), nullptr);
    juce::ValueTree output ("Output", { { "index", 0 } });
    output.appendChild (juce::ValueTree ("param", { { "name", "gain" }, { "value", std::numeric_limits<double>::quiet_NaN() } }), nullptr);
    // The one usable value in the file. It shows that its unusable neighbours do not stop the
    // load.
    output.appendChild (juce::ValueTree ("param", { { "name", "mute" }, { "value", true } }), nullptr);
    state.appendChild (output, nullptr);
    juce::ValueTree preset ("Device");
    preset.appendChild (state, nullptr);

    // No save has run here to create the folder, and opening the stream does not create it.
    presetFolder().createDirectory();
    juce::FileOutputStream out (presetFolder().getChildFile ("Partial.mdp"));
    preset.writeToStream (out);
    // The stream is still open when the preset is loaded, so its buffer has to reach the file
    // first.
    out.flush();

    ASSERT_TRUE (presets.loadPreset ("Partial"));
    EXPECT_EQ (device.getChildWithName ("State").getChildWithProperty ("name", "dim")["value"], juce::var (0));
    EXPECT_EQ (gainOf (device, 0)["value"], juce::var (-10.0));
    EXPECT_EQ (device.getChildWithName ("State").getChild (1).getChildWithProperty ("name", "mute")["value"], juce::var (true));
}

TEST_F (PresetTest, ADeviceWithoutStateSavesNothingAndAMissingPresetLoadsNothing)
{
    juce::ValueTree device ("Device", { { "name", "TAVRA" } });
    PresetManager presets (device);

    // Without a State child there is nothing to store: the save returns false and leaves no empty
    // file behind.
    EXPECT_FALSE (presets.savePreset ("Empty"));
    EXPECT_FALSE (presetFolder().getChildFile ("Empty.mdp").exists());
    EXPECT_FALSE (presets.loadPreset ("Nowhere"));
    // The manager publishes its Presets node even for a device without a state or any files, so
    // the list is present but empty.
    EXPECT_TRUE (device.getChildWithName ("Presets").isValid());
}

TEST (PresetCommandPayload, TheNameIsTheValueItselfOrTheFirstElementOfAnArray)
{
    struct Case { const char* what; juce::var payload; juce::String name; };
    // An array gives the text of its first element, so { 12 } becomes "12" just as a bare 12 does.
    // A nested array, bytes or an object gives an empty name, which savePreset() and loadPreset()
    // then refuse.
    const Case cases[] {
        { "an array", juce::Array<juce::var> { "A", "B" }, "A" },
        { "a number in an array", juce::Array<juce::var> { 12 }, "12" },
        { "the bare name", "bare text", "bare text" },
        { "a bare number", 12, "12" },
        { "an empty array", juce::Array<juce::var>(), "" },
        { "nothing", {}, "" },
        { "an array in an array", juce::Array<juce::var> { juce::Array<juce::var> { "A" } }, "" },
        { "bytes", juce::MemoryBlock ("A", 1), "" },
        { "an object", new juce::DynamicObject(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::getPresetName (c.payload), c.name) << c.what;
}

// A client's name is cleaned as peers' names are: what reaches the file name reads as it is stored.
TEST_F (PresetTest, ANameFromAClientIsCleanedBeforeItNamesAFile)
{
    auto device = makeDevice (juce::CharPointer_UTF8 ("TAVRA\u202e" "ARVAT"));
    PresetManager presets (device);
    // The direction override becomes a space, and the line break with the spaces after it shrinks
    // to one, which gives "Mix gpj.exe B". Given raw to savePreset(), such a name would be
    // refused, so the cleaning has to come first.
    const auto fromClient = PresetManager::getPresetName (juce::Array<juce::var> { juce::String (juce::CharPointer_UTF8 ("Mix\u202e" "gpj.exe\r\n  B")) });

    EXPECT_EQ (fromClient, "Mix gpj.exe B");
    ASSERT_TRUE (presets.savePreset (fromClient));
    EXPECT_TRUE (presets.loadPreset (fromClient));
    // One file in the whole tree: the device's name is cleaned in the same way for its folder,
    // where "TAVRA ARVAT" has a space in place of the override.
    EXPECT_EQ (filesBelowConfigHome(), juce::StringArray ("Maronel/MaronelDeviceManager/TAVRA ARVAT/presets/Mix gpj.exe B.mdp"));
    EXPECT_EQ (listedPresets (device), juce::StringArray ("Mix gpj.exe B"));

    const auto longName = PresetManager::getPresetName (juce::Array<juce::var> { juce::String::repeatedString ("N", 5000) });
    // Cut from 5000 characters to 64, and the shortened name has to be one that savePreset()
    // accepts.
    EXPECT_EQ (longName.length(), 64);
    EXPECT_TRUE (presets.savePreset (longName));
}
