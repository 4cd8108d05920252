#pragma once

#include <juce_graphics/juce_graphics.h>

namespace shared::ui
{
    /** A graphics context that takes every part drawn into it as it is drawn, never as a picture cached
        before: one that watches each drawing operation, as a measurement of what a window shows does.
        Whatever keeps drawn parts as images (the look-and-feel's render cache, the EQ curve's background)
        draws straight into such a context, so that its texts and marks reach it one by one.

            if (LiveDrawingContext::isLive (g))
                drawBackground (g);
            else
                g.drawImageAt (cachedBackground, 0, 0);
    */
    class LiveDrawingContext
    {
    public:
        virtual ~LiveDrawingContext() = default;

        /** Whether the graphics draw into such a context. */
        static bool isLive (juce::Graphics& g)
        {
            return dynamic_cast<const LiveDrawingContext*> (&g.getInternalContext()) != nullptr;
        }
    };
}
