#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/** GET requests over HTTPS only, through libcurl.

    libcurl is the library JUCE's URL uses on this platform; it is called directly here because the
    update service's fetches need what URL cannot set: a certificate authority file of our own, HTTPS as the
    only protocol, no redirects to elsewhere, and a bound on the bytes taken.
*/
class HttpsFetch
{
public:
    struct Options
    {
        juce::File caFile;                     // trusted authorities; the system's when none
        std::int64_t maxBytes = 1024 * 1024;   // a longer answer fails
        long connectTimeoutSeconds = 10;
        long timeoutSeconds = 0;               // whole transfer; 0: none (a stalled transfer still ends, below)
        std::function<bool()> shouldStop;      // polled while the transfer runs
    };

    /** Receives the body chunk by chunk; returning false ends the transfer as failed. */
    using Sink = std::function<bool (const void* data, std::size_t size)>;

    /** True when the address is https and a 200 answer arrived whole. */
    static bool get (const juce::String& address, const Options& options, const Sink& sink, juce::String* error = nullptr);

    /** The whole body of a 200 answer as UTF-8 text. */
    static bool getText (const juce::String& address, const Options& options, juce::String& text, juce::String* error = nullptr);

    /** "host:port" of a well-formed https address, in lower case, with the port spelled out (443 when the
        address has none); empty for anything else. Two addresses reach the same server when these match. */
    static juce::String getOrigin (const juce::String& address);

    /** The origin of a configured "host" or "host:port". */
    static juce::String getOriginOfHost (const juce::String& host);
};
