#pragma once

#include "control_app/widgets/meters/BaseMeterComponent.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/MeterGroupInfo.h"

#include <memory>
#include <vector>

/** One meter set as a row of bar meters, fed by the meter client: register it with the client and each
    delivery of the set's levels becomes the meters' levels.

        MeterGroupComponent group (set, nodeUid, deviceKey, MeterGroupComponent::Style::compact);
        meterClient.addListener (&group);   // remove it again before the group goes

    Message thread only.
*/
class MeterGroupComponent : public juce::GroupComponent,
                            public shared::MeterClient::Listener
{
public:
    enum class Style
    {
        compact  = 0, // the main window: named bars, outlined group
        extended = 1  // the metering window: bars with marks and numbers, no outline
    };

    MeterGroupComponent (const shared::MeterGroupInfo& set, juce::int64 nodeUid, int deviceKey, Style style);

    static constexpr int inset = 6;

    /** Levels beyond the meters, and meters beyond the levels, are left alone. */
    void meterValuesChanged (const juce::Array<juce::var>* levels) override;

    /** Gives meter `index` the colour as its lower zone and every other meter the scheme's; -1 marks none. */
    void highlightMeter (int index, juce::Colour colour);

    Style getStyle() const noexcept                 { return style; }
    int getNumMeters() const noexcept               { return (int) meters.size(); }
    BaseMeterComponent& getMeter (int i) const      { return *meters[(size_t) i]; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    const Style style;
    std::vector<std::unique_ptr<BaseMeterComponent>> meters;
    juce::FlexBox flex;

    void applyOutline();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterGroupComponent)
};
