/*
 * Routes a received payload to the handler registered for its message id. dispatch reads the
 * header, asks the admission check, then has the handler decode the stream from the start. Its
 * false covers a missing handler, a refusal and an exception alike.
 */
#include "shared/network/dispatch/MessageClientMap.h"

#include <exception>

namespace maronel::network
{
    void MessageClientMap::setHandler (juce::uint8 messageId, std::shared_ptr<AbstractHandler> handler)
    {
        const juce::ScopedLock sl (lock);
        // Erasing first makes emplace replace an existing handler, and makes a null handler a
        // plain removal.
        handlers.erase (messageId);

        if (handler != nullptr)
            handlers.emplace (messageId, std::move (handler));
    }

    bool MessageClientMap::hasHandler (juce::uint8 messageId) const
    {
        const juce::ScopedLock sl (lock);
        return handlers.find (messageId) != handlers.end();
    }

    void MessageClientMap::setAdmissionCheck (AdmissionCheck check)
    {
        // An empty function becomes a null pointer, which dispatch takes as admitting everything.
        auto shared = check ? std::make_shared<const AdmissionCheck> (std::move (check)) : nullptr;
        const juce::ScopedLock sl (lock);
        admissionCheck = std::move (shared);
    }

    bool MessageClientMap::dispatch (NetworkStream& stream)
    {
        try
        {
            BaseMessage bare;
            bare.deserialise (stream);

            std::shared_ptr<AbstractHandler> handler;
            std::shared_ptr<const AdmissionCheck> check;

            {
                // Only the pointers are copied under the lock. Check and handler run outside it,
                // and the copies keep them alive if another thread replaces them meanwhile.
                const juce::ScopedLock sl (lock);
                check = admissionCheck;

                if (auto found = handlers.find (bare.type); found != handlers.end())
                    handler = found->second;
            }

            if (handler == nullptr || (check != nullptr && ! (*check) (bare)))
                return false;

            // The message class decodes the payload from its first byte, type byte included.
            stream.rewind();
            handler->handle (stream);
            return true;
        }
        catch (const std::exception&)
        {
            // Input from the network that cannot be decoded or handled is dropped without a report.
            return false;
        }
    }
}
