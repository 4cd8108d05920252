/*
 * Turns a bound status parameter into a coloured ellipse: the listener passes each value to show,
 * which stores it and repaints.
 */
#include "control_app/panels/system/ClockStatusIndicator.h"

#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/tree/TreeIds.h"

ClockStatusIndicator::ClockStatusIndicator (const juce::String& name) : juce::Component (name)
{
}

void ClockStatusIndicator::bindStatus (const juce::ValueTree& statusParameter)
{
    // Assigning a new listener destroys the previous one, so an earlier parameter stops feeding
    // the lamp.
    listener = std::make_unique<shared::PropertyListener> (statusParameter, shared::treeIds::value,
                                                           [this] (const juce::var& value) { show (value); }, true);
}

void ClockStatusIndicator::show (const juce::var& value)
{
    // A missing value keeps the last status instead of becoming 0.
    if (value.isVoid())
        return;

    status = (int) value;
    repaint();
}

void ClockStatusIndicator::paint (juce::Graphics& g)
{
    g.setColour (shared::ui::legibleMarkColour (getLampColour(), findColour (shared::ui::panelBackgroundColourId)));
    g.fillEllipse (getLocalBounds().toFloat());
}
