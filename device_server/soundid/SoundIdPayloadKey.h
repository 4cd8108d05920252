#pragma once

#include <juce_core/juce_core.h>

/** The 32-byte AES-256 key with which SoundID Reference encrypts the profiles it sends (message 113 and
    SoundID files). A setting, looked up in this order: the environment variable
    TAVRA_SOUNDID_PAYLOAD_KEY, the first line of <application-data folder>/Maronel/Tavra/soundid-payload-key,
    then the key the programs are built with; each as 64 hexadecimal digits. A setting that is not is
    ignored with a log line; the key itself is never logged.
*/
juce::MemoryBlock getSoundIdPayloadKey();
