#include "Gallery.h"

#include "BasicControlSheets.h"
#include "ControlFrameSheets.h"
#include "ControlWidgetSheets.h"
#include "RegisteredSheet.h"

#include <iostream>

namespace tavra::test::gallery
{
    Gallery::Gallery (const juce::File& outputFolder) : folder (outputFolder) {}

    void Gallery::picture (juce::Component& component, const juce::String& name)
    {
        write (component.createComponentSnapshot (component.getLocalBounds()), name);
        report.addControls (component, name);
    }

    void Gallery::alert (const shared::ui::AlertWindowManager::Request& request, const juce::String& name)
    {
        picture (*shared::ui::AlertWindowManager::createAlertWindow (request, 0), name);
    }

    void Gallery::menu (juce::LookAndFeel& lf, const juce::String& name)
    {
        write (menuImage (lf), name);
        report.addMenu (lf, menuRows(), name);
    }

    void Gallery::basicControls (const juce::String& prefix)
    {
        picture (*buttonsSheet(), prefix + "buttons");
        picture (*buttonStatesSheet(), prefix + "button-states");
        picture (*combosLabelsAndEditorsSheet(), prefix + "combos-labels-editors");
        picture (*tabsGroupsAndScrollBarsSheet(), prefix + "tabs-groups-scrollbars");
    }

    void Gallery::controlWidgets (const juce::String& prefix)
    {
        picture (*knobsSheet(), prefix + "widget-knobs");
        picture (*knobStatesSheet(), prefix + "widget-knob-states");
        picture (*fadersSheet(), prefix + "widget-faders");
        picture (*parameterButtonsSheet(), prefix + "widget-buttons");
        picture (*parameterButtonStatesSheet(), prefix + "widget-button-states");
        picture (*parameterFieldsSheet(), prefix + "widget-fields");
    }

    void Gallery::controlFrame (const juce::String& prefix)
    {
        picture (*controlFrameSheet(), prefix + "frame");
    }

    void Gallery::registeredSheets (const juce::String& prefix)
    {
        for (const auto& [name, make] : getRegisteredSheets())
            picture (*make(), prefix + name);
    }

    void Gallery::write (const juce::Image& image, const juce::String& name)
    {
        // A name used twice would keep only the later picture.
        if (names.contains (name))
        {
            std::cerr << "picture " << name << " written twice" << std::endl;
            ok = false;
        }

        names.add (name);

        const auto file = folder.getChildFile (name + ".png");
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
        const auto index = folder.getChildFile (indexFileName);

        if (! index.replaceWithText (names.joinIntoString ("\n") + "\n", false, false, "\n"))
        {
            std::cerr << "cannot write " << index.getFullPathName() << std::endl;
            ok = false;
        }

        return report.write (folder.getChildFile (contrastFileName)) && ok;
    }
}
