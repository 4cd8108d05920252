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
}

void MeterTimeLineComponent::timerCallback()
{
    const auto db = heardSinceTick ? peakDb : lastDb;
    entries.push_front ((db - (float) BaseMeterComponent::bottomDb) / (float) -BaseMeterComponent::bottomDb);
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
