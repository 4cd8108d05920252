#include "shared/network/tcp/FramedSocketConnection.h"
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

    struct FramedSocketConnection::DataMessage : public juce::MessageManager::MessageBase
    {
        DataMessage (std::shared_ptr<CallbackGuard> g, juce::MemoryBlock b) : guard (std::move (g)), block (std::move (b)) {}

        void messageCallback() override
        {
            guard->ifSafe ([this] (FramedSocketConnection& owner) { owner.messageReceived (block); });
        }

        std::shared_ptr<CallbackGuard> guard;
        juce::MemoryBlock block;
    };

    //==============================================================================
    FramedSocketConnection::FramedSocketConnection (bool callbacksOnMessageThread,
                                                    juce::uint32 magicHeaderNumber,
                                                    int maximumBlock)
        : useMessageThread (callbacksOnMessageThread),
          magic (magicHeaderNumber),
          maximumBlockSize (maximumBlock),
          guard (std::make_shared<CallbackGuard> (*this)),
          thread (std::make_unique<ReaderThread> (*this))
    {
    }

    FramedSocketConnection::~FramedSocketConnection()
    {
        // The derived class has already disconnected; this only makes sure nothing is left running.
        disconnect (4000);
    }

    bool FramedSocketConnection::connectToSocket (const juce::String& hostName, int portNumber, int timeOutMilliseconds)
    {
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
            const juce::ScopedWriteLock sl (socketLock);
            socket = std::move (newSocket);
        }

        start();
    }

    void FramedSocketConnection::start()
    {
        guard->setSafe (true);
        madeReported = true;
        readerRunning = true;

        if (useMessageThread)
            (new StateMessage (guard, true))->post();
        else
            connectionMade();

        thread->startThread();
    }

    void FramedSocketConnection::disconnect (int timeoutMilliseconds)
    {
        // From here on no callback reaches the owner; one that is running on another thread is
        // waited for.
        guard->setSafe (false);
        thread->signalThreadShouldExit();

        // Shutting down first wakes the reader and any sender blocked on the socket. The descriptor
        // is released only once no sender is using it, so a sender can never write into whatever
        // the system hands the same number to next.
        {
            const juce::ScopedReadLock sl (socketLock);

            if (socket != nullptr)
                shutDownSocket (*socket);
        }

        {
            const juce::ScopedLock writing (writeLock);
            const juce::ScopedReadLock sl (socketLock);

            if (socket != nullptr)
                socket->close();
        }

        thread->stopThread (timeoutMilliseconds);

        const juce::ScopedWriteLock sl (socketLock);
        socket.reset();
        readerRunning = false;
        madeReported = false;
    }

    bool FramedSocketConnection::isSocketOpen() const
    {
        const juce::ScopedReadLock sl (socketLock);
        return socket != nullptr && socket->isConnected() && readerRunning;
    }

    juce::String FramedSocketConnection::getConnectedHostName() const
    {
        const juce::ScopedReadLock sl (socketLock);

        if (socket == nullptr)
            return {};

        if (! socket->isLocal())
            return socket->getHostName();

        return juce::IPAddress::local().toString();
    }

    juce::StreamingSocket* FramedSocketConnection::getSocket() const noexcept
    {
        return socket.get();
    }

    bool FramedSocketConnection::sendMessage (const juce::MemoryBlock& block)
    {
        const auto blockSize = block.getSize();

        if (blockSize > (size_t) maximumBlockSize)
            return false;

        const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (magic),
                                         juce::ByteOrder::swapIfBigEndian ((juce::uint32) blockSize) };

        juce::MemoryBlock frame (sizeof (header) + blockSize);
        frame.copyFrom (header, 0, sizeof (header));
        frame.copyFrom (block.getData(), sizeof (header), blockSize);

        // Several threads send; one frame must go out whole before the next starts.
        const juce::ScopedLock writing (writeLock);
        const juce::ScopedReadLock sl (socketLock);

        return socket != nullptr && writeAllToSocket (*socket, frame.getData(), (int) frame.getSize());
    }

    //==============================================================================
    void FramedSocketConnection::runReader()
    {
        while (! thread->threadShouldExit())
        {
            int ready = -1;

            {
                const juce::ScopedReadLock sl (socketLock);

                if (socket != nullptr)
                    ready = socket->waitUntilReady (true, 100);
            }

            if (thread->threadShouldExit())
                break;

            if (ready == 0)
                continue;

            if (ready < 0 || readNextBlock() == ReadResult::lost)
            {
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
            juce::Logger::writeToLog ("Closing connection from " + getConnectedHostName() + ": bad frame header");
            return ReadResult::lost;
        }

        if (blockSize > (juce::uint32) maximumBlockSize)
        {
            juce::Logger::writeToLog ("Closing connection from " + getConnectedHostName() + ": block of "
                                      + juce::String (blockSize) + " bytes exceeds the limit of "
                                      + juce::String (maximumBlockSize));
            return ReadResult::lost;
        }

        if (blockSize == 0)
            return ReadResult::nothing;

        juce::MemoryBlock block ((size_t) blockSize);

        if (! readExactly (block.getData(), (int) blockSize))
            return ReadResult::lost;

        deliver (std::move (block));
        return ReadResult::block;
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

                if (socket != nullptr)
                    numRead = socket->read (bytes, juce::jmin (numBytes, 65536), true);
            }

            if (numRead <= 0)
                return false;

            bytes += numRead;
            numBytes -= numRead;
        }

        return true;
    }

    void FramedSocketConnection::notifyLost()
    {
        if (! madeReported.exchange (false))
            return;

        if (useMessageThread)
            (new StateMessage (guard, false))->post();
        else
            guard->ifSafe ([] (FramedSocketConnection& owner) { owner.connectionLost(); });
    }

    void FramedSocketConnection::deliver (juce::MemoryBlock block)
    {
        if (useMessageThread)
            (new DataMessage (guard, std::move (block)))->post();
        else
            guard->ifSafe ([&block] (FramedSocketConnection& owner) { owner.messageReceived (block); });
    }
}
