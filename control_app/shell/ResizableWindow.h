#pragma once

#include "control_app/shell/WindowWithState.h"

namespace UI
{
    /** A resizable window that opens where it was last closed and writes its bounds into its state node
        whenever it moves or changes size once it has been placed, and when it goes. A saved
        position on no display (a screen since unplugged) centres it instead, and its minimum size shrinks
        to fit the smallest display, so it can always be seen whole.
    */
    class ResizableWindow : public WindowWithState
    {
    public:
        ResizableWindow (const juce::String& name, juce::Colour backgroundColour, int requiredButtons,
                         int minimumContentWidth, int minimumContentHeight, juce::ValueTree state,
                         std::function<void()> onClose);
        ~ResizableWindow() override;

        /** Minimum: the size plus the native frame; maximum: the main display's usable area plus the frame. */
        void setMinimumContentSize (int width, int height);

        /** Sets the window's bounds from the saved ones, each defaulting to the current value. */
        void restoreFromState() override;

        void moved() override;
        void resized() override;

        static const juce::Identifier windowXId, windowYId, windowWidthId, windowHeightId;

    private:
        juce::ComponentBoundsConstrainer constrainer;

        // Off while the constructor places the window: its first sizes are not the user's.
        bool placed = false;

        juce::BorderSize<int> getNativeFrame() const;
        void writeBounds();
        juce::Rectangle<int> readSavedBounds (juce::Rectangle<int> defaults) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableWindow)
    };
}
