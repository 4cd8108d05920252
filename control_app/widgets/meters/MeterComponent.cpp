/*
 * Draws a narrow level bar over a centred name, in the colours of the meter bridge. resized() cuts
 * the top margin and the name's row from the bounds and hands the rest to the base class, which
 * animates the level and fills the bar.
 */
#include "control_app/widgets/meters/MeterComponent.h"

#include "control_app/widgets/meters/MeterLabels.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/TextContrast.h"

MeterComponent::MeterComponent (const juce::String& meterName, int meterIndex)
    : BaseMeterComponent (meterName, meterIndex)
{
    setName ("MeterComponent");
    setOpaque (true);
    MeterLabels::setUp (label, "MeterLabel", meterName);
    addAndMakeVisible (label);
    lookAndFeelChanged();
}

void MeterComponent::lookAndFeelChanged()
{
    // The names are small: they take the contrast of small text on the bridge.
    label.setColour (juce::Label::textColourId, shared::ui::legibleTextColour (findColour (shared::ui::compactMeterNameTextColourId),
                                                                              findColour (shared::ui::compactMeterBackgroundColourId),
                                                                              shared::ui::smallTextContrast));
    repaint();
}

juce::Rectangle<int> MeterComponent::getBarBounds() const
{
    const auto area = getMeterArea();
    // The cast cuts the fraction: an area 60 px wide gives a bar of 8 px, not 8.4.
    const auto width = (int) (area.getWidth() * 0.14);
    return area.withSizeKeepingCentre (width, area.getHeight()).withY (area.getY());
}

void MeterComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::compactMeterBackgroundColourId));
    drawBar (g, findColour (shared::ui::compactMeterUnlitColourId));
}

void MeterComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (8, area.getHeight()));
    const auto width = getWidth();

    // A width of 25 px gives a 10 px font, 30 px or more gives 12.
    if (width > 20)
        label.setFont (label.getFont().withHeight (width >= 30 ? 12.0f : (float) width * 0.4f));

    label.setVisible (width > 20);
    // The row is cut off even when the name is hidden, so the bar's height does not depend on the
    // width.
    label.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 25)));
    setMeterArea (area);
}
