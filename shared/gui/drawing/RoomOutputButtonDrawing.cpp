/*
 * Paints a room output button as a dot, ring or halo chosen from its output state, its toggle
 * state and whether a solo elsewhere dims it. One colour variable runs through the whole method
 * and is changed on the way: ring and halo use it before a selected but silenced output loses its
 * lit colour, so the steps must stay in this order.
 */
#include "shared/gui/drawing/RoomOutputButtonDrawing.h"

#include "shared/gui/IRoomOutputButton.h"
#include "shared/gui/colours/ButtonColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/ButtonDrawing.h"

namespace shared::ui
{
    void RoomOutputButtonDrawing::drawBackground (juce::Graphics& g, juce::Button& button, juce::Colour fill,
                                                  bool highlighted, bool down)
    {
        const auto* output = dynamic_cast<const IRoomOutputButton*> (&button);

        if (output == nullptr)
            return;

        const auto width = (float) button.getWidth(), height = (float) button.getHeight();
        const auto state = output->getOutputState();
        const auto isSelected = button.getToggleState();
        const auto isSoloState = state == IRoomOutputButton::soloed || state == IRoomOutputButton::selectedSoloed;
        auto dot = fill;

        // An unselected output that can be heard is lit in the button's on colour; otherwise the
        // dot starts with the fill passed in.
        if (! isSelected && state != IRoomOutputButton::muted && ! output->isSoloDimmed())
            dot = ButtonDrawing::pressedOrHighlighted (button.findColour (juce::TextButton::buttonOnColourId), highlighted, down);

        // The bottom strip is the caption's.
        const auto hc = height - 12.0f, full = juce::jmin (hc, width), dotSize = 0.6f * full;
        // A button 80 wide and 72 high leaves 60 above the caption: the halo is 60 across and the
        // dot 36, at x 23 and y 13.
        const juce::Rectangle<float> dotArea ((width - dotSize) / 2.0f + 1.0f, (hc - dotSize) / 2.0f + 1.0f, dotSize, dotSize);

        if (isSoloState)
        {
            // The ring is thin and drawn on the panel: it keeps a colour the output was given (its group's) as
            // far as the panel lets it stand out; else the scheme's colour for it.
            const auto given = isSelected || button.isColourSpecified (juce::TextButton::buttonOnColourId);
            const auto panel = button.findColour (juce::ResizableWindow::backgroundColourId, true);
            g.setColour (given ? legibleMarkColour (dot, panel)
                               : ButtonDrawing::pressedOrHighlighted (button.findColour (roomOutputSoloRingColourId), highlighted, down));
            g.drawEllipse (dotArea, 2.0f);
        }

        if (isSelected && output->isInSetupMode())
        {
            juce::Path halo;
            halo.addEllipse ((width - full) / 2.0f + 1.0f, (hc - full) / 2.0f + 1.0f, full, full);
            halo.addEllipse (dotArea);
            // With the even-odd rule the inner ellipse cuts a hole, so the half-transparent halo
            // does not lie under the dot or ring.
            halo.setUsingNonZeroWinding (false);
            g.setColour (dot.withAlpha (0.5f));
            g.fillPath (halo);
        }

        // Done after the halo, which thus keeps the lit colour while the dot itself goes to the
        // off colour.
        if (state == IRoomOutputButton::selectedMuted || (state == IRoomOutputButton::selected && output->isSoloDimmed()))
            dot = ButtonDrawing::pressedOrHighlighted (button.findColour (juce::TextButton::buttonColourId), highlighted, down);

        if (! isSoloState)
        {
            g.setColour (dot);
            g.fillEllipse (dotArea);
        }
    }
}
