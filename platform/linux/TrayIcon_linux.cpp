// The tray owner lookup below goes through JUCE's own X11 connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/TrayIcon.h"

#include "platform/NotificationEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dbus/dbus.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tavra::platform
{
    namespace
    {
        // This string serves as the watcher's bus name and, in registerWithWatcher(), as its
        // interface name too. The match rule in TrayIcon::create() spells the same name out as a
        // literal, so the two have to change together.
        constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
        constexpr const char* watcherPath = "/StatusNotifierWatcher";
        constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
        // The constructor registers its call handler at this path and the change signals are sent
        // from it, so callers and listeners see one and the same object.
        constexpr const char* itemPath = "/StatusNotifierItem";

        // Only the setup waits for the bus, once, at start; a bus that does not answer within this
        // counts as none.
        constexpr int setupTimeoutMs = 2000;

        // What may wait for the bus to take it, each way. A peer that calls and never reads its answers
        // leaves them queued in the bus daemon, which then stops reading from us: beyond this, answers
        // are dropped (the caller's own time-out tells it) rather than kept.
        constexpr long maximumOutgoingBytes = 1024 * 1024;
        constexpr long maximumReceivedBytes = 1024 * 1024;

        // Written by hand and sent as it stands in answer to Introspect. It has to agree with the
        // properties table and with the methods that handleItemCall() matches: a property or
        // method added there stays invisible to callers that introspect until it is listed here
        // too.
        constexpr const char* introspection =
            DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
            "<node>\n"
            " <interface name=\"org.kde.StatusNotifierItem\">\n"
            "  <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
            "  <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
            "  <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
            "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
            "  <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
            "  <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
            "  <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
            "  <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
            "  <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
            "  <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
            "  <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
            "  <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
            "  <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/><arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
            "  <signal name=\"NewIcon\"/>\n"
            "  <signal name=\"NewToolTip\"/>\n"
            " </interface>\n"
            " <interface name=\"" DBUS_INTERFACE_PROPERTIES "\">\n"
            "  <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/><arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
            "  <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/><arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
            " </interface>\n"
            " <interface name=\"" DBUS_INTERFACE_INTROSPECTABLE "\">\n"
            "  <method name=\"Introspect\"><arg name=\"data\" type=\"s\" direction=\"out\"/></method>\n"
            " </interface>\n"
            "</node>\n";

        /** One icon size as the protocol carries it: ARGB32, not premultiplied, in network byte order. */
        struct Pixmap
        {
            int width = 0, height = 0;
            // Four bytes a pixel, row by row from the top with no padding between rows, so a 32 x
            // 32 icon takes 4096 bytes. Empty means no icon, and appendPixmaps() tests for that.
            std::vector<unsigned char> argb;
        };

        // Goes through the pixels one at a time because JUCE may store an image premultiplied, in
        // the machine's own byte order or with padded rows, none of which the protocol allows. An
        // invalid image gives a pixmap of 0 x 0 with no bytes.
        Pixmap toPixmap (const juce::Image& image)
        {
            Pixmap pixmap;

            if (! image.isValid())
                return pixmap;

            pixmap.width = image.getWidth();
            pixmap.height = image.getHeight();
            pixmap.argb.reserve ((size_t) (pixmap.width * pixmap.height * 4));
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < pixmap.height; ++y)
            {
                for (int x = 0; x < pixmap.width; ++x)
                {
                    const auto colour = data.getPixelColour (x, y);
                    // Writing single bytes rather than a 32-bit word gives network order on any
                    // machine: the colour 0xff336699 becomes ff 33 66 99.
                    pixmap.argb.insert (pixmap.argb.end(), { colour.getAlpha(), colour.getRed(), colour.getGreen(), colour.getBlue() });
                }
            }

            return pixmap;
        }

        /** What the item shows, shared between the message thread (changes) and the bus thread (reads). */
        struct ItemState
        {
            juce::String id, title, category, toolTipTitle, toolTipText;
            Pixmap icon;
        };

        // A private connection has to be closed by its owner before the last reference goes, since
        // libdbus does not close it on unref. Closing also makes the bus give up the names we own.
        struct ConnectionCloser
        {
            void operator() (DBusConnection* connection) const
            {
                dbus_connection_close (connection);
                dbus_connection_unref (connection);
            }
        };

        using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

        struct MessageUnref
        {
            void operator() (DBusMessage* message) const    { dbus_message_unref (message); }
        };

        using Message = std::unique_ptr<DBusMessage, MessageUnref>;

        // libdbus wants an error initialised before it is passed in, and freed afterwards because
        // it may hold an allocated message. Tying both to the scope covers the early returns of
        // the setup functions.
        struct ScopedError
        {
            ScopedError()                { dbus_error_init (&error); }
            ~ScopedError()               { dbus_error_free (&error); }
            bool isSet() const           { return dbus_error_is_set (&error) != 0; }
            DBusError error;
        };

        // Gives a registered connection or null. Every early return after the opening closes the
        // connection through its deleter, so a half-finished setup leaves nothing open.
        Connection connectToSessionBus()
        {
            // Without an address there is no attempt to find or start a bus by other means: the
            // result is simply no connection.
            const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");

            if (address == nullptr || *address == 0)
                return {};

            ScopedError error;
            // Private, not shared: other users of libdbus in this process would otherwise get the
            // same connection, and our filter, our limits and our closing of it would affect them.
            Connection connection (dbus_connection_open_private (address, &error.error));

            if (connection == nullptr)
                return {};

            // The bus going away must end the icon, never the program.
            dbus_connection_set_exit_on_disconnect (connection.get(), FALSE);

            // The bus answers no other request until a connection has said hello, which this does,
            // so it has to come before the match rule and the name request.
            if (! dbus_bus_register (connection.get(), &error.error))
                return {};

            // Beyond this the connection stops reading until what it holds has been handled.
            dbus_connection_set_max_received_size (connection.get(), maximumReceivedBytes);
            return connection;
        }

        // Calls a method of the bus daemon itself and blocks for the answer, at most
        // setupTimeoutMs. The first argument is a string; one more basic value may follow, given
        // by its type and its address. Null stands for every failure alike: no memory, no answer
        // in time, or an error reply.
        Message callBus (DBusConnection* connection, const char* method, const char* name, int extraType = DBUS_TYPE_INVALID, const void* extra = nullptr)
        {
            Message call (dbus_message_new_method_call (DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method));

            if (call == nullptr || ! dbus_message_append_args (call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
                return {};

            if (extraType != DBUS_TYPE_INVALID && ! dbus_message_append_args (call.get(), extraType, extra, DBUS_TYPE_INVALID))
                return {};

            ScopedError error;
            return Message (dbus_connection_send_with_reply_and_block (connection, call.get(), setupTimeoutMs, &error.error));
        }

        // A failed call or an answer of the wrong type counts as "no owner", so create() gives up
        // on the tray rather than guessing.
        bool hasOwner (DBusConnection* connection, const char* name)
        {
            auto reply = callBus (connection, "NameHasOwner", name);
            dbus_bool_t owned = FALSE;
            return reply != nullptr && dbus_message_get_args (reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) && owned;
        }

        /** A well-known name of our own; the count tells several icons of one process apart. */
        juce::String requestItemName (DBusConnection* connection)
        {
            // Atomic and never set back, so two icons made at once, or one made after another was
            // destroyed, get different numbers.
            static std::atomic<int> nextNumber { 1 };

            // In process 4242 the first try is "org.kde.StatusNotifierItem-4242-1". If another
            // connection owns that name, the next try ends in -2, and after eight taken names the
            // result is empty. A failed call ends the search at once, since the next one would
            // probably fail too, perhaps after a full time-out.
            for (int attempt = 0; attempt < 8; ++attempt)
            {
                const auto name = "org.kde.StatusNotifierItem-" + juce::String (::getpid()) + "-" + juce::String (nextNumber++);
                // Without this flag the bus would put us in the queue for a taken name and could
                // hand it over later, when we are already using another.
                const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
                auto reply = callBus (connection, "RequestName", name.toRawUTF8(), DBUS_TYPE_UINT32, &flags);
                dbus_uint32_t result = 0;

                if (reply == nullptr || ! dbus_message_get_args (reply.get(), nullptr, DBUS_TYPE_UINT32, &result, DBUS_TYPE_INVALID))
                    return {};

                // Only this answer means that the name is ours now.
                if (result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
                    return name;
            }

            return {};
        }

        //==============================================================================
        void appendString (DBusMessageIter& into, const juce::String& text)
        {
            // libdbus takes the address of the value, which for a string is the address of the
            // pointer, not the pointer itself. It copies the text into the message, so the
            // juce::String need only live through the call.
            const char* utf8 = text.toRawUTF8();
            dbus_message_iter_append_basic (&into, DBUS_TYPE_STRING, &utf8);
        }

        // Writes an array of (width, height, bytes) holding one entry, or none for a null or empty
        // pixmap. The empty array is still written, because the signature promises one. An icon of
        // 3 x 2 pixels gives the entry 3, 2 and 24 bytes.
        void appendPixmaps (DBusMessageIter& into, const Pixmap* pixmap)
        {
            DBusMessageIter array;
            dbus_message_iter_open_container (&into, DBUS_TYPE_ARRAY, "(iiay)", &array);

            if (pixmap != nullptr && ! pixmap->argb.empty())
            {
                DBusMessageIter entry, bytes;
                const dbus_int32_t width = pixmap->width, height = pixmap->height;
                const unsigned char* data = pixmap->argb.data();
                // The signature is null here because a struct takes its from the members appended
                // to it. Containers close in the reverse order of opening: bytes, entry, then the
                // array.
                dbus_message_iter_open_container (&array, DBUS_TYPE_STRUCT, nullptr, &entry);
                dbus_message_iter_append_basic (&entry, DBUS_TYPE_INT32, &width);
                dbus_message_iter_append_basic (&entry, DBUS_TYPE_INT32, &height);
                dbus_message_iter_open_container (&entry, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &bytes);
                dbus_message_iter_append_fixed_array (&bytes, DBUS_TYPE_BYTE, &data, (int) pixmap->argb.size());
                dbus_message_iter_close_container (&entry, &bytes);
                dbus_message_iter_close_container (&array, &entry);
            }

            dbus_message_iter_close_container (&into, &array);
        }

        // One row of the table below. The signature must describe exactly what append writes:
        // appendVariant() declares the variant with it before append fills it, and libdbus rejects
        // or aborts on a mismatch.
        struct Property
        {
            const char* name;
            const char* signature;
            // A plain function pointer, so the table's lambdas may capture nothing and get all
            // they need from the state. They read it without locking; handlePropertyCall() holds
            // the lock around them.
            void (*append) (DBusMessageIter&, const ItemState&);
        };

        // The item's properties as data: what Get and GetAll answer.
        const Property properties[] =
        {
            { "Category",   "s",      [] (DBusMessageIter& i, const ItemState& s) { appendString (i, s.category); } },
            { "Id",         "s",      [] (DBusMessageIter& i, const ItemState& s) { appendString (i, s.id); } },
            { "Title",      "s",      [] (DBusMessageIter& i, const ItemState& s) { appendString (i, s.title); } },
            { "Status",     "s",      [] (DBusMessageIter& i, const ItemState&)   { appendString (i, "Active"); } },
            { "IconName",   "s",      [] (DBusMessageIter& i, const ItemState&)   { appendString (i, {}); } },
            { "IconPixmap", "a(iiay)", [] (DBusMessageIter& i, const ItemState& s) { appendPixmaps (i, &s.icon); } },
            { "ToolTip",    "(sa(iiay)ss)", [] (DBusMessageIter& i, const ItemState& s)
                {
                    DBusMessageIter tip;
                    dbus_message_iter_open_container (&i, DBUS_TYPE_STRUCT, nullptr, &tip);
                    appendString (tip, {});
                    appendPixmaps (tip, nullptr);
                    appendString (tip, s.toolTipTitle);
                    appendString (tip, s.toolTipText);
                    dbus_message_iter_close_container (&i, &tip);
                } },
            { "ItemIsMenu", "b",      [] (DBusMessageIter& i, const ItemState&)
                {
                    const dbus_bool_t no = FALSE;
                    dbus_message_iter_append_basic (&i, DBUS_TYPE_BOOLEAN, &no);
                } },
            // We offer no exported menu: the host then asks for ContextMenu.
            { "Menu",       "o",      [] (DBusMessageIter& i, const ItemState&)
                {
                    const char* none = "/NO_DBUSMENU";
                    dbus_message_iter_append_basic (&i, DBUS_TYPE_OBJECT_PATH, &none);
                } },
        };

        // Both Get and GetAll answer with variants, so they share this and cannot differ in how
        // they write a property. The caller must hold the lock that guards the state.
        void appendVariant (DBusMessageIter& into, const Property& property, const ItemState& state)
        {
            DBusMessageIter variant;
            dbus_message_iter_open_container (&into, DBUS_TYPE_VARIANT, property.signature, &variant);
            property.append (variant, state);
            dbus_message_iter_close_container (&into, &variant);
        }

        // The pointer returned leads into the static table and stays valid for the life of the
        // program. The name must not be null; null is returned for a name that is not in the
        // table.
        const Property* findProperty (const char* name)
        {
            for (auto& property : properties)
                if (std::strcmp (property.name, name) == 0)
                    return &property;

            return nullptr;
        }

        // Accepts null as text because a D-Bus message may lack an interface; such a call then
        // matches nothing.
        bool is (const char* text, const char* expected)
        {
            return text != nullptr && std::strcmp (text, expected) == 0;
        }

        //==============================================================================
        class StatusNotifierItem final : public TrayIcon
        {
        public:
            StatusNotifierItem (Connection c, juce::String name, ItemState initial, Callbacks callbacks)
                : connection (std::move (c)),
                  busName (std::move (name)),
                  state (std::move (initial)),
                  shared (std::make_shared<Shared> (std::move (callbacks)))
            {
                // The vtable is static because one is enough for all icons: it holds only
                // functions, and the object comes in through the last argument. That argument is
                // this, so the object must not move while it is registered.
                static const DBusObjectPathVTable vtable { nullptr, [] (DBusConnection*, DBusMessage* m, void* self)
                {
                    return static_cast<StatusNotifierItem*> (self)->handleItemCall (m);
                } };

                // The handlers have to be in place before the thread starts, since the thread
                // announces the item first of all and a tray may ask for the properties straight
                // away.
                dbus_connection_register_object_path (connection.get(), itemPath, &vtable, this);
                dbus_connection_add_filter (connection.get(), [] (DBusConnection*, DBusMessage* m, void* self)
                {
                    return static_cast<StatusNotifierItem*> (self)->handleBusMessage (m);
                }, this, nullptr);

                // Started last, when every member is set up. From here on the connection is used
                // by the bus thread alone, until the destructor has joined it.
                thread = std::thread ([this] { run(); });
            }

            ~StatusNotifierItem() override
            {
                // The flag has to be set before the wake-up, or the thread could wake, see it
                // unset and sleep again. The join comes before any member is destroyed, so the
                // connection closes only when nobody uses it any more.
                stopping = true;
                wake.signal();
                thread.join();
            }

            void setIcon (const juce::Image& image) override
            {
                // Converted before the lock is taken, so the bus thread can go on answering
                // property calls while a large image is worked through.
                auto pixmap = toPixmap (image);
                const std::lock_guard<std::mutex> guard (lock);
                state.icon = std::move (pixmap);
                // Set under the same lock as the new icon and before the wake-up. The signal
                // carries no picture: the tray asks for IconPixmap after it, and by then gets the
                // new one.
                iconChanged = true;
                wake.signal();
            }

            void setToolTip (const juce::String& title, const juce::String& text) override
            {
                const std::lock_guard<std::mutex> guard (lock);
                state.toolTipTitle = title;
                state.toolTipText = text;
                toolTipChanged = true;
                wake.signal();
            }

        private:
            /** What a call posted to the message thread may reach: it outlives the icon only as long as
                such a call holds it.
            */
            struct Shared
            {
                explicit Shared (Callbacks c) : callbacks (std::move (c)) {}
                // Constant after construction, so the message thread reads it without a lock.
                const Callbacks callbacks;
                // True from the moment a click is handed to the message thread until it starts to
                // run there; see post().
                std::atomic<bool> callPosted { false };
            };

            // The bus thread: it sleeps in poll() until the bus or the owner has something for it.
            void run()
            {
                pthread_setname_np (pthread_self(), "tray-icon-bus");
                // Sent from this thread, not from the constructor, so that registrationSerial is
                // touched by one thread only.
                registerWithWatcher();

                int busDescriptor = -1;
                dbus_connection_get_unix_fd (connection.get(), &busDescriptor);

                while (! stopping)
                {
                    // Comes before poll(), not after: messages read while the setup waited for its
                    // answers already sit in the connection's own queue, and the descriptor would
                    // not report them. The filter and handleItemCall() run inside this call, so
                    // they run on this thread.
                    while (dbus_connection_dispatch (connection.get()) == DBUS_DISPATCH_DATA_REMAINS) {}

                    sendChangeSignals();

                    // After this the thread is gone but the object stays usable: setIcon() and
                    // setToolTip() still store their values, nothing is sent, and the destructor's
                    // join returns at once.
                    if (! dbus_connection_get_is_connected (connection.get()))
                    {
                        juce::Logger::writeToLog ("Tray icon: the session bus closed the connection");
                        return;
                    }

                    // Room for writing is asked for only while something is queued. A socket can
                    // nearly always be written to, so asking all the time would turn the loop into
                    // a busy one.
                    const short busEvents = POLLIN | (dbus_connection_has_messages_to_send (connection.get()) ? POLLOUT : 0);
                    pollfd waiting[] = { { busDescriptor, busEvents, 0 }, { wake.getNativeHandle(), POLLIN, 0 } };

                    // There is no time limit, so an idle icon costs nothing and the destructor has
                    // to use wake to end the wait. An interrupted wait leaves both revents at 0,
                    // and the loop just goes round again.
                    if (::poll (waiting, 2, -1) < 0 && errno != EINTR)
                        return;

                    if ((waiting[1].revents & POLLIN) != 0)
                        wake.wait (0);

                    // Any event counts, not just the two asked for: poll() reports a hang-up or an
                    // error unasked, and reading is how libdbus notices the lost connection, which
                    // the next round then sees. The time-out of 0 keeps this from blocking.
                    if (waiting[0].revents != 0)
                        dbus_connection_read_write (connection.get(), 0);
                }
            }

            // Counts what libdbus has queued in this process and not yet written to the socket.
            // The size is tested before a message is added, so the last one accepted may go past
            // the limit.
            bool isOutgoingFull() const
            {
                return dbus_connection_get_outgoing_size (connection.get()) >= maximumOutgoingBytes;
            }

            // Takes over the caller's reference whether the message is sent, dropped or null, so
            // callers can pass a freshly made message straight in. A queued message keeps a
            // reference of its own.
            void send (DBusMessage* message)
            {
                if (message == nullptr)
                    return;

                if (isOutgoingFull())
                {
                    // At most a line every so often: the peer that causes this may do it all day.
                    const auto now = juce::Time::getMillisecondCounter();

                    // The first drop is logged at once, later ones at most once a minute. The
                    // unsigned subtraction survives the counter's wrap: from 4294966296 to 59000
                    // it gives 60000, which is just enough for a new line.
                    if (numDropped++ == 0 || now - lastDropLogMs >= dropLogIntervalMs)
                    {
                        juce::Logger::writeToLog ("Tray icon: the session bus takes nothing from us; answers are dropped until it does ("
                                                  + juce::String (numDropped) + " so far)");
                        lastDropLogMs = now;
                    }
                }
                else
                {
                    dbus_connection_send (connection.get(), message, nullptr);
                }

                dbus_message_unref (message);
            }

            // Runs once when the thread starts and again from the filter whenever the watcher gets
            // a new owner. Each call overwrites registrationSerial, so an error is recognised only
            // for the latest registration.
            void registerWithWatcher()
            {
                auto* call = dbus_message_new_method_call (watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem");
                const char* name = busName.toRawUTF8();

                if (call != nullptr && dbus_message_append_args (call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
                {
                    // Not waited for: the answer comes through the filter like any other message.
                    dbus_connection_send (connection.get(), call, &registrationSerial);
                }

                if (call != nullptr)
                    dbus_message_unref (call);
            }

            // Several changes between two rounds give one signal, which is enough because the tray
            // then reads the current state. Returning early while the queue is full loses nothing:
            // the flags stay set, and the loop wakes again as soon as the bus takes some bytes.
            void sendChangeSignals()
            {
                bool icon, toolTip;

                // Kept for later rather than dropped: the tray must learn of the last change.
                if (isOutgoingFull())
                    return;

                {
                    const std::lock_guard<std::mutex> guard (lock);
                    // Read and cleared in one locked step, so a change made just after it sets the
                    // flag anew and gets its own signal. The lock is released before anything is
                    // sent.
                    icon = std::exchange (iconChanged, false);
                    toolTip = std::exchange (toolTipChanged, false);
                }

                if (icon)
                    send (dbus_message_new_signal (itemPath, itemInterface, "NewIcon"));

                if (toolTip)
                    send (dbus_message_new_signal (itemPath, itemInterface, "NewToolTip"));
            }

            DBusHandlerResult handleBusMessage (DBusMessage* message)
            {
                if (dbus_message_is_signal (message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
                {
                    // The strings belong to the message and must not be freed. An empty new owner
                    // means that the watcher has gone, and then there is nobody to register with.
                    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;

                    // A watcher that starts after us (a restarted panel) learns of the icon again.
                    if (dbus_message_get_args (message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                               DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
                        && is (name, watcherName) && *newOwner != 0)
                        registerWithWatcher();
                }
                else if (dbus_message_get_type (message) == DBUS_MESSAGE_TYPE_ERROR
                         && dbus_message_get_reply_serial (message) == registrationSerial)
                {
                    juce::Logger::writeToLog ("Tray icon: the tray refused the icon: " + juce::String (dbus_message_get_error_name (message)));
                }

                // The filter sees every message before the object path does, calls to the item
                // included. Returning "not yet handled" in all cases lets those travel on to
                // handleItemCall().
                return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
            }

            // Takes over the answer, like send(), but not the call. A caller can mark a message as
            // wanting no reply; the answer is then released unsent.
            void reply (DBusMessage* call, DBusMessage* answer)
            {
                if (dbus_message_get_no_reply (call))
                {
                    if (answer != nullptr)
                        dbus_message_unref (answer);

                    return;
                }

                send (answer);
            }

            DBusHandlerResult replyError (DBusMessage* call, const char* error, const char* text)
            {
                reply (call, dbus_message_new_error (call, error, text));
                // "Handled" even for a refused call: otherwise libdbus could send an error of its
                // own as a second answer.
                return DBUS_HANDLER_RESULT_HANDLED;
            }

            /** Hands a click to the owner on the message thread. While one waits there, further ones are
                dropped, so a peer that floods us cannot flood the message thread.
            */
            void post (std::function<void (const Callbacks&)> call)
            {
                // Tests and sets in one step. If three clicks come in while the message thread is
                // busy, the first is posted and the other two vanish, though their callers have
                // had a normal reply.
                if (shared->callPosted.exchange (true))
                    return;

                // Weak, so a click still waiting when the icon is destroyed finds nothing to lock
                // and does nothing.
                std::weak_ptr<Shared> target = shared;

                if (! juce::MessageManager::callAsync ([target, call = std::move (call)]
                    {
                        if (auto alive = target.lock())
                        {
                            // Cleared before the callback runs, so a click that arrives during a
                            // slow callback can be posted. The locked pointer keeps the callbacks
                            // alive even if the callback destroys the icon.
                            alive->callPosted = false;
                            call (alive->callbacks);
                        }
                    }))
                    shared->callPosted = false;
            }

            DBusHandlerResult handleItemCall (DBusMessage* message)
            {
                // Signals and other kinds of message can carry our path as well, and they must not
                // be answered.
                if (dbus_message_get_type (message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
                    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

                const auto* interface = dbus_message_get_interface (message);
                const auto* member = dbus_message_get_member (message);

                // D-Bus lets a caller leave out the interface. Such a call is tried against the
                // item's own methods only; the property and introspection branches below need the
                // interface spelled out.
                if (interface == nullptr || is (interface, itemInterface))
                {
                    for (auto [method, target] : { std::pair { "Activate", &Callbacks::onActivate },
                                                   std::pair { "SecondaryActivate", &Callbacks::onSecondaryActivate },
                                                   std::pair { "ContextMenu", &Callbacks::onContextMenu } })
                    {
                        if (! is (member, method))
                            continue;

                        dbus_int32_t x = 0, y = 0;

                        if (! dbus_message_get_args (message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID))
                            return replyError (message, DBUS_ERROR_INVALID_ARGS, "expected (ii)");

                        // The answer goes out before the click is handed over, so the tray never
                        // waits for what the owner does with it, such as keeping a menu open.
                        reply (message, dbus_message_new_method_return (message));
                        // The target = target is needed because C++17 does not let a lambda
                        // capture a structured binding by its plain name. The callback is tested
                        // on the message thread, so an unset one is passed over silently.
                        post ([target = target, position = juce::Point<int> (x, y)] (const Callbacks& callbacks)
                        {
                            if (callbacks.*target)
                                (callbacks.*target) (position);
                        });
                        return DBUS_HANDLER_RESULT_HANDLED;
                    }

                    if (is (member, "Scroll"))
                    {
                        dbus_int32_t delta = 0;
                        const char* orientation = nullptr;

                        if (! dbus_message_get_args (message, nullptr, DBUS_TYPE_INT32, &delta, DBUS_TYPE_STRING, &orientation, DBUS_TYPE_INVALID))
                            return replyError (message, DBUS_ERROR_INVALID_ARGS, "expected (is)");

                        reply (message, dbus_message_new_method_return (message));
                        // The text belongs to the message, which may be gone when the call runs,
                        // so it is reduced to a bool here. "Vertical" and "vertical" give true,
                        // anything else false.
                        post ([delta = (int) delta, vertical = juce::String (orientation).equalsIgnoreCase ("vertical")] (const Callbacks& callbacks)
                        {
                            if (callbacks.onScroll)
                                callbacks.onScroll (delta, vertical);
                        });
                        return DBUS_HANDLER_RESULT_HANDLED;
                    }
                }

                if (is (interface, DBUS_INTERFACE_PROPERTIES))
                    return handlePropertyCall (message, member);

                if (is (interface, DBUS_INTERFACE_INTROSPECTABLE) && is (member, "Introspect"))
                {
                    auto* answer = dbus_message_new_method_return (message);

                    if (answer != nullptr)
                        dbus_message_append_args (answer, DBUS_TYPE_STRING, &introspection, DBUS_TYPE_INVALID);

                    reply (message, answer);
                    return DBUS_HANDLER_RESULT_HANDLED;
                }

                return replyError (message, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
            }

            DBusHandlerResult handlePropertyCall (DBusMessage* message, const char* member)
            {
                const char *interface = nullptr, *name = nullptr;

                if (is (member, "Get"))
                {
                    if (! dbus_message_get_args (message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
                        return replyError (message, DBUS_ERROR_INVALID_ARGS, "expected (ss)");

                    // The name is known to be non-null here, since the arguments were read
                    // successfully.
                    const auto* property = findProperty (name);

                    if (! is (interface, itemInterface) || property == nullptr)
                        return replyError (message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");

                    auto* answer = dbus_message_new_method_return (message);

                    if (answer != nullptr)
                    {
                        DBusMessageIter values;
                        dbus_message_iter_init_append (answer, &values);
                        // Held only while the value is written into the message, not while it is
                        // sent. Without it setIcon() could replace the pixel data in the middle of
                        // the copy.
                        const std::lock_guard<std::mutex> guard (lock);
                        appendVariant (values, *property, state);
                    }

                    reply (message, answer);
                    return DBUS_HANDLER_RESULT_HANDLED;
                }

                if (is (member, "GetAll"))
                {
                    if (! dbus_message_get_args (message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID))
                        return replyError (message, DBUS_ERROR_INVALID_ARGS, "expected (s)");

                    auto* answer = dbus_message_new_method_return (message);

                    if (answer != nullptr)
                    {
                        DBusMessageIter values, dictionary;
                        dbus_message_iter_init_append (answer, &values);
                        dbus_message_iter_open_container (&values, DBUS_TYPE_ARRAY, "{sv}", &dictionary);

                        // Another interface has no properties here: an empty dictionary, as the bus expects.
                        if (is (interface, itemInterface))
                        {
                            // One lock for the whole loop, so the answer shows a single state and
                            // not, say, an old tooltip title with a new text.
                            const std::lock_guard<std::mutex> guard (lock);

                            for (auto& property : properties)
                            {
                                DBusMessageIter entry;
                                dbus_message_iter_open_container (&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                                dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &property.name);
                                appendVariant (entry, property, state);
                                dbus_message_iter_close_container (&dictionary, &entry);
                            }
                        }

                        dbus_message_iter_close_container (&values, &dictionary);
                    }

                    reply (message, answer);
                    return DBUS_HANDLER_RESULT_HANDLED;
                }

                // Answered with its own error, although introspection does not list it, so that a
                // caller learns why it cannot write.
                if (is (member, "Set"))
                    return replyError (message, DBUS_ERROR_PROPERTY_READ_ONLY, "the properties are read-only");

                return replyError (message, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
            }

            Connection connection;
            const juce::String busName;
            dbus_uint32_t registrationSerial = 0;   // bus thread only
            juce::int64 numDropped = 0;             // bus thread only
            juce::uint32 lastDropLogMs = 0;         // bus thread only
            static constexpr juce::uint32 dropLogIntervalMs = 60000;

            std::mutex lock;
            ItemState state;                        // guarded by lock
            // Guarded by lock as well: set by the setters together with the value, cleared by
            // sendChangeSignals().
            bool iconChanged = false, toolTipChanged = false;

            std::shared_ptr<Shared> shared;
            NotificationEvent wake;
            std::atomic<bool> stopping { false };
            std::thread thread;
        };
    }

    // Returns null whenever a step fails, and the connection then closes by itself. The steps
    // before the item is built wait for the bus on the calling thread; once it exists, its own
    // thread does all the bus work.
    std::unique_ptr<TrayIcon> TrayIcon::create (const Description& description, const juce::Image& icon, Callbacks callbacks)
    {
        auto connection = connectToSessionBus();

        if (connection == nullptr)
            return {};

        // Watched before the watcher is looked for, so that one starting in between is not missed.
        ScopedError error;
        dbus_bus_add_match (connection.get(),
                            "type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS "',"
                            "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                            &error.error);

        // A rule that could not be set ends the attempt too, as the icon would then be lost for
        // good after a restart of the panel. A change of owner that arrives during the setup stays
        // queued until the bus thread dispatches it.
        if (error.isSet() || ! hasOwner (connection.get(), watcherName))
            return {};

        auto name = requestItemName (connection.get());

        if (name.isEmpty())
            return {};

        // The title doubles as the tooltip's heading, with no text below it, until setToolTip() is
        // called.
        ItemState state { description.id, description.title, description.category, description.title, {}, toPixmap (icon) };
        return std::make_unique<StatusNotifierItem> (std::move (connection), std::move (name), std::move (state), std::move (callbacks));
    }

    // Looks for the older kind of tray, where a tray window on the X server owns one selection per
    // screen: for screen 0 that is "_NET_SYSTEM_TRAY_S0". Without an X display the answer is no.
    bool TrayIcon::hasWindowTray()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return false;

        auto* x11 = juce::X11Symbols::getInstance();
        // Held to the end of the function, so that other threads using JUCE's display connection
        // cannot come in between the two requests.
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        const auto selection = "_NET_SYSTEM_TRAY_S" + juce::String (x11->xDefaultScreen (display));

        // Looked up without creating it: where no tray ever ran, the name does not even exist.
        const auto atom = x11->xInternAtom (display, selection.toRawUTF8(), True);
        return atom != None && x11->xGetSelectionOwner (display, atom) != None;
    }
}
