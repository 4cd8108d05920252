/*
 * Turns meter words into dB and moves the displayed level towards the target, one clock frame at a
 * time. A new target puts the meter on the clock; each frame calls the virtual update(), which
 * steps the level and repaints the bar if its lit height changed, and the meter leaves the clock
 * once level and number have caught up. Drawing and the number's colour use the stored lit height,
 * so it has to be recomputed whenever the meter area changes.
 */
#include "control_app/widgets/meters/BaseMeterComponent.h"
#include "shared/gui/colours/TextContrast.h"

#include <cmath>

BaseMeterComponent::BaseMeterComponent (const juce::String& meterName, int meterIndex)
    : name (meterName),
      index (meterIndex)
{
    setTitle (name + " Meter");

    // One first frame shows the silent level's number; the meter then waits for a level.
    clock->addListener (this);
}

BaseMeterComponent::~BaseMeterComponent()
{
    clock->removeListener (this);
}

double BaseMeterComponent::meterValueToDb (double meterValue)
{
    // Tested before the clamp, so infinity counts as silence and not as full scale.
    if (! std::isfinite (meterValue))
        meterValue = 0.0;

    // The fraction is cut: 0.9 becomes 0, whose logarithm is minus infinity and is lifted to -128.
    // Word 32767 gives about -6.02 dB and word 1 about -96.3 dB.
    const auto word = (int) juce::jlimit (0.0, (double) fullScale, meterValue);
    return juce::jmax (silenceDb, 20.0 * std::log10 ((double) word / (double) fullScale));
}

double BaseMeterComponent::meterValueToDb (const juce::var& meterValue)
{
    // A text or an object is not a level.
    return meterValueToDb (meterValue.isInt() || meterValue.isInt64() || meterValue.isDouble() || meterValue.isBool()
                               ? (double) meterValue : 0.0);
}

void BaseMeterComponent::setTargetDb (double db)
{
    targetDb = db;

    if (! isSettled())
        clock->addListener (this);
}

bool BaseMeterComponent::isSettled() const noexcept
{
    // Exact comparison of the doubles works because update() ends by assigning the target itself,
    // not a sum that comes near it.
    return displayedDb == targetDb && ! numberBehind;
}

void BaseMeterComponent::stepFrame()
{
    // Counted before update(), which reads the counter to time the number's refresh.
    ++frameCounter;
    update();

    // A still meter costs the program no wake-ups.
    if (isSettled())
        clock->removeListener (this);
}

void BaseMeterComponent::update()
{
    // From -10 dB, a target of -10.4 is taken at once because it lies above -11, while a target of
    // -20 gives -11, then -12.
    displayedDb = targetDb > displayedDb - fallPerFrameDb ? targetDb : displayedDb - fallPerFrameDb;
    const auto lit = computeLitHeight();

    if (lit != litHeight)
    {
        litHeight = lit;
        repaintBar();
    }
}

int BaseMeterComponent::computeLitHeight() const
{
    const auto height = meterArea.getHeight();
    // In an area 132 px high, -33 dB lights 66 px; -66 dB and below light none.
    return juce::jlimit (0, height, (int) ((displayedDb - bottomDb) / -bottomDb * (double) height));
}

void BaseMeterComponent::setMeterArea (juce::Rectangle<int> area)
{
    meterArea = area;
    // Recomputed here because a settled meter gets no further frame that would fit the bar to its
    // new size.
    litHeight = computeLitHeight();
}

void BaseMeterComponent::repaintBar()
{
    ++repaintRequests;
    repaint (getBarBounds());
}

void BaseMeterComponent::colourChanged()
{
    // A zone colour set on the meter (the bridge's highlight) changes the bar.
    ++repaintRequests;
    repaint();
}

void BaseMeterComponent::drawBar (juce::Graphics& g, juce::Colour unlit) const
{
    shared::ui::MeterDrawing::drawBar (g, *this, getBarBounds(), litHeight, shared::ui::MeterDrawing::getStandardZones(), unlit);
}

juce::Colour BaseMeterComponent::getValueColour (juce::Colour fallback) const
{
    return shared::ui::MeterDrawing::getTopZoneColourWhenLit (*this, getBarBounds().getHeight(), litHeight,
                                                              shared::ui::MeterDrawing::getStandardZones()).value_or (fallback);
}

void BaseMeterComponent::updateWithValueLabel (juce::Label& valueLabel, juce::Colour fallback)
{
    // The step below names the base class: a plain update() would reach an override that calls
    // this method again, without end.
    const auto before = litHeight;
    BaseMeterComponent::update();

    if (litHeight != before)
        refreshValueColour (valueLabel, fallback);

    // The cast cuts towards zero, so -12.7 dB reads -12 and -0.9 dB reads 0.
    const auto number = (int) displayedDb;

    if (frameCounter % framesPerValueText == 0 || valueLabel.getText().isEmpty())
    {
        valueLabel.setText (juce::String (number), juce::dontSendNotification);
        shownNumber = number;
    }

    // A level that settles between two refreshes keeps its frames until its number has been shown.
    numberBehind = shownNumber != number;
}

void BaseMeterComponent::refreshValueColour (juce::Label& valueLabel, juce::Colour fallback)
{
    // The number is small: it is given the contrast of small text on its box.
    valueLabel.setColour (juce::Label::textColourId,
                          shared::ui::legibleTextColour (getValueColour (fallback), valueLabel.findColour (juce::Label::backgroundColourId),
                                                         shared::ui::smallTextContrast));
}

std::unique_ptr<juce::AccessibilityHandler> BaseMeterComponent::createAccessibilityHandler()
{
    return std::make_unique<ValueAccessibilityAnnouncer> (*this);
}

BaseMeterComponent::ValueAccessibilityAnnouncer::ValueAccessibilityAnnouncer (BaseMeterComponent& meter)
    : juce::AccessibilityHandler (meter, juce::AccessibilityRole::button,
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&meter]
                                  {
                                      // The level is read at the moment of the press, not when the
                                      // handler is made.
                                      juce::AccessibilityHandler::postAnnouncement (describe (meter),
                                                                                    juce::AccessibilityHandler::AnnouncementPriority::low);
                                  }))
{
}

juce::String BaseMeterComponent::ValueAccessibilityAnnouncer::getHelp() const
{
    return "Select this component to get the current meter value";
}

juce::String BaseMeterComponent::ValueAccessibilityAnnouncer::describe (const BaseMeterComponent& meter)
{
    return juce::String ((int) meter.getDisplayedDb());
}
