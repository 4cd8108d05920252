/*
 * Supplies the colours of the server's dark scheme and passes them to the base class when the
 * look-and-feel is constructed.
 */
#include "device_server/app/TeskDarkLookAndFeel.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/ColourIds.h"

namespace deviceserver
{
    using namespace shared::ui;

    TeskDarkLookAndFeel::TeskDarkLookAndFeel()
        : TeskLookAndFeel (getPalette())
    {
    }

    const Palette& TeskDarkLookAndFeel::getOverrides()
    {
        // Colours are ARGB: a leading 0x66 is alpha 102 / 255 = 0.4, and 0xff is opaque.
        static const Palette overrides {
            { juce::ResizableWindow::backgroundColourId,    0xff222222 },
            { juce::TextButton::buttonColourId,             0xff222222 },
            { juce::TextButton::buttonOnColourId,           0xfff0f0f0 },
            { juce::TextButton::textColourOnId,             0xff4d4d4c },
            { juce::TextEditor::focusedOutlineColourId,     0x66f2f2f2 }, // the outline colour at alpha 0.4
            { eqCurveBackgroundColourId,                    0xff222222 },
            { eqSelectedBandNumberColourId,                 0xff575756 },
            { legacySurfaceColourId,                        0xff222222 }
        };

        return overrides;
    }

    const Palette& TeskDarkLookAndFeel::getPalette()
    {
        // The qualified name matters: a plain getPalette() would mean this function and re-enter
        // it while its own static is still being initialised.
        static const auto palette = makePalette (shared::ui::TeskDarkLookAndFeel::getPalette(), getOverrides());
        return palette;
    }
}
