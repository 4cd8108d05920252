#pragma once

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

// The places of the fixture device that the control program's tests read and write.
namespace tavra::test
{
    inline juce::ValueTree outputsOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName (shared::treeIds::Outputs);
    }

    inline juce::ValueTree roomCorrectionOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName (shared::treeIds::RoomCorrection);
    }

    /** The output of that "index" below the device's "State" > "Outputs". */
    inline juce::ValueTree outputOf (const FixtureDevice& device, int index)
    {
        return outputsOf (device).getChildWithProperty (shared::treeIds::index, index);
    }

    /** The room-correction channel of that "index". */
    inline juce::ValueTree channelOf (const FixtureDevice& device, int index)
    {
        return roomCorrectionOf (device).getChildWithProperty (shared::treeIds::index, index);
    }

    /** The band of that "index" of a channel. */
    inline juce::ValueTree bandOf (const juce::ValueTree& channel, int index)
    {
        return channel.getChildWithProperty (shared::treeIds::index, index);
    }

    /** The parameter of that name below the node (the last one, as the widgets bind). */
    inline juce::ValueTree parameterOf (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findParameter (holder, name, shared::tree::Match::last);
    }

    inline juce::var valueOf (const juce::ValueTree& holder, const juce::String& name)
    {
        return parameterOf (holder, name)[shared::treeIds::value];
    }

    inline void setValue (const juce::ValueTree& holder, const juce::String& name, const juce::var& value)
    {
        parameterOf (holder, name).setProperty (shared::treeIds::value, value, nullptr);
    }
}
