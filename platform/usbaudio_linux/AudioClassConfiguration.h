#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace usbaudiolinux
{
    /** What a USB configuration descriptor (with all its sub-descriptors) says about an Audio Class 2.0
        device: its audio-control interface and the clock entities there, the audio streaming interfaces the
        kernel's audio driver holds with it, and its DFU interface.

        Header-only and without JUCE: the driver library, the binding's look at the bus and the emulated
        devices of the tests read descriptors with it. A malformed descriptor ends the walk; what was read
        before it stands.
    */
    class AudioClassConfiguration
    {
    public:
        struct ClockSource
        {
            std::uint8_t id = 0;
            std::uint8_t attributes = 0;   // bits 0-1: external, fixed, variable, programmable
            std::uint8_t controls = 0;     // bits 0-1: sampling frequency, bits 2-3: validity
            std::uint8_t nameIndex = 0;

            /** Whether the host may set the sampling frequency (the control is programmable). */
            bool canSetSampleRate() const noexcept { return (controls & 0x03) == 0x03; }
        };

        struct ClockSelector
        {
            std::uint8_t id = 0;
            std::vector<std::uint8_t> sourceIds;   // pin 1 first
            std::uint8_t nameIndex = 0;
        };

        struct DfuInterface
        {
            std::uint8_t interfaceNumber = 0;
            bool inDfuMode = false;                // protocol 2; else run-time mode (protocol 1)
        };

        static constexpr std::uint8_t audioClass = 1, audioControlSubclass = 1, audioClass2Protocol = 0x20;
        static constexpr std::uint8_t audioStreamingSubclass = 2, midiStreamingSubclass = 3;
        static constexpr std::uint8_t interfaceType = 4, classSpecificInterfaceType = 0x24;
        static constexpr std::uint8_t clockSourceSubtype = 10, clockSelectorSubtype = 11;
        static constexpr std::uint8_t dfuClass = 0xFE, dfuSubclass = 1;

        std::optional<std::uint8_t> audioControlInterface;
        std::vector<std::uint8_t> streamingInterfaces;   // audio and MIDI streaming, each once, in order
        std::vector<ClockSource> clockSources;
        std::vector<ClockSelector> clockSelectors;
        std::optional<DfuInterface> dfu;

        static AudioClassConfiguration parse (const std::uint8_t* bytes, std::size_t length)
        {
            AudioClassConfiguration found;
            bool inAudioControl = false;

            for (std::size_t position = 0; position + 2 <= length;)
            {
                const auto* d = bytes + position;
                const std::size_t size = d[0];

                if (size < 2 || position + size > length)
                    break;

                if (d[1] == interfaceType && size >= 9)
                {
                    const bool isAudioControl2 = d[5] == audioClass && d[6] == audioControlSubclass && d[7] == audioClass2Protocol;
                    inAudioControl = isAudioControl2 && d[3] == 0 && ! found.audioControlInterface.has_value();

                    if (inAudioControl)
                        found.audioControlInterface = d[2];

                    const bool isStreaming = d[5] == audioClass && (d[6] == audioStreamingSubclass || d[6] == midiStreamingSubclass);

                    if (isStreaming && std::find (found.streamingInterfaces.begin(), found.streamingInterfaces.end(), d[2])
                                           == found.streamingInterfaces.end())
                        found.streamingInterfaces.push_back (d[2]);

                    if (d[5] == dfuClass && d[6] == dfuSubclass && ! found.dfu.has_value())
                        found.dfu = DfuInterface { d[2], d[7] == 2 };
                }
                else if (inAudioControl && d[1] == classSpecificInterfaceType && size >= 4)
                {
                    if (d[2] == clockSourceSubtype && size >= 8)
                        found.clockSources.push_back ({ d[3], d[4], d[5], d[size - 1] });
                    else if (d[2] == clockSelectorSubtype && size >= 7 && size >= 7u + d[4])
                        found.clockSelectors.push_back ({ d[3], std::vector<std::uint8_t> (d + 5, d + 5 + d[4]), d[size - 1] });
                }

                position += size;
            }

            return found;
        }

        /** The clock source with an entity id, or null. */
        const ClockSource* findClockSource (std::uint8_t id) const
        {
            for (const auto& source : clockSources)
                if (source.id == id)
                    return &source;

            return nullptr;
        }
    };
}
