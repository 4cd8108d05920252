/*
 * Sorts a socket's peer into this user's, another local user's or another machine's, and turns the
 * result into a key and a log text. The owner of the peer's socket decides first, the address only
 * when no owner is found. The address checks share one cached list under a mutex.
 */
#include "shared/network/tcp/PeerLocation.h"

#include "platform/SocketPeerAddress.h"
#include "platform/SocketPeerOwner.h"

#include <unistd.h>

#include <limits>
#include <mutex>

namespace maronel::network
{
    namespace
    {
        constexpr const char* localUserPrefix = "local user ";

        // Reading the interfaces is a netlink dump of every link and address: too dear for each socket
        // of a flood, and they seldom change.
        constexpr juce::uint32 addressListLifetimeMs = 1000;
    }

    PeerLocation PeerLocation::of (const juce::StreamingSocket& socket)
    {
        if (! socket.isConnected())
            return ofOtherMachine ({});

        auto address = tavra::platform::getSocketPeerAddress (socket);

        if (address == "0.0.0.0")
            address = socket.getHostName();

        // Only a peer on this machine has a socket in this machine's table.
        if (const auto owner = tavra::platform::findSocketPeerUserId (socket))
        {
            const auto kind = *owner == tavra::platform::getThisUserId() ? Kind::thisUser : Kind::otherUser;
            return { kind, address, (int) *owner };
        }

        // Local address but no owner found: the peer counts as another user with id -1, not as
        // this user's. The prefix takes in the whole 127 range, such as 127.0.1.1.
        if (address.startsWith ("127.") || isAddressOfThisMachine (address))
            return { Kind::otherUser, address, -1 };

        return ofOtherMachine (address);
    }

    juce::String PeerLocation::getKey() const
    {
        return kind == Kind::otherUser ? makeLocalUserKey (userId) : address;
    }

    juce::String PeerLocation::describe() const
    {
        if (kind != Kind::otherUser)
            return address;

        return address + " (user " + (userId >= 0 ? juce::String (userId) : juce::String ("unknown")) + ")";
    }

    bool PeerLocation::isLocalUserKey (const juce::String& key)
    {
        return key.startsWith (localUserPrefix);
    }

    int PeerLocation::getUserIdOfKey (const juce::String& key)
    {
        const auto number = key.fromFirstOccurrenceOf (localUserPrefix, false, false);

        // Ten digits at most keep the 64-bit value below from overflowing; "local user unknown"
        // fails the digit test and gives -1.
        if (! isLocalUserKey (key) || number.isEmpty() || number.length() > 10 || ! number.containsOnly ("0123456789"))
            return -1;

        const auto value = number.getLargeIntValue();
        // Ten digits can still exceed an int: 4294967294 gives -1, while 65534 comes back as it
        // is.
        return value <= std::numeric_limits<int>::max() ? (int) value : -1;
    }

    juce::String PeerLocation::makeLocalUserKey (int userId)
    {
        return localUserPrefix + (userId >= 0 ? juce::String (userId) : juce::String ("unknown"));
    }

    //==============================================================================
    juce::StringArray getAddressesOfThisMachine()
    {
        static std::mutex mutex;
        static juce::StringArray addresses;
        static juce::uint32 readAtMs = 0;
        static bool read = false;

        const std::lock_guard<std::mutex> guard (mutex);
        const auto now = juce::Time::getMillisecondCounter();

        // The unsigned difference survives a wrap of the counter: read at 4294967000 and asked at
        // 200, the list is 496 ms old and kept. The flag forces the first read, as a readAtMs of 0
        // could look recent.
        if (! read || now - readAtMs >= addressListLifetimeMs)
        {
            addresses = { "127.0.0.1" };

            for (const auto& own : juce::IPAddress::getAllAddresses (false))
                addresses.addIfNotAlreadyThere (own.toString());

            readAtMs = now;
            read = true;
        }

        return addresses;
    }

    bool isAddressOfThisMachine (const juce::String& address)
    {
        const auto trimmed = address.trim();
        return trimmed.isNotEmpty() && getAddressesOfThisMachine().contains (trimmed);
    }

    bool isPeerOnThisMachine (const juce::StreamingSocket& socket)
    {
        if (! socket.isConnected())
            return false;

        return isAddressOfThisMachine (tavra::platform::getSocketPeerAddress (socket))
                || socket.getHostName() == "127.0.0.1";
    }

    bool isServerOfThisUser (const juce::String& address, int port)
    {
        // The look-up below goes by port alone, so without this test a local server on the same
        // port would vouch for a remote address.
        if (! isAddressOfThisMachine (address))
            return false;

        const auto listener = tavra::platform::findLoopbackListener (port);
        return listener.has_value() && listener->userId == (unsigned int) ::geteuid();
    }

    bool isPeerOfThisUser (const juce::StreamingSocket& socket)
    {
        return isPeerOnThisMachine (socket)
            && tavra::platform::getSocketPeerOwner (socket) == tavra::platform::SocketPeerOwner::thisUser;
    }
}
