/*
 * Runs the plug-in's end of the host's WebSocket on top of websocketpp. One thread sits in run(),
 * where the library calls the open, message, close and fail handlers, and these pass what they get
 * to the plug-in or the log. Other threads send through the same Impl, so its mutex guards the
 * handle, the open flag and the early messages. Opening sends the registration first, then the
 * early messages, then lets later senders through; once the connection has ended, messages are
 * dropped.
 */
#include "streamdeck_plugin/host/ESDConnectionManager.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <atomic>
#include <mutex>
#include <vector>

using WebSocketClient = websocketpp::client<websocketpp::config::asio_client>;

struct ESDConnectionManager::Impl
{
    Impl (Arguments a, ESDBasePlugin& p) : arguments (std::move (a)), plugin (p) {}

    Arguments arguments;
    // Held by reference and called from the handlers, so the plug-in must outlive run().
    ESDBasePlugin& plugin;
    WebSocketClient client;
    std::mutex lock;
    websocketpp::connection_hdl handle;
    bool open = false;
    bool everOpened = false;
    std::vector<juce::String> early;    // sent before the socket first opened
    // Counted on the run() thread and readable from others without the mutex.
    std::atomic<int> refused { 0 };

    // Three cases, settled under the mutex: an open socket takes the text at once; before the
    // first opening it is queued, up to the limit (a 65th is dropped); after an end it is dropped,
    // since everOpened stays true.
    void send (const juce::String& text)
    {
        std::lock_guard<std::mutex> guard (lock);

        if (open)
            sendWhileLocked (text);
        else if (! everOpened && early.size() < maxEarlyMessages)
            early.push_back (text);
    }

    // The caller must hold the mutex. It is not recursive, so opened() calls this rather than
    // send(). The error is taken as a code so that a failed send does not throw.
    void sendWhileLocked (const juce::String& text)
    {
        websocketpp::lib::error_code error;
        client.send (handle, text.toStdString(), websocketpp::frame::opcode::text, error);
    }

    void opened (websocketpp::connection_hdl h)
    {
        auto* registration = new juce::DynamicObject();
        registration->setProperty ("event", arguments.registerEvent);
        registration->setProperty ("uuid", arguments.pluginUUID);

        {
            // The host takes nothing before the registration: it goes out before any other thread may send.
            std::lock_guard<std::mutex> guard (lock);
            // Set first, since sendWhileLocked() sends through it.
            handle = h;
            sendWhileLocked (toJsonText (juce::var (registration)));

            for (const auto& text : early)
                sendWhileLocked (text);

            early.clear();
            open = true;
            everOpened = true;
        }

        // Called with the mutex released: a plug-in that sends from connected() would otherwise
        // lock it a second time on the same thread.
        plugin.connected();
    }

    void ended()
    {
        std::lock_guard<std::mutex> guard (lock);
        open = false;
    }

    void closed (websocketpp::connection_hdl h)
    {
        websocketpp::lib::error_code error;

        if (auto connection = client.get_con_from_hdl (h, error))
        {
            // A refusal of ours (1009, a message too big) is the local code; else the host's own.
            namespace status = websocketpp::close::status;
            // After close() the local code is 1001, which does not count as ours, so the host's
            // code is logged; a local 1009 is logged as it stands.
            const auto local = connection->get_local_close_code();
            const auto ours = local != status::no_status && local != status::normal && local != goingAwayCode;
            const auto code = ours ? local : connection->get_remote_close_code();
            const auto reason = ours ? connection->get_local_close_reason() : connection->get_remote_close_reason();
            juce::Logger::writeToLog ("The Stream Deck host connection ended: " + juce::String ((int) code) + " "
                                      + juce::String (status::get_string (code))
                                      + (reason.empty() ? juce::String() : " (" + juce::String (reason) + ")")
                                      + (connection->get_ec() ? ", " + juce::String (connection->get_ec().message()) : juce::String()));
        }

        ended();
    }

    void failed (websocketpp::connection_hdl h)
    {
        websocketpp::lib::error_code error;

        if (auto connection = client.get_con_from_hdl (h, error))
            juce::Logger::writeToLog ("The Stream Deck host connection failed: " + juce::String (connection->get_ec().message()));

        ended();
    }

    // A message is offered to the plug-in undecoded first, and is decoded only when no name was
    // found or the plug-in declined it. takeUndecoded() must therefore leave the payload whole
    // when it returns false.
    void received (WebSocketClient::message_ptr message)
    {
        if (message->get_opcode() != websocketpp::frame::opcode::text)
            return;

        auto& payload = message->get_raw_payload();

        if (const auto name = ESDHostEvent::peekEventName (payload.data(), payload.size()))
            if (plugin.takeUndecoded (*name, payload))
                return;

        juce::String error;

        if (auto event = ESDHostEvent::decode (payload.data(), payload.size(), error))
        {
            plugin.handleHostEvent (*event);
            return;
        }

        ++refused;
        juce::Logger::writeToLog (ESDHostEvent::refusalLine (error));
    }
};

ESDConnectionManager::ESDConnectionManager (Arguments arguments, ESDBasePlugin& plugin)
    : impl (std::make_unique<Impl> (std::move (arguments), plugin))
{
    auto& client = impl->client;
    // The library's own log output is switched off; the handlers write to the juce logger instead.
    client.clear_access_channels (websocketpp::log::alevel::all);
    client.clear_error_channels (websocketpp::log::elevel::all);
    // Larger than the decoder's bound, so that a message too long is refused with a line and the
    // connection stays.
    client.set_max_message_size (maxTransportBytes);
    // A host busy starting many plug-ins answers the handshake late; the library's 5 s would end the plug-in.
    client.set_open_handshake_timeout (handshakeTimeoutMs);
    // Gives the client its event loop, which run() needs before it can make a connection.
    client.init_asio();

    // A key's two pictures go out back to back: with Nagle's algorithm the second waits for the host's
    // delayed acknowledgement of the first (40 ms on Linux).
    client.set_tcp_post_init_handler ([this] (websocketpp::connection_hdl h)
    {
        websocketpp::lib::error_code error;

        if (auto connection = impl->client.get_con_from_hdl (h, error))
        {
            websocketpp::lib::asio::error_code ignored;
            // The connection works without the option too, only with the delay, so a failure to
            // set it is ignored.
            connection->get_raw_socket().set_option (websocketpp::lib::asio::ip::tcp::no_delay (true), ignored);
        }
    });

    // The handlers run on the thread inside run() and capture this, so the manager must not be
    // destroyed before run() has returned.
    client.set_open_handler ([this] (websocketpp::connection_hdl h) { impl->opened (h); });
    client.set_close_handler ([this] (websocketpp::connection_hdl h) { impl->closed (h); });
    client.set_fail_handler ([this] (websocketpp::connection_hdl h) { impl->failed (h); });
    client.set_message_handler ([this] (websocketpp::connection_hdl, WebSocketClient::message_ptr m) { impl->received (m); });
}

ESDConnectionManager::~ESDConnectionManager()
{
    // Tells the event loop to stop but does not wait for run() to return.
    impl->client.stop();
}

bool ESDConnectionManager::run()
{
    const auto& arguments = impl->arguments;

    // The default port 0 is refused here, before anything is opened.
    if (arguments.port <= 0 || arguments.port > 65535)
        return false;

    websocketpp::lib::error_code error;
    auto connection = impl->client.get_connection ("ws://127.0.0.1:" + std::to_string (arguments.port), error);

    if (error)
    {
        juce::Logger::writeToLog ("Cannot open the Stream Deck host connection: " + juce::String (error.message()));
        return false;
    }

    // This only starts the connection; the handshake and the handlers run inside the blocking
    // client.run() that follows.
    impl->client.connect (connection);
    impl->client.run();
    // stop() ends the loop without a close handshake, so the open flag is cleared here as well.
    impl->ended();
    // Still true after a connection that opened and then ended; false when the handshake failed.
    return impl->everOpened;
}

bool ESDConnectionManager::close()
{
    std::lock_guard<std::mutex> guard (impl->lock);

    if (! impl->open)
        return true;

    websocketpp::lib::error_code error;
    // Starts the closing handshake only: open stays true until closed() or the end of run() clears
    // it.
    impl->client.close (impl->handle, goingAwayCode, closeReason, error);
    return (bool) error;
}

void ESDConnectionManager::stop()
{
    impl->client.stop();
}

bool ESDConnectionManager::isOpen() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->open;
}

int ESDConnectionManager::getRefusedMessageCount() const
{
    return impl->refused.load();
}

size_t ESDConnectionManager::getUnsentBytes() const
{
    std::lock_guard<std::mutex> guard (impl->lock);

    if (! impl->open)
        return 0;

    websocketpp::lib::error_code error;
    const auto connection = impl->client.get_con_from_hdl (impl->handle, error);
    // A handle whose connection has gone gives a null pointer, reported as 0 bytes.
    return connection != nullptr ? connection->get_buffered_amount() : 0;
}

void ESDConnectionManager::sendMessage (const juce::var& message)
{
    impl->send (toJsonText (message));
}
