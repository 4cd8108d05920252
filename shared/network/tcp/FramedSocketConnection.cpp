/*
 * Carries length-prefixed blocks over one stream socket, with a reader and a writer thread for
 * each connection. A send goes straight to the socket when nothing is queued and nobody is
 * writing; otherwise, or for the part the socket would not take, it goes through the queue to the
 * writer. The reader checks each header, waits for room in the receive window, and delivers blocks
 * directly or by posted message, both through a shared guard. start() opens that guard and
 * disconnect() shuts it. The socket lock and the queue lock are never held together, and a failed
 * write leaves it to the reader to report the loss.
 */
#include "shared/network/tcp/FramedSocketConnection.h"

#include "shared/network/logging/ConnectionLineLog.h"
#include "shared/network/tcp/SocketWriter.h"

#include <juce_events/juce_events.h>

namespace maronel::network
{
    /** Lets posted callbacks find out whether their connection still wants them. The lock is held
        while a callback runs, so disconnect() on another thread waits for a running callback.
    */
    class FramedSocketConnection::CallbackGuard
    {
    public:
        explicit CallbackGuard (FramedSocketConnection& c) : owner (c) {}

        template <typename Function>
        void ifSafe (Function&& function)
        {
            // The lock is re-entrant, so a callback may call disconnect() on its own connection
            // without blocking on itself.
            const juce::ScopedLock sl (lock);

            if (safe)
                function (owner);
        }

        void setSafe (bool isSafe)
        {
            const juce::ScopedLock sl (lock);
            safe = isSafe;
        }

    private:
        juce::CriticalSection lock;
        FramedSocketConnection& owner;
        // False until start() and again after disconnect(); a callback that arrives in either
        // state is dropped without touching the owner.
        bool safe = false;
    };

    class FramedSocketConnection::ReaderThread : public juce::Thread
    {
    public:
        explicit ReaderThread (FramedSocketConnection& c) : juce::Thread ("IPC connection"), owner (c) {}
        void run() override { owner.runReader(); }

    private:
        FramedSocketConnection& owner;
    };

    class FramedSocketConnection::WriterThread : public juce::Thread
    {
    public:
        explicit WriterThread (FramedSocketConnection& c) : juce::Thread ("IPC writer"), owner (c) {}
        void run() override { owner.runWriter(); }

    private:
        FramedSocketConnection& owner;
    };

    // Holds the guard by shared pointer rather than the connection, so a message still queued when
    // the connection is destroyed finds a living guard that says no.
    struct FramedSocketConnection::StateMessage : public juce::MessageManager::MessageBase
    {
        StateMessage (std::shared_ptr<CallbackGuard> g, bool made) : guard (std::move (g)), connectionMade (made) {}

        void messageCallback() override
        {
            guard->ifSafe ([this] (FramedSocketConnection& owner)
            {
                if (connectionMade)
                    owner.connectionMade();
                else
                    owner.connectionLost();
            });
        }

        std::shared_ptr<CallbackGuard> guard;
        bool connectionMade;
    };

    // The block's place in the receive window travels with the block, so both reach
    // messageReceived together, and a message the guard turns away still releases them when it is
    // destroyed.
    struct FramedSocketConnection::DataMessage : public juce::MessageManager::MessageBase
    {
        DataMessage (std::shared_ptr<CallbackGuard> g, juce::MemoryBlock b, ReceiveWindow::Place p)
            : guard (std::move (g)), block (std::move (b)), place (std::move (p)) {}

        void messageCallback() override
        {
            guard->ifSafe ([this] (FramedSocketConnection& owner) { owner.messageReceived (block, place); });
        }

        std::shared_ptr<CallbackGuard> guard;
        juce::MemoryBlock block;
        ReceiveWindow::Place place;
    };

    //==============================================================================
    FramedSocketConnection::FramedSocketConnection (bool callbacksOnMessageThread,
                                                    juce::uint32 magicHeaderNumber,
                                                    int maximumBlock)
        : useMessageThread (callbacksOnMessageThread),
          magic (magicHeaderNumber),
          maximumBlockSize (maximumBlock),
          blockSizeLimit (maximumBlock),
          guard (std::make_shared<CallbackGuard> (*this)),
          thread (std::make_unique<ReaderThread> (*this)),
          writer (std::make_unique<WriterThread> (*this))
    {
    }

    FramedSocketConnection::~FramedSocketConnection()
    {
        // The derived class has already disconnected; this only makes sure nothing is left running.
        disconnect (4000);
    }

    bool FramedSocketConnection::connectToSocket (const juce::String& hostName, int portNumber, int timeOutMilliseconds)
    {
        // Ends an earlier session first: its threads must have stopped before the socket is
        // replaced and start() runs them again.
        disconnect();

        auto newSocket = std::make_unique<juce::StreamingSocket>();

        if (! newSocket->connect (hostName, portNumber, timeOutMilliseconds))
            return false;

        initialiseWithSocket (std::move (newSocket));
        return true;
    }

    void FramedSocketConnection::initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> newSocket)
    {
        jassert (newSocket != nullptr);

        {
            // The write lock is released before start(), whose threads and callbacks take the same
            // lock for reading.
            const juce::ScopedWriteLock sl (socketLock);
            socket = std::move (newSocket);
        }

        start();
    }

    void FramedSocketConnection::start()
    {
        {
            const juce::ScopedLock sl (queueLock);
            // Clears what an earlier session left; a sendingFailed still set would make every
            // later send return false.
            outgoing.clear();
            backlog = 0;
            sendingFailed = false;
        }

        blockReceived = false;
        givenUp = false;
        // The writer runs before connectionMade is called, so a message sent from inside that
        // callback can already be finished by it.
        writer->startThread();
        guard->setSafe (true);
        madeReported = true;
        // Set here and not by the reader itself, because sendFrame refuses frames while it is
        // false and connectionMade may send before the reader has started.
        readerRunning = true;

        if (useMessageThread)
            (new StateMessage (guard, true))->post();
        else
            connectionMade();

        // Started last, so that the made report is posted or has returned before the first block
        // can be delivered.
        thread->startThread();
    }

    void FramedSocketConnection::disconnect (int timeoutMilliseconds)
    {
        // From here on no callback reaches the owner; one that is running on another thread is
        // waited for.
        guard->setSafe (false);
        // Both exit flags are raised before anything is woken; a thread that woke first would see
        // no reason to leave and could go back to sleep.
        thread->signalThreadShouldExit();
        writer->signalThreadShouldExit();
        frameQueued.signal();
        window->wake();

        // Shutting down first wakes the reader and the writer if either is blocked on the socket.
        // The descriptor is released only once both have stopped, so neither can touch whatever the
        // system hands the same number to next.
        {
            const juce::ScopedReadLock sl (socketLock);

            if (socket != nullptr)
                shutDownSocket (*socket);
        }

        writer->stopThread (timeoutMilliseconds);
        thread->stopThread (timeoutMilliseconds);

        {
            const juce::ScopedLock sl (queueLock);
            outgoing.clear();
            backlog = 0;
        }

        // Waits for senders still inside writeNow, which hold the lock for reading, so the socket
        // is not closed under them.
        const juce::ScopedWriteLock sl (socketLock);

        if (socket != nullptr)
            socket->close();

        socket.reset();
        readerRunning = false;
        // Cleared so that a deliberate disconnect leaves no loss to report.
        madeReported = false;
    }

    bool FramedSocketConnection::isSocketOpen() const
    {
        const juce::ScopedReadLock sl (socketLock);
        // A socket can still look connected after the reader has given up on it, for example after
        // a bad header, so the reader's own flag counts too.
        return socket != nullptr && socket->isConnected() && readerRunning;
    }

    juce::String FramedSocketConnection::getConnectedHostName() const
    {
        const juce::ScopedReadLock sl (socketLock);

        if (socket == nullptr)
            return {};

        // For a peer on this machine the result is the loopback address, whatever name the socket
        // was connected with.
        if (! socket->isLocal())
            return socket->getHostName();

        return juce::IPAddress::local().toString();
    }

    juce::StreamingSocket* FramedSocketConnection::getSocket() const noexcept
    {
        // Read without the socket lock: the pointer is usable only while no other thread can
        // disconnect or replace the socket.
        return socket.get();
    }

    std::shared_ptr<juce::MemoryBlock> FramedSocketConnection::makeFrame (juce::uint32 magicHeaderNumber, size_t blockSize)
    {
        // Both header fields are little-endian on every platform. A block of 300 bytes has the
        // length bytes 2C 01 00 00, and the frame is 308 bytes long. The payload part is left for
        // the caller to fill.
        const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (magicHeaderNumber),
                                         juce::ByteOrder::swapIfBigEndian ((juce::uint32) blockSize) };
        static_assert (sizeof (header) == frameHeaderSize);

        auto frame = std::make_shared<juce::MemoryBlock> (frameHeaderSize + blockSize);
        frame->copyFrom (header, 0, sizeof (header));
        return frame;
    }

    bool FramedSocketConnection::sendMessage (const juce::MemoryBlock& block)
    {
        if (block.getSize() > (size_t) maximumBlockSize.load())
            return false;

        auto frame = makeFrame (magic, block.getSize());
        frame->copyFrom (block.getData(), frameHeaderSize, block.getSize());
        return sendFrame (std::move (frame));
    }

    bool FramedSocketConnection::sendFrame (std::shared_ptr<const juce::MemoryBlock> frame)
    {
        // The header size is checked before it is subtracted; the sizes are unsigned, so a shorter
        // frame would otherwise wrap to a huge payload size. A refused frame leaves the connection
        // open.
        if (frame == nullptr || frame->getSize() < frameHeaderSize || frame->getSize() - frameHeaderSize > (size_t) maximumBlockSize.load())
            return false;

        {
            const juce::ScopedReadLock sl (socketLock);

            if (socket == nullptr || ! readerRunning)
                return false;
        }

        bool overflowed = false, direct = false;

        {
            const juce::ScopedLock sl (queueLock);

            if (sendingFailed)
                return false;

            // Nothing before it and the writer idle: the frame goes to the socket from this thread.
            direct = outgoing.empty() && ! writing;
            // A frame is accepted whatever its size when no bytes are waiting, so one large
            // message cannot trip the limit alone. With a limit of 1000, a 200 byte frame
            // overflows a backlog of 900, while a 5000 byte frame passes at backlog 0.
            overflowed = ! direct && backlog > 0 && backlog + frame->getSize() > maximumBacklog;

            if (direct)
            {
                // Claims the socket under the queue lock. Until it is cleared, other senders queue
                // their frames and the writer leaves the queue alone, which keeps frames whole and
                // in order.
                writing = true;
            }
            else if (overflowed)
            {
                // Set in the same locked step that empties the queue, so no later frame can be
                // sent after the dropped ones and leave a gap in the stream.
                sendingFailed = true;
                outgoing.clear();
                backlog = 0;
            }
            else
            {
                backlog += frame->getSize();
                outgoing.push_back (std::move (frame));
            }
        }

        if (direct)
            return writeNow (std::move (frame));

        if (! overflowed)
        {
            frameQueued.signal();
            return true;
        }

        // Called with the queue lock released, since giving up writes to the log and takes the
        // socket lock.
        giveUp ("more than " + juce::String ((juce::int64) maximumBacklog.load()) + " bytes waiting to be sent");
        return false;
    }

    bool FramedSocketConnection::writeNow (std::shared_ptr<const juce::MemoryBlock> frame)
    {
        // Without waiting: a peer's full socket leaves the rest of the frame to the writer, so the
        // sender is never held, and the writer wakes only then.
        int written = -1;

        {
            const juce::ScopedReadLock sl (socketLock);

            // Without a socket the count stays at -1 and is handled below like a failed write.
            if (socket != nullptr)
                written = writeWithoutWaiting (*socket, frame->getData(), (int) frame->getSize());
        }

        bool wakeWriter = false;

        {
            const juce::ScopedLock sl (queueLock);

            if (written < 0)
            {
                // The socket is shut down; the reader reports the loss.
                sendingFailed = true;
                outgoing.clear();
                backlog = 0;
            }
            else if ((size_t) written < frame->getSize())
            {
                // The unsent tail is copied and put at the front, ahead of frames queued during
                // the write. If 600 of 1008 bytes went out, the remaining 408 are queued and added
                // to the backlog.
                auto rest = std::make_shared<juce::MemoryBlock> (static_cast<const char*> (frame->getData()) + written,
                                                                 frame->getSize() - (size_t) written);
                backlog += rest->getSize();
                outgoing.push_front (std::move (rest));
            }

            // Released only after the tail is queued, in the same locked step; otherwise another
            // frame could land in the middle of this one.
            writing = false;
            // Other senders may have queued frames meanwhile. The writer, if their signals woke
            // it, found the socket claimed and went back to sleep, so it has to be signalled
            // again.
            wakeWriter = ! outgoing.empty();
        }

        if (wakeWriter)
            frameQueued.signal();

        // True also when only part was written or nothing yet: the rest is queued, not lost.
        return written >= 0;
    }

    bool FramedSocketConnection::waitUntilSent (int timeoutMilliseconds)
    {
        // A negative time-out counts as 0, which checks the state once and returns without
        // sleeping.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

        for (;;)
        {
            {
                const juce::ScopedLock sl (queueLock);

                if (sendingFailed)
                    return false;

                // An empty queue is not enough, because a frame leaves the queue before it is
                // written; the flag covers the one on its way to the socket.
                if (outgoing.empty() && ! writing)
                    return true;
            }

            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::Thread::sleep (1);
        }
    }

    size_t FramedSocketConnection::getBacklogSize() const
    {
        const juce::ScopedLock sl (queueLock);
        // Counts only queued bytes; a frame the writer has taken out is no longer included, even
        // while it is being written.
        return backlog;
    }

    void FramedSocketConnection::giveUp (const juce::String& reason)
    {
        // Only the first caller of a session gets past this, so there is one log line and its
        // reason is the first one given.
        if (givenUp.exchange (true))
            return;

        juce::Logger::writeToLog ("Closing connection to " + getConnectedHostName() + ": " + reason);

        {
            // The reader finds the socket shut and reports the loss, once.
            const juce::ScopedReadLock sl (socketLock);

            if (socket != nullptr)
                shutDownSocket (*socket);
        }

        // The reader may be waiting for window room or a higher block limit instead of on the
        // socket, where the shutdown alone would not wake it.
        window->wake();
    }

    void FramedSocketConnection::setMaximumBlockSize (int numBytes)
    {
        // The maximum can only go down, as its present value is the upper bound. From 1000, asking
        // for 5000 keeps 1000, asking for 400 gives 400, and asking for 800 after that still gives
        // 400. The working limit is then clamped to it again.
        maximumBlockSize = juce::jlimit (0, maximumBlockSize.load(), numBytes);
        setBlockSizeLimit (blockSizeLimit.load());
    }

    void FramedSocketConnection::setBlockSizeLimit (int numBytes)
    {
        blockSizeLimit = juce::jlimit (0, maximumBlockSize.load(), numBytes);
        // Wakes a reader that is holding back a block above the old limit, so that it compares
        // again at once.
        window->wake();
    }

    void FramedSocketConnection::runWriter()
    {
        while (! writer->threadShouldExit())
        {
            std::shared_ptr<const juce::MemoryBlock> frame;

            {
                const juce::ScopedLock sl (queueLock);

                // A sender writing a frame itself holds the socket until it has queued what is left.
                if (! outgoing.empty() && ! writing)
                {
                    frame = std::move (outgoing.front());
                    outgoing.pop_front();
                    backlog -= frame->getSize();
                    writing = true;
                }
            }

            if (frame == nullptr)
            {
                // Sleeps until a frame is queued or disconnect() signals.
                frameQueued.wait (-1);
                // Goes round instead of assuming that a frame is there: the signal may have come
                // from disconnect(), or the socket may still be claimed by a sender.
                continue;
            }

            bool written = false;

            {
                const juce::ScopedReadLock sl (socketLock);
                // This write may block while holding the lock for reading. disconnect() therefore
                // shuts the socket down under a read lock first and asks for the write lock only
                // after the writer has stopped.
                written = socket != nullptr && writeAllToSocket (*socket, frame->getData(), (int) frame->getSize());
            }

            {
                const juce::ScopedLock sl (queueLock);
                // Cleared whether or not the write succeeded, so neither senders nor waitUntilSent
                // see a frame in progress that has already ended.
                writing = false;
            }

            if (! written)
            {
                // The socket is shut down; the reader reports the loss.
                const juce::ScopedLock sl (queueLock);
                sendingFailed = true;
                outgoing.clear();
                backlog = 0;
                return;
            }
        }
    }

    //==============================================================================
    void FramedSocketConnection::runReader()
    {
        while (! thread->threadShouldExit())
        {
            // A peer whose blocks still wait to be handled is not read until some of them have been.
            if (! window->hasRoom() && ! givenUp)
            {
                // The wait is bounded and the loop then checks the exit flag, the room and givenUp
                // again. A connection given up skips this wait and goes on to find its socket
                // shut.
                window->waitForChange (100);
                continue;
            }

            int ready = -1;

            {
                const juce::ScopedReadLock sl (socketLock);

                // Blocks until data arrives or the socket is shut down (disconnect() and giveUp()
                // shut it down first, which wakes this wait).
                if (socket != nullptr)
                    ready = socket->waitUntilReady (true, -1);
            }

            // Checked before the result of the wait is used, since disconnect() also ends that
            // wait and must not be taken for a lost peer.
            if (thread->threadShouldExit())
                break;

            if (ready == 0)
                continue;

            if (ready < 0 || readNextBlock() == ReadResult::lost)
            {
                // Cleared before the report, so that by the time the owner hears of the loss,
                // sendFrame already refuses new frames.
                readerRunning = false;

                if (! thread->threadShouldExit())
                    notifyLost();

                break;
            }
        }

        readerRunning = false;
    }

    FramedSocketConnection::ReadResult FramedSocketConnection::readNextBlock()
    {
        juce::uint8 header[8];

        if (! readExactly (header, (int) sizeof (header)))
            return ReadResult::lost;

        const auto receivedMagic = juce::ByteOrder::littleEndianInt (header);
        const auto blockSize = juce::ByteOrder::littleEndianInt (header + 4);

        // The stream cannot be resynchronised after a bad header, so the connection ends.
        if (receivedMagic != magic)
        {
            // Any program that finds the port (a web page's request) ends here: counted, not a line each time.
            shared::ConnectionLineLog::forAll().write ("Closing connection from " + getConnectedHostName() + ": bad frame header");
            return ReadResult::lost;
        }

        // The maximum is loaded once, so the value in the log line is the one the block was
        // measured against even if another thread lowers it.
        if (const auto maximum = maximumBlockSize.load(); blockSize > (juce::uint32) maximum)
        {
            juce::Logger::writeToLog ("Closing connection from " + getConnectedHostName() + ": block of "
                                      + juce::String (blockSize) + " bytes exceeds the limit of "
                                      + juce::String (maximum));
            return ReadResult::lost;
        }

        // A frame with only a header is skipped: nothing is delivered, no window place is taken
        // and it does not count as the first block.
        if (blockSize == 0)
            return ReadResult::nothing;

        if (! waitForBlockSizeLimit (blockSize))
            return ReadResult::lost;

        // The buffer grows with what arrives, so a header that claims much and sends little costs
        // little; it goes with the block once delivered.
        constexpr size_t chunkSize = 65536;
        juce::MemoryBlock block;
        size_t received = 0;

        while (received < blockSize)
        {
            const auto numToRead = juce::jmin ((size_t) blockSize - received, chunkSize);

            if (block.getSize() < received + numToRead)
            {
                // Doubles the buffer, but never beyond the announced size. A block of 200000 bytes
                // gets 65536, then 131072, then 200000 bytes, each step only after the earlier
                // bytes have arrived.
                block.setSize (juce::jmin ((size_t) blockSize, juce::jmax (received + numToRead, block.getSize() * 2)));
                receiveBufferSize = block.getSize();
            }

            if (! readExactly (static_cast<char*> (block.getData()) + received, (int) numToRead))
            {
                receiveBufferSize = 0;
                return ReadResult::lost;
            }

            received += numToRead;
        }

        receiveBufferSize = 0;
        // Set before delivery; from now on a block above the working limit is waited for instead
        // of ending the connection.
        blockReceived = true;
        deliver (std::move (block));
        return ReadResult::block;
    }

    bool FramedSocketConnection::waitForBlockSizeLimit (juce::uint32 blockSize)
    {
        if (blockSize <= (juce::uint32) blockSizeLimit.load())
            return true;

        // A first block cannot be the one that would raise the limit.
        if (! blockReceived)
        {
            juce::Logger::writeToLog ("Closing connection from " + getConnectedHostName() + ": a first block of "
                                      + juce::String (blockSize) + " bytes exceeds the limit of "
                                      + juce::String (blockSizeLimit.load()));
            return false;
        }

        // Left unread, it costs nothing until the owner knows the peer (or gives up on it).
        while (blockSize > (juce::uint32) blockSizeLimit.load())
        {
            // Without this check a limit that is never raised would keep the reader here after
            // disconnect() or giveUp().
            if (thread->threadShouldExit() || givenUp)
                return false;

            window->waitForChange (100);
        }

        return true;
    }

    bool FramedSocketConnection::readExactly (void* destination, int numBytes)
    {
        auto* bytes = static_cast<char*> (destination);

        while (numBytes > 0)
        {
            if (thread->threadShouldExit())
                return false;

            int numRead = -1;

            {
                const juce::ScopedReadLock sl (socketLock);

                // A read may return fewer bytes than asked for, so the loop moves on by what came.
                // The socket lock is taken anew for each read.
                if (socket != nullptr)
                    numRead = socket->read (bytes, juce::jmin (numBytes, 65536), true);
            }

            // Zero or less means a closed or failed socket; bytes already read for this block are
            // abandoned, as the caller treats the connection as lost.
            if (numRead <= 0)
                return false;

            bytes += numRead;
            numBytes -= numRead;
        }

        return true;
    }

    void FramedSocketConnection::notifyLost()
    {
        // Swapping the flag to false allows one loss report for each made report, and none once
        // disconnect() has cleared it.
        if (! madeReported.exchange (false))
            return;

        if (useMessageThread)
            (new StateMessage (guard, false))->post();
        else
            guard->ifSafe ([] (FramedSocketConnection& owner) { owner.connectionLost(); });
    }

    // By default the window is charged the same weight for each block, large or small; the byte
    // size is passed to it separately.
    size_t FramedSocketConnection::weighBlock (const juce::MemoryBlock&) const
    {
        return 1;
    }

    void FramedSocketConnection::deliver (juce::MemoryBlock block)
    {
        // Taken on the reader thread before the block is handed over: the block's size is needed
        // before the move, and the reader's next look at the window then already includes this
        // block.
        auto place = window->take (block.getSize(), weighBlock (block));

        if (useMessageThread)
            (new DataMessage (guard, std::move (block), std::move (place)))->post();
        else
            guard->ifSafe ([&block, &place] (FramedSocketConnection& owner) { owner.messageReceived (block, place); });
    }
}
