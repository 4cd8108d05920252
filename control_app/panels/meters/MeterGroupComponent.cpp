/*
 * Builds a titled row of bar meters from one meter set and passes delivered levels to them by
 * position. The style is fixed at construction and decides the kind of meter, how the row is
 * aligned and whether the title is painted beneath or over the meters. The flex items refer to the
 * meters owned by the vector, so both are filled together in the constructor and resized() only
 * has to run the layout.
 */
#include "control_app/panels/meters/MeterGroupComponent.h"

#include "control_app/widgets/meters/ExtendedMeterComponent.h"
#include "control_app/widgets/meters/MeterComponent.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MeterColourIds.h"

MeterGroupComponent::MeterGroupComponent (const shared::MeterGroupInfo& set, juce::int64 uid, int key, Style groupStyle)
    : juce::GroupComponent ("Meter Group Component", set.name),
      style (groupStyle)
{
    nodeUid = uid;
    deviceKey = key;
    groupIndex = set.key;

    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::noWrap;
    flex.alignContent = juce::FlexBox::AlignContent::stretch;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = style == Style::extended ? juce::FlexBox::JustifyContent::center
                                                   : juce::FlexBox::JustifyContent::flexStart;

    for (size_t i = 0; i < set.meterNames.size(); ++i)
    {
        const auto& meterName = set.meterNames[i];
        const auto index = (int) i;
        // In the extended style the first meter may grow to 2 * 50 = 100 pixels and takes twice
        // the share of the others, which stop at 50. Compact meters share the row equally.
        const auto grow = style == Style::extended && i == 0 ? 2.0f : 1.0f;

        if (style == Style::extended)
            meters.push_back (std::make_unique<ExtendedMeterComponent> (meterName, index, i == 0));
        else
            meters.push_back (std::make_unique<MeterComponent> (meterName, index));

        addAndMakeVisible (*meters.back());
        // The flex item keeps a reference to the meter. Each meter has its own heap allocation, so
        // growth of the vector does not move it.
        flex.items.add (juce::FlexItem (*meters.back()).withMinHeight (100.0f).withMinWidth (8.0f)
                                                       .withMaxWidth (grow * 50.0f).withFlex (grow));
    }

    applyOutline();
}

void MeterGroupComponent::meterValuesChanged (const juce::Array<juce::var>* levels)
{
    if (levels == nullptr)
        return;

    for (int i = 0; i < (int) meters.size() && i < levels->size(); ++i)
        meters[(size_t) i]->setTargetDb (BaseMeterComponent::meterValueToDb (levels->getReference (i)));
}

void MeterGroupComponent::highlightMeter (int index, juce::Colour colour)
{
    // The others take the scheme's lower zone, which is dark on the light scheme's light bars.
    for (size_t i = 0; i < meters.size(); ++i)
    {
        // An index of -1 matches no meter, so every highlight is removed. Without a colour of its
        // own, a meter falls back to its look and feel's colour.
        if ((int) i == index)
            meters[i]->setColour (shared::ui::meterLowerZoneColourId, colour);
        else
            meters[i]->removeColour (shared::ui::meterLowerZoneColourId);
    }
}

void MeterGroupComponent::paint (juce::Graphics& g)
{
    if (style == Style::compact)
        juce::GroupComponent::paint (g);
}

void MeterGroupComponent::paintOverChildren (juce::Graphics& g)
{
    // The name sits where the meters' opaque tops would hide it; without an outline it is drawn over them,
    // on their empty background above the numbers.
    if (style == Style::extended)
        juce::GroupComponent::paint (g);
}

void MeterGroupComponent::resized()
{
    flex.performLayout (getLocalBounds().reduced (inset)); // sizes stop at 0
}

void MeterGroupComponent::lookAndFeelChanged()
{
    juce::GroupComponent::lookAndFeelChanged();
    applyOutline();
}

// Compact groups set no colour of their own here and so go on following the look and feel's
// outline.
void MeterGroupComponent::applyOutline()
{
    // The metering window shows the set's name without a frame.
    if (style == Style::extended)
        setColour (shared::ui::outlineColourId, juce::Colours::transparentBlack);
}
