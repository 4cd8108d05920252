// The export of one profile slot to a ".tpf" file, with the file chooser answered by the test.

#include "control_app/shell/ProfileExportDialogue.h"
#include "tests/control_app/shell/ProfileDialogueTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::profiledialogues;

namespace
{
    struct ProfileExport : ::testing::Test, DialogueFixture
    {
        ProfileExport()
        {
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
    exports.exportProfile (host, device.device, -1, {});

    ASSERT_TRUE (chosen.existsAsFile());
    const auto read = shared::readProfileFile (chosen, true, "Devices");
    const auto profiles = read.getChildWithName ("Device").getChildWithName ("State").getChildWithName ("Profiles");
    ASSERT_TRUE (profiles.isValid());
    EXPECT_EQ (valueOf (profiles.getChildWithProperty ("index", 0), "name").toString(), "STUDIO A");
}

TEST_F (ProfileExport, AnotherSlotIsRecalledFirstAndWrittenOnceTheDeviceHasSwitched)
{
    exports.exportProfile (host, device.device, 2, "ATMOS 7.1.4");

    EXPECT_EQ ((int) valueOf (profiles(), "CurProfile"), 2);
    EXPECT_FALSE (chosen.existsAsFile());

    setValue (profiles(), "profileMgrDone", 1);
    EXPECT_TRUE (chosen.existsAsFile());
}

TEST_F (ProfileExport, TheChooserOpensInTheWorkingFolderFirstAndThenWhereTheLastExportWent)
{
    exports.exportProfile (host, device.device, 0, "STUDIO A");
    exports.exportProfile (host, device.device, 0, "A/B");

    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0], juce::File::getCurrentWorkingDirectory().getChildFile ("STUDIO A.tpf"));
    EXPECT_EQ (presets[1].getParentDirectory(), folder.getFolder());
    EXPECT_EQ (presets[1].getFileName(), juce::File::createLegalFileName ("A/B") + ".tpf");
}

TEST_F (ProfileExport, WithoutACurrentProfileItSaysSoAndWritesNothing)
{
    setValue (profiles(), "CurProfile", 40);
    exports.exportProfile (host, device.device, -1, {});

    auto* error = waitForAlert (alerts, "Export Error");
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getMessage(), "No active profile found.");
    EXPECT_TRUE (presets.empty());
    answer (alerts, "Export Error", "OKAY");
}
