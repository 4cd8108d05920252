/*
 * Fits the shared strip builder to a linked pair, with pans and meters for both sides and one
 * fader to the right of the meters.
 */
#include "control_app/panels/mixer/StereoChannelStrip.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"

std::unique_ptr<StereoChannelStrip> buildStereoStrip (const juce::ValueTree& pair, shared::ValueModelServicePtr service, int mixIndex)
{
    auto strip = std::make_unique<StereoChannelStrip>();
    // The second tree is the pair's first "Channel" child, or an invalid tree if it has none.
    strip->build (pair, pair.getChildWithName (shared::treeIds::Channel), pair, true, service, mixIndex);
    return strip;
}

void StereoChannelStrip::setPan (const juce::ValueTree& pair, shared::ValueModelServicePtr service)
{
    clearPanKnobs();

    for (const auto& channel : pair)
    {
        // A channel without a pan is skipped. The title goes by the knobs added so far, so the
        // clearing above must come first.
        if (channel.hasType (shared::treeIds::Channel)
            && shared::tree::findParameter (channel, parameterNames::pan, shared::tree::Match::last).isValid())
            addPanKnob (channel, service, juce::String (getNumPanKnobs() == 0 ? "Left" : "Right") + " Pan");
    }
}

void StereoChannelStrip::createMeters()
{
    clearMeters();
    addMeter ("Left", 0);
    addMeter ("Right", 1);
}

juce::Range<int> StereoChannelStrip::getButtonSpan() const
{
    const auto t = (int) (getWidth() * 0.25);
    return juce::Range<int>::withStartAndLength (t, juce::jmax (0, getWidth() - 2 * t));
}

void StereoChannelStrip::placeMetersAndFader (juce::Rectangle<int> area)
{
    const auto edge = (int) (getWidth() * 0.2);
    const auto span = juce::jmax (0, getWidth() - 2 * edge);
    const auto meterColumn = (int) (span * 0.35);
    auto x = edge + 16;
    auto left = meterColumn;

    // The first meter takes up to 35 of the column and the second up to 35 of what remains.
    for (auto* meter : meters)
    {
        const auto width = juce::jmin (35, left);
        meter->setBounds (x, area.getY(), width, area.getHeight());
        x += width;
        left -= width;
    }

    const auto gap = juce::jmin (span - meterColumn, (int) (getWidth() * 0.13));

    // At a width of 200 the fader starts at 40 + 16 + 42 + 26 = 124 and is 120 - 42 - 26 = 52
    // wide.
    if (fader != nullptr)
        fader->setBounds (edge + 16 + meterColumn + gap, area.getY(), span - meterColumn - gap, area.getHeight());
}
