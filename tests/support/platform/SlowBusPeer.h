#pragma once

#include <string>

struct DBusConnection;

namespace tavra::test
{
    /** A program on the session bus that calls and never reads the answers: what it is sent stays
        queued for it in the bus daemon (it takes in at most a few kilobytes itself).
    */
    class SlowBusPeer
    {
    public:
        explicit SlowBusPeer (const std::string& busAddress);
        ~SlowBusPeer();

        bool isConnected() const noexcept    { return connection != nullptr; }

        /** Sends count Properties.GetAll calls to a status-notifier item, then one Activate at (x, y),
            so that the item's owner hears when the item has taken every call. Reads nothing.
        */
        void sendGetAllCalls (const std::string& item, int count, int x, int y);

        /** Leaves the bus: the daemon drops what waits for this peer. */
        void disconnect();

    private:
        DBusConnection* connection = nullptr;
    };
}
