#include "device_server/soundid/SoundIdPayloadKey.h"

#include "platform/PlatformFolders.h"
#include "shared/model/profiles/ProfileFileKey.h"

namespace
{
    // Shared with SoundID Reference as a setting; this is the value the programs are built with.
    constexpr unsigned char builtInKey[shared::profileFileKeySize] = {
        0x5e, 0x1d, 0x0a, 0x93, 0xc4, 0x27, 0x6b, 0xf1, 0x88, 0x3e, 0xd2, 0x45, 0x19, 0xa7, 0x70, 0xcc,
        0x02, 0xbe, 0x64, 0x9f, 0x31, 0xd8, 0x4a, 0x17, 0xe5, 0x8c, 0x26, 0xfb, 0x53, 0x0e, 0x91, 0x6d
    };

    juce::MemoryBlock fromSetting (const juce::String& setting, const juce::String& where)
    {
        auto key = shared::parseProfileFileKey (setting);

        if (key.isEmpty())
            juce::Logger::writeToLog ("SoundID payload key in " + where + " ignored: it is not 64 hexadecimal digits");

        return key;
    }
}

juce::MemoryBlock getSoundIdPayloadKey()
{
    if (const auto environment = juce::SystemStats::getEnvironmentVariable ("TAVRA_SOUNDID_PAYLOAD_KEY", {}); environment.isNotEmpty())
        if (auto key = fromSetting (environment, "TAVRA_SOUNDID_PAYLOAD_KEY"); ! key.isEmpty())
            return key;

    const auto file = tavra::platform::getUserApplicationDataFolder().getChildFile ("Maronel/Tavra/soundid-payload-key");

    // A key file is a few bytes; anything large is not one and is not read whole.
    if (file.existsAsFile() && file.getSize() <= 1024)
    {
        juce::StringArray lines;
        file.readLines (lines);

        if (auto key = fromSetting (lines[0], file.getFullPathName()); ! key.isEmpty())
            return key;
    }

    return { builtInKey, sizeof (builtInKey) };
}
