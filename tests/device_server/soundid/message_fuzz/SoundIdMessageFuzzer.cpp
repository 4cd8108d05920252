// Hands arbitrary payloads to a message map that holds the handlers of the six SoundID messages, as the
// SoundID listener's dispatcher does. Beyond not crashing and staying within the fuzzer's memory limits,
// a message that decodes must encode again to a payload that decodes to the same fields.

#include "device_server/soundid/messages/ConnectedDevicesMessage.h"
#include "device_server/soundid/messages/EncryptedProfileMessage.h"
#include "device_server/soundid/messages/ExportAbortedMessage.h"
#include "device_server/soundid/messages/MeasurementSetupMessage.h"
#include "device_server/soundid/messages/ProfileMessage.h"
#include "device_server/soundid/messages/SpeakerGainMessage.h"
#include "shared/network/dispatch/MessageClientMap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Maronel::TavraSoundId;

namespace
{
    // Writes the decoded message out, reads those bytes into a fresh object of the same type and
    // compares the two. Just the fields named below are compared, so a message type that gains
    // another field needs a check of its own here.
    template <typename Message>
    void checkRoundTrip (const Message& message)
    {
        std::vector<juce::uint8> bytes;
        auto out = maronel::network::NetworkStream::forGrowingWrite (bytes, 1 << 21);
        message.serialise (out);

        Message again;
        // The length is what the writer says it wrote, not the size of the vector, so spare room
        // in the buffer is not decoded as payload.
        auto in = maronel::network::NetworkStream::forReading (bytes.data(), out.getBytesWritten());
        again.deserialise (in);

        // Aborting turns a mismatch into a crash, which is what libFuzzer records as a finding
        // together with the input.
        if (again.type != message.type || again.getStatus() != message.getStatus() || again.sequence != message.sequence)
            std::abort();

        // Each requires test is settled per message type at compile time; for a type without the
        // field the comparison is discarded and not compiled.
        if constexpr (requires { message.text; })
            if (again.text != message.text)
                std::abort();

        if constexpr (requires { message.block; })
            if (again.block != message.block)
                std::abort();

        if constexpr (requires { message.value; })
            if (again.value != message.value)
                std::abort();
    }

    maronel::network::MessageClientMap& messageMap()
    {
        static maronel::network::MessageClientMap map;
        // A static initialised by a lambda called on the spot runs once per process, so the
        // handlers are added on the first input and reused by the later ones.
        static const bool filled = []
        {
            map.addHandler<MeasurementSetupMessage> ([] (const MeasurementSetupMessage& message) { checkRoundTrip (message); });
            map.addHandler<SpeakerGainMessage> ([] (const SpeakerGainMessage& message) { checkRoundTrip (message); });
            map.addHandler<ProfileMessage> ([] (const ProfileMessage& message) { checkRoundTrip (message); });
            map.addHandler<EncryptedProfileMessage> ([] (const EncryptedProfileMessage& message) { checkRoundTrip (message); });
            map.addHandler<ConnectedDevicesMessage> ([] (const ConnectedDevicesMessage& message) { checkRoundTrip (message); });
            map.addHandler<ExportAbortedMessage> ([] (const ExportAbortedMessage& message) { checkRoundTrip (message); });
            return true;
        }();

        juce::ignoreUnused (filled);
        return map;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto stream = maronel::network::NetworkStream::forReading (data, size);
    messageMap().dispatch (stream);
    return 0;
}
