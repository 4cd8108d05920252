/*
 * Stacks the control bar over an empty body component, forwards the theme button to a callback and
 * binds the bar to the device's state.
 */
#include "MainWindowContent.h"

#include "shared/model/tree/TreeIds.h"

MainWindowContent::MainWindowContent (juce::ApplicationCommandManager* commandManager)
    : controlBar (commandManager)
{
    setComponentID ("MainWindowContent");
    addAndMakeVisible (controlBar);
    addAndMakeVisible (body);

    // onToggleTheme is looked up at each click, so it may be set or replaced after construction.
    controlBar.getLightDarkButton().onClick = [this]
    {
        if (onToggleTheme)
            onToggleTheme();
    };
}

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service)
{
    // The bar shows the device's state: its room correction and its mixer.
    const auto state = device.getChildWithName (shared::treeIds::State);

    if (state.isValid())
        controlBar.setDevice (state, std::move (service));
    else
        controlBar.clear();
}

void MainWindowContent::resized()
{
    auto area = getLocalBounds();
    // A height of 830 gives a bar of 83; from 1000 up it stays at 100.
    controlBar.setBounds (area.removeFromTop (juce::jmin (maximumControlBarHeight, area.getHeight() / 10)));
    body.setBounds (area);
}
