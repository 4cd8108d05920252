/*
 * Lays components out from left to right with gaps of 20 pixels, and grows in height with its rows
 * while the width stays fixed.
 */
#include "GallerySheet.h"

namespace tavra::test::gallery
{
    GallerySheet::GallerySheet (int width)
    {
        setSize (width, 20);
    }

    void GallerySheet::paint (juce::Graphics& g)
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void GallerySheet::place (juce::Component& component, int width, int height)
    {
        // At width 400, a component 200 wide moves x from 20 to 240; one of 150 would then end at
        // 390, past 380, and wraps.
        if (x + width > getWidth() - 20)
            newRow();

        component.setBounds (x, y, width, height);
        x += width + 20;
        rowHeight = juce::jmax (rowHeight, height);
        setSize (getWidth(), y + rowHeight + 20);
        addAndMakeVisible (component);
    }

    void GallerySheet::newRow()
    {
        y += rowHeight + 20;
        x = 20;
        rowHeight = 0;
    }
}
