#include "shared/network/discovery/DnsSdService.h"
#include "shared/network/discovery/DnsSdSupport.h"

#include <dns_sd.h>

namespace maronel::network
{
    juce::String DnsSdError::describe (int errorCode)
    {
        const char* name = nullptr;

        switch (errorCode)
        {
            case kDNSServiceErr_NoError:        name = "no error"; break;
            case kDNSServiceErr_Unknown:        name = "unknown, or no DNS-SD daemon reachable"; break;
            case kDNSServiceErr_NoMemory:       name = "no memory"; break;
            case kDNSServiceErr_BadParam:       name = "bad parameter"; break;
            case kDNSServiceErr_NameConflict:   name = "name conflict"; break;
            case kDNSServiceErr_Unsupported:    name = "unsupported"; break;
            default: break;
        }

        return "error " + juce::String (errorCode) + (name != nullptr ? " (" + juce::String (name) + ")" : juce::String());
    }

    //==============================================================================
    struct DnsSdService::Registration
    {
        explicit Registration (DnsSdService& ownerToUse) : owner (ownerToUse) {}
        ~Registration()     { if (ref != nullptr) DNSServiceRefDeallocate (ref); }

        static void DNSSD_API registered (DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error,
                                          const char*, const char*, const char*, void* context)
        {
            auto& self = *static_cast<Registration*> (context);
            self.owner.lastError = (int) error;
            self.owner.confirmed = error == kDNSServiceErr_NoError;
            self.failed = error != kDNSServiceErr_NoError;
        }

        DnsSdService& owner;
        DNSServiceRef ref = nullptr;
        bool failed = false;
    };

    DnsSdService::DnsSdService (const juce::String& type) : serviceType (type)
    {
        dnssd::silenceCompatibilityWarning();
    }

    DnsSdService::~DnsSdService()
    {
        withdraw();
    }

    void DnsSdService::setTxt (const juce::String& key, const juce::String& value)
    {
        for (auto& entry : txt)
        {
            if (entry.first == key)
            {
                entry.second = value;
                return;
            }
        }

        txt.emplace_back (key, value);
    }

    juce::MemoryBlock DnsSdService::encodeTxtRecord (const DnsSdTxtEntries& entries)
    {
        TXTRecordRef record;
        TXTRecordCreate (&record, 0, nullptr);

        for (auto& [key, value] : entries)
        {
            const auto utf8 = value.toStdString();

            // The library refuses keys with "=" and entries over 255 bytes; such an entry is left out.
            TXTRecordSetValue (&record, key.toRawUTF8(), (uint8_t) juce::jmin<size_t> (utf8.size(), 255), utf8.data());
        }

        juce::MemoryBlock bytes (TXTRecordGetBytesPtr (&record), TXTRecordGetLength (&record));
        TXTRecordDeallocate (&record);
        return bytes;
    }

    int DnsSdService::announce (int port, const juce::String& instanceName)
    {
        withdraw();

        auto newRegistration = std::make_unique<Registration> (*this);
        const auto txtBytes = encodeTxtRecord (txt);

        // The port goes in network byte order.
        const auto error = DNSServiceRegister (&newRegistration->ref, 0, kDNSServiceInterfaceIndexAny,
                                               instanceName.toRawUTF8(), serviceType.toRawUTF8(),
                                               nullptr, nullptr, juce::ByteOrder::swapIfLittleEndian ((uint16_t) port),
                                               (uint16_t) txtBytes.getSize(), txtBytes.getData(),
                                               &Registration::registered, newRegistration.get());

        lastError = (int) error;

        if (error != kDNSServiceErr_NoError)
        {
            newRegistration->ref = nullptr; // the library frees what it made when it fails
            return (int) error;
        }

        registration = std::move (newRegistration);
        return DnsSdError::noError;
    }

    bool DnsSdService::process (tavra::platform::NotificationEvent& wake)
    {
        if (registration == nullptr)
            return false;

        using WaitResult = tavra::platform::NotificationEvent::WaitResult;
        const auto descriptor = DNSServiceRefSockFD (registration->ref);
        tavra::platform::NotificationEvent::Watched reply { descriptor };

        // A missing descriptor or a failed wait is left for DNSServiceProcessResult to report.
        const auto result = descriptor < 0 ? WaitResult::failed : wake.waitFor ({ &reply, 1 });

        if (result == WaitResult::descriptorReady || result == WaitResult::failed || reply.ready)
        {
            const auto error = DNSServiceProcessResult (registration->ref);

            if (error != kDNSServiceErr_NoError)
            {
                lastError = (int) error;
                registration->failed = true;
            }
        }

        if (registration->failed)
        {
            withdraw();
            return false;
        }

        return true;
    }

    void DnsSdService::withdraw()
    {
        registration.reset();
        confirmed = false;
    }
}
