#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace maronel::network
{
    /** A two-way TCP connection that carries whole blocks, framed the way JUCE's
        InterprocessConnection frames them: each block is preceded by the stream magic and the
        block's size, both 32-bit little-endian.

        It stands in for juce::InterprocessConnection so that a socket accepted and held by our own
        listener (ApprovingConnectionServer) can be handed to a connection, and so that a peer cannot
        make us allocate whatever size its frame header claims: a block above the size limit, or a
        header without the magic, ends the connection.

        A reader thread per connection waits for blocks. With callbacks on the message thread (the
        only way the network library uses it) connectionMade, connectionLost and messageReceived are
        posted there, and none of them is delivered once disconnect() has started.

        A derived class must call disconnect() in its destructor, so that no callback reaches it
        while it is being destroyed.
    */
    class FramedSocketConnection
    {
    public:
        /** Larger blocks end the connection; the largest message the programs send is 1000000 bytes. */
        static constexpr int defaultMaximumBlockSize = 16 * 1024 * 1024;

        FramedSocketConnection (bool callbacksOnMessageThread,
                                juce::uint32 magicHeaderNumber,
                                int maximumBlockSize = defaultMaximumBlockSize);

        virtual ~FramedSocketConnection();

        /** Connects to a listening socket, blocking the caller for at most the time-out. */
        bool connectToSocket (const juce::String& hostName, int portNumber, int timeOutMilliseconds);

        /** Takes over an accepted socket and starts reading from it. */
        void initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> socket);

        /** Closes the socket and waits for the reader thread (timeout -1 waits without a limit).
            No connectionLost is delivered for a connection closed this way: whoever closes it
            reports the loss itself, so that a loss is reported exactly once.
        */
        void disconnect (int timeoutMilliseconds = -1);

        /** True while the socket is open and being read. */
        bool isSocketOpen() const;

        /** The peer's IP address text ("127.0.0.1" when the peer is on this machine), or empty. */
        juce::String getConnectedHostName() const;

        /** Frames and writes one block; false when not connected or the write failed. */
        bool sendMessage (const juce::MemoryBlock& block);

        /** The socket, for inspection only; null when not connected. */
        juce::StreamingSocket* getSocket() const noexcept;

    protected:
        virtual void connectionMade() = 0;
        virtual void connectionLost() = 0;
        virtual void messageReceived (const juce::MemoryBlock& block) = 0;

    private:
        class ReaderThread;
        class CallbackGuard;
        struct StateMessage;
        struct DataMessage;

        void start();
        void runReader();
        enum class ReadResult { block, nothing, lost };
        ReadResult readNextBlock();
        bool readExactly (void* destination, int numBytes);
        void notifyLost();
        void deliver (juce::MemoryBlock block);

        const bool useMessageThread;
        const juce::uint32 magic;
        const int maximumBlockSize;

        mutable juce::ReadWriteLock socketLock;
        juce::CriticalSection writeLock;
        std::unique_ptr<juce::StreamingSocket> socket;
        std::shared_ptr<CallbackGuard> guard;
        std::unique_ptr<ReaderThread> thread;
        std::atomic<bool> readerRunning { false };
        std::atomic<bool> madeReported { false };

        JUCE_DECLARE_NON_COPYABLE (FramedSocketConnection)
    };
}
