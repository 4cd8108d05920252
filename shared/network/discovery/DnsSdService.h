#pragma once

#include "platform/NotificationEvent.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace maronel::network
{
    /** TXT record entries in the order they are written: key, value. */
    using DnsSdTxtEntries = std::vector<std::pair<juce::String, juce::String>>;

    /** Error codes of the DNS-SD client interface (dns_sd.h), as our layer reports them. */
    struct DnsSdError
    {
        static constexpr int noError = 0;
        static constexpr int unknown = -65537; // also what the client reports when no daemon is reachable

        /** "error <code>" with the DNS-SD name of the code where there is one. */
        static juce::String describe (int errorCode);
    };

    /** One DNS-SD service registration through the system's DNS-SD client interface (dns_sd.h; on
        Linux Avahi's compatibility library, backed by avahi-daemon).

        Not thread-safe: use an object from one thread at a time. Destroying it withdraws the registration.
    */
    class DnsSdService
    {
    public:
        explicit DnsSdService (const juce::String& serviceType);
        ~DnsSdService();

        /** Sets a TXT key, replacing its value when the key is already there. Takes effect at the
            next announce().
        */
        void setTxt (const juce::String& key, const juce::String& value);
        const DnsSdTxtEntries& getTxt() const noexcept      { return txt; }

        /** The TXT record as it goes on the wire: for each entry one length byte and "key=value". */
        static juce::MemoryBlock encodeTxtRecord (const DnsSdTxtEntries& entries);

        /** Registers the service on every interface under the instance name; withdraws an earlier
            registration first. Returns DnsSdError::noError, or the error (e.g. no daemon reachable).
        */
        int announce (int port, const juce::String& instanceName);

        /** Sleeps until the daemon replies about the registration, and handles the reply, or until
            the event is signalled (which is consumed). Returns false once the registration has failed
            (e.g. the daemon went away); it is then withdrawn and announce() may be called again.
        */
        bool process (tavra::platform::NotificationEvent& wake);

        /** Withdraws the registration, if any. */
        void withdraw();

        bool isAnnounced() const noexcept                   { return registration != nullptr; }

        /** The last error the daemon reported for the registration, or noError. */
        int getLastError() const noexcept                   { return lastError; }

        /** True once the daemon has confirmed the registration. */
        bool isConfirmed() const noexcept                   { return confirmed; }

    private:
        struct Registration;
        friend struct Registration;

        juce::String serviceType;
        DnsSdTxtEntries txt;
        std::unique_ptr<Registration> registration;
        int lastError = DnsSdError::noError;
        bool confirmed = false;

        JUCE_DECLARE_NON_COPYABLE (DnsSdService)
    };
}
