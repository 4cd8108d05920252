#pragma once

#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::dsp
{
    namespace ids = shared::treeIds;

    /** The output of that "index" below the device's "State" > "Outputs". */
    inline juce::ValueTree outputOf (const FixtureDevice& device, int index)
    {
        return device.state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, index);
    }

    /** The room-correction channel of that "index". */
    inline juce::ValueTree channelOf (const FixtureDevice& device, int index)
    {
        return device.state.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, index);
    }

    /** The band of that "index" of the channel. */
    inline juce::ValueTree bandOf (const juce::ValueTree& channel, int index)
    {
        return channel.getChildWithProperty (ids::index, index);
    }

    inline juce::ValueTree parameterOf (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findParameter (holder, name, shared::tree::Match::last);
    }

    inline juce::var valueOf (const juce::ValueTree& holder, const juce::String& name)
    {
        return parameterOf (holder, name)[ids::value];
    }

    inline void setValue (const juce::ValueTree& holder, const juce::String& name, const juce::var& value)
    {
        parameterOf (holder, name).setProperty (ids::value, value, nullptr);
    }

    /** The process's registry starts and ends each test unborn, so no test sees another's histories. */
    struct FreshUndoManagerRegistry
    {
        FreshUndoManagerRegistry()   { UndoManagerRegistry::deleteInstance(); }
        ~FreshUndoManagerRegistry()  { UndoManagerRegistry::deleteInstance(); }
    };
}
