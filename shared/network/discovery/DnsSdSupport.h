#pragma once

#include <vector>

namespace maronel::network::dnssd
{
    /** Avahi's compatibility library prints a warning to standard error in every program that uses
        it unless told not to; our users have nothing to act on there.
    */
    void silenceCompatibilityWarning();

    /** Waits up to the time-out for any of the descriptors to have a reply (or an error); says which
        have, in the order given: all false on time-out or when the wait itself failed.
    */
    std::vector<bool> waitForReplies (const std::vector<int>& fileDescriptors, int timeoutMs);
}

#include <juce_core/juce_core.h>

namespace maronel::network::dnssd
{
    /** The IPv4 addresses of a host as the system resolver gives them (dotted quads, in its order);
        a host text that is itself an IPv4 literal when the resolver fails; otherwise none.
    */
    juce::StringArray resolveIPv4 (const juce::String& host, int port);
}
