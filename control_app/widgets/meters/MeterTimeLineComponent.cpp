#include "control_app/widgets/meters/MeterTimeLineComponent.h"

#include "control_app/widgets/meters/BaseMeterComponent.h"
#include "shared/gui/colours/MeterColourIds.h"

using namespace shared::ui;

MeterTimeLineComponent::MeterTimeLineComponent()
{
    setName ("History Meter");
    setOpaque (true);
    startTimer (tickMs);
}

MeterTimeLineComponent::~MeterTimeLineComponent()
{
    stopTimer();
}

void MeterTimeLineComponent::addValue (float meterValue)
{
    lastDb = (float) BaseMeterComponent::meterValueToDb ((double) meterValue);
    peakDb = heardSinceTick ? juce::jmax (peakDb, lastDb) : lastDb;
    heardSinceTick = true;

    if (! isTimerRunning())
        startTimer (tickMs);
}

float MeterTimeLineComponent::toEntry (float db)
{
    return (db - (float) BaseMeterComponent::bottomDb) / (float) -BaseMeterComponent::bottomDb;
}

bool MeterTimeLineComponent::isStill() const noexcept
{
    // Full of bars of the one level a tick would add: another tick would draw the same picture.
    return ! heardSinceTick && (int) entries.size() >= maxEntries && sameAsNewest >= entries.size()
            && entries.front() == toEntry (lastDb);
}

void MeterTimeLineComponent::timerCallback()
{
    if (isStill())
    {
        stopTimer();
        return;
    }

    const auto entry = toEntry (heardSinceTick ? peakDb : lastDb);
    sameAsNewest = ! entries.empty() && entries.front() == entry ? sameAsNewest + 1 : 1;
    entries.push_front (entry);
    heardSinceTick = false;

    while ((int) entries.size() > maxEntries)
        entries.pop_back();

    peakDb = (float) BaseMeterComponent::silenceDb;
    repaint();
}

void MeterTimeLineComponent::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    fill = std::make_unique<juce::ColourGradient> (findColour (meterHistoryBottomColourId), w / 2.0f, h,
                                                   findColour (meterHistoryTopColourId), w / 2.0f, 0.0f, false);
    maxEntries = getWidth() / 4 + 1;

    // A wider history has room for more bars: it scrolls again until they are there.
    if (! isStill() && ! isTimerRunning())
        startTimer (tickMs);
}

void MeterTimeLineComponent::lookAndFeelChanged()
{
    resized();
    repaint();
}

void MeterTimeLineComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (meterHistoryBackgroundColourId));

    if (fill == nullptr)
        return;

    g.setGradientFill (*fill);
    const auto w = getWidth(), h = getHeight();

    for (size_t k = 0; k < entries.size(); ++k)
    {
        // The newest bar ends at the right edge (at x = w it would be drawn outside). Silence lies
        // below the bottom; a bar never reaches above the top.
        const auto top = juce::jlimit (0, h, (int) ((1.0f - entries[k]) * (float) h));
        g.fillRect (w - 3 - 4 * (int) k, top, 3, h - top);
    }
}
