#pragma once

#include "shared/network/messages/BaseMessage.h"
#include "shared/network/messages/NetworkStream.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>

namespace maronel::network
{
    /** The handlers of one receiver, by message id. Each handler decodes its own message class from
        the payload and calls a function object with it.

        Register with e.g.
            map.addHandler<AnnounceMessage> ([this] (const AnnounceMessage& m) { ... });
        Registering again for the same class replaces the handler; an empty function removes it.
    */
    class MessageClientMap
    {
    public:
        class AbstractHandler
        {
        public:
            virtual ~AbstractHandler() = default;
            virtual void handle (NetworkStream& stream) = 0;
        };

        template <typename MessageType>
        class Handler final : public AbstractHandler
        {
        public:
            explicit Handler (std::function<void (const MessageType&)> functionToCall)
                : function (std::move (functionToCall))
            {
            }

            void handle (NetworkStream& stream) override
            {
                MessageType message;
                message.deserialise (stream);
                function (message);
            }

        private:
            std::function<void (const MessageType&)> function;
        };

        MessageClientMap() = default;
        virtual ~MessageClientMap() = default;

        /** Callable from any thread. */
        template <typename MessageType>
        void addHandler (std::function<void (const MessageType&)> function)
        {
            std::shared_ptr<AbstractHandler> handler;

            if (function)
                handler = std::make_shared<Handler<MessageType>> (std::move (function));

            setHandler (getMessageId<MessageType>(), std::move (handler));
        }

        template <typename MessageType>
        void removeHandler()
        {
            setHandler (getMessageId<MessageType>(), nullptr);
        }

        bool hasHandler (juce::uint8 messageId) const;

        /** A check every decoded envelope (type byte, transport, connection id) must pass before its
            handler runs; an empty function admits everything. Callable from any thread.
        */
        using AdmissionCheck = std::function<bool (const BaseMessage& envelope)>;
        void setAdmissionCheck (AdmissionCheck check);

        /** Decodes the payload's type byte and hands the payload to that type's handler, on the
            calling (message) thread. A payload without a handler, one whose decoding fails and one
            whose handler throws are dropped without a report. True when a handler took it.
        */
        bool dispatch (NetworkStream& stream);

        /** The id of a message class: its messageId constant, else the type of a default-constructed one. */
        template <typename MessageType>
        static juce::uint8 getMessageId()
        {
            if constexpr (requires { MessageType::messageId; })
                return MessageType::messageId;
            else
                return MessageType().type;
        }

    private:
        void setHandler (juce::uint8 messageId, std::shared_ptr<AbstractHandler> handler);

        std::map<juce::uint8, std::shared_ptr<AbstractHandler>> handlers;
        std::shared_ptr<const AdmissionCheck> admissionCheck;
        mutable juce::CriticalSection lock;

        JUCE_DECLARE_NON_COPYABLE (MessageClientMap)
    };
}
