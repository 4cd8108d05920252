/*
 * Fills the concertina with a content and header pair for each mix found below the mixer, and
 * routes levels to the contents by panel index. That index is also the mix index handed to the
 * callback, so panels must be added in the order the mixes were collected. setMixer does both
 * binding and unbinding: the departure of the mixer calls it again with an invalid tree and no
 * service.
 */
#include "control_app/panels/mixer/MasterComponent.h"

#include "control_app/panels/mixer/MixFace.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

namespace
{
    // Depth first; a mix's own children are not searched.
    void collectMixes (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& mixes)
    {
        for (const auto& child : tree)
        {
            if (child.hasType (ids::Mix))
                mixes.add (child);
            else
                collectMixes (child, mixes);
        }
    }
}

MasterComponent::MasterComponent (shared::MeterClient& client, std::function<void (int)> mixSelected)
    : onMixSelected (std::move (mixSelected)),
      meterClient (client)
{
    nodeUid = -1;
    deviceKey = -1;
    groupIndex = meterGroup;

    setTitle ("Master Controls");
    setFocusContainerType (FocusContainerType::focusContainer);
    // Expanding a panel works with both heights, so they are set before setMixer can add one.
    setHeaderHeight (headerHeight);
    setExpandedHeight (expandedHeight);
}

MasterComponent::~MasterComponent()
{
    meterClient.removeListener (this);
    mixerWatcher.stop();
}

void MasterComponent::setMixer (const juce::ValueTree& newMixer, shared::ValueModelServicePtr service)
{
    mixerWatcher.stop();
    mixer = newMixer;
    // This also resets the expanded index to -1; otherwise expandPanel (0) below could be ignored
    // as already expanded.
    clearPanels();
    meterClient.removeListener (this);
    nodeUid = -1;
    deviceKey = -1;

    if (mixer.isValid() && service != nullptr)
    {
        // Without its address the levels could not be told apart from another device's: panels, but no levels.
        if (const auto address = shared::tree::findDeviceAddress (mixer))
        {
            nodeUid = address->nodeUid;
            deviceKey = address->deviceKey;
            meterClient.addListener (this);
        }

        juce::Array<juce::ValueTree> mixes;
        collectMixes (mixer, mixes);

        for (const auto& mix : mixes)
            addPanel (std::make_unique<MixContentComponent> (mix, service), std::make_unique<MixHeaderComponent> (mix, service));

        mixerWatcher.watch (mixer, [this] { setMixer ({}, nullptr); });

        if (! mixes.isEmpty())
            expandPanel (0, false);
    }

    resized();
    repaint();
}

MixContentComponent* MasterComponent::getMixContent (int index) const
{
    // An index out of range gives a null panel, and the cast passes that null on.
    return dynamic_cast<MixContentComponent*> (getPanelContent (index));
}

MixHeaderComponent* MasterComponent::getMixHeader (int index) const
{
    return dynamic_cast<MixHeaderComponent*> (getPanelHeader (index));
}

void MasterComponent::meterValuesChanged (const juce::Array<juce::var>* levels)
{
    if (levels == nullptr)
        return;

    // A panel is fed only if both its values are there: with five values and three panels, panels
    // 0 and 1 are fed and panel 2 keeps what it had.
    for (int panel = 0; panel < getNumPanels() && panel * 2 + 1 < levels->size(); ++panel)
        getMixContent (panel)->setMeterLevels (levels->getReference (panel * 2), levels->getReference (panel * 2 + 1));
}

void MasterComponent::panelExpanded (int index)
{
    // Calling an empty std::function would throw, so having no callback has to be allowed for
    // here.
    if (onMixSelected)
        onMixSelected (index);
}

void MasterComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::extendedMeterBackgroundColourId));

    // The frame covers only what the panels leave free; without panels the used height is 0 and it
    // starts at the top.
    if (const auto used = getPanelsHeight(); used < getHeight())
        mixFace::drawOpenFrame (g, findColour (shared::ui::mixerLineColourId), getWidth(), getHeight(), (float) used - 0.5f);
}
