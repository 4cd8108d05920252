#pragma once

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// What the monitor section's tests share: the fixture device's nodes the panels bind to, the ways a device
// can leave, and clicks as the user makes them.
namespace tavra::test::monitor
{
    namespace ids = shared::treeIds;

    inline juce::ValueTree outputs (const FixtureDevice& f)      { return f.state.getChildWithName (ids::Outputs); }
    inline juce::ValueTree routers (const FixtureDevice& f)      { return f.state.getChildWithName (ids::Routers); }

    inline juce::ValueTree masterInput (const FixtureDevice& f)
    {
        return f.state.getChildWithName (ids::RoomCorrection).getChildWithName (ids::MasterInput);
    }

    inline juce::ValueTree output (const FixtureDevice& f, const juce::String& name)
    {
        return outputs (f).getChildWithProperty (ids::name, name);
    }

    inline juce::ValueTree router (const FixtureDevice& f, const juce::String& name)
    {
        return routers (f).getChildWithProperty (ids::name, name);
    }

    /** The parameter of that name directly below the node. */
    inline juce::ValueTree parameter (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findChildParameter (holder, name);
    }

    /** A value the device server reports. */
    inline void report (juce::ValueTree parameter, const juce::var& value)
    {
        parameter.setProperty (ids::value, value, nullptr);
    }

    inline void click (juce::Button& button)
    {
        button.triggerClick();
        pumpPostedMessages();
    }

    /** What can take a device's state away from a bound panel: the device leaving its server's tree, or the
        panel's own node leaving the state.
    */
    struct Departure
    {
        const char* what;
        std::function<void (const FixtureDevice&, const juce::Identifier& panelNode)> leave;
    };

    inline const std::vector<Departure>& departures()
    {
        static const std::vector<Departure> all {
            { "the Device", [] (const FixtureDevice& f, const juce::Identifier&)
                            {
                                auto device = f.device;
                                device.getParent().removeChild (device, nullptr);
                            } },
            { "the State",  [] (const FixtureDevice& f, const juce::Identifier&)
                            {
                                auto state = f.state;
                                state.getParent().removeChild (state, nullptr);
                            } },
            { "the panel's node", [] (const FixtureDevice& f, const juce::Identifier& node)
                            {
                                auto state = f.state;
                                state.removeChild (state.getChildWithName (node), nullptr);
                            } },
        };
        return all;
    }
}
