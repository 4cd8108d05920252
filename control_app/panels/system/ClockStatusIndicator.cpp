#include "control_app/panels/system/ClockStatusIndicator.h"

#include "shared/model/tree/TreeIds.h"

ClockStatusIndicator::ClockStatusIndicator (const juce::String& name) : juce::Component (name)
{
}

void ClockStatusIndicator::bindStatus (const juce::ValueTree& statusParameter)
{
    listener = std::make_unique<shared::PropertyListener> (statusParameter, shared::treeIds::value,
                                                           [this] (const juce::var& value) { show (value); }, true);
}

void ClockStatusIndicator::show (const juce::var& value)
{
    if (value.isVoid())
        return;

    status = (int) value;
    repaint();
}

void ClockStatusIndicator::paint (juce::Graphics& g)
{
    g.setColour (getLampColour());
    g.fillEllipse (getLocalBounds().toFloat());
}
