#pragma once

#include "streamdeck_plugin/host/ESDHostEvent.h"

#include <gtest/gtest.h>

namespace tavra::test
{
    /** A host event as the host's text would bring it, decoded as the connection decodes it: the event's
        name, its context, its settings (JSON text), further payload members (JSON members, e.g.
        "\"ticks\":2") and its action id when given. A text the decoder refuses fails the test.
    */
    inline ESDHostEvent makeHostEvent (const juce::String& name, const juce::String& context, const juce::String& settings = "{}",
                                       const juce::String& extra = {}, const juce::String& action = {})
    {
        const auto text = "{\"event\":\"" + name + "\"" + (action.isNotEmpty() ? ",\"action\":\"" + action + "\"" : juce::String())
                          + ",\"context\":\"" + context + "\",\"payload\":{\"settings\":" + settings
                          + (extra.isNotEmpty() ? "," + extra : juce::String()) + "}}";
        juce::String error;
        const auto event = ESDHostEvent::decode (text, error);
        EXPECT_TRUE (event.has_value()) << error;
        return event.value_or (ESDHostEvent {});
    }
}
