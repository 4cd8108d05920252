#pragma once

#include "tests/support/SourceTree.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tavra::test
{
    /** The simulated driver's device description of this name (e.g. "tavra.json") in the checkout; none
        when it has no such file.
    */
    inline juce::File findSimulatedDeviceFile (const juce::String& name)
    {
        const auto file = sourceTreeFile ("platform/usbaudio_sim/devices").getChildFile (name);
        return file.existsAsFile() ? file : juce::File();
    }

    /** The configuration descriptor bytes of a device description. */
    inline std::vector<uint8_t> readConfigurationDescriptor (const juce::String& name)
    {
        const auto json = juce::JSON::parse (findSimulatedDeviceFile (name));
        const auto parts = json.getProperty ("configurationDescriptor", {});
        juce::String hex;

        if (auto* list = parts.getArray())
            for (auto& part : *list)
                hex << part.toString() << " ";
        else
            hex = parts.toString();

        std::vector<uint8_t> bytes;

        for (auto& token : juce::StringArray::fromTokens (hex, " ", {}))
            if (token.isNotEmpty())
                bytes.push_back ((uint8_t) token.getHexValue32());

        return bytes;
    }
}
