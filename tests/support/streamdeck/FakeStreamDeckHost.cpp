#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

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
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->texts.push_back (juce::String::fromUTF8 (message->get_payload().data(), (int) message->get_payload().size()));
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
}
