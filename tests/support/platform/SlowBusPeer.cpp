/*
 * Acts as a bus client that sends many calls and leaves the replies unread. The constructor opens
 * and registers a connection, then limits what it takes in; a failure at either step leaves
 * connection null, which the other methods check first.
 */
#include "tests/support/platform/SlowBusPeer.h"

#include <dbus/dbus.h>

namespace tavra::test
{
    SlowBusPeer::SlowBusPeer (const std::string& busAddress)
    {
        dbus_threads_init_default();
        DBusError error;
        dbus_error_init (&error);
        // A private connection is not shared with other libdbus users in the process, and only a
        // private one may be closed with dbus_connection_close().
        connection = dbus_connection_open_private (busAddress.c_str(), &error);

        if (connection != nullptr)
        {
            // After dbus_bus_register(), libdbus would otherwise end the whole test process when
            // the bus goes away.
            dbus_connection_set_exit_on_disconnect (connection, FALSE);

            if (! dbus_bus_register (connection, &error))
                disconnect();
            else
                dbus_connection_set_max_received_size (connection, 4096); // then it stops reading
        }

        dbus_error_free (&error);
    }

    SlowBusPeer::~SlowBusPeer()
    {
        disconnect();
    }

    void SlowBusPeer::sendGetAllCalls (const std::string& item, int count, int x, int y)
    {
        if (connection == nullptr)
            return;

        const char* interface = "org.kde.StatusNotifierItem";

        for (int i = 0; i < count; ++i)
        {
            if (auto* call = dbus_message_new_method_call (item.c_str(), "/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "GetAll"))
            {
                dbus_message_append_args (call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
                // The connection takes its own reference to the message, so ours is released right
                // after.
                dbus_connection_send (connection, call, nullptr);
                dbus_message_unref (call);
            }

            // Flushed after calls 100, 200 and so on, so the outgoing queue does not grow to the
            // full count.
            if (i % 100 == 99)
                dbus_connection_flush (connection);
        }

        if (auto* call = dbus_message_new_method_call (item.c_str(), "/StatusNotifierItem", interface, "Activate"))
        {
            const dbus_int32_t px = x, py = y;
            dbus_message_append_args (call, DBUS_TYPE_INT32, &px, DBUS_TYPE_INT32, &py, DBUS_TYPE_INVALID);
            dbus_message_set_no_reply (call, TRUE); // not held back by the daemon's count of awaited replies
            dbus_connection_send (connection, call, nullptr);
            dbus_message_unref (call);
        }

        dbus_connection_flush (connection);
    }

    void SlowBusPeer::disconnect()
    {
        if (connection == nullptr)
            return;

        dbus_connection_close (connection);
        dbus_connection_unref (connection);
        // Cleared so that the destructor can call this again after an explicit disconnect().
        connection = nullptr;
    }
}
