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

void OutputWaveIndicator::setColourIndex (int index)
{
    if (index == colourIndex)
        return;

    colourIndex = index;

    // A scheme switched, or a state changed, while the wave stands still: not left in the old colour.
    if (manager != nullptr)
        manager->pointAtCurrentFrame (*this);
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

    forgetFramesOverBackground();

    frameRequested = true;
    setOpaque (true);
}

void OutputWaveIndicator::leaveBackground()
{
    if (! isOpaque())
        return;

    setOpaque (false);   // which repaints it with what lies beneath
    background = {};
    forgetFramesOverBackground();
}

void OutputWaveIndicator::forgetFramesOverBackground()
{
    framesOverBackground.clear();
    framesMade = 0;
    blit.forgetKept();
}

bool OutputWaveIndicator::repaintFrame()
{
    // A still wave over its copy puts its frame straight onto the window: nothing else is painted, and
    // a paint that comes after it is somebody else's. While a paint of its own is due (the first over a
    // new copy) that paint shows the frame. The display keeps each frame once sent: a frame it has
    // costs a copy there, where sending its pixels was a write to the display for every wave.
    if (isOpaque() && ! frameRequested && showsFrame()
         && (blit.putKept (*this, frameNumber) || blit.putAndKeep (*this, frameNumber, getFrameOverBackground())))
        return true;

    frameRequested = isOpaque();
    repaint();
    return false;
}

bool OutputWaveIndicator::showsFrame() const
{
    // The frame is rendered in device pixels.
    return isVisible() && fadeTarget > 0.0f && frame != nullptr && frame->getWidth() >= 8 && frame->getHeight() >= 8;
}

juce::AffineTransform OutputWaveIndicator::backgroundToBounds() const
{
    return juce::AffineTransform::scale (getWidth() / (float) juce::jmax (1, background.getWidth()),
                                         getHeight() / (float) juce::jmax (1, background.getHeight()));
}

const juce::Image& OutputWaveIndicator::getFrameOverBackground()
{
    static const juce::Image none;

    if (frameNumber < 0)
        return none;

    if ((size_t) frameNumber >= framesOverBackground.size())
        framesOverBackground.resize ((size_t) frameNumber + 1);

    auto& image = framesOverBackground[(size_t) frameNumber];

    if (image.isNull())
    {
        // A frame of another colour has other images: those of the last colour shown go.
        if (++framesMade > 64)
        {
            forgetFramesOverBackground();
            return getFrameOverBackground();
        }

        // Opaque, in the pixel format windows take as it is.
        image = juce::Image (juce::Image::ARGB, background.getWidth(), background.getHeight(), false);
        juce::Graphics g (image);
        g.drawImageAt (background, 0, 0);
        g.drawImageTransformed (*frame, juce::AffineTransform::scale (inverseScale).followedBy (backgroundToBounds().inverted()));
    }

    return image;
}

void OutputWaveIndicator::paint (juce::Graphics& g)
{
    if (capturing)
        return;

    if (isOpaque())
    {
        g.drawImageTransformed (showsFrame() ? getFrameOverBackground() : background, backgroundToBounds());

        if (! frameRequested)
            leaveBackground();

        frameRequested = false;
        return;
    }

    if (showsFrame())
        g.drawImageTransformed (*frame, juce::AffineTransform::scale (inverseScale));
}
