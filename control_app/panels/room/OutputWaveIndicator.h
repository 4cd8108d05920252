#pragma once

#include "platform/WindowBlit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class OutputWaveManager;

/** The wave over one room output: draws the frame its manager points it at, while it is fading in or
    shown. The manager steps the frames and fades it; the component's alpha carries the fade.

    While it stands fully shown it is opaque over a copy of what lies beneath it, so that a frame
    costs its own pixels and nothing beneath is painted again: where the platform allows, the frame
    drawn over that copy goes straight onto the window, with no repaint at all, and stays on the
    display, so that it is sent there once and later only copied there. Anything else that
    asks for its area to be painted may have changed what lies beneath: it then draws over the
    components beneath again until the manager's next frame takes a new copy.
*/
class OutputWaveIndicator : public juce::Component
{
public:
    /** 0-4 are the speaker groups' colours, for a soloed output's wave inside its ring; a wave over a dot,
        or where its group's colour would not stand out, is light or dark, whichever stands out there.
    */
    static constexpr int lightColourIndex = 5, darkColourIndex = 6;

    explicit OutputWaveIndicator (OutputWaveManager* manager);
    ~OutputWaveIndicator() override;

    /** Shows the current frame in that colour from now on. */
    void setColourIndex (int index);
    int getColourIndex() const noexcept          { return colourIndex; }

    float getFadeTarget() const noexcept         { return fadeTarget; }
    int getHighestValue() const noexcept         { return highestValue; }
    const juce::Image* getFrame() const noexcept { return frame; }

    void paint (juce::Graphics& g) override;

private:
    friend class OutputWaveManager;

    /** Copies what lies beneath it on the screen and stands opaque over the copy from now on. */
    void standOverBackground();

    /** Draws over the components beneath again (a fade, a move, a new size or scale). */
    void leaveBackground();

    /** Repaints it for a new frame. True where the frame went straight onto the window (it shows at
        the next WindowBlit::flush).
    */
    bool repaintFrame();

    /** The frame drawn over the copy beneath, made the first time it is shown: one opaque image to
        draw instead of two, one of them blended.
    */
    const juce::Image& getFrameOverBackground();
    juce::AffineTransform backgroundToBounds() const;
    bool showsFrame() const;

    /** Drops the frames drawn over the copy beneath, here and on the display. */
    void forgetFramesOverBackground();

    juce::Image background;
    std::vector<juce::Image> framesOverBackground;   // by frame number: looked up on every frame, so no search
    int framesMade = 0;
    tavra::platform::WindowBlit blit;                // those frames, kept on the display once put
    bool capturing = false, frameRequested = false;

    const juce::Image* frame = nullptr;
    int frameNumber = -1;   // the frame's colour and place among the manager's frames, one number for each
    float scale = 1.0f, inverseScale = 1.0f;
    int highestValue = 0;   // the highest level above the threshold since the last check
    int lastValue = 0;      // the level last heard, 0 when below the threshold
    int colourIndex = lightColourIndex;
    float fadeTarget = 0.0f;
    OutputWaveManager* manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputWaveIndicator)
};
