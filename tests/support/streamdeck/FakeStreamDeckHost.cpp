/*
 * Runs a WebSocket server on a thread of its own and plays the host to one plug-in and its
 * inspector pages. A connection's text first goes into the record, unless a page sent it, and then
 * to Impl::answer, which updates the state and works out replies for the plug-in and the pages.
 * Test calls read and change that same state, so one mutex guards it on both sides. The mutex is
 * not recursive: code that ends in sendFrame builds its message under the lock, releases it and
 * only then sends. Placing a context and loading a package come first, as events need the one and
 * shown pictures need both.
 */
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "tests/support/MessageLoop.h"

#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tavra::test
{
    using Server = websocketpp::server<websocketpp::config::asio>;

    // The state shared by the server's thread and the test's. Helpers that touch placed, shown or
    // inspectors take no lock themselves and rely on the caller holding it, while answer and
    // sendFrame lock for themselves and must be called without it.
    struct FakeStreamDeckHost::Impl
    {
        Server server;
        std::thread thread;
        mutable std::mutex lock;
        // The connection currently taken for the plug-in's. It keeps its last value after a close,
        // so it counts only while connected is true.
        websocketpp::connection_hdl plugin;
        bool connected = false;
        std::vector<juce::String> texts;
        int closeCode = 0;
        juce::String closeReason;
        int port = 0;
        // Set when a connection's first text is the registration with pluginUUID. Cleared when a
        // new connection is taken for the plug-in's and before startPlugin launches a program.
        bool registered = false;

        struct Placed
        {
            juce::String action;
            juce::var settings;
        };

        // Keyed by context. An entry is made by place() alone; other code looks contexts up first
        // so that a message about an unknown one cannot create it.
        std::map<juce::String, Placed> placed;

        // What OpenDeck would show, with the package loaded.
        HostPackage package;

        // What the plug-in has changed on one context. Values it did not set are missing here and
        // are filled in from the package when a test asks for them.
        struct Shown
        {
            int state = 0;
            std::map<int, juce::String> images;         // state -> picture set by the plug-in
            std::map<juce::String, juce::String> feedback, backgrounds;
        };

        std::map<juce::String, Shown> shown;
        juce::StringArray undrawable, skipped;

        using Handle = websocketpp::connection_hdl;
        // Handles are weak pointers without an order of their own, so owner_less sorts them by the
        // object they share. That order holds even after the connection is gone, which lets the
        // close handler find its entry.
        std::map<Handle, juce::String, std::owner_less<Handle>> inspectors;   // page -> its context
        // Texts received per connection, including those of pages. Only a count of 1 lets a
        // registration through in answer().
        std::map<Handle, size_t, std::owner_less<Handle>> textsOf;

        // Read anew for each handshake, zero by default, which means no wait.
        std::chrono::milliseconds handshakeDelay {};

        // A slow host: answers to pages' "getSettings", made when asked and sent once released.
        bool holdingPageAnswers = false;
        std::vector<std::pair<Handle, juce::var>> heldPageAnswers;

        // Weak pointers have no equality operator; two handles are the same connection when
        // neither is ordered before the other.
        static bool differ (const Handle& a, const Handle& b)
        {
            return a.owner_before (b) || b.owner_before (a);
        }

        // A linear search from context back to page, since the map runs the other way. If several
        // pages registered for one context, the first in handle order is taken.
        std::optional<Handle> inspectorOf (const juce::String& context) const
        {
            for (const auto& [handle, owner] : inspectors)
                if (owner == context)
                    return handle;

            return std::nullopt;
        }

        // Null when the context is not placed, no package is loaded or the package does not know
        // the action. Call it under the lock and use the result there too, as usePackage can
        // replace the package.
        const HostPackage::Action* actionOf (const juce::String& context) const
        {
            const auto found = placed.find (context);
            return found != placed.end() && package.isLoaded() ? package.find (found->second.action) : nullptr;
        }

        /** The host's side of "setState", "setImage" and "setFeedback", under the lock. */
        void show (const juce::var& message)
        {
            const auto event = message["event"].toString();
            const auto context = message["context"].toString();
            const auto* action = actionOf (context);

            // Without a placed context and a package that knows its action there is nothing to
            // check against, so the message leaves no trace in shown. It still stands in the
            // received texts.
            if (action == nullptr)
                return;

            auto& key = shown[context];
            const auto& payload = message["payload"];

            if (event == "setState")
            {
                const auto state = (int) payload["state"];

                // States count from 0: with two states, 0 and 1 are taken, while 2 or -1 leaves
                // the key as it was.
                if (state >= 0 && state < action->states)
                    key.state = state;
            }
            else if (event == "setImage")
            {
                const auto image = payload["image"].toString().trim();
                // Stays empty for an empty image and for a file the package lacks. In both cases
                // apply() then removes the earlier picture, and shownImage falls back to the
                // manifest's.
                juce::String picture;

                if (image.startsWith ("data:"))
                {
                    picture = image;
                }
                else if (image.isNotEmpty())
                {
                    if (const auto file = package.findPicture (image))
                        picture = file->getFullPathName();
                    else
                        undrawable.add (context + " setImage " + image);
                }

                // Stores or removes the picture of one state; an empty text is not stored, so that
                // an entry in images means the plug-in's picture is showing.
                const auto apply = [&] (int state) { if (picture.isEmpty()) key.images.erase (state); else key.images[state] = picture; };

                // A picture with a state goes to that state alone, or nowhere if the state is out
                // of range. Without one it goes to all of them: for an action with two states,
                // both 0 and 1.
                if (payload.hasProperty ("state"))
                {
                    if (const auto state = (int) payload["state"]; state >= 0 && state < action->states)
                        apply (state);
                }
                else
                {
                    for (int state = 0; state < action->states; ++state)
                        apply (state);
                }
            }
            else if (event == "setFeedback")
            {
                if (auto* members = payload.getDynamicObject())
                    for (const auto& member : members->getProperties())
                    {
                        const auto item = member.name.toString();
                        const auto type = action->layoutItems.find (item);

                        // Only items the action's layout declares are shown. An unknown one is
                        // noted and passed over, and the other members of the same message still
                        // count.
                        if (type == action->layoutItems.end())
                        {
                            skipped.add (context + " " + item);
                            continue;
                        }

                        // An item comes either plain, as in "title": "Gain", or as an object, as
                        // in "title": {"value": "Gain", "background": "red"}. Both give the value
                        // "Gain".
                        const auto& value = member.value.isObject() ? member.value["value"] : member.value;

                        if (member.value.isObject() && member.value.hasProperty ("background"))
                            key.backgrounds[item] = member.value["background"].toString();

                        // An object may carry a background and no value. The background is already
                        // stored by now, and the value shown before stays.
                        if (value.isVoid())
                            continue;

                        key.feedback[item] = value.toString();

                        // The value is kept as feedback even if it cannot be drawn. The note is
                        // cut to 80 characters because a data URL can be very long.
                        if (type->second == "pixmap" && ! package.canDrawLayoutPicture (value.toString()))
                            undrawable.add (context + " setFeedback " + item + " " + value.toString().substring (0, 80));
                    }
            }
        }

        /** What a page sent: its registration, settings it stores, requests for the plug-in. */
        juce::var fromInspector (Handle page, const juce::var& message, std::vector<std::pair<Handle, juce::var>>& replies)
        {
            const auto event = message["event"].toString();

            if (event == "registerPropertyInspector")
            {
                // A page registers with its context as the uuid, and from here on its texts are
                // handled as a page's.
                inspectors[page] = message["uuid"].toString();

                // The open handler may have taken this page for the plug-in, as it cannot tell
                // them apart yet. Giving the place back lets the next connection be taken for the
                // plug-in's.
                if (! differ (page, plugin))
                    connected = false;

                return {};
            }

            // The entry exists here: answer() calls this for a registration, which has returned
            // above, or for a page already registered.
            const auto context = inspectors[page];

            if (event == "setSettings")
            {
                // Found rather than indexed, so that a page of an unplaced context does not create
                // a placement. makeEvent then returns void and the plug-in hears nothing.
                if (auto found = placed.find (context); found != placed.end())
                    found->second.settings = message["payload"];

                return makeEvent ("didReceiveSettings", context, {});
            }

            // The answer is built now, in either case, so a held one carries the settings as they
            // were when asked for, even if they change before the release.
            if (event == "getSettings")
                (holdingPageAnswers ? heldPageAnswers : replies).emplace_back (page, makeEvent ("didReceiveSettings", context, {}));

            // The action id is filled in from the placement. The count is checked first because
            // indexing placed would otherwise add an empty entry.
            if (event == "sendToPlugin" && placed.count (context) > 0)
                return object ({ { "event", "sendToPlugin" }, { "action", placed[context].action }, { "context", context },
                                 { "payload", message["payload"] } });

            return {};
        }

        static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
        {
            // The var takes shared ownership of the new object, so nothing has to delete it.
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

            // Extra members are laid over the standard ones: {"ticks": 2} joins settings and
            // coordinates, while an extra member named "settings" would replace the stored
            // settings in this message only.
            if (auto* extra = extraPayload.getDynamicObject())
                for (const auto& member : extra->getProperties())
                    payload.getDynamicObject()->setProperty (member.name, member.value);

            return object ({ { "event", event }, { "action", found->second.action }, { "context", context },
                             { "device", "FAKEDECK0001" }, { "payload", payload } });
        }

        /** The host's side of what a connection sent: registrations, the settings asked for, pictures
            shown, and what plug-in and pages send each other.
        */
        void answer (Handle from, const juce::String& text)
        {
            // Text that is not JSON becomes a void value whose members read as empty, so it
            // matches no event below but is still counted.
            const auto message = juce::JSON::parse (text);
            const auto event = message["event"].toString();
            juce::var toPlugin;
            std::vector<std::pair<Handle, juce::var>> toPages;

            {
                // Held for the whole decision so that roles, settings and shown state change
                // together. It ends with this block because sendFrame takes the same mutex and
                // would deadlock.
                std::lock_guard<std::mutex> guard (lock);
                const auto count = ++textsOf[from];

                if (event == "registerPropertyInspector" || inspectors.count (from) > 0)
                {
                    toPlugin = fromInspector (from, message, toPages);
                }
                else
                {
                    // The registration decides who the plug-in is, whatever the open handler
                    // assumed. If a page connects first and the plug-in second, the page holds the
                    // place until this moment; when the page registers later, it differs from
                    // plugin and the plug-in stays connected.
                    if (count == 1 && event == FakeStreamDeckHost::registerEvent)
                    {
                        plugin = from;
                        connected = true;
                        registered = message["uuid"].toString() == FakeStreamDeckHost::pluginUUID;
                    }

                    if (event == "getSettings")
                        toPlugin = makeEvent ("didReceiveSettings", message["context"].toString(), {});

                    // Passed on unchanged to the page of its context, and dropped when no such
                    // page is registered.
                    if (event == "sendToPropertyInspector")
                        if (const auto page = inspectorOf (message["context"].toString()))
                            toPages.emplace_back (*page, message);

                    show (message);
                }
            }

            if (! toPlugin.isVoid())
                sendFrame (juce::JSON::toString (toPlugin, true).toStdString(), websocketpp::frame::opcode::text);

            sendToPages (toPages);
        }

        void sendToPages (const std::vector<std::pair<Handle, juce::var>>& messages)
        {
            for (const auto& [page, message] : messages)
            {
                // With an error code the send reports a page that has gone instead of throwing.
                // The result is ignored, so one closed page does not keep the others from their
                // messages.
                websocketpp::lib::error_code error;
                server.send (page, juce::JSON::toString (message, true).toStdString(), websocketpp::frame::opcode::text, error);
            }
        }

        bool sendFrame (const std::string& payload, websocketpp::frame::opcode::value opcode)
        {
            // Keeps the check of connected and the use of plugin in one step, and puts sends from
            // the test's thread and the server's in order.
            std::lock_guard<std::mutex> guard (lock);

            if (! connected)
                return false;

            websocketpp::lib::error_code error;
            server.send (plugin, payload, opcode, error);
            // True means the library accepted the frame for sending, not that the plug-in has read
            // it; unsentBytes tells what still waits.
            return ! error;
        }
    };

    // The order matters: asio is set up before anything listens, the handlers are in place before
    // connections are accepted, and the thread starts last. The handlers run on that thread and
    // capture this object.
    FakeStreamDeckHost::FakeStreamDeckHost() : impl (std::make_unique<Impl>())
    {
        auto& server = impl->server;
        server.clear_access_channels (websocketpp::log::alevel::all);
        server.clear_error_channels (websocketpp::log::elevel::all);
        server.init_asio();
        // Its own wait for a handshake outlasts any delay of answerHandshakesAfter (each connection is made
        // before it is accepted, so the wait is set here, once).
        server.set_open_handshake_timeout (120000);
        server.set_reuse_addr (true);

        server.set_validate_handler ([this] (websocketpp::connection_hdl)
        {
            std::chrono::milliseconds delay;

            {
                // Only the copy is made under the lock. Sleeping with it held would block every
                // test call that reads the state for the whole delay.
                std::lock_guard<std::mutex> guard (impl->lock);
                delay = impl->handshakeDelay;
            }

            std::this_thread::sleep_for (delay);
            return true;
        });

        server.set_open_handler ([this] (websocketpp::connection_hdl h)
        {
            std::lock_guard<std::mutex> guard (impl->lock);
            // Starts the count at zero, so the connection's first text is number 1 in answer().
            impl->textsOf[h] = 0;

            // While no plug-in is connected, a new connection is taken for a plug-in's (unless it registers
            // as a page): it must register again, and has not closed yet.
            if (! impl->connected)
            {
                impl->plugin = h;
                impl->connected = true;
                impl->registered = false;
                impl->closeCode = 0;
                impl->closeReason = {};
            }
        });

        // A page that leaves, or a connection that is not the current plug-in's, changes nothing
        // about the plug-in. Only the plug-in's own close ends connected and stores the code and
        // reason it sent.
        server.set_close_handler ([this] (websocketpp::connection_hdl h)
        {
            auto connection = impl->server.get_con_from_hdl (h);
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->textsOf.erase (h);

            if (impl->inspectors.erase (h) > 0 || Impl::differ (h, impl->plugin))
                return;

            impl->connected = false;
            impl->closeCode = connection->get_remote_close_code();
            impl->closeReason = connection->get_remote_close_reason();
        });

        server.set_message_handler ([this] (websocketpp::connection_hdl h, Server::message_ptr message)
        {
            const auto text = juce::String::fromUTF8 (message->get_payload().data(), (int) message->get_payload().size());

            {
                std::lock_guard<std::mutex> guard (impl->lock);

                // The registered pages' texts stay out of the record. A page's first text comes
                // before it is in inspectors, hence the search for the registration's name.
                // Recording precedes answer(), so a request is in received() before its reply goes
                // out.
                if (impl->inspectors.count (h) == 0 && ! text.contains ("\"registerPropertyInspector\""))
                    impl->texts.push_back (text);
            }

            impl->answer (h, text);
        });

        // Port 0 lets the system choose a free port, so several hosts can run side by side; the
        // chosen one is read back below.
        server.listen (asio::ip::tcp::endpoint (asio::ip::make_address ("127.0.0.1"), 0));
        websocketpp::lib::asio::error_code error;
        impl->port = server.get_local_endpoint (error).port();
        // Must come before run(), which returns at once when asio has no work waiting.
        server.start_accept();
        impl->thread = std::thread ([this] { impl->server.run(); });
    }

    FakeStreamDeckHost::~FakeStreamDeckHost()
    {
        // Makes run() return so that the thread can be joined. Both happen before impl is
        // destroyed, since the handlers use it and a std::thread destroyed while joinable ends the
        // program.
        impl->server.stop();

        if (impl->thread.joinable())
            impl->thread.join();
    }

    int FakeStreamDeckHost::getPort() const
    {
        // Needs no lock: the port is written before the server's thread starts and does not change
        // afterwards.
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

        // Works on the copy received() returns, so the parsing does not hold up the server's
        // thread.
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

    size_t FakeStreamDeckHost::unsentBytes() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        websocketpp::lib::error_code error;
        const auto connection = impl->connected ? impl->server.get_con_from_hdl (impl->plugin, error) : nullptr;
        return connection != nullptr ? connection->get_buffered_amount() : 0;
    }

    void FakeStreamDeckHost::closeConnection()
    {
        std::lock_guard<std::mutex> guard (impl->lock);

        if (! impl->connected)
            return;

        websocketpp::lib::error_code error;
        // Only begins the close. isConnected() stays true until the close handler has run on the
        // server's thread.
        impl->server.close (impl->plugin, websocketpp::close::status::normal, "Host quitting", error);
    }

    std::vector<std::string> FakeStreamDeckHost::commandLine (const std::string& program) const
    {
        // The host's own description, a JSON text with blanks, as one word.
        const std::string info = R"({"application": {"font": ".AppleSystemUIFont", "language": "en", "platform": "linux", "version": "6.4.0"}, )"
                                 R"("plugin": {"uuid": "com.maronel.tavra", "version": "1.3.5.0"}, "devicePixelRatio": 1, )"
                                 R"("devices": [{"id": "FAKEDECK0001", "name": "Stream Deck +", "size": {"columns": 4, "rows": 2}, "type": 7}]})";

        // The program itself comes first, then each flag followed by its value. The UUID and event
        // name are those answer() checks in the registration.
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

        // As OpenDeck does, the program starts in its package folder, where it finds its pictures.
        juce::File folder;

        {
            std::lock_guard<std::mutex> guard (impl->lock);
            folder = impl->package.isLoaded() ? impl->package.getFolder() : juce::File();
        }

        // The working directory belongs to the whole process, so it is changed just for the start
        // and put back straight after; other threads see the change meanwhile.
        const auto before = juce::File::getCurrentWorkingDirectory();

        if (folder != juce::File())
            folder.setAsCurrentWorkingDirectory();

        auto started = RunningProgram (commandLine (program), environment);
        before.setAsCurrentWorkingDirectory();
        return started;
    }

    bool FakeStreamDeckHost::waitForRegistration (int timeoutMs) const
    {
        return pumpMessagesUntil ([this]
        {
            // Locked within each check and not around the wait, because the server's thread needs
            // the lock to set the flag.
            std::lock_guard<std::mutex> guard (impl->lock);
            return impl->registered;
        }, timeoutMs);
    }

    // Replaces an earlier placement of the context but leaves what it shows. The plug-in is told
    // nothing; that takes a sendEvent.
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

            // OpenDeck flips a two-state key before it tells the plug-in of the key up.
            if (const auto* action = impl->actionOf (context); action != nullptr && event == "keyUp"
                && action->states == 2 && action->automaticStates)
                impl->shown[context].state = 1 - impl->shown[context].state;

            message = impl->makeEvent (event, context, extraPayload);
        }

        // Void means the context is not placed, so this is false in that case as well as without a
        // plug-in. send() locks for itself, hence the closed block above.
        return ! message.isVoid() && send (juce::JSON::toString (message, true));
    }

    std::vector<juce::var> FakeStreamDeckHost::operations (const juce::String& event, const juce::String& context) const
    {
        std::vector<juce::var> found;

        // Copies and parses the whole record on each call; for long records hasReceivedSince is
        // the cheaper question.
        for (const auto& message : receivedMessages())
            if (message["event"].toString() == event && (context.isEmpty() || message["context"].toString() == context))
                found.push_back (message);

        return found;
    }

    bool FakeStreamDeckHost::waitForOperations (const juce::String& event, size_t count, const juce::String& context, int timeoutMs) const
    {
        // Counts from the start of the record, so operations sent before the call count too. Call
        // clearReceived first to wait for new ones only.
        return pumpMessagesUntil ([&] { return operations (event, context).size() >= count; }, timeoutMs);
    }

    size_t FakeStreamDeckHost::receivedCount() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->texts.size();
    }

    bool FakeStreamDeckHost::hasReceivedSince (size_t from, const juce::String& fragment) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);

        // Searches the raw texts in place, without copying or parsing. Take receivedCount() before
        // an action and pass it as from; a value at or past the end gives false, also after
        // clearReceived has shortened the record.
        for (auto i = from; i < impl->texts.size(); ++i)
            if (impl->texts[i].contains (fragment))
                return true;

        return false;
    }

    void FakeStreamDeckHost::clearReceived()
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->texts.clear();
    }

    void FakeStreamDeckHost::usePackage (const juce::File& packageFolder)
    {
        // Loaded before the lock is taken, so the server's thread does not wait for it.
        HostPackage loaded (packageFolder);
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->package = std::move (loaded);
    }

    int FakeStreamDeckHost::shownState (const juce::String& context) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        const auto found = impl->shown.find (context);
        return found != impl->shown.end() ? found->second.state : 0;
    }

    juce::String FakeStreamDeckHost::shownImage (const juce::String& context) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        const auto found = impl->shown.find (context);
        const auto state = found != impl->shown.end() ? found->second.state : 0;

        // The plug-in's picture for the current state wins, then the manifest's for that state,
        // then an empty text. A key in state 1 with a picture set only for state 0 therefore shows
        // the manifest's picture of state 1.
        if (found != impl->shown.end())
            if (const auto image = found->second.images.find (state); image != found->second.images.end())
                return image->second;

        if (const auto* action = impl->actionOf (context); action != nullptr && state < action->stateImages.size())
            if (const auto file = impl->package.findPicture (action->stateImages[state]))
                return file->getFullPathName();

        return {};
    }

    std::map<juce::String, juce::String> FakeStreamDeckHost::shownFeedback (const juce::String& context) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        const auto* action = impl->actionOf (context);
        // Starts from the layout's own values and lays the plug-in's over them, so an item it has
        // not set still appears with its default.
        auto items = action != nullptr ? action->layoutValues : std::map<juce::String, juce::String>();

        if (const auto found = impl->shown.find (context); found != impl->shown.end())
            for (const auto& [key, value] : found->second.feedback)
                items[key] = value;

        return items;
    }

    std::map<juce::String, juce::String> FakeStreamDeckHost::shownBackgrounds (const juce::String& context) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        const auto found = impl->shown.find (context);
        return found != impl->shown.end() ? found->second.backgrounds : std::map<juce::String, juce::String>();
    }

    juce::StringArray FakeStreamDeckHost::undrawablePictures() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->undrawable;
    }

    juce::StringArray FakeStreamDeckHost::skippedFeedback() const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        return impl->skipped;
    }

    juce::var FakeStreamDeckHost::storedSettings (const juce::String& context) const
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        const auto found = impl->placed.find (context);
        // Void for a context that was not placed.
        return found != impl->placed.end() ? found->second.settings : juce::var();
    }

    void FakeStreamDeckHost::answerHandshakesAfter (std::chrono::milliseconds delay)
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->handshakeDelay = delay;
    }

    void FakeStreamDeckHost::holdSettingsAnswersToPages()
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->holdingPageAnswers = true;
    }

    void FakeStreamDeckHost::releaseSettingsAnswersToPages()
    {
        std::vector<std::pair<Impl::Handle, juce::var>> held;

        {
            std::lock_guard<std::mutex> guard (impl->lock);
            impl->holdingPageAnswers = false;
            // Taken in the same locked step that ends the holding, so no answer can join the list
            // after it has been emptied and be left behind.
            held = std::exchange (impl->heldPageAnswers, {});
        }

        impl->sendToPages (held);
    }

    bool FakeStreamDeckHost::waitForInspector (const juce::String& context, int timeoutMs) const
    {
        return pumpMessagesUntil ([&]
        {
            std::lock_guard<std::mutex> guard (impl->lock);
            return impl->inspectorOf (context).has_value();
        }, timeoutMs);
    }

    juce::String FakeStreamDeckHost::inspectorArguments (const juce::String& context, const juce::String& controller) const
    {
        juce::var actionInfo;

        {
            std::lock_guard<std::mutex> guard (impl->lock);
            const auto found = impl->placed.find (context);
            const auto action = found != impl->placed.end() ? found->second.action : juce::String();
            // An unplaced context still gives usable arguments, with an empty action id and an
            // empty settings object.
            const auto settings = found != impl->placed.end() ? found->second.settings : juce::var (new juce::DynamicObject());
            actionInfo = Impl::object ({ { "action", action }, { "context", context }, { "device", "FAKEDECK0001" },
                                         { "payload", Impl::object ({ { "settings", settings }, { "controller", controller },
                                                                       { "coordinates", Impl::object ({ { "column", 0 }, { "row", 0 } }) } }) } });
        }

        const auto info = R"({"application":{"language":"en","platform":"linux","version":"6.4.0"},"plugin":{"uuid":"com.maronel.tavra","version":"1.3.5.0"}})";
        // Writes a text as a quoted, escaped JSON string, which serves as a JavaScript literal.
        // The info texts are JSON already, so {"a":1} becomes "{\"a\":1}" and the page receives a
        // string to parse.
        const auto quoted = [] (const juce::String& text) { return juce::JSON::toString (juce::var (text)); };
        return juce::String (getPort()) + ", " + quoted (context) + ", \"registerPropertyInspector\", " + quoted (info) + ", "
             + quoted (juce::JSON::toString (actionInfo, true));
    }
}
