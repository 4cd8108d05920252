// Feeds arbitrary bytes to the Linux driver library's reading of a configuration descriptor (what a device,
// or sysfs for the binding, hands over) and touches everything the library takes from it, so that a read
// outside the buffer or a walk that never ends shows up.

#include "platform/usbaudio_linux/AudioClassConfiguration.h"

#include <cstddef>
#include <cstdint>

using usbaudiolinux::AudioClassConfiguration;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto configuration = AudioClassConfiguration::parse (data, size);
    volatile int sink = configuration.audioControlInterface.value_or (0) + (configuration.dfu.has_value() ? 1 : 0);

    for (const auto& source : configuration.clockSources)
        sink = sink + source.id + source.nameIndex + (source.canSetSampleRate() ? 1 : 0);

    for (const auto& selector : configuration.clockSelectors)
        for (const auto id : selector.sourceIds)
            if (const auto* source = configuration.findClockSource (id))
                sink = sink + source->attributes;

    return 0;
}
