#include "shared/network/tcp/PeerLocation.h"

#include "platform/SocketPeerAddress.h"
#include "platform/SocketPeerOwner.h"

namespace maronel::network
{
    juce::StringArray getAddressesOfThisMachine()
    {
        juce::StringArray addresses { "127.0.0.1" };

        for (const auto& own : juce::IPAddress::getAllAddresses (false))
            addresses.addIfNotAlreadyThere (own.toString());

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

    bool isPeerOfThisUser (const juce::StreamingSocket& socket)
    {
        return isPeerOnThisMachine (socket)
            && tavra::platform::getSocketPeerOwner (socket) == tavra::platform::SocketPeerOwner::thisUser;
    }
}
