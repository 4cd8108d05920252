/*
 * Fits the shared strip builder to a single channel: one node serves as all three trees that
 * build() takes, and a new set of knobs or meters replaces the old.
 */
#include "control_app/panels/mixer/MonoChannelStrip.h"

std::unique_ptr<MonoChannelStrip> buildMonoStrip (const juce::ValueTree& channel, shared::ValueModelServicePtr service, int mixIndex)
{
    auto strip = std::make_unique<MonoChannelStrip>();
    strip->build (channel, channel, channel, false, service, mixIndex);
    return strip;
}

void MonoChannelStrip::setPan (const juce::ValueTree& channel, shared::ValueModelServicePtr service)
{
    clearPanKnobs();
    addPanKnob (channel, service, "Pan");
}

void MonoChannelStrip::createMeters()
{
    clearMeters();
    addMeter ({}, 0);
}

juce::Range<int> MonoChannelStrip::getButtonSpan() const
{
    return juce::Range<int>::withStartAndLength (12, juce::jmax (0, getWidth() - 24));
}

void MonoChannelStrip::placeMetersAndFader (juce::Rectangle<int> area)
{
    // At a width of 100 the meter column is 30 wide, and the fader starts 30 + 13 = 43 in and
    // takes the rest.
    const auto column = area.withWidth ((int) (getWidth() * 0.3));

    if (! meters.isEmpty())
        meters.getUnchecked (0)->setBounds (column.getX() + 16, area.getY(), juce::jmin (column.getWidth(), 35), area.getHeight());

    if (fader != nullptr)
        fader->setBounds (area.withTrimmedLeft (column.getWidth() + (int) (getWidth() * 0.13)));
}
