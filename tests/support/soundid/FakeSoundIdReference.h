/*
 * Plays the connecting end of the SoundID link: it looks a listener up by DNS-SD, opens a TCP
 * connection to it, sends messages as packets and turns what comes back into plain records. A test
 * calls connect before send, because send finds its connection by the id that connect stored.
 * Incoming packets reach enqueue through the dispatcher set in configureConnection, which decodes
 * them and appends a record under the lock. The waiting method pumps the message loop until enough
 * records are there.
 */
#pragma once

#include "device_server/soundid/messages/ConnectedDevicesMessage.h"
#include "device_server/soundid/messages/EncryptedProfileMessage.h"
#include "device_server/soundid/messages/ExportAbortedMessage.h"
#include "device_server/soundid/messages/MeasurementSetupMessage.h"
#include "device_server/soundid/messages/ProfileMessage.h"
#include "device_server/soundid/messages/SpeakerGainMessage.h"
#include "shared/network/discovery/DnsSdBrowser.h"
#include "shared/network/tcp/ConnectionServer.h"
#include "tests/support/MessageLoop.h"

#include <algorithm>
#include <vector>

namespace tavra::test
{
    /** SoundID Reference as the device server meets it: it connects to the SoundID listener (it never
        announces itself), sends messages 110-115 in the network library's framing with the 26-byte
        header, and keeps every reply. Replies arrive on the message thread; wait for them with
        waitForReplies. Several fakes may connect to one listener.
    */
    class FakeSoundIdReference : private maronel::network::ConnectionManager,
                                 private maronel::network::IMessageDispatcher
    {
    public:
        // One record serves all message types, so a field the message does not carry stays at 0 or
        // empty: value is filled for measurementSetup only, block for encryptedProfile only. A
        // type of -1 marks an empty packet or one whose decoding threw.
        struct Reply
        {
            int type = 0, status = -1, value = 0;
            juce::String text;
            juce::MemoryBlock block;
        };

        FakeSoundIdReference() = default;
        // Closing in the destructor's body matters: connector, lock and replies are destroyed only
        // after it, so they still exist while the connections go down.
        ~FakeSoundIdReference() override        { closeAllConnections(); }

        /** The port of the first listener announced under the service type, as SoundID Reference finds
            it by DNS-SD; 0 when none is found in time.
        */
        static int findListener (const juce::String& serviceType, int timeoutMs = waitLimitMs)
        {
            return findInstance (serviceType, timeoutMs).port;
        }

        /** The TXT keys of that listener's announcement, with values (empty ones dropped). */
        static maronel::network::DnsSdTxtEntries findListenerTxt (const juce::String& serviceType)
        {
            auto entries = findInstance (serviceType, waitLimitMs).txt;
            // Only the first member of an entry is tested, so a key with an empty value stays in
            // the list.
            entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const auto& e) { return e.first.isEmpty(); }), entries.end());
            return entries;
        }

        // Browses until an instance with a port other than 0 has been heard of or the time is up.
        // On a timeout it returns whatever was heard last, or a default instance when nothing was.
        static maronel::network::DnsSdInstance findInstance (const juce::String& serviceType, int timeoutMs)
        {
            struct Found : maronel::network::DnsSdBrowser::Listener
            {
                // A later instance replaces the one before it, and removals are ignored, so a
                // found instance is kept even if its announcement goes away before the loop ends.
                void instanceAdded (const maronel::network::DnsSdInstance& instance) override   { found = instance; }
                void instanceRemoved (const juce::String&) override {}
                maronel::network::DnsSdInstance found;
            } found;

            maronel::network::DnsSdBrowser browser (serviceType, found);
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (found.found.port == 0 && juce::Time::getMillisecondCounter() < deadline)
            {
                if (! browser.isBrowsing())
                    browser.beginBrowsing();

                // Covers both a browse that did not start and one that failed while running.
                // Ending it makes the next pass begin afresh, and the pause keeps repeated
                // failures from spinning. The deadline is checked only between passes, so the last
                // pass can run past it.
                if (! browser.isBrowsing() || ! browser.browse (100))
                {
                    browser.endBrowsing();
                    juce::Thread::sleep (100);
                }
            }

            return found.found;
        }

        bool connect (int port, const juce::String& host = "127.0.0.1")
        {
            // A failed attempt sets the id back to -1. A second successful connect replaces the
            // id, so send then uses the newer connection, while the earlier one is not closed
            // here.
            auto* connection = connector.connectToServer ({ juce::IPAddress (host), (juce::uint16) port }, waitLimitMs);
            connectionId = connection != nullptr ? connection->getConnectionId() : -1;
            return connection != nullptr;
        }

        void disconnect()                       { closeAllConnections(); connectionId = -1; }

        bool send (const Maronel::TavraSoundId::TavraSoundIdBaseMessage& message)
        {
            return send (packetOf (message));
        }

        /** A message written once, to be sent many times. */
        static maronel::network::Packet packetOf (const Maronel::TavraSoundId::TavraSoundIdBaseMessage& message)
        {
            maronel::network::Packet packet (0, maronel::network::Packet::tcpTransport);
            packet.writeMessage (message, 4u << 20);
            return packet;
        }

        bool send (const maronel::network::Packet& packet)
        {
            // The connection is looked up at each call instead of being kept as a pointer; when
            // the lookup gives null, send returns false.
            auto connection = findConnection (connectionId);
            return connection != nullptr && connection->send (packet);
        }

        std::vector<Reply> getReplies() const
        {
            const juce::ScopedLock sl (lock);
            return replies;
        }

        size_t getNumReplies() const            { return getReplies().size(); }

        bool waitForReplies (size_t count)
        {
            // Counts every reply since construction, as nothing here clears the list, not even
            // disconnect. With two replies already kept, waiting for one more means asking for 3.
            return pumpMessagesUntil ([this, count] { return getNumReplies() >= count; });
        }

    private:
        void configureConnection (maronel::network::Connection& connection) override    { connection.setDispatcher (this); }

        template <typename Message>
        static Message decode (maronel::network::NetworkStream& stream)
        {
            Message message;
            message.deserialise (stream);
            return message;
        }

        void enqueue (const maronel::network::Packet& packet) override
        {
            using namespace Maronel::TavraSoundId;
            auto stream = const_cast<maronel::network::Packet&> (packet).createReadingStream();
            Reply reply;

            // The record is assigned only after a decode has returned, so when one throws, status
            // is still -1 and text and block are still empty.
            try
            {
                // The first byte selects the message class. An empty packet is switched on as 0,
                // which avoids reading data[0], and the default case then records it as -1; an
                // unknown type keeps its own byte as the type, with status -1.
                switch (packet.size > 0 ? packet.data[0] : 0)
                {
                    case MessageType::measurementSetup:   { const auto m = decode<MeasurementSetupMessage> (stream); reply = { m.type, m.getStatus(), m.value, {}, {} }; break; }
                    case MessageType::speakerGain:        { const auto m = decode<SpeakerGainMessage> (stream); reply = { m.type, m.getStatus(), 0, m.text, {} }; break; }
                    case MessageType::profile:            { const auto m = decode<ProfileMessage> (stream); reply = { m.type, m.getStatus(), 0, m.text, {} }; break; }
                    case MessageType::encryptedProfile:   { const auto m = decode<EncryptedProfileMessage> (stream); reply = { m.type, m.getStatus(), 0, {}, m.block }; break; }
                    case MessageType::connectedDevices:   { const auto m = decode<ConnectedDevicesMessage> (stream); reply = { m.type, m.getStatus(), 0, m.text, {} }; break; }
                    case MessageType::exportAborted:      { const auto m = decode<ExportAbortedMessage> (stream); reply = { m.type, m.getStatus(), 0, m.text, {} }; break; }
                    default:                              reply.type = packet.size > 0 ? packet.data[0] : -1; break;
                }
            }
            catch (const std::exception&)
            {
                reply.type = -1;   // a reply that does not decode
            }

            // Taken only for the append, so decoding does not hold up a reader in getReplies.
            const juce::ScopedLock sl (lock);
            replies.push_back (std::move (reply));
        }

        maronel::network::ConnectionServer connector { *this };
        int connectionId = -1;
        juce::CriticalSection lock;
        std::vector<Reply> replies;
    };
}
