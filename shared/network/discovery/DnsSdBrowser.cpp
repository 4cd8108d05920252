#include "shared/network/discovery/DnsSdBrowser.h"
#include "shared/network/discovery/DnsSdSupport.h"

#include <dns_sd.h>


#include "shared/network/messages/ReceivedText.h"

#include <cstring>
#include <vector>

namespace maronel::network
{
    juce::String DnsSdInstance::getTxt (const juce::String& key) const
    {
        for (auto& [k, v] : txt)
            if (k == key)
                return v;

        return {};
    }

    bool DnsSdInstance::hasTxt (const juce::String& key) const
    {
        for (auto& entry : txt)
            if (entry.first == key)
                return true;

        return false;
    }

    //==============================================================================
    struct DnsSdBrowser::Reference
    {
        ~Reference()    { if (ref != nullptr) DNSServiceRefDeallocate (ref); }
        DNSServiceRef ref = nullptr;
    };

    struct DnsSdBrowser::Resolve
    {
        DnsSdBrowser* owner = nullptr;
        juce::uint64 serial = 0;        // tells a resolve from a later one made at the same address
        juce::String name;
        juce::String domain;
        juce::uint32 interfaceIndex = 0;
        Reference reference;
        juce::uint32 startedAt = 0;
        bool finished = false;
        bool failed = false;
        DnsSdInstance result;
    };

    DnsSdTxtEntries DnsSdInstance::decodeTxtRecord (const void* bytes, juce::uint16 length)
    {
        DnsSdTxtEntries entries;
        const auto count = TXTRecordGetCount (length, bytes);

        for (uint16_t i = 0; i < count; ++i)
        {
            char key[256] = {};
            uint8_t valueLength = 0;
            const void* value = nullptr;

            if (TXTRecordGetItemAtIndex (length, bytes, i, sizeof (key), key, &valueLength, &value) == kDNSServiceErr_NoError)
                entries.emplace_back (decodeText (key),
                                      value != nullptr ? decodeReceivedUtf8 (value, valueLength) : juce::String());
        }

        return entries;
    }

    juce::String DnsSdInstance::decodeText (const char* text)
    {
        return text != nullptr ? decodeReceivedUtf8 (text, std::strlen (text)) : juce::String();
    }

    struct DnsSdBrowser::Callbacks
    {
        static void DNSSD_API browsed (DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType error, const char* name, const char*,
                                       const char* domain, void* context)
        {
            auto& self = *static_cast<DnsSdBrowser*> (context);

            if (error != kDNSServiceErr_NoError)
            {
                self.lastError = (int) error;
                self.browseFailed = true;
                return;
            }

            self.browsed ((flags & kDNSServiceFlagsAdd) != 0, interfaceIndex,
                          DnsSdInstance::decodeText (name), DnsSdInstance::decodeText (domain));
        }

        static void DNSSD_API resolved (DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
                                        const char*, const char* host, uint16_t port,
                                        uint16_t txtLength, const unsigned char* txt, void* context)
        {
            auto& resolve = *static_cast<Resolve*> (context);
            resolve.finished = true;

            if (error != kDNSServiceErr_NoError)
            {
                resolve.failed = true;
                return;
            }

            resolve.result.name = resolve.name;
            resolve.result.host = DnsSdInstance::decodeText (host);
            resolve.result.port = (int) juce::ByteOrder::swapIfLittleEndian (port); // sent in network order
            resolve.result.txt = DnsSdInstance::decodeTxtRecord (txt, txtLength);
        }
    };

    //==============================================================================
    DnsSdBrowser::DnsSdBrowser (const juce::String& type, Listener& listenerToUse)
        : serviceType (type), listener (listenerToUse)
    {
        dnssd::silenceCompatibilityWarning();
    }

    DnsSdBrowser::~DnsSdBrowser()
    {
        endBrowsing();
    }

    int DnsSdBrowser::beginBrowsing()
    {
        endBrowsing();

        auto reference = std::make_unique<Reference>();
        const auto error = DNSServiceBrowse (&reference->ref, 0, kDNSServiceInterfaceIndexAny, serviceType.toRawUTF8(),
                                             nullptr, &Callbacks::browsed, this);
        lastError = (int) error;

        if (error != kDNSServiceErr_NoError)
        {
            reference->ref = nullptr;
            return (int) error;
        }

        browseRef = std::move (reference);
        browseFailed = false;
        return DnsSdError::noError;
    }

    void DnsSdBrowser::endBrowsing()
    {
        instances.clear();
        browseRef.reset();
    }

    int DnsSdBrowser::msUntilResolveDue (juce::uint32 nowMs) const
    {
        int soonest = -1;

        for (const auto& [name, known] : instances)
        {
            if (known.resolve == nullptr)
                continue;

            const auto gaveUp = known.resolve->failed || known.resolve->reference.ref == nullptr;
            const auto limit = (juce::int64) (gaveUp ? retryFailedResolveMs : resolveTimeoutMs);
            const auto age = (juce::int64) (juce::uint32) (nowMs - known.resolve->startedAt);
            const auto wait = (int) juce::jlimit ((juce::int64) 0, limit + 1, limit + 1 - age);
            soonest = soonest < 0 ? wait : juce::jmin (soonest, wait);
        }

        return soonest;
    }

    bool DnsSdBrowser::browse (int timeoutMs, int wakeUpDescriptor)
    {
        if (browseRef == nullptr)
            return false;

        std::vector<int> descriptors { DNSServiceRefSockFD (browseRef->ref) };
        std::vector<juce::uint64> resolves; // serial numbers, in the order of descriptors[1...]

        for (auto& [name, known] : instances)
        {
            if (known.resolve != nullptr && known.resolve->reference.ref != nullptr)
            {
                descriptors.push_back (DNSServiceRefSockFD (known.resolve->reference.ref));
                resolves.push_back (known.resolve->serial);
            }
        }

        if (wakeUpDescriptor >= 0)
            descriptors.push_back (wakeUpDescriptor);

        const auto ready = dnssd::waitForReplies (descriptors, timeoutMs);

        if (ready[0])
        {
            const auto error = DNSServiceProcessResult (browseRef->ref);

            if (error != kDNSServiceErr_NoError)
            {
                lastError = (int) error;
                browseFailed = true;
            }
        }

        for (size_t i = 0; i < resolves.size(); ++i)
        {
            if (! ready[i + 1])
                continue;

            // The browse reply above may have ended this resolve (and another may have been made
            // since, even at the same address): only the one still running is processed, since
            // processing a reference that has no reply waiting would block.
            Resolve* stillRunning = nullptr;

            for (auto& [name, known] : instances)
                if (known.resolve != nullptr && known.resolve->serial == resolves[i])
                    stillRunning = known.resolve.get();

            if (stillRunning != nullptr && DNSServiceProcessResult (stillRunning->reference.ref) != kDNSServiceErr_NoError)
                stillRunning->finished = stillRunning->failed = true;
        }

        if (browseFailed)
            return false;

        // Finished resolves are ended here, outside the library's callbacks.
        std::vector<DnsSdInstance> found;
        const auto now = juce::Time::getMillisecondCounter();

        for (auto& [name, known] : instances)
        {
            if (known.resolve == nullptr)
                continue;

            if (known.resolve->finished && ! known.resolve->failed)
            {
                found.push_back (known.resolve->result);
                known.resolve.reset();
                known.reported = true;
            }
            else
            {
                // A resolve that failed is tried again after a second, one without an answer after the time-out.
                const auto age = now - known.resolve->startedAt;
                const auto gaveUp = known.resolve->failed || known.resolve->reference.ref == nullptr;

                if (age > (juce::uint32) (gaveUp ? retryFailedResolveMs : resolveTimeoutMs))
                    startResolve (name, known, known.resolve->interfaceIndex, known.resolve->domain);
            }
        }

        for (auto& instance : found)
            listener.instanceAdded (instance);

        return true;
    }

    void DnsSdBrowser::browsed (bool added, juce::uint32 interfaceIndex, const juce::String& name, const juce::String& domain)
    {
        if (added)
        {
            auto& known = instances[name];
            const auto first = known.interfaces.empty();
            known.interfaces.insert (interfaceIndex);

            if (first)
            {
                known.domain = domain;
                startResolve (name, known, interfaceIndex, domain);
            }

            return;
        }

        auto found = instances.find (name);

        if (found == instances.end())
            return;

        found->second.interfaces.erase (interfaceIndex);

        if (! found->second.interfaces.empty())
            return;

        const auto wasReported = found->second.reported;
        instances.erase (found);

        if (wasReported)
            listener.instanceRemoved (name);
    }

    void DnsSdBrowser::resolveAgain (const juce::String& instanceName)
    {
        auto found = instances.find (instanceName);

        if (found == instances.end() || found->second.resolve != nullptr || found->second.interfaces.empty())
            return;

        auto& known = found->second;
        startResolve (instanceName, known, *known.interfaces.begin(), known.domain);
    }

    void DnsSdBrowser::startResolve (const juce::String& name, KnownInstance& known, juce::uint32 interfaceIndex, const juce::String& domain)
    {
        auto resolve = std::make_unique<Resolve>();
        resolve->owner = this;
        resolve->serial = ++resolveSerial;
        resolve->name = name;
        resolve->domain = domain;
        resolve->interfaceIndex = interfaceIndex;
        resolve->startedAt = juce::Time::getMillisecondCounter();

        const auto error = DNSServiceResolve (&resolve->reference.ref, 0, interfaceIndex, name.toRawUTF8(),
                                              serviceType.toRawUTF8(), domain.toRawUTF8(),
                                              &Callbacks::resolved, resolve.get());

        if (error != kDNSServiceErr_NoError)
            resolve->reference.ref = nullptr; // tried again later (see browse())

        known.resolve = std::move (resolve);
    }
}
