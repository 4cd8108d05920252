#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavra::test
{
    /** The test display as a user's hands and eyes reach it: top-level windows found by their title, and
        pointer clicks sent through the XTest extension, so that they take the X server's own path into the
        program. Kept free of JUCE, whose names clash with Xlib's macros.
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

        /** Raises the window above the others, so that a click there reaches it. */
        void raise (const Area& window) const;

        /** Moves the pointer to the screen position and clicks the left button there. */
        void click (int screenX, int screenY) const;

        /** The window's pixels as 0xRRGGBB, row by row; empty when they cannot be read. */
        std::vector<std::uint32_t> capture (const Area& window) const;

    private:
        void* display = nullptr;
        bool hasXTest = false;

        DisplayInput (const DisplayInput&) = delete;
        DisplayInput& operator= (const DisplayInput&) = delete;
    };
}
