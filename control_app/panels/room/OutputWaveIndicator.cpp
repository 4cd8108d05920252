#include "control_app/panels/room/OutputWaveIndicator.h"

#include "control_app/panels/room/OutputWaveManager.h"

OutputWaveIndicator::OutputWaveIndicator (OutputWaveManager* owner) : manager (owner)
{
}

OutputWaveIndicator::~OutputWaveIndicator()
{
    if (manager != nullptr)
        manager->forgetIndicator (*this);
}

void OutputWaveIndicator::paint (juce::Graphics& g)
{
    if (! isVisible() || fadeTarget <= 0.0f || frame == nullptr || frame->getWidth() < 8 || frame->getHeight() < 8)
        return;

    // The frame is rendered in device pixels.
    g.drawImageTransformed (*frame, juce::AffineTransform::scale (inverseScale));
}
