#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavra::test
{
    /** The test display as a user's hands and eyes reach it: top-level windows found by their title, and
        pointer and key events sent through the XTest extension, so that they take the X server's own path
        into the program. Kept free of JUCE, whose names clash with Xlib's macros. Every sending call
        returns once the X server has the events; the program may not have handled them yet.
    */
    class DisplayInput
    {
    public:
        /** Opens $DISPLAY. */
        DisplayInput();
        ~DisplayInput();

        /** The display is open and has the XTest extension. */
        bool isUsable() const noexcept;

        struct Area
        {
            unsigned long window = 0;
            int x = 0, y = 0, width = 0, height = 0;   // on the screen
        };

        /** The mapped top-level window of that title (_NET_WM_NAME, else WM_NAME), where the X server
            has it: a window manager, or none, may have placed it anywhere.
        */
        std::optional<Area> findWindow (const std::string& title) const;

        /** Where the X server has that window now, at its size now; empty once it is no longer mapped. */
        std::optional<Area> areaOf (unsigned long window) const;

        /** Raises the window above the others, so that a click there reaches it. */
        void raise (const Area& window) const;

        /** Moves the pointer to the screen position and clicks the left button there. */
        void click (int screenX, int screenY) const;

        /** Moves the pointer without a button. */
        void moveTo (int screenX, int screenY) const;

        /** Presses or releases a pointer button (1 left, 2 middle, 3 right) where the pointer is. */
        void pressButton (int button) const;
        void releaseButton (int button) const;

        /** Presses the left button at one point, moves in even steps to the other, pausing between steps
            as a hand would (so that the program sees each step), and releases it there.
        */
        void drag (int fromX, int fromY, int toX, int toY, int steps = 10, int pauseMs = 15) const;

        /** Turns the wheel where the pointer is: positive away from the user (up), one event per notch. */
        void scroll (int notches) const;

        /** Presses and releases a key chord written as X key names joined by '+', modifiers first:
            "Return", "ctrl+shift+x", "ctrl+5", "alt+F4". False when a name has no key on this display.
        */
        bool pressKeys (const std::string& chord) const;

        /** The window's pixels as 0xRRGGBB, row by row; empty when they cannot be read. */
        std::vector<std::uint32_t> capture (const Area& window) const;

        /** A part of the window (x, y, width, height relative to it), as capture gives the whole. */
        std::vector<std::uint32_t> capture (const Area& window, int x, int y, int width, int height) const;

        /** Pixels that differ between two captures of one size (all of them when the sizes differ). */
        static std::size_t countDifferences (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

    private:
        /** Releases every pointer button and key held down on the display, by whoever pressed it. */
        void releaseEverything() const;

        void* display = nullptr;
        bool hasXTest = false;

        DisplayInput (const DisplayInput&) = delete;
        DisplayInput& operator= (const DisplayInput&) = delete;
    };
}
