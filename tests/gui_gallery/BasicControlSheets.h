#pragma once

#include "GallerySheet.h"

#include "tests/support/TextContrast.h"

#include <span>

// The sheets of the framework's controls as both programs' look-and-feels draw them.
namespace tavra::test::gallery
{
    /** The states a button is shown in besides at rest. */
    enum class ShownState { over, down, disabled, downWhileOn };
    inline constexpr ShownState shownStates[] = { ShownState::over, ShownState::down, ShownState::disabled, ShownState::downWhileOn };

    /** Puts a button placed on a sheet into the state (made on, for downWhileOn, by whoever made it). Call
        it once the button is shown: becoming visible resets a button's state from the mouse.
    */
    void show (juce::Button& button, ShownState state);

    /** Text buttons of every style, off and on, and the room output buttons in each state. */
    std::unique_ptr<GallerySheet> buttonsSheet();

    /** The states the buttons sheet does not show: under the mouse, pressed, disabled, and pressed while on. */
    std::unique_ptr<GallerySheet> buttonStatesSheet();

    std::unique_ptr<GallerySheet> combosLabelsAndEditorsSheet();
    std::unique_ptr<GallerySheet> tabsGroupsAndScrollBarsSheet();

    /** The rows of the menu picture: one of every kind a popup menu draws. */
    std::span<const MenuRow> menuRows();

    /** A popup menu's rows drawn as the menu window draws them. */
    juce::Image menuImage (juce::LookAndFeel& lf);
}
