/*
 * Forwards the public client calls to the Impl it owns and builds the subscribe and write request
 * frames. They are composed on the calling thread and handed to Impl::queueFrame(), which leaves
 * the writing to the thread inside runSend(). The connection is driven by runConnection(), so both
 * loops must be running.
 */
#include "device_server/renderer/comms/client/Client.h"
#include "device_server/renderer/comms/client/ClientImpl.h"
#include "device_server/renderer/comms/client/FrameWriter.h"
#include "device_server/renderer/comms/client/MessageType.h"

namespace Dolby::Comms
{
    // Impl stores a reference to this object while its derived part does not exist yet, so the
    // constructor must trigger none of the callbacks.
    Client::Client (const std::string& clientName)
        : impl (std::make_unique<Impl> (*this, Factory::instance(), clientName))
    {
        Dolby::Comms_Logging::Logger ("comms_client").info ("Using Comms client ", libraryVersion);
    }

    // Defaulted here, where Impl is a complete type, as unique_ptr needs to delete it.
    Client::~Client() = default;

    bool Client::connect (const Address& address)       { return impl->connectTo (address); }
    int Client::waitForStatus (int timeoutMs)           { return impl->waitForStatus (timeoutMs); }
    bool Client::disconnect()                           { return impl->requestDisconnect(); }
    void Client::waitUntilDisconnected()                { impl->waitUntilClosed(); }
    void Client::stop()                                 { impl->stopAll(); }
    void Client::runConnection()                        { impl->run(); }
    void Client::runSend()                              { impl->RunSend(); }
    int Client::getStatus() const                       { return impl->getStatus(); }
    Client::ConnectionState Client::getConnectionState() const  { return impl->getConnectionState(); }

    void Client::subscribe (std::uint32_t itemType)
    {
        impl->queueFrame (FrameWriter (messages::subscribe).number (0).number (itemType).finish());
    }

    void Client::setMonitoringSpeakerLayout (const MonitoringSpeakerLayout& layout)
    {
        // Checked before anything is queued: three names allow 0 to 2, and an empty list allows
        // nothing.
        if (layout.activeLayout < 0 || (std::size_t) layout.activeLayout >= layout.availableLayouts.size())
            throw MonitoringSpeakerLayout::Invalid();

        impl->queueFrame (FrameWriter (messages::writeRequest)
                              .number (0)
                              .number (MonitoringSpeakerLayout::typeId)
                              .number (1)
                              .number ((std::uint32_t) layout.index)
                              .item (layout)
                              .finish());
    }
}
