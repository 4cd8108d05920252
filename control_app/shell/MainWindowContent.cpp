#include "MainWindowContent.h"

MainWindowContent::MainWindowContent (juce::ApplicationCommandManager* commandManager)
    : controlBar (commandManager)
{
    setComponentID ("MainWindowContent");
    addAndMakeVisible (controlBar);
    addAndMakeVisible (body);
}

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service)
{
    if (device.isValid())
        controlBar.setDevice (device, std::move (service));
    else
        controlBar.clear();
}

void MainWindowContent::resized()
{
    auto area = getLocalBounds();
    controlBar.setBounds (area.removeFromTop (juce::jmin (maximumControlBarHeight, area.getHeight() / 10)));
    body.setBounds (area);
}
