/*
 * Lays out a level number above a bar and keeps the number's colours current: layout,
 * look-and-feel and colour changes each end by refreshing the text colour, while painting draws
 * just the bar, as the label is a child that paints itself.
 */
#include "control_app/widgets/meters/MixerWindowMeterComponent.h"

#include "control_app/widgets/meters/MeterLabels.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"

using namespace shared::ui;

const juce::Colour MixerWindowMeterComponent::valueTextColour { 0xfff2f2f2 };

MixerWindowMeterComponent::MixerWindowMeterComponent (const juce::String& meterName, int meterIndex)
    : BaseMeterComponent (meterName, meterIndex)
{
    setBufferedToImage (true);
    MeterLabels::setUp (valueLabel, "MeterValue", {});
    valueLabel.setColour (juce::Label::textColourId, valueTextColour);
    valueLabel.setBorderSize (juce::BorderSize<int> (1));
    addAndMakeVisible (valueLabel);
    // The label's background colour is set only in there, so it needs this first call.
    lookAndFeelChanged();
}

void MixerWindowMeterComponent::paint (juce::Graphics& g)
{
    drawBar (g, findColour (extendedMeterUnlitColourId));
}

void MixerWindowMeterComponent::resized()
{
    const auto barWidth = proportionOfWidth (0.58f);
    const auto x = (getWidth() - barWidth) / 2;
    // At a height of 200 the label takes 17, the gap 3 and the bar the other 180; at 18 the gap
    // shrinks to 1 and the bar gets 0, so a small component never gives a negative height.
    const auto labelHeight = juce::jmin (getHeight(), 17);
    valueLabel.setBounds (x, 0, barWidth, labelHeight);
    const auto top = labelHeight + juce::jmin (3, getHeight() - labelHeight);
    setMeterArea ({ x, top, barWidth, getHeight() - top });
    refreshValueColour (valueLabel, valueTextColour);
}

void MixerWindowMeterComponent::update()
{
    updateWithValueLabel (valueLabel, valueTextColour);
}

void MixerWindowMeterComponent::lookAndFeelChanged()
{
    valueLabel.setColour (juce::Label::backgroundColourId, findColour (mixerMeterValueBackgroundColourId));
    refreshValueColour (valueLabel, valueTextColour);
}

void MixerWindowMeterComponent::colourChanged()
{
    BaseMeterComponent::colourChanged();
    refreshValueColour (valueLabel, valueTextColour);
}
