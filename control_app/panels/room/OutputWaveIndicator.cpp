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

void OutputWaveIndicator::standOverBackground()
{
    auto* top = getTopLevelComponent();

    if (isOpaque() || top == this || ! isShowing() || getWidth() <= 0 || getHeight() <= 0)
        return;

    {
        // Paints the window's area beneath without this wave.
        const juce::ScopedValueSetter<bool> withoutWave (capturing, true);
        background = top->createComponentSnapshot (top->getLocalArea (this, getLocalBounds()), true, scale);
    }

    frameRequested = true;
    setOpaque (true);
}

void OutputWaveIndicator::leaveBackground()
{
    if (! isOpaque())
        return;

    setOpaque (false);   // which repaints it with what lies beneath
    background = {};
}

void OutputWaveIndicator::repaintFrame()
{
    frameRequested = isOpaque();
    repaint();
}

void OutputWaveIndicator::paint (juce::Graphics& g)
{
    if (capturing)
        return;

    if (isOpaque())
    {
        g.drawImageTransformed (background, juce::AffineTransform::scale (getWidth() / (float) juce::jmax (1, background.getWidth()),
                                                                          getHeight() / (float) juce::jmax (1, background.getHeight())));

        if (! frameRequested)
            leaveBackground();

        frameRequested = false;
    }

    if (! isVisible() || fadeTarget <= 0.0f || frame == nullptr || frame->getWidth() < 8 || frame->getHeight() < 8)
        return;

    // The frame is rendered in device pixels.
    g.drawImageTransformed (*frame, juce::AffineTransform::scale (inverseScale));
}
