#pragma once

#include "control_app/panels/mixer/ChannelStripComponentBuilder.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the mixer's tests share: the fixture device's mixer and inputs, and the strips' animations stepped
// by their timers.
namespace tavra::test::mixer
{
    namespace ids = shared::treeIds;

    inline juce::ValueTree mixerOf (const FixtureDevice& f)   { return f.state.getChildWithName (ids::Mixer); }
    inline juce::ValueTree inputsOf (const FixtureDevice& f)  { return f.state.getChildWithName (ids::Inputs); }

    /** The mix at that position of the mixer. */
    inline juce::ValueTree mixOf (const FixtureDevice& f, int index)  { return mixerOf (f).getChild (index); }

    /** The pair of that name in a mix: "Mic 1/Mic 2" (Mic), "OPT 1/2" .. "OPT 15/16" (Optical), "DAW 1/2" .. (DAW). */
    inline juce::ValueTree pairOf (const juce::ValueTree& mix, const juce::String& name)
    {
        return mix.getChildWithProperty (ids::name, name);
    }

    /** The n-th "Channel" of a pair. */
    inline juce::ValueTree channelOfPair (const juce::ValueTree& pair, int n)
    {
        for (const auto& child : pair)
            if (child.hasType (ids::Channel) && n-- == 0)
                return child;

        return {};
    }

    /** The hardware input of that "index". */
    inline juce::ValueTree inputOf (const FixtureDevice& f, int index)
    {
        return inputsOf (f).getChildWithProperty (ids::index, index);
    }

    /** Runs a strip's show or hide to its end, as its timer would. */
    inline void finishInputControlsAnimation (ChannelStripComponentBuilder& strip)
    {
        for (int tick = 0; tick < 4 && strip.isAnimatingInputControls(); ++tick)
            strip.timerCallback();
    }

    inline void removeFromParent (juce::ValueTree tree)
    {
        tree.getParent().removeChild (tree, nullptr);
    }
}
