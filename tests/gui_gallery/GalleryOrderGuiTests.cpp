/*
 * Runs the gallery program twice, once drawing everything and once only the server's pictures, and
 * compares the server pictures of both runs. Constructing a GalleryRun starts its process and
 * finish() waits for it, so the names, the output and the pictures may be used only after
 * finish().
 */
#include "Gallery.h"
#include "ImageDifference.h"

#include "tests/support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using tavra::test::gallery::Gallery;
using tavra::test::gallery::ImageDifference;
using tavra::test::gallery::galleryTimeLimitMs;

namespace
{
    /** Runs the gallery into a folder of its own; the arguments follow the folder. */
    struct GalleryRun
    {
        explicit GalleryRun (const juce::StringArray& arguments)
        {
            juce::StringArray command { TAVRA_GUI_GALLERY, folder.getFolder().getFullPathName() };
            command.addArray (arguments);
            // Started here and awaited in finish(), so two runs constructed together work side by
            // side.
            started = process.start (command);
        }

        bool finish()
        {
            // On this path output stays empty, and the failure message has nothing to show.
            if (! started || ! process.waitForProcessToFinish (galleryTimeLimitMs))
                return false;

            // Read before the exit code is judged, so that a failed run can still show what it
            // printed.
            output = process.readAllProcessOutput();
            names.addLines (folder.getChildFile (Gallery::indexFileName).loadFileAsString());
            names.removeEmptyStrings();
            return process.getExitCode() == 0;
        }

        juce::Image load (const juce::String& name) const
        {
            return juce::ImageFileFormat::loadFrom (folder.getChildFile (name + ".png"));
        }

        tavra::test::TemporaryFolder folder;
        juce::ChildProcess process;
        bool started = false;
        juce::String output;
        juce::StringArray names;
    };
}

TEST (GalleryOrder, DrawsTheServerPicturesAsAServerThatDrewNothingElse)
{
    // The control program's pictures, drawn first in the same process, must leave no trace in them.
    GalleryRun everything ({}), serverAlone ({ "server" });
    ASSERT_TRUE (everything.finish()) << everything.output;
    ASSERT_TRUE (serverAlone.finish()) << serverAlone.output;
    // Without names the loop below would compare nothing and the test would pass.
    ASSERT_FALSE (serverAlone.names.isEmpty());

    for (const auto& name : serverAlone.names)
    {
        ASSERT_TRUE (name.startsWith ("server-")) << name;
        ASSERT_TRUE (everything.names.contains (name)) << name;

        const ImageDifference difference (everything.load (name), serverAlone.load (name));
        EXPECT_TRUE (difference.matches()) << name << " " << difference.describe();
    }
}
