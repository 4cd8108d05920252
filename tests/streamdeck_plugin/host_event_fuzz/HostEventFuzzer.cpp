// Feeds arbitrary bytes to the host-event decoder as one WebSocket text message. Beyond not crashing and
// staying within the fuzzer's memory limits, an accepted event must hold what the plug-in relies on:
// a name, objects for payload and settings, a context for action events and a bounded turn; and the name
// found without decoding, when found, is the decoded one.

#include "streamdeck_plugin/host/ESDHostEvent.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    const auto event = ESDHostEvent::decode (data, size, error);
    const auto peeked = ESDHostEvent::peekEventName (data, size);

    if (! event)
    {
        if (error.isEmpty())
            std::abort(); // every refusal says why

        return 0;
    }

    if (event->event.isEmpty() || event->payload.getDynamicObject() == nullptr)
        std::abort();

    if (peeked && *peeked != event->event)
        std::abort();

    if (event->isActionEvent()
        && (event->context.isEmpty() || event->settings.getDynamicObject() == nullptr
            || std::abs (event->ticks) > ESDHostEvent::maxDialTicks))
        std::abort();

    return 0;
}
