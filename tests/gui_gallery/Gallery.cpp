/*
 * Turns components and menus into PNG files, and collects along the way the names and contrast
 * measurements that go with them. The name lists and the report stay in memory until finish()
 * writes them, so it has to be called after the last picture. A failure is printed and remembered
 * in ok while drawing goes on, and finish() then returns false. The sheet lists hold makers rather
 * than components, so a sheet is built only when its maker is called, under the look-and-feel that
 * is the default at that moment.
 */
#include "Gallery.h"

#include "BasicControlSheets.h"
#include "ControlFrameSheets.h"
#include "ControlWidgetSheets.h"

#include <iostream>

namespace tavra::test::gallery
{
    Gallery::Gallery (const juce::File& outputFolder) : folder (outputFolder) {}

    void Gallery::picture (juce::Component& component, const juce::String& name)
    {
        names.add (name);
        write (component.createComponentSnapshot (component.getLocalBounds()), name);
        report.addControls (component, name);

        if (measuresDrawing)
            report.addDrawn (component, name);
    }

    // The menu is not a sheet, so TAVRA_GALLERY_ONLY does not leave it out.
    void Gallery::menu (juce::LookAndFeel& lf, const juce::String& name)
    {
        names.add (name);
        write (menuImage (lf), name);
        report.addMenu (lf, menuRows(), name);
    }

    void Gallery::switchedPicture (juce::Component& component, const juce::String& name, const juce::String& builtInScheme)
    {
        // Kept out of names, because those pictures are compared with references, while this one
        // is compared with the picture named after the tab.
        switched.add (name + "\t" + builtInScheme);
        write (component.createComponentSnapshot (component.getLocalBounds()), name);
        report.addControls (component, name);

        if (measuresDrawing)
            report.addDrawn (component, name);
    }

    void Gallery::pictures (const std::vector<NamedSheet>& sheets, const juce::String& prefix)
    {
        // The filter sees the name without the prefix, and an unwanted sheet is never built. Each
        // sheet is destroyed before the next is made.
        for (const auto& sheet : sheets)
            if (isWanted (sheet.name))
                picture (*sheet.make(), prefix + sheet.name);
    }

    bool Gallery::isWanted (const juce::String& sheetName)
    {
        // While a drawing is being worked on, the gallery can draw only the sheets whose names hold a text.
        const auto only = juce::SystemStats::getEnvironmentVariable ("TAVRA_GALLERY_ONLY", {});
        // The match is case-sensitive: "frame" keeps both "frame" and "frame-bypassed", "Frame"
        // neither.
        return only.isEmpty() || sheetName.contains (only);
    }

    std::vector<NamedSheet> Gallery::basicControlSheets()
    {
        return { { "buttons", [] { return buttonsSheet(); } },
                 { "button-states", [] { return buttonStatesSheet(); } },
                 { "combos-labels-editors", [] { return combosLabelsAndEditorsSheet(); } },
                 { "tabs-groups-scrollbars", [] { return tabsGroupsAndScrollBarsSheet(); } } };
    }

    std::vector<NamedSheet> Gallery::controlProgramSheets()
    {
        std::vector<NamedSheet> sheets {
            { "widget-knobs", [] { return knobsSheet(); } },
            { "widget-knob-states", [] { return knobStatesSheet(); } },
            { "widget-faders", [] { return fadersSheet(); } },
            { "widget-buttons", [] { return parameterButtonsSheet(); } },
            { "widget-button-states", [] { return parameterButtonStatesSheet(); } },
            { "widget-fields", [] { return parameterFieldsSheet(); } },
            { "frame", [] { return controlFrameSheet(); } },
            { "frame-bypassed", [] { return controlFrameSheet (true); } } };

        for (const auto& [name, make] : getRegisteredSheets())
            sheets.push_back ({ name, make });

        return sheets;
    }

    void Gallery::write (const juce::Image& image, const juce::String& name)
    {
        // A name used twice would keep only the later picture.
        if (written.contains (name))
        {
            std::cerr << "picture " << name << " written twice" << std::endl;
            ok = false;
        }

        written.add (name);

        const auto file = folder.getChildFile (name + ".png");
        // FileOutputStream appends to an existing file, so a picture left by an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            ok = false;
        }
    }

    bool Gallery::finish()
    {
        for (const auto& [file, lines] : { std::pair { indexFileName, &names }, std::pair { switchedIndexFileName, &switched } })
        {
            const auto index = folder.getChildFile (file);

            // Plain UTF-8 with "\n" on every platform. An empty list still leaves one empty line,
            // which readers have to drop.
            if (! index.replaceWithText (lines->joinIntoString ("\n") + "\n", false, false, "\n"))
            {
                std::cerr << "cannot write " << index.getFullPathName() << std::endl;
                ok = false;
            }
        }

        // The report comes first in the condition so that it is written even when something failed
        // before.
        return report.write (folder.getChildFile (contrastFileName)) && ok;
    }
}
