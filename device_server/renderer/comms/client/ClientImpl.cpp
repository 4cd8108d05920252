/*
 * Runs the client's connection states and passes decoded items to the owner's callbacks.
 * connectTo() moves the state from idle to connecting, setStatus() settles it as connected or
 * idle, and connectionEnded() returns it to idle; waiters sleep on the condition until the state
 * moves. Outgoing work takes another path: queueFrame() and requestDisconnect() leave it under
 * queueMutex and raise sendSignal, and RunSend() carries it out. Neither mutex is held during an
 * owner callback or a frame write, so a callback can read the state without deadlock.
 */
#include "device_server/renderer/comms/client/ClientImpl.h"
#include "device_server/renderer/comms/items/DynMetadataChannel.h"

#include <chrono>

namespace Dolby::Comms
{
    namespace
    {
        // The list must not be empty, which dispatch() ensures before it calls this. The reference
        // points into the list and ends with it.
        template <typename T>
        const T& firstOf (const ItemList& list)
        {
            const auto* item = dynamic_cast<const T*> (list.items.front().get());

            if (item == nullptr)
                throw Item::WrongType();

            return *item;
        }

        // One item of another type fails the whole list before the owner sees any of it. The
        // pointers are borrowed from the list.
        template <typename T>
        Comms::Client::List<T> allOf (const ItemList& list)
        {
            Comms::Client::List<T> all;

            for (const auto& i : list.items)
            {
                const auto* item = dynamic_cast<const T*> (i.get());

                if (item == nullptr)
                    throw Item::WrongType();

                all.push_back (item);
            }

            return all;
        }
    }

    Client::Impl::Impl (Comms::Client& o, const ItemFactory& factory, const std::string& clientName)
        : ItemClient (factory, clientName), owner (o)
    {
    }

    Client::Impl::~Impl()
    {
        // Nobody may stay blocked on a client that is gone.
        sendStop = true;
        sendSignal.release();
    }

    int Client::Impl::getStatus() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return status;
    }

    Client::ConnectionState Client::Impl::getConnectionState() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return state;
    }

    // Accepts an attempt only from idle. The state turns to connecting under the lock before the
    // transport starts, so a second caller gets false and an early answer finds the attempt
    // registered.
    bool Client::Impl::connectTo (const Address& address)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (state != ConnectionState::idle)
                return false;

            status = 0;
            attemptResult = 0;
            state = ConnectionState::connecting;
            // Numbers the attempt, so that a goodbye queued for an earlier connection can be told
            // from one for this.
            ++connection;
        }

        connect (address, connectTimeoutMs);
        return true;
    }

    int Client::Impl::waitForStatus (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The answer that ended the attempt, even when the connection has ended (and the status fallen
        // back to 0) by the time this thread runs.
        if (changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return state != ConnectionState::connecting; }))
            return attemptResult;

        // No answer in time: the attempt is given up and its connection closed. Without a client id the
        // close is local and quick; waiting for it lets the next connect find the transport idle.
        lock.unlock();
        // The mutex is free during these calls because connectionEnded() locks it too.
        Dolby::Comms_Connection::Client::disconnect();
        Dolby::Comms_Connection::Client::waitUntilDisconnected();
        lock.lock();

        // connectionEnded() may already have set idle, so only a state still at connecting is
        // changed.
        if (state == ConnectionState::connecting)
            state = ConnectionState::idle;

        changed.notify_all();
        return 0;
    }

    void Client::Impl::queueFrame (std::vector<std::uint8_t> frame)
    {
        if (getConnectionState() != ConnectionState::connected)
        {
            logger.debug ("frame dropped: no connection");
            return;
        }

        {
            const std::lock_guard<std::mutex> lock (queueMutex);

            // A full queue drops the newest frame and keeps the older ones in order.
            if (frames.size() >= maxQueuedFrames)
            {
                logger.warn ("frame dropped: the renderer is not reading");
                return;
            }

            frames.push_back (std::move (frame));
        }

        sendSignal.release();
    }

    bool Client::Impl::requestDisconnect()
    {
        std::uint64_t attempt;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (state != ConnectionState::connected)
                return false;

            // From here queueFrame() drops new frames, while those queued earlier are still
            // written before the goodbye.
            state = ConnectionState::closing;
            attempt = connection;
        }

        {
            const std::lock_guard<std::mutex> lock (queueMutex);
            goodbyeFor = attempt;
        }

        sendSignal.release();
        return true;
    }

    // Waits twice, for the state and then for the transport, since connectionEnded() changes the
    // state before its callback to the owner has returned.
    void Client::Impl::waitUntilClosed()
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return state != ConnectionState::closing; });
        }

        waitUntilDisconnected();
    }

    void Client::Impl::stopAll()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Makes connectTo() and requestDisconnect() return false and queueFrame() drop its
            // frame while the shutdown begins.
            state = ConnectionState::closing;
        }

        sendStop = true;
        sendSignal.release();
        stop();

        const std::lock_guard<std::mutex> lock (mutex);
        state = ConnectionState::idle;
        changed.notify_all();
    }

    void Client::Impl::RunSend()
    {
        for (;;)
        {
            // The exchange clears the flag, so the loop can be run again after a stop. A stop that
            // wakes acquire() lets that pass write what was queued before this test ends the loop.
            if (sendStop.exchange (false))
                return;

            sendSignal.acquire();

            std::deque<std::vector<std::uint8_t>> pending;
            std::uint64_t goodbye;

            {
                const std::lock_guard<std::mutex> lock (queueMutex);
                // Takes the whole queue at once, so callers are not held up by network writes.
                // Three frames raise the signal three times; the first pass may take them all and
                // the later ones find nothing.
                pending.swap (frames);
                goodbye = std::exchange (goodbyeFor, 0);
            }

            if (! pending.empty())
                logger.trace ("Client::Impl::RunSend Writing ", pending.size(), " program level metadata items");

            for (const auto& frame : pending)
                writeFrame (frame);

            if (goodbye != 0)
            {
                bool current;

                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    // If connection 5 has ended and 6 has begun, a goodbye for 5 does not match
                    // and 6 stays open.
                    current = goodbye == connection && state == ConnectionState::closing;
                }

                if (current)
                    Dolby::Comms_Connection::Client::disconnect();
            }
        }
    }

    void Client::Impl::setStatus (int newStatus)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Keeps the answer for waitForStatus(): a failed attempt with status 4 stores 4 here
            // and sets idle, so connectionEnded() then clears the status to 0 but leaves this at
            // 4.
            if (state == ConnectionState::connecting)
                attemptResult = newStatus;

            status = newStatus;
            state = newStatus == 1 ? ConnectionState::connected : ConnectionState::idle;
        }

        owner.onStatus (newStatus);
        changed.notify_all();
    }

    void Client::Impl::connectionEnded (bool unexpected)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);

            // Still connecting means the link ended without an answer, which the waiter receives
            // as 0.
            if (state == ConnectionState::connecting)
                attemptResult = 0;

            status = 0;
            state = ConnectionState::idle;
        }

        changed.notify_all();
        owner.onDisconnected (unexpected);
    }

    bool Client::Impl::dataHandled (std::size_t size)
    {
        return owner.onReadHandled (size);
    }

    void Client::Impl::handleUpdated (const ItemList& list, std::uint32_t, std::uint32_t receivedStatus)
    {
        dispatch (list, receivedStatus);
    }

    void Client::Impl::handleSubscribed (const ItemList& list, std::uint32_t, std::uint32_t receivedStatus)
    {
        dispatch (list, receivedStatus);
    }

    void Client::Impl::handleAccessError (std::uint32_t, std::uint32_t first, std::uint32_t second)
    {
        owner.onAccessError (second, first);
    }

    void Client::Impl::handleWriteInfo (std::uint32_t tag, std::uint32_t number, const std::vector<std::uint32_t>& values)
    {
        owner.onWriteInfo (number, values, tag);
    }

    void Client::Impl::dispatch (const ItemList& list, std::uint32_t receivedStatus)
    {
        if (list.type == DynMetadataChannel::typeId || list.items.empty())
            return;

        // Recording allows 0 to 9 and other types 0 to 2, so 3 passes for Recording and throws for
        // Trims. Standing before the switch, the test also covers types that have no case there.
        if (receivedStatus > (list.type == Recording::typeId ? 9u : 2u))
            throw ProtocolError ("Invalid ReceivedStatus");

        switch (list.type)
        {
            case Attenuation::typeId:               owner.onAttenuation (firstOf<Attenuation> (list), receivedStatus); break;
            case BinauralModeChannel::typeId:       owner.onBinauralModeChannel (allOf<BinauralModeChannel> (list), receivedStatus); break;
            case Downmix::typeId:                   owner.onDownmix (firstOf<Downmix> (list), receivedStatus); break;
            case FrameRate::typeId:                 owner.onFrameRate (firstOf<FrameRate> (list), receivedStatus); break;
            case InputChannel::typeId:              owner.onInputChannel (allOf<InputChannel> (list), receivedStatus); break;
            case InputSource::typeId:               owner.onInputSource (firstOf<InputSource> (list), receivedStatus); break;
            case MonitoringSpeakerLayout::typeId:   owner.onMonitoringSpeakerLayout (firstOf<MonitoringSpeakerLayout> (list), receivedStatus); break;
            case Trims::typeId:                     owner.onTrims (firstOf<Trims> (list), receivedStatus); break;
            case RendererStatus::typeId:            owner.onRendererStatus (firstOf<RendererStatus> (list), receivedStatus); break;
            case InputChannelMaster::typeId:        owner.onInputChannelMaster (allOf<InputChannelMaster> (list), receivedStatus); break;
            case BinauralModeChannelMaster::typeId: owner.onBinauralModeChannelMaster (allOf<BinauralModeChannelMaster> (list), receivedStatus); break;
            case Recording::typeId:                 owner.onRecording (firstOf<Recording> (list), receivedStatus); break;
            default:                                break;
        }
    }
}
