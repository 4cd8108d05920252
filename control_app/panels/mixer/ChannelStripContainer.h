#pragma once

#include "control_app/panels/mixer/ChannelSlot.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "shared/model/devices/MeterClient.h"

#include <unordered_map>

/** The channel slots of one mix of the device's mixer, side by side, 338 px each: one slot per "Pair" of
    the mix. Slots of a channel group ("groupIndex": 0 DAW, 1 Mic, 2 Optical) can be hidden, and stay
    hidden in every mix; the input controls of all strips are shown and hidden together. The mixer strips'
    meter levels (meter group 2 of the device's meter data: a left and a right word per pair of the mix)
    go to the slots in order.

        ChannelStripContainer container (meterClient);
        container.setMixer (state.getChildWithName ("Mixer"), state.getChildWithName ("Inputs"), service);
        container.selectMix (0);

    When the mixer leaves the tree (the device is gone) everything is cleared; the hidden groups, the
    visible-slot count and the input-controls state are kept. Message thread only.
*/
class ChannelStripContainer : public juce::Component,
                              public shared::MeterClient::Listener
{
public:
    explicit ChannelStripContainer (shared::MeterClient& meterClient);
    ~ChannelStripContainer() override;

    /** Takes the mixes of the Mixer; no slot is made until a mix is selected. An invalid Mixer or a null
        service clears the container.
    */
    void setMixer (const juce::ValueTree& mixer, const juce::ValueTree& inputs, shared::ValueModelServicePtr service);

    /** Binds the "Mixer" and "Inputs" below a device's "State". */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Drops the slots, the mixes and the meter levels. */
    void clear();

    /** Shows the slots of mix `mixIndex` (its position among the Mixer's "Mix" children); an index out of
        range changes nothing.
    */
    void selectMix (int mixIndex);

    /** Shows or hides the slots of a channel group, in this mix and the next. */
    void setSlotsVisible (int groupIndex, bool visible);
    bool isGroupShown (int groupIndex) const;

    /** The width the visible slots need. */
    int getRequiredWidth() const;

    /** Shows the strips' input controls when they are hidden, and hides them when shown, animated. */
    void toggleInputControls();
    bool areInputControlsShown() const noexcept     { return inputControlsShown; }

    void meterValuesChanged (const juce::Array<juce::var>* levels) override;

    int getNumMixes() const noexcept                { return mixes.size(); }
    int getSelectedMix() const noexcept             { return selectedMix; }
    int getNumSlots() const noexcept                { return slots.size(); }
    ChannelSlot* getSlot (int index) const          { return slots[index]; }
    int getVisibleSlotCount() const noexcept        { return visibleSlotCount; }

    void resized() override;

    static constexpr int slotWidth = 338;
    static constexpr int meterGroup = 2;

private:
    void removeSlots();

    juce::Array<juce::ValueTree> mixes;
    juce::ValueTree inputs;
    shared::ValueModelServicePtr service;
    juce::OwnedArray<ChannelSlot> slots;
    std::unordered_map<int, bool> groupVisibility;
    int visibleSlotCount = -1;
    bool inputControlsShown = false;
    int selectedMix = -1;
    shared::MeterClient& meterClient;
    TreeDepartureWatcher mixerWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripContainer)
};
