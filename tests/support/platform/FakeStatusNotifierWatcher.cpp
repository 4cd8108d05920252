/*
 * Plays the watcher on a test bus over two private D-Bus connections. The constructor connects
 * both, claims the watcher's name and starts a thread, which alone reads the first connection and
 * records registrations and signals under the lock. Calls to items go out on the second connection
 * from the caller's thread and block there for the answer, so the watcher can go on serving
 * meanwhile. The destructor ends the thread before it closes either connection.
 */
#include "tests/support/platform/FakeStatusNotifierWatcher.h"

#include "tests/support/MessageLoop.h"

#include <dbus/dbus.h>

#include <cstring>
#include <memory>

namespace tavra::test
{
    namespace
    {
        constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
        constexpr const char* itemPath = "/StatusNotifierItem";

        // A unique_ptr skips its deleter for null, so a Message may hold the null reply of a
        // failed call.
        struct MessageUnref
        {
            void operator() (DBusMessage* message) const    { dbus_message_unref (message); }
        };

        using Message = std::unique_ptr<DBusMessage, MessageUnref>;

        DBusConnection* connect (const std::string& address)
        {
            DBusError error;
            dbus_error_init (&error);
            // A private connection is not shared through libdbus, so two calls with one address
            // give two separate bus clients, and each may be closed by its owner.
            auto* connection = dbus_connection_open_private (address.c_str(), &error);

            if (connection != nullptr)
            {
                // With this off, losing the bus ends the connection and not the whole test
                // process.
                dbus_connection_set_exit_on_disconnect (connection, FALSE);

                // Registering gets the connection its unique name, which the bus demands before
                // other traffic. On failure the connection is closed before its last reference
                // goes, as libdbus requires of private ones.
                if (! dbus_bus_register (connection, &error))
                {
                    dbus_connection_close (connection);
                    dbus_connection_unref (connection);
                    connection = nullptr;
                }
            }

            dbus_error_free (&error);
            return connection;
        }

        void disconnect (DBusConnection* connection)
        {
            if (connection != nullptr)
            {
                dbus_connection_close (connection);
                dbus_connection_unref (connection);
            }
        }

        /** The reply, or the error's name through `errorName`. */
        Message callAndWait (DBusConnection* connection, DBusMessage* call, std::string& errorName)
        {
            DBusError error;
            dbus_error_init (&error);
            // Blocks until the answer, an error or the time-out. libdbus turns an error reply into
            // a set error and a null return, so the reply is null whenever errorName is filled.
            // The call message stays the caller's.
            Message reply (dbus_connection_send_with_reply_and_block (connection, call, waitLimitMs, &error));

            // The name is copied here because freeing the error releases it. On success errorName
            // is left as it was.
            if (dbus_error_is_set (&error))
                errorName = error.name;

            dbus_error_free (&error);
            return reply;
        }

        // The iterator must stand on an array of structs of int32 width, int32 height and a byte
        // array, since the fields are read in that order without a check. An empty array gives an
        // empty vector.
        std::vector<FakeStatusNotifierWatcher::Pixmap> readPixmaps (DBusMessageIter& array)
        {
            std::vector<FakeStatusNotifierWatcher::Pixmap> pixmaps;
            DBusMessageIter entry;

            for (dbus_message_iter_recurse (&array, &entry); dbus_message_iter_get_arg_type (&entry) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next (&entry))
            {
                DBusMessageIter field, bytes;
                dbus_int32_t width = 0, height = 0;
                dbus_message_iter_recurse (&entry, &field);
                dbus_message_iter_get_basic (&field, &width);
                dbus_message_iter_next (&field);
                dbus_message_iter_get_basic (&field, &height);
                dbus_message_iter_next (&field);
                dbus_message_iter_recurse (&field, &bytes);

                const uint8_t* data = nullptr;
                int size = 0;
                // This yields a pointer into the message, not a copy; the vector built from it
                // lets the pixmap outlive the reply.
                dbus_message_iter_get_fixed_array (&bytes, &data, &size);
                pixmaps.push_back ({ width, height, std::vector<uint8_t> (data, data + size) });
            }

            return pixmaps;
        }
    }

    FakeStatusNotifierWatcher::FakeStatusNotifierWatcher (const std::string& busAddress)
    {
        // The serving thread and the caller both use libdbus, so its locking is set up before the
        // first connection.
        dbus_threads_init_default();
        watcherConnection = connect (busAddress);
        clientConnection = connect (busAddress);

        if (watcherConnection == nullptr || clientConnection == nullptr)
            return;

        DBusError error;
        dbus_error_init (&error);
        // The bus delivers broadcast signals only to connections with a matching rule, so without
        // this the signal counts would stay at 0. Passing an error makes the call wait for the
        // bus, so the rule is settled before the name is requested.
        dbus_bus_add_match (watcherConnection, "type='signal',interface='org.kde.StatusNotifierItem'", &error);
        // Without queueing, a name that is already taken is reported at once, and the object stays
        // not running instead of becoming owner at some later time.
        const auto owned = dbus_bus_request_name (watcherConnection, watcherName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        dbus_error_free (&error);

        if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            return;

        // From here until the join in the destructor, watcherConnection belongs to the serving
        // thread.
        running = true;
        thread = std::thread ([this] { serve(); });
    }

    FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
    {
        // Has to be set before the join, or serve() would go on looping. The thread sees it after
        // its current poll of at most 20 ms and the messages in hand. After a failed start there
        // is no thread to join.
        stopping = true;

        if (thread.joinable())
            thread.join();

        disconnect (watcherConnection);
        disconnect (clientConnection);
    }

    // Each round waits up to 20 ms for traffic and then empties the queue, since one read can
    // bring several messages. The loop also ends when the connection is lost.
    void FakeStatusNotifierWatcher::serve()
    {
        // A short poll is good enough for a test's watcher; the items are what must stay idle.
        while (! stopping && dbus_connection_read_write (watcherConnection, 20))
            while (auto* message = dbus_connection_pop_message (watcherConnection))
            {
                handle (message);
                // A popped message belongs to the popper, so its reference is dropped here.
                dbus_message_unref (message);
            }
    }

    void FakeStatusNotifierWatcher::handle (DBusMessage* message)
    {
        if (dbus_message_get_type (message) == DBUS_MESSAGE_TYPE_SIGNAL)
        {
            // The bus sends signals of its own to this connection too, such as the one for an
            // acquired name; they are not counted.
            if (dbus_message_has_interface (message, itemInterface))
            {
                const std::lock_guard<std::mutex> guard (lock);
                ++signalCounts[dbus_message_get_member (message)];
            }

            return;
        }

        if (dbus_message_get_type (message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return;

        const char* service = nullptr;

        // If the argument is not a single string, the call drops through to the error reply below.
        if (dbus_message_is_method_call (message, watcherName, "RegisterStatusNotifierItem")
            && dbus_message_get_args (message, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID))
        {
            {
                // The inner block frees the lock before the reply is sent. Recording comes first,
                // so an item that has its answer is already in getRegisteredItems().
                const std::lock_guard<std::mutex> guard (lock);
                // An item may name its object path alone: then its connection is the service.
                registeredItems.push_back (service[0] == '/' ? dbus_message_get_sender (message) : service);
            }

            Message reply (dbus_message_new_method_return (message));
            dbus_connection_send (watcherConnection, reply.get(), nullptr);
            return;
        }

        // Other method calls get an error reply, so their callers need not wait for a time-out.
        Message error (dbus_message_new_error (message, DBUS_ERROR_UNKNOWN_METHOD, "not a method of this watcher"));
        dbus_connection_send (watcherConnection, error.get(), nullptr);
    }

    std::vector<std::string> FakeStatusNotifierWatcher::getRegisteredItems() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return registeredItems;
    }

    int FakeStatusNotifierWatcher::getSignalCount (const std::string& member) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Looking up with find adds no entry for a signal that has not come; the answer is then 0.
        const auto found = signalCounts.find (member);
        return found != signalCounts.end() ? found->second : 0;
    }

    namespace
    {
        Message makeCall (const std::string& item, const std::string& interface, const std::string& method,
                          const std::vector<FakeStatusNotifierWatcher::Argument>& arguments)
        {
            Message call (dbus_message_new_method_call (item.c_str(), itemPath, interface.c_str(), method.c_str()));
            DBusMessageIter values;
            dbus_message_iter_init_append (call.get(), &values);

            // The type held by each argument decides its D-Bus type, so { x, y } gives the
            // signature "ii" and two strings give "ss".
            for (auto& argument : arguments)
            {
                if (auto* number = std::get_if<int32_t> (&argument))
                {
                    const dbus_int32_t value = *number;
                    dbus_message_iter_append_basic (&values, DBUS_TYPE_INT32, &value);
                }
                else
                {
                    // For strings libdbus wants the address of the char pointer, and it copies the
                    // text into the message.
                    const char* text = std::get<std::string> (argument).c_str();
                    dbus_message_iter_append_basic (&values, DBUS_TYPE_STRING, &text);
                }
            }

            return call;
        }
    }

    std::string FakeStatusNotifierWatcher::call (const std::string& item, const std::string& interface, const std::string& method,
                                                 const std::vector<Argument>& arguments)
    {
        std::string errorName;
        // The temporary message lives until the end of this statement, which covers the whole
        // wait.
        callAndWait (clientConnection, makeCall (item, interface, method, arguments).get(), errorName);
        return errorName;
    }

    void FakeStatusNotifierWatcher::postActivate (const std::string& item, int x, int y)
    {
        dbus_connection_send (clientConnection, makeCall (item, itemInterface, "Activate", { x, y }).get(), nullptr);
        // Pushes the message out now; no blocking call follows here that would do it.
        dbus_connection_flush (clientConnection);
    }

    std::optional<std::string> FakeStatusNotifierWatcher::getTextProperty (const std::string& item, const std::string& name)
    {
        std::string errorName;
        auto reply = callAndWait (clientConnection, makeCall (item, DBUS_INTERFACE_PROPERTIES, "Get", { std::string (itemInterface), name }).get(), errorName);
        DBusMessageIter values, variant;

        // The null test comes first because an error or time-out leaves no reply to read.
        if (reply == nullptr || ! dbus_message_iter_init (reply.get(), &values) || dbus_message_iter_get_arg_type (&values) != DBUS_TYPE_VARIANT)
            return std::nullopt;

        dbus_message_iter_recurse (&values, &variant);

        switch (dbus_message_iter_get_arg_type (&variant))
        {
            case DBUS_TYPE_STRING:
            case DBUS_TYPE_OBJECT_PATH:
            {
                const char* text = nullptr;
                dbus_message_iter_get_basic (&variant, &text);
                // The text lies inside the reply, so it is copied before the reply is released.
                return std::string (text);
            }
            case DBUS_TYPE_BOOLEAN:
            {
                // dbus_bool_t is 32 bits wide, so reading straight into a C++ bool would write
                // past it.
                dbus_bool_t value = FALSE;
                dbus_message_iter_get_basic (&variant, &value);
                return std::string (value ? "true" : "false");
            }
            default:
                return std::nullopt;
        }
    }

    std::optional<std::vector<FakeStatusNotifierWatcher::Pixmap>> FakeStatusNotifierWatcher::getIconPixmapsFromGetAll (const std::string& item)
    {
        std::string errorName;
        auto reply = callAndWait (clientConnection, makeCall (item, DBUS_INTERFACE_PROPERTIES, "GetAll", { std::string (itemInterface) }).get(), errorName);
        DBusMessageIter values, entry;

        // The signature check is what lets the loop read each entry as a string key and a variant
        // without testing them.
        if (reply == nullptr || ! dbus_message_has_signature (reply.get(), "a{sv}") || ! dbus_message_iter_init (reply.get(), &values))
            return std::nullopt;

        for (dbus_message_iter_recurse (&values, &entry); dbus_message_iter_get_arg_type (&entry) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next (&entry))
        {
            DBusMessageIter field, variant;
            const char* name = nullptr;
            dbus_message_iter_recurse (&entry, &field);
            dbus_message_iter_get_basic (&field, &name);
            dbus_message_iter_next (&field);
            dbus_message_iter_recurse (&field, &variant);

            // An IconPixmap with no images returns an empty vector, while a missing one, or one
            // that is no array, ends in nullopt.
            if (std::strcmp (name, "IconPixmap") == 0 && dbus_message_iter_get_arg_type (&variant) == DBUS_TYPE_ARRAY)
                return readPixmaps (variant);
        }

        return std::nullopt;
    }
}
