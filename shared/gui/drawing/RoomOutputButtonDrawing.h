#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** The background of a room output button (ButtonStyle::roomOutput): a dot that is lit
        unless the output is muted or silenced by another output's solo, a ring in place of the dot while
        soloed, a half-transparent halo while selected in setup mode. The bottom 12 pixels are left to the
        caption. A button that is not an IRoomOutputButton draws nothing.
    */
    struct RoomOutputButtonDrawing
    {
        /** fill: the background colour the framework passes, already pressed or highlighted. */
        static void drawBackground (juce::Graphics& g, juce::Button& button, juce::Colour fill, bool highlighted, bool down);
    };
}
