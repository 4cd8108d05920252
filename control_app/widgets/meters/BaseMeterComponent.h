#pragma once

#include "control_app/widgets/meters/MeterFrameClock.h"
#include "shared/gui/drawing/MeterDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What every bar meter shares: the level it shows and its animation. The owner hands in levels in dB
    (meterValueToDb); each frame (25 a second, from the program's one `MeterFrameClock`, only while the level
    moves) the shown level rises to the latest level at once or falls
    1 dB towards it, and the bar is repainted only when its lit height changes by a pixel.

        MeterComponent meter ("L", 0);
        meter.setTargetDb (BaseMeterComponent::meterValueToDb (levels[0]));

    Message thread only.
*/
class BaseMeterComponent : public juce::Component,
                           private MeterFrameClock::Listener
{
public:
    BaseMeterComponent (const juce::String& name, int index);
    ~BaseMeterComponent() override;

    static constexpr int framesPerSecond = MeterFrameClock::framesPerSecond;
    static constexpr double silenceDb = -128.0;   // stands for silence, below the bar
    static constexpr double bottomDb = -66.0;     // the empty bar
    static constexpr double fallPerFrameDb = 1.0;
    static constexpr int fullScale = 65535;

    /** A meter word in dB: 20 log10 (v / 65535), at least -128 (silence). Words outside 0..65535 or not
        finite come from a broken peer; they are clamped into that range first.
    */
    static double meterValueToDb (double meterValue);
    static double meterValueToDb (const juce::var& meterValue);

    /** The latest level in dB; the animation moves the bar towards it, taking frames only until it is there. */
    void setTargetDb (double db);
    double getTargetDb() const noexcept         { return targetDb; }
    double getDisplayedDb() const noexcept      { return displayedDb; }
    int getLitHeight() const noexcept           { return litHeight; }
    int getFrameCounter() const noexcept        { return frameCounter; }
    int getIndex() const noexcept               { return index; }
    const juce::String& getMeterName() const noexcept { return name; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

    /** The rectangle of the bar itself, inside the meter area. */
    virtual juce::Rectangle<int> getBarBounds() const = 0;

    /** How many repaints this meter has asked for since it was made. */
    int getRepaintRequests() const noexcept     { return repaintRequests; }

    /** One frame: counts it and steps the animation. Public so that owners and tests can step frames. */
    void stepFrame();

    void colourChanged() override;

    class ValueAccessibilityAnnouncer;

protected:
    /** One animation step; subclasses that show a number refresh it after calling this. */
    virtual void update();

    void setMeterArea (juce::Rectangle<int> area);
    void repaintBar();

    /** Fills the bar with the lit zones and the unlit rest. */
    void drawBar (juce::Graphics& g, juce::Colour unlit) const;

    /** The top zone's colour while the bar reaches into it, else the fallback: the number's colour. */
    juce::Colour getValueColour (juce::Colour fallback) const;

    /** Steps the animation and keeps a number label in step: its text (the shown level's integer part)
        changes every 12th frame or when it is empty, its colour when the lit height changes. A meter
        whose level has settled takes frames until its number shows that level.
    */
    void updateWithValueLabel (juce::Label& valueLabel, juce::Colour fallback);
    void refreshValueColour (juce::Label& valueLabel, juce::Colour fallback);

    static constexpr int framesPerValueText = 12;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    const juce::String name;
    const int index;
    juce::Rectangle<int> meterArea;
    double displayedDb = silenceDb;
    double targetDb = silenceDb;
    int litHeight = 0;
    int frameCounter = 0;
    int repaintRequests = 0;
    int shownNumber = 0;
    bool numberBehind = false;

    juce::SharedResourcePointer<MeterFrameClock> clock;

    bool isSettled() const noexcept;
    int computeLitHeight() const;
    void meterFrame() override    { stepFrame(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseMeterComponent)
};

/** Reads the meter's level aloud when pressed. */
class BaseMeterComponent::ValueAccessibilityAnnouncer : public juce::AccessibilityHandler
{
public:
    explicit ValueAccessibilityAnnouncer (BaseMeterComponent& meter);

    juce::String getHelp() const override;

    /** What the press announces: the shown level's integer part. */
    static juce::String describe (const BaseMeterComponent& meter);
};
