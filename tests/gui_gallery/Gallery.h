#pragma once

#include "ContrastReport.h"
#include "RegisteredSheet.h"

#include "shared/gui/AlertWindowManager.h"

#include <vector>

namespace tavra::test::gallery
{
    /** How long one run of the gallery program may take: its tests run beside every other test. */
    inline constexpr int galleryTimeLimitMs = 240000;

    /** A picture's name without its program and scheme, and what draws it. */
    struct NamedSheet
    {
        juce::String name;
        SheetMaker make;
    };

    /** Writes the pictures into a folder and measures the text they show. Beside the pictures it writes
        pictures.txt, the name of every picture one a line, which the gallery's test reads and the
        references follow; switched.txt, a line for every picture of a window switched to its scheme
        after it was built: its name and the name of the picture built in that scheme, tab-separated; and
        contrast.tsv (ContrastReport), which measures both kinds.
    */
    class Gallery
    {
    public:
        static constexpr const char* indexFileName = "pictures.txt";
        static constexpr const char* switchedIndexFileName = "switched.txt";
        static constexpr const char* contrastFileName = "contrast.tsv";

        explicit Gallery (const juce::File& folder);

        void picture (juce::Component& component, const juce::String& name);
        void menu (juce::LookAndFeel& lf, const juce::String& name);

        /** The picture of a component built in another scheme and switched to this one; it should show what
            the picture of the other name, built in this scheme, shows.
        */
        void switchedPicture (juce::Component& component, const juce::String& name, const juce::String& builtInScheme);

        /** Draws each sheet, named with the prefix. */
        void pictures (const std::vector<NamedSheet>& sheets, const juce::String& prefix);

        /** False for a sheet left out by TAVRA_GALLERY_ONLY (a text its name must hold), which a person
            sets to draw only the pictures being worked on; unset, every sheet is drawn.
        */
        static bool isWanted (const juce::String& sheetName);

        /** The framework's controls that both programs' look-and-feels draw. */
        static std::vector<NamedSheet> basicControlSheets();

        /** The control program's own: its widgets bound to the fixture device, its main window frame (its
            header over the control bar), and the sheets that files of sheets registered (RegisteredSheet).
        */
        static std::vector<NamedSheet> controlProgramSheets();

        /** Whether the pictures' drawing is measured too (DrawnContrast), as it is for the control
            program's; not for the device server's, which shows only alerts and its tray menu.
        */
        void setMeasuresDrawing (bool shouldMeasure) noexcept   { measuresDrawing = shouldMeasure; }

        /** Writes the indexes and the contrasts; false when anything could not be written. */
        bool finish();

    private:
        void write (const juce::Image& image, const juce::String& name);

        juce::File folder;
        juce::StringArray names, switched, written;
        ContrastReport report;
        bool measuresDrawing = false;
        bool ok = true;
    };
}
