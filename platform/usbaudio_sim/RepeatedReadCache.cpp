/*
 * Keeps up to 32 small read replies and repeats them while the shared version number stands.
 * answer() tries the table; when it returns false the call has to go to the owner, whose reply
 * answered() stores, refreshes or drops. Both do without the table until attach() has opened the
 * version file.
 */
#include "platform/usbaudio_sim/RepeatedReadCache.h"

#include "platform/usbaudio/TUsbAudioApi.h"

#include <cstring>

namespace usbaudiosim
{
    void RepeatedReadCache::attach (const std::string& socketPath)
    {
        detach();
        version.open (socketPath);
    }

    void RepeatedReadCache::detach()
    {
        version.close();
        entries = {};
        nextEntry = 0;
        lastFound = 0;
        lastAnswered = {};
    }

    bool RepeatedReadCache::isCachable (const protocol::Call& call)
    {
        return call.function == (uint32_t) protocol::Function::requestGet
            && (call.arguments[1] == TUSBAUDIO_REQUEST_CUR || call.arguments[1] == TUSBAUDIO_REQUEST_MEM)
            && call.pointersValid != 0 && call.inputLength == 0 && call.outputCapacity <= maximumBytes;
    }

    RepeatedReadCache::Entry* RepeatedReadCache::find (const protocol::Call& call)
    {
        // All 40 bytes count, so the same read with another handle or capacity has its own entry.
        // Call is made of 32-bit fields alone, without padding that could differ.
        const auto matches = [&call] (const Entry& entry) { return entry.used && std::memcmp (&entry.call, &call, sizeof (call)) == 0; };

        // The polling asks the same few reads over and over: the last one found is tried first, so a
        // tick touches one entry of the table rather than all of them.
        if (matches (entries[lastFound]))
            return &entries[lastFound];

        for (size_t i = 0; i < entries.size(); ++i)
            if (matches (entries[i]))
            {
                lastFound = i;
                return &entries[i];
            }

        return nullptr;
    }

    bool RepeatedReadCache::answer (const protocol::Call& call, void* output, protocol::Reply& reply)
    {
        if (! version.isOpen() || ! isCachable (call) || (call.outputCapacity > 0 && output == nullptr))
            return false;

        const auto* entry = find (call);

        // Answers from the table do not renew lastAnswered, so even steady polling reaches the
        // owner once 500 ms have passed.
        if (entry == nullptr || entry->version != version.load() || std::chrono::steady_clock::now() - lastAnswered > freshFor)
            return false;

        reply = entry->reply;

        if (reply.outputLength > 0)
            std::memcpy (output, entry->bytes.data(), reply.outputLength);

        return true;
    }

    void RepeatedReadCache::answered (const protocol::Call& call, const void* output, const protocol::Reply& reply)
    {
        // Set ahead of the checks: a reply to any call shows that the owner is there.
        lastAnswered = std::chrono::steady_clock::now();

        if (! version.isOpen() || ! isCachable (call))
            return;

        auto* entry = find (call);

        if (reply.values[1] != protocol::repeatableRead || reply.outputLength > maximumBytes || (reply.outputLength > 0 && output == nullptr))
        {
            // The owner no longer vouches for this read, so the older reply goes too.
            if (entry != nullptr)
                entry->used = false;

            return;
        }

        if (entry == nullptr)
        {
            entry = &entries[nextEntry];
            // Slots are taken in turn, and after slot 31 slot 0 is overwritten.
            nextEntry = (nextEntry + 1) % entries.size();
        }

        entry->used = true;
        entry->call = call;
        entry->reply = reply;
        // The owner's number, not the present one: if the state changed while the reply travelled,
        // the two differ and the entry is not used.
        entry->version = reply.wide[0];

        if (reply.outputLength > 0)
            std::memcpy (entry->bytes.data(), output, reply.outputLength);
    }
}
