// The export of one profile slot to a ".tpf" file, with the file chooser answered by the test.

#include "control_app/shell/ProfileExportDialogue.h"
#include "tests/control_app/shell/ProfileDialogueTestSupport.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::profiledialogues;

namespace
{
    // DialogueFixture is a base and so is complete before the members below; chosen can therefore
    // be made from its folder.
    struct ProfileExport : ::testing::Test, DialogueFixture
    {
        ProfileExport()
        {
            // Stands in for the file chooser: it notes the file that was proposed and answers at
            // once with chosen. That member is read only when the chooser is asked, so a test can
            // still change it before it starts the export.
            exports.chooseFile = [this] (juce::Component*, const juce::File& preset, ProfileExportDialogue::FileChosen onChosen)
            {
                presets.push_back (preset);
                onChosen (chosen);
            };
        }

        ProfileExportDialogue exports;
        juce::File chosen = folder.getChildFile ("exported.tpf");
        std::vector<juce::File> presets;
    };
}

TEST_F (ProfileExport, TheCurrentProfileIsWrittenAtOnceAndTheLandedReaderDecryptsIt)
{
    // Slot -1 means the current profile. No switch of the device is needed, so the file must exist
    // as soon as the call returns.
    exports.exportProfile (host, device.device, -1, {});

    ASSERT_TRUE (chosen.existsAsFile());
    // Goes down the levels an export writes, Devices, Device, State and Profiles, and then
    // compares the name stored for slot 0.
    const auto read = shared::readProfileFile (chosen, true, "Devices");
    const auto profiles = read.getChildWithName ("Device").getChildWithName ("State").getChildWithName ("Profiles");
    ASSERT_TRUE (profiles.isValid());
    EXPECT_EQ (valueOf (profiles.getChildWithProperty ("index", 0), "name").toString(), "STUDIO A");
}

TEST_F (ProfileExport, AnotherSlotIsRecalledFirstAndWrittenOnceTheDeviceHasSwitched)
{
    exports.exportProfile (host, device.device, 2, "ATMOS 7.1.4");

    // The recall is visible in the tree at once, but the file has to wait. Writing now would save
    // the settings of the slot the device is just leaving.
    EXPECT_EQ ((int) valueOf (profiles(), "CurProfile"), 2);
    EXPECT_FALSE (chosen.existsAsFile());

    // Plays the device's part: a 1 here reports that the switch is done, and the export is written
    // in reaction to it.
    setValue (profiles(), "profileMgrDone", 1);
    EXPECT_TRUE (chosen.existsAsFile());
}

TEST_F (ProfileExport, TheChooserOpensInTheDocumentsFolderFirstAndThenWhereTheLastExportWent)
{
    // A fresh home: its documents folder, or the home itself when it has none.
    for (const bool hasDocuments : { true, false })
    {
        TemporaryFolder home;
        ScopedEnvironmentVariable homeVariable ("HOME", home.getFolder().getFullPathName());
        const auto documents = home.getChildFile ("Documents");

        if (hasDocuments)
        {
            ASSERT_TRUE (documents.createDirectory());
        }

        // A new dialogue for each pass, because it remembers the folder of its last export and
        // would otherwise not fall back on the home folder.
        ProfileExportDialogue fresh;
        std::vector<juce::File> offered;
        fresh.chooseFile = [&] (juce::Component*, const juce::File& preset, ProfileExportDialogue::FileChosen onChosen)
        {
            offered.push_back (preset);
            onChosen (chosen);
        };

        fresh.exportProfile (host, device.device, 0, "STUDIO A");
        // The first export went to chosen, so this one must propose the same folder. The slash in
        // the name cannot be part of a file name, so the proposal has to use the legal form of it.
        fresh.exportProfile (host, device.device, 0, "A/B");

        ASSERT_EQ (offered.size(), 2u);
        EXPECT_EQ (offered[0], (hasDocuments ? documents : home.getFolder()).getChildFile ("STUDIO A.tpf"));
        EXPECT_EQ (offered[1].getParentDirectory(), folder.getFolder());
        EXPECT_EQ (offered[1].getFileName(), juce::File::createLegalFileName ("A/B") + ".tpf");
    }
}

TEST_F (ProfileExport, AWrittenExportIsConfirmedNamingTheProfileAndTheFile)
{
    // Written at once, over an earlier export, and after the device switched to another slot.
    for (const auto slot : { -1, -1, 2 })
    {
        exports.exportProfile (host, device.device, slot, slot < 0 ? juce::String() : "ATMOS 7.1.4");

        // Only the recalled slot waits for the device to report that it has switched.
        if (slot >= 0)
            setValue (profiles(), "profileMgrDone", 1);

        auto* done = waitForAlert (alerts, "PROFILE EXPORTED");
        ASSERT_NE (done, nullptr) << slot;
        EXPECT_TRUE (done->getMessage().contains (chosen.getFullPathName())) << done->getMessage();
        EXPECT_TRUE (done->getMessage().contains (slot < 0 ? "STUDIO A" : "ATMOS 7.1.4")) << done->getMessage();
        answer (alerts, "PROFILE EXPORTED", "OKAY");
    }
}

TEST_F (ProfileExport, AnExportThatCannotBeWrittenSaysSoNamingTheFileAndWhy)
{
    // A file where the folder would have to be: nothing can be written there, whoever runs the test.
    const auto inTheWay = folder.getChildFile ("notes");
    ASSERT_TRUE (inTheWay.replaceWithText ("x"));
    // The parent of the chosen path is a regular file, so no folder can be created there. This
    // fails for every user, unlike a folder without write permission, which would not stop root.
    chosen = inTheWay.getChildFile ("exported.tpf");
    exports.exportProfile (host, device.device, -1, {});

    auto* error = waitForAlert (alerts, "Export Error");
    ASSERT_NE (error, nullptr);
    EXPECT_TRUE (error->getMessage().contains (chosen.getFullPathName())) << error->getMessage();
    EXPECT_TRUE (error->getMessage().contains (inTheWay.getFullPathName() + " is a file, not a folder")) << error->getMessage();
    // The failed export must leave the file that is in the way untouched.
    EXPECT_EQ (inTheWay.loadFileAsString(), "x");
    answer (alerts, "Export Error", "OKAY");
}

TEST_F (ProfileExport, WithoutACurrentProfileItSaysSoAndWritesNothing)
{
    // No profile in the fixture has index 40, so the current profile cannot be found.
    setValue (profiles(), "CurProfile", 40);
    exports.exportProfile (host, device.device, -1, {});

    auto* error = waitForAlert (alerts, "Export Error");
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getMessage(), "No active profile found.");
    // The check comes before the chooser: the user is not asked for a file that could never be
    // written.
    EXPECT_TRUE (presets.empty());
    answer (alerts, "Export Error", "OKAY");
}
