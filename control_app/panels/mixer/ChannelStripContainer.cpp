/*
 * Turns the pairs of one mix into a row of slots and passes incoming levels on to them. setMixer
 * collects the mixes and registers for levels; selectMix then builds the slots, so it has no
 * effect before setMixer has found a mix. Clearing, whether asked for or caused by the mixer's
 * departure, runs through setMixer with nothing to bind. Group visibility and the input-controls
 * flag are held here rather than in the slots, because selectMix deletes the old slots and must
 * apply that state to the new ones.
 */
#include "control_app/panels/mixer/ChannelStripContainer.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

ChannelStripContainer::ChannelStripContainer (shared::MeterClient& client)
    : meterClient (client)
{
    nodeUid = -1;
    deviceKey = -1;
    groupIndex = meterGroup;
}

ChannelStripContainer::~ChannelStripContainer()
{
    meterClient.removeListener (this);
    mixerWatcher.stop();
}

void ChannelStripContainer::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr newService)
{
    setMixer (state.getChildWithName (ids::Mixer), state.getChildWithName (ids::Inputs), std::move (newService));
}

void ChannelStripContainer::clear()
{
    setMixer ({}, {}, nullptr);
}

void ChannelStripContainer::setMixer (const juce::ValueTree& mixer, const juce::ValueTree& newInputs, shared::ValueModelServicePtr newService)
{
    // The old binding is undone before the new one is stored, so calling this twice does not leave
    // the listener registered for the earlier device.
    mixerWatcher.stop();
    removeSlots();
    mixes.clear();
    selectedMix = -1;
    meterClient.removeListener (this);
    nodeUid = -1;
    deviceKey = -1;

    const auto bound = mixer.isValid() && newService != nullptr;
    inputs = bound ? newInputs : juce::ValueTree();
    service = bound ? std::move (newService) : nullptr;

    if (bound)
    {
        // Without its address the levels could not be told apart from another device's: slots, but no levels.
        if (const auto address = shared::tree::findDeviceAddress (mixer))
        {
            nodeUid = address->nodeUid;
            deviceKey = address->deviceKey;
            meterClient.addListener (this);
        }

        for (const auto& child : mixer)
            if (child.hasType (ids::Mix))
                mixes.add (child);

        mixerWatcher.watch (mixer, [this] { clear(); });
    }

    resized();
    repaint();
}

void ChannelStripContainer::removeSlots()
{
    removeAllChildren();
    slots.clear();
}

void ChannelStripContainer::selectMix (int mixIndex)
{
    if (! juce::isPositiveAndBelow (mixIndex, mixes.size()))
        return;

    removeSlots();
    selectedMix = mixIndex;

    for (const auto& pair : mixes.getReference (mixIndex))
    {
        if (! pair.hasType (ids::Pair))
            continue;

        auto* slot = slots.add (std::make_unique<ChannelSlot> (pair, inputs, service, mixIndex));
        // Added without being shown, then made visible only if its group is, so a slot of a hidden
        // group does not appear with the new mix.
        addChildComponent (slot);
        slot->setVisible (isGroupShown (slot->getGroupIndex()));
        slot->setInputControlsShown (inputControlsShown, false);
    }

    // Every mix has the same pairs, so the count of the first one stands for all.
    if (visibleSlotCount < 0)
        visibleSlotCount = slots.size();

    resized();
    repaint();
}

bool ChannelStripContainer::isGroupShown (int group) const
{
    // A group without an entry has not been switched yet and counts as shown.
    const auto found = groupVisibility.find (group);
    return found == groupVisibility.end() || found->second;
}

void ChannelStripContainer::setSlotsVisible (int group, bool visible)
{
    auto count = 0;

    // The count runs over the slots of all groups, not just the switched one, since
    // getRequiredWidth needs the total.
    for (auto* slot : slots)
    {
        if (slot->getGroupIndex() == group)
            slot->setVisible (visible);

        if (slot->isVisible())
            ++count;
    }

    visibleSlotCount = count;
    groupVisibility[group] = visible;
    resized();
}

int ChannelStripContainer::getRequiredWidth() const
{
    // The count is -1 until it is first set, which gives a width of 0; three visible slots give 3
    // * 338 = 1014.
    return juce::jmax (0, visibleSlotCount) * slotWidth;
}

void ChannelStripContainer::toggleInputControls()
{
    inputControlsShown = ! inputControlsShown;

    for (auto* slot : slots)
        slot->setInputControlsShown (! slot->areInputControlsShown(), true);
}

void ChannelStripContainer::meterValuesChanged (const juce::Array<juce::var>* levels)
{
    if (levels == nullptr)
        return;

    // Slot n takes values 2n and 2n + 1, and hidden slots keep their place in the count. With five
    // values and four slots, slots 0 and 1 are fed and the unpaired fifth value is dropped.
    for (int i = 0; i + 1 < levels->size() && i / 2 < slots.size(); i += 2)
        slots.getUnchecked (i / 2)->setMeterLevels (levels->getReference (i), levels->getReference (i + 1));
}

void ChannelStripContainer::resized()
{
    auto x = 0;

    for (auto* slot : slots)
    {
        if (! slot->isVisible())
            continue;

        // Slots that no longer fit are cut, down to zero width: at a width of 800, four visible
        // slots get 338, 338, 124 and 0.
        const auto width = juce::jmin (slotWidth, juce::jmax (0, getWidth() - x));
        slot->setBounds (x, 0, width, getHeight());
        x += width;
    }
}
