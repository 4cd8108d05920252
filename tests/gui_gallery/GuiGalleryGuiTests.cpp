#include "DrawnContrast.h"
#include "Gallery.h"
#include "ImageDifference.h"

#include "tests/support/TemporaryFolder.h"
#include "tests/support/TextContrast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using tavra::test::gallery::Gallery;
using tavra::test::gallery::ImageDifference;
using tavra::test::gallery::galleryTimeLimitMs;

namespace
{
    /** Distinct colours in the image, counted up to a limit. */
    size_t countColours (const juce::Image& image, size_t limit)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight() && colours.size() < limit; ++y)
            for (int x = 0; x < image.getWidth() && colours.size() < limit; ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return colours.size();
    }

    const juce::File references { TAVRA_GUI_GALLERY_REFERENCES };

    /** Where a mismatch leaves the new picture and the difference image for a person to open: a folder for
        each test, emptied when it starts.
    */
    juce::File differencesOf (const char* test)
    {
        const auto folder = juce::File (TAVRA_GUI_GALLERY_DIFFERENCES).getChildFile (test);
        folder.deleteRecursively();
        return folder;
    }

    const char* const regenerate = "When the change is meant, look at the new picture and then run "
                                   "scripts/update-gallery-references.sh.";

    /** The gallery run once for the suite, into a folder of its own. */
    class GuiGallery : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            folder = std::make_unique<tavra::test::TemporaryFolder>();

            juce::ChildProcess gallery;
            ASSERT_TRUE (gallery.start (juce::StringArray { TAVRA_GUI_GALLERY, folder->getFolder().getFullPathName() }));
            ASSERT_TRUE (gallery.waitForProcessToFinish (galleryTimeLimitMs));
            output = gallery.readAllProcessOutput();
            exitCode = gallery.getExitCode();

            pictureNames.addLines (getFile (Gallery::indexFileName).loadFileAsString());
            pictureNames.removeEmptyStrings();

            juce::StringArray lines;
            lines.addLines (getFile (Gallery::switchedIndexFileName).loadFileAsString());
            lines.removeEmptyStrings();

            for (const auto& line : lines)
                switchedPictures.push_back ({ line.upToFirstOccurrenceOf ("\t", false, false), line.fromFirstOccurrenceOf ("\t", false, false) });
        }

        static void TearDownTestSuite()     { folder.reset(); }

        static juce::File getFile (const juce::String& name)  { return folder->getChildFile (name); }

        static inline std::unique_ptr<tavra::test::TemporaryFolder> folder;
        static inline juce::String output;
        static inline juce::uint32 exitCode = 1;
        static inline juce::StringArray pictureNames;

        /** A window switched to a scheme after it was built, and the picture of it built in that scheme. */
        struct SwitchedPicture { juce::String name, builtInScheme; };
        static inline std::vector<SwitchedPicture> switchedPictures;
    };

    /** Keeps the new picture, and the difference when there is one, where the failure message names them. */
    juce::String keepForAPerson (const juce::File& differences, const juce::File& snapshotFile, const ImageDifference* difference)
    {
        differences.createDirectory();
        const auto keptSnapshot = differences.getChildFile (snapshotFile.getFileName());
        snapshotFile.copyFileTo (keptSnapshot);

        if (difference == nullptr)
            return "The new picture is " + keptSnapshot.getFullPathName() + ".";

        const auto differenceFile = differences.getChildFile (snapshotFile.getFileNameWithoutExtension() + ".difference.png");
        juce::FileOutputStream out (differenceFile);
        juce::PNGImageFormat().writeImageToStream (difference->getImage(), out);
        return "The difference (changed pixels red) is " + differenceFile.getFullPathName() + ", the new picture "
             + keptSnapshot.getFullPathName() + ".";
    }
}

TEST_F (GuiGallery, WritesASnapshotOfEveryControlInEveryScheme)
{
    EXPECT_EQ (exitCode, 0u) << output;

    // Both programs, both schemes: the sheets of the framework's controls alone make this many.
    EXPECT_GE (pictureNames.size(), 28);

    for (const auto& name : pictureNames)
    {
        const auto image = juce::ImageFileFormat::loadFrom (getFile (name + ".png"));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_GT (image.getWidth() * image.getHeight(), 10000) << name;

        // A blank or single-colour picture has drawn nothing; text alone brings dozens of shades.
        EXPECT_GE (countColours (image, 20), 20u) << name;
    }
}

TEST_F (GuiGallery, DrawsEveryPictureAsItsReferenceShowsIt)
{
    ASSERT_EQ (exitCode, 0u) << output;
    ASSERT_FALSE (pictureNames.isEmpty());
    const auto differences = differencesOf ("references");

    for (const auto& name : pictureNames)
    {
        const auto snapshotFile = getFile (name + ".png");
        const auto referenceFile = references.getChildFile (name + ".png");

        if (! referenceFile.existsAsFile())
        {
            ADD_FAILURE() << name << " has no reference. " << keepForAPerson (differences, snapshotFile, nullptr) << " " << regenerate;
            continue;
        }

        const ImageDifference difference (juce::ImageFileFormat::loadFrom (snapshotFile), juce::ImageFileFormat::loadFrom (referenceFile));

        if (! difference.matches())
            ADD_FAILURE() << name << " differs from its reference: it " << difference.describe() << ". "
                          << keepForAPerson (differences, snapshotFile, &difference) << " " << regenerate;
    }

    // A reference whose picture is no longer drawn means a sheet was lost.
    for (const auto& file : references.findChildFiles (juce::File::findFiles, false, "*.png"))
        EXPECT_TRUE (pictureNames.contains (file.getFileNameWithoutExtension()))
            << file.getFileName() << " is no longer drawn by the gallery. If that is meant, run scripts/update-gallery-references.sh.";
}

TEST_F (GuiGallery, AWindowSwitchedToASchemeLooksAsOneBuiltInIt)
{
    ASSERT_EQ (exitCode, 0u) << output;

    // Both ways, the program's windows and panels: among them the main window, the mixer and the system panel's tabs.
    EXPECT_GE (switchedPictures.size(), 40u);

    for (const auto* name : { "control-light-to-dark-main-window", "control-dark-to-light-main-window", "control-dark-to-light-mixer-window",
                              "control-light-to-dark-system-renderer-connected", "control-dark-to-light-system-renderer-connected" })
        EXPECT_TRUE (std::any_of (switchedPictures.begin(), switchedPictures.end(), [name] (const auto& p) { return p.name == name; })) << name;

    const auto differences = differencesOf ("switched");

    for (const auto& [name, builtInScheme] : switchedPictures)
    {
        ASSERT_TRUE (pictureNames.contains (builtInScheme)) << name;
        const auto snapshotFile = getFile (name + ".png");
        const ImageDifference difference (juce::ImageFileFormat::loadFrom (snapshotFile),
                                          juce::ImageFileFormat::loadFrom (getFile (builtInScheme + ".png")));

        // A control that keeps a colour it read before the switch shows the old scheme's colour there.
        if (! difference.matches())
            ADD_FAILURE() << name << " differs from " << builtInScheme << ", built in the scheme it was switched to: it "
                          << difference.describe() << ". " << keepForAPerson (differences, snapshotFile, &difference);
    }
}

TEST_F (GuiGallery, EveryEnabledTextItDrawsCanBeRead)
{
    ASSERT_EQ (exitCode, 0u) << output;

    juce::StringArray lines;
    lines.addLines (getFile (Gallery::contrastFileName).loadFileAsString());
    lines.removeEmptyStrings();

    std::set<juce::String> measured, drawn, comboArrows;
    int marks = 0, hovered = 0, exempt = 0;
    using tavra::test::gallery::DrawnContrast;

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});
        ASSERT_EQ (fields.size(), 4) << line;
        ASSERT_TRUE (fields[1] == "text" || fields[1] == "mark" || fields[1] == "dim" || fields[1] == "exempt") << line;

        // A mark is exempt only by one of the named rules, said on its line.
        if (fields[1] == "exempt")
        {
            const auto rule = fields[2].fromLastOccurrenceOf ("(exempt: ", false, false).upToFirstOccurrenceOf (")", false, false);
            EXPECT_TRUE (std::any_of (std::begin (DrawnContrast::everyExemption), std::end (DrawnContrast::everyExemption),
                                      [&] (auto e) { return DrawnContrast::nameOf (e) == rule; })) << line;
            ++exempt;
        }

        measured.insert (fields[0]);

        if (fields[2].startsWith ("drawn "))
            drawn.insert (fields[0]);

        if (fields[1] == "mark" && fields[2].startsWith ("drawn mark ") && fields[2].contains ("ComboBox"))
            comboArrows.insert (fields[0]);

        // Text must read; a mark or icon without text need only stand out; one dim by design is held to nothing.
        const auto limit = fields[1] == "text" ? tavra::test::legibleContrast
                         : fields[1] == "mark" ? tavra::test::visibleMarkContrast : 1.0;
        EXPECT_GE (fields[3].getDoubleValue(), limit) << fields[0] << ": " << fields[1] << " " << fields[2];
        marks += fields[1] == "mark" ? 1 : 0;
        hovered += fields[2].endsWith ("under the mouse") ? 1 : 0;
    }

    // Every picture has text, measured control by control: buttons, room outputs, labels, combo boxes,
    // editors, tabs, groups, menu rows, alert buttons.
    juce::StringArray everyPicture (pictureNames);

    for (const auto& switched : switchedPictures)
        everyPicture.add (switched.name);

    for (const auto& name : everyPicture)
    {
        if (! name.endsWith ("states")) // shows only the states under the mouse, and disabled ones
        {
            EXPECT_EQ (measured.count (name), 1u) << name;
        }
    }

    // Every picture of the control program, built in its scheme and switched to it, is measured as drawn
    // too: each text and mark it draws, the numbers on scales, curves and meters and the marks of knobs included.
    for (const auto& name : everyPicture)
        if (name.startsWith ("control-") && ! name.endsWith ("-menu"))
        {
            EXPECT_EQ (drawn.count (name), 1u) << name << " is not measured as drawn";
        }

    EXPECT_GT (lines.size(), 150);

    // Icons and badges, and buttons under the mouse, are measured too; so are the hairlines (ticks, rings,
    // arrows, separators), and of those only what decorates is exempt.
    EXPECT_GT (marks, 20);
    EXPECT_GT (exempt, 0);

    // A drop-down's arrow is a hairline mark: the EQ window's header channel arrow is measured in both schemes.
    for (const auto* picture : { "control-dark-eq-window", "control-light-eq-window", "control-dark-monitor-panel", "control-light-monitor-panel" })
        EXPECT_EQ (comboArrows.count (picture), 1u) << picture << ": no drop-down arrow measured";
    EXPECT_GT (hovered, 100);
}
