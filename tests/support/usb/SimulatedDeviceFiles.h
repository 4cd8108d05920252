#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tavra::test
{
    /** The simulated driver's device description of this name (e.g. "tavra.json"), found from this
        source file's place in the tree whatever folder the tests run in.
    */
    inline juce::File findSimulatedDeviceFile (const juce::String& name)
    {
        auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__).getParentDirectory();

        for (; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        {
            auto candidate = folder.getChildFile ("platform/usbaudio_sim/devices").getChildFile (name);

            if (candidate.existsAsFile())
                return candidate;
        }

        return {};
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
