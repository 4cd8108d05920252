#pragma once

#include "shared/network/discovery/DnsSdService.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <set>

namespace maronel::network
{
    /** A service instance as DNS-SD resolved it. */
    struct DnsSdInstance
    {
        juce::String name;  // the instance name, e.g. "MDM (studio-pc)"
        juce::String host;  // the host name the daemon resolved, as it gives it (e.g. "studio-pc.local.")
        int port = 0;
        DnsSdTxtEntries txt;

        /** The value of a TXT key, or an empty text. */
        juce::String getTxt (const juce::String& key) const;
        bool hasTxt (const juce::String& key) const;

        /** The entries of a TXT record as it comes from the network: for each, one length byte and
            "key=value" (see DnsSdService::encodeTxtRecord).
        */
        static DnsSdTxtEntries decodeTxtRecord (const void* bytes, juce::uint16 numBytes);

        /** A text the daemon hands over (instance name, host, domain) as the C string it is: bytes from
            the network, decoded so that broken UTF-8 never reaches a String (see decodeReceivedUtf8).
        */
        static juce::String decodeText (const char* text);
    };

    /** Browses for the instances of one DNS-SD service type and resolves each one it finds (host,
        port, TXT record) before it reports it, through the system's DNS-SD client interface.

        An instance seen on several interfaces is reported once, when the first is resolved, and is
        reported removed when it has gone from all of them.

        Not thread-safe: browse() runs on one thread and calls the listener there.
    */
    class DnsSdBrowser
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void instanceAdded (const DnsSdInstance& instance) = 0;
            virtual void instanceRemoved (const juce::String& instanceName) = 0;
        };

        /** A resolve that has no answer after this long is started again. */
        static constexpr int resolveTimeoutMs = 10000;
        static constexpr int retryFailedResolveMs = 1000;

        DnsSdBrowser (const juce::String& serviceType, Listener& listener);
        ~DnsSdBrowser();

        /** Starts browsing on every interface. Returns DnsSdError::noError, or the error (e.g. no
            daemon reachable).
        */
        int beginBrowsing();

        /** Waits up to the time-out (negative: no limit) for replies to the browse and its resolves,
            or until the wake-up descriptor (if any) can be read, and handles the replies (calling the
            listener). Returns false once the browse has failed (e.g. the daemon went away); call
            endBrowsing() and begin again later. The wake-up descriptor is left as it is.
        */
        bool browse (int timeoutMs, int wakeUpDescriptor = -1);

        /** Milliseconds until a resolve under way is due to be started again (0: now), or -1 when none
            is under way: how long browse() may wait when nothing else is due.
        */
        int msUntilResolveDue (juce::uint32 nowMs) const;

        /** Resolves a known instance again and reports it through instanceAdded once resolved: a
            registration that replaced another under the same name within moments may never be
            reported removed and browsed again. Does nothing for an unknown instance or one being resolved.
        */
        void resolveAgain (const juce::String& instanceName);

        /** Stops browsing and forgets every instance, without reporting removals. */
        void endBrowsing();

        bool isBrowsing() const noexcept       { return browseRef != nullptr; }

        /** The last error the daemon reported, or noError. */
        int getLastError() const noexcept      { return lastError; }

    private:
        struct Reference;
        struct Resolve;
        struct Callbacks;
        friend struct Callbacks;

        struct KnownInstance
        {
            std::set<juce::uint32> interfaces;
            juce::String domain;
            std::unique_ptr<Resolve> resolve;   // while the instance is being resolved
            bool reported = false;
        };

        void browsed (bool added, juce::uint32 interfaceIndex, const juce::String& name, const juce::String& domain);
        void startResolve (const juce::String& name, KnownInstance& known, juce::uint32 interfaceIndex, const juce::String& domain);

        juce::String serviceType;
        Listener& listener;
        std::unique_ptr<Reference> browseRef;
        std::map<juce::String, KnownInstance> instances;
        int lastError = DnsSdError::noError;
        bool browseFailed = false;
        juce::uint64 resolveSerial = 0;

        JUCE_DECLARE_NON_COPYABLE (DnsSdBrowser)
    };
}
