/*
 * Supplies the colours of the server's light scheme. The constructor asks the static getPalette(),
 * which on its first call merges the shared light palette with the table here; later calls return
 * that same object.
 */
#include "device_server/app/TeskLightLookAndFeel.h"

#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/ColourIds.h"

namespace deviceserver
{
    using namespace shared::ui;

    TeskLightLookAndFeel::TeskLightLookAndFeel()
        : TeskLookAndFeel (getPalette())
    {
    }

    const Palette& TeskLightLookAndFeel::getOverrides()
    {
        // The window, button and outline colours are all 0xffd5d5d5, so an outlined button that is
        // neither hovered nor pressed shows no edge against the window. Changing just one of the
        // three makes an edge appear.
        static const Palette overrides {
            { juce::ResizableWindow::backgroundColourId,    0xffd5d5d5 },
            { juce::TextButton::buttonColourId,             0xffd5d5d5 },
            { juce::TextButton::textColourOffId,            0xff4d4d4c },
            { juce::TextButton::textColourOnId,             0xff4d4d4c },
            { juce::Slider::thumbColourId,                  0xffffffff },
            { juce::Slider::textBoxTextColourId,            0xff000000 },
            { juce::ComboBox::backgroundColourId,           0xffd5d5d5 },
            { juce::ScrollBar::backgroundColourId,          0xff141414 },
            { juce::ScrollBar::thumbColourId,               0xff3c3c3b },
            { juce::TextEditor::focusedOutlineColourId,     0x660c0c0c }, // the outline colour at alpha 0.4
            { outlineColourId,                              0xffd5d5d5 },
            { eqBandNumberColourId,                         0xff1d1d1b },
            { extendedMeterBackgroundColourId,              0xffd5d5d5 },
            { legacySurfaceColourId,                        0xffededed }
        };

        return overrides;
    }

    const Palette& TeskLightLookAndFeel::getPalette()
    {
        // Both palettes passed in are references to other objects, but the merged one is held here
        // by value, so the returned reference stays valid until the program exits.
        static const auto palette = makePalette (shared::ui::TeskLightLookAndFeel::getPalette(), getOverrides());
        return palette;
    }
}
