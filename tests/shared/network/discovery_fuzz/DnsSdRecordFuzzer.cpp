// Feeds arbitrary bytes to discovery as a resolved DNS-SD instance would bring them: the first
// bytes up to a 0 are the instance name (a C string, as the daemon hands it over), the rest the TXT
// record. The instance goes through ServerDiscovery as the browser reports it, with the server
// callbacks the network controller binds, and is then removed again.
// Beyond not crashing, it checks that a server is reported at most once, with a name fit to show.

#include "shared/network/discovery/ServerDiscovery.h"
#include "shared/network/messages/ReceivedText.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace maronel::network;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The discovery's events are delivered on this thread, as on the message thread.
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    std::size_t nameLength = 0;

    while (nameLength < size && bytes[nameLength] != 0)
        ++nameLength;

    const std::string name (bytes, nameLength);
    const auto txtStart = juce::jmin (size, nameLength + 1);
    const auto txtLength = (juce::uint16) juce::jmin (size - txtStart, (std::size_t) std::numeric_limits<juce::uint16>::max());

    DnsSdInstance instance;
    instance.name = DnsSdInstance::decodeText (name.c_str());
    instance.host = "127.0.0.1";
    instance.port = 4000;
    instance.txt = DnsSdInstance::decodeTxtRecord (data + txtStart, txtLength);

    for (const auto& [key, value] : instance.txt)
        if (key.length() > 255 || value.length() > 255)
            std::abort(); // an entry is at most one length byte long

    NetworkDiscovery::ServerDiscovery discovery ("_fuzz._tcp", 1000);
    int added = 0;

    discovery.serverAdded = [&added] (const SocketAddress&, juce::int64, NodeType, const juce::String& shownName)
    {
        ++added;

        if (shownName != cleanPeerName (shownName) || shownName.length() > maxPeerNameLength)
            std::abort();
    };

    discovery.instanceAdded (instance);
    discovery.instanceAdded (instance);
    discovery.deliverPendingEvents();

    if (added > 1)
        std::abort();

    discovery.instanceRemoved (instance.name);
    discovery.deliverPendingEvents();
    return 0;
}
