#include "tests/support/TemporaryFolder.h"
#include "tests/support/TextContrast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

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

    juce::StringArray pictureNames()
    {
        juce::StringArray names;

        for (auto* scheme : { "control-dark-", "control-light-" })
            for (auto* sheet : { "buttons", "button-states", "combos-labels-editors", "tabs-groups-scrollbars", "menu", "alert",
                                 "alert-editor" })
                names.add (juce::String (scheme) + sheet);

        for (auto* scheme : { "server-dark-", "server-light-" })
            for (auto* sheet : { "approval", "alert", "menu", "buttons", "button-states", "combos-labels-editors",
                                 "tabs-groups-scrollbars" })
                names.add (juce::String (scheme) + sheet);

        return names;
    }

    /** The gallery run once for the suite, into a folder of its own. */
    class GuiGallery : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            folder = std::make_unique<tavra::test::TemporaryFolder>();

            juce::ChildProcess gallery;
            ASSERT_TRUE (gallery.start (juce::StringArray { TAVRA_GUI_GALLERY, folder->getFolder().getFullPathName() }));
            ASSERT_TRUE (gallery.waitForProcessToFinish (60000));
            output = gallery.readAllProcessOutput();
            exitCode = gallery.getExitCode();
        }

        static void TearDownTestSuite()     { folder.reset(); }

        static juce::File getFile (const juce::String& name)  { return folder->getChildFile (name); }

        static inline std::unique_ptr<tavra::test::TemporaryFolder> folder;
        static inline juce::String output;
        static inline juce::uint32 exitCode = 1;
    };
}

TEST_F (GuiGallery, WritesASnapshotOfEveryControlInEveryScheme)
{
    EXPECT_EQ (exitCode, 0u) << output;

    for (const auto& name : pictureNames())
    {
        const auto image = juce::ImageFileFormat::loadFrom (getFile (name + ".png"));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_GT (image.getWidth() * image.getHeight(), 10000) << name;

        // A blank or single-colour picture has drawn nothing; text alone brings dozens of shades.
        EXPECT_GE (countColours (image, 20), 20u) << name;
    }
}

TEST_F (GuiGallery, EveryEnabledTextItDrawsCanBeRead)
{
    ASSERT_EQ (exitCode, 0u) << output;

    juce::StringArray lines;
    lines.addLines (getFile ("contrast.tsv").loadFileAsString());
    lines.removeEmptyStrings();

    std::set<juce::String> measured;

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});
        ASSERT_EQ (fields.size(), 3) << line;
        measured.insert (fields[0]);
        EXPECT_GE (fields[2].getDoubleValue(), tavra::test::legibleContrast) << fields[0] << ": " << fields[1];
    }

    // Every picture has text, measured control by control: buttons, room outputs, labels, combo boxes,
    // editors, tabs, groups, menu rows, alert buttons.
    for (const auto& name : pictureNames())
    {
        if (! name.endsWith ("button-states")) // shows only the states under the mouse, and disabled ones
        {
            EXPECT_EQ (measured.count (name), 1u) << name;
        }
    }

    EXPECT_GT (lines.size(), 150);
}
