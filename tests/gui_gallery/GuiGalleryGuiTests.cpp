#include "tests/support/TemporaryFolder.h"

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
}

TEST (GuiGallery, WritesASnapshotOfEveryControlInEveryScheme)
{
    tavra::test::TemporaryFolder folder;

    juce::ChildProcess gallery;
    ASSERT_TRUE (gallery.start (juce::StringArray { TAVRA_GUI_GALLERY, folder.getFolder().getFullPathName() }));
    ASSERT_TRUE (gallery.waitForProcessToFinish (60000));
    EXPECT_EQ (gallery.getExitCode(), 0u) << gallery.readAllProcessOutput();

    juce::StringArray names;

    for (auto* scheme : { "control-dark-", "control-light-" })
        for (auto* sheet : { "buttons", "button-states", "combos-labels-editors", "tabs-groups-scrollbars", "menu", "alert",
                                  "alert-editor" })
            names.add (juce::String (scheme) + sheet + ".png");

    for (auto* scheme : { "server-dark-", "server-light-" })
        for (auto* sheet : { "approval", "alert", "menu", "buttons", "button-states", "combos-labels-editors",
                                  "tabs-groups-scrollbars" })
            names.add (juce::String (scheme) + sheet + ".png");

    for (const auto& name : names)
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_GT (image.getWidth() * image.getHeight(), 10000) << name;

        // A blank or single-colour picture has drawn nothing; text alone brings dozens of shades.
        EXPECT_GE (countColours (image, 20), 20u) << name;
    }
}
