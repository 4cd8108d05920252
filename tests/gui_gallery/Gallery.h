#pragma once

#include "ContrastReport.h"

#include "shared/gui/AlertWindowManager.h"

namespace tavra::test::gallery
{
    /** How long one run of the gallery program may take: its tests run beside every other test. */
    inline constexpr int galleryTimeLimitMs = 240000;

    /** Writes the pictures into a folder and measures the text they show. Beside the pictures it writes
        pictures.txt, the name of every picture one a line, which the gallery's test reads, and
        contrast.tsv (ContrastReport).
    */
    class Gallery
    {
    public:
        static constexpr const char* indexFileName = "pictures.txt";
        static constexpr const char* contrastFileName = "contrast.tsv";

        explicit Gallery (const juce::File& folder);

        void picture (juce::Component& component, const juce::String& name);
        void alert (const shared::ui::AlertWindowManager::Request& request, const juce::String& name);
        void menu (juce::LookAndFeel& lf, const juce::String& name);

        /** The pictures of the framework's controls that both programs' look-and-feels draw. */
        void basicControls (const juce::String& prefix);

        /** The pictures of the control program's own widgets, bound to the fixture device. */
        void controlWidgets (const juce::String& prefix);

        /** The control program's main window frame: its header over the control bar. */
        void controlFrame (const juce::String& prefix);

        /** The sheets that files of sheets registered themselves (RegisteredSheet). */
        void registeredSheets (const juce::String& prefix);

        /** Writes the index and the contrasts; false when anything could not be written. */
        bool finish();

    private:
        void write (const juce::Image& image, const juce::String& name);

        juce::File folder;
        juce::StringArray names;
        ContrastReport report;
        bool ok = true;
    };
}
