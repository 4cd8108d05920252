#pragma once

#include "control_app/panels/mixer/MasterConcertinaPanel.h"
#include "control_app/panels/mixer/MixContentComponent.h"
#include "control_app/panels/mixer/MixHeaderComponent.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "shared/model/devices/MeterClient.h"

#include <functional>

/** The mix master section of the mixer window: one panel per "Mix" of the device's mixer, the first
    expanded; expanding a mix selects it through the callback. The mixes' meter levels (meter group 3 of
    the device's meter data: a left and a right word per mix) go to the panels in order.

        MasterComponent master (meterClient, [&strips] (int mix) { strips.selectMix (mix); });
        master.setMixer (state.getChildWithName ("Mixer"), service);

    When the mixer leaves the tree (the device is gone) the panels go. Message thread only.
*/
class MasterComponent : public MasterConcertinaPanel,
                        public shared::MeterClient::Listener
{
public:
    MasterComponent (shared::MeterClient& meterClient, std::function<void (int mixIndex)> onMixSelected);
    ~MasterComponent() override;

    /** Makes a panel per mix and expands the first; an invalid Mixer or a null service leaves none. */
    void setMixer (const juce::ValueTree& mixer, shared::ValueModelServicePtr service);

    MixContentComponent* getMixContent (int index) const;
    MixHeaderComponent* getMixHeader (int index) const;

    void meterValuesChanged (const juce::Array<juce::var>* levels) override;
    void panelExpanded (int index) override;
    void paint (juce::Graphics&) override;

    static constexpr int headerHeight = 190, expandedHeight = 540;
    static constexpr int meterGroup = 3;

    std::function<void (int mixIndex)> onMixSelected;

private:
    shared::MeterClient& meterClient;
    juce::ValueTree mixer;
    TreeDepartureWatcher mixerWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterComponent)
};
