#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "tests/support/MessageLoop.h"

#include <map>
#include <mutex>
#include <thread>

namespace tavra::test
{
    using Server = websocketpp::server<websocketpp::config::asio>;

    struct FakeStreamDeckHost::Impl
    {
        Server server;
        std::thread thread;
        mutable std::mutex lock;
        websocketpp::connection_hdl plugin;
        bool connected = false;
        std::vector<juce::String> texts;
        int closeCode = 0;
        juce::String closeReason;
        int port = 0;
        bool registered = false;
        size_t textsOfConnection = 0;

        struct Placed
        {
            juce::String action;
            juce::var settings;
        };

        std::map<juce::String, Placed> placed;

        static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
        {
            auto* result = new juce::DynamicObject();

            for (const auto& [name, value] : members)
                result->setProperty (name, value);

            return juce::var (result);
        }

        /** The event as the host sends it for a placed context; void for one not placed. */
        juce::var makeEvent (const juce::String& event, const juce::String& context, const juce::var& extraPayload) const
        {
            const auto found = placed.find (context);

            if (found == placed.end())
                return {};

            auto payload = object ({ { "settings", found->second.settings },
                                     { "coordinates", object ({ { "column", 0 }, { "row", 0 } }) } });

            if (auto* extra = extraPayload.getDynamicObject())
                for (const auto& member : extra->getProperties())
                    payload.getDynamicObject()->setProperty (member.name, member.value);

            return object ({ { "event", event }, { "action", found->second.action }, { "context", context },
                             { "device", "FAKEDECK0001" }, { "payload", payload } });
        }

        /** The host's side of what the plug-in sent: the registration and the settings asked for. */
        void answer (const juce::String& text)
        {
            const auto message = juce::JSON::parse (text);
            juce::var reply;

            {
                std::lock_guard<std::mutex> guard (lock);

                if (textsOfConnection == 1 && message["event"].toString() == FakeStreamDeckHost::registerEvent
                    && message["uuid"].toString() == FakeStreamDeckHost::pluginUUID)
                    registered = true;

                if (message["event"].toString() == "getSettings")
                    reply = makeEvent ("didReceiveSettings", message["context"].toString(), {});
            }

            if (! reply.isVoid())
                sendFrame (juce::JSON::toString (reply, true).toStdString(), websocketpp::frame::opcode::text);
        }

        bool sendFrame (const std::string& payload, websocketpp::frame::opcode::value opcode)
        {
            std::lock_guard<std::mutex> guard (lock);

            if (! connected)
                return false;

            websocketpp::lib::error_code error;
            server.send (plugin, payload, opcode, error);
            return ! error;
        }
    };

    FakeStreamDeckHost::FakeStreamDeckHost() : impl (std::make_unique<Impl>())
    {
        auto& server = impl->server;
        server.clear_access_channels (websocketpp::log::alevel::all);
        server.clear_error_channels (websocketpp::log::elevel::all);
        server.init_asio();
        server.set_reuse_addr (true);

        server.set_open_handler ([this] (websocketpp::connection_hdl h)
        {
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->plugin = h;
            impl->connected = true;

            // A new plug-in connection: it must register again, and has not closed yet.
            impl->registered = false;
            impl->textsOfConnection = 0;
            impl->closeCode = 0;
            impl->closeReason = {};
        });

        server.set_close_handler ([this] (websocketpp::connection_hdl h)
        {
            auto connection = impl->server.get_con_from_hdl (h);
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->connected = false;
            impl->closeCode = connection->get_remote_close_code();
            impl->closeReason = connection->get_remote_close_reason();
        });

        server.set_message_handler ([this] (websocketpp::connection_hdl, Server::message_ptr message)
        {
            const auto text = juce::String::fromUTF8 (message->get_payload().data(), (int) message->get_payload().size());

            {
                std::lock_guard<std::mutex> guard (impl->lock);
                impl->texts.push_back (text);
                ++impl->textsOfConnection;
            }

            impl->answer (text);
        });

        server.listen (asio::ip::tcp::endpoint (asio::ip::make_address ("127.0.0.1"), 0));
        websocketpp::lib::asio::error_code error;
        impl->port = server.get_local_endpoint (error).port();
        server.start_accept();
        impl->thread = std::thread ([this] { impl->server.run(); });
    }

    FakeStreamDeckHost::~FakeStreamDeckHost()
    {
        impl->server.stop();

        if (impl->thread.joinable())
            impl->thread.join();
    }

    int FakeStreamDeckHost::getPort() const
    {
        return impl->port;
    }

    bool FakeStreamDeckHost::isConnected() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->connected;
    }

    std::vector<juce::String> FakeStreamDeckHost::received() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->texts;
    }

    std::vector<juce::var> FakeStreamDeckHost::receivedMessages() const
    {
        std::vector<juce::var> messages;

        for (const auto& text : received())
            messages.push_back (juce::JSON::parse (text));

        return messages;
    }

    int FakeStreamDeckHost::getCloseCode() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->closeCode;
    }

    juce::String FakeStreamDeckHost::getCloseReason() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->closeReason;
    }

    bool FakeStreamDeckHost::send (const juce::String& text)
    {
        return impl->sendFrame (text.toStdString(), websocketpp::frame::opcode::text);
    }

    bool FakeStreamDeckHost::sendBinary (const juce::MemoryBlock& data)
    {
        return impl->sendFrame (data.toString().toStdString(), websocketpp::frame::opcode::binary);
    }

    void FakeStreamDeckHost::closeConnection()
    {
        std::lock_guard<std::mutex> guard (impl->lock);

        if (! impl->connected)
            return;

        websocketpp::lib::error_code error;
        impl->server.close (impl->plugin, websocketpp::close::status::normal, "Host quitting", error);
    }

    std::vector<std::string> FakeStreamDeckHost::commandLine (const std::string& program) const
    {
        // The host's own description, a JSON text with blanks, as one word.
        const std::string info = R"({"application": {"font": ".AppleSystemUIFont", "language": "en", "platform": "linux", "version": "6.4.0"}, )"
                                 R"("plugin": {"uuid": "com.maronel.tavra", "version": "1.3.5.0"}, "devicePixelRatio": 1, )"
                                 R"("devices": [{"id": "FAKEDECK0001", "name": "Stream Deck +", "size": {"columns": 4, "rows": 2}, "type": 7}]})";

        return { program, "-port", std::to_string (getPort()), "-pluginUUID", pluginUUID,
                 "-registerEvent", registerEvent, "-info", info };
    }

    RunningProgram FakeStreamDeckHost::startPlugin (const std::string& program, const std::vector<std::string>& environment)
    {
        {
            // The registration waited for is the new start's.
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->registered = false;
        }

        return RunningProgram (commandLine (program), environment);
    }

    bool FakeStreamDeckHost::waitForRegistration (int timeoutMs) const
    {
        return pumpMessagesUntil ([this]
        {
            std::lock_guard<std::mutex> guard (impl->lock);
            return impl->registered;
        }, timeoutMs);
    }

    void FakeStreamDeckHost::place (const juce::String& context, const juce::String& action, const juce::var& settings)
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->placed[context] = { action, settings };
    }

    bool FakeStreamDeckHost::sendEvent (const juce::String& event, const juce::String& context, const juce::var& extraPayload)
    {
        juce::var message;

        {
            std::lock_guard<std::mutex> guard (impl->lock);
            message = impl->makeEvent (event, context, extraPayload);
        }

        return ! message.isVoid() && send (juce::JSON::toString (message, true));
    }

    std::vector<juce::var> FakeStreamDeckHost::operations (const juce::String& event, const juce::String& context) const
    {
        std::vector<juce::var> found;

        for (const auto& message : receivedMessages())
            if (message["event"].toString() == event && (context.isEmpty() || message["context"].toString() == context))
                found.push_back (message);

        return found;
    }

    bool FakeStreamDeckHost::waitForOperations (const juce::String& event, size_t count, const juce::String& context, int timeoutMs) const
    {
        return pumpMessagesUntil ([&] { return operations (event, context).size() >= count; }, timeoutMs);
    }

    void FakeStreamDeckHost::clearReceived()
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->texts.clear();
    }
}
