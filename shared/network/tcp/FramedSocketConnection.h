#pragma once

#include "shared/network/tcp/ReceiveWindow.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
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

        A reader thread per connection waits for blocks; the buffer of a block grows with the bytes
        that arrive, not with the size its header claims, and is handed on (and gone) with the block.
        The owner may set a lower limit for a while (until the peer has said who it is): a first block
        above it ends the connection, a later one waits unread until the limit is raised. Each block
        handed on takes a place in the connection's ReceiveWindow, and the reader reads on only while
        the window has room: a peer is read no faster than its blocks are handled.
        With callbacks on the message thread (the only way the network library uses it)
        connectionMade, connectionLost and messageReceived are posted there, and none of them is
        delivered once disconnect() has started.

        Sending never waits for the peer: a frame with nothing queued before it is written by the
        sending thread as far as the socket takes it at once (a fan-out to many clients wakes none of
        their writers), and the rest joins a bounded outgoing queue that a writer thread per
        connection drains. A peer that stops reading makes the queue grow; once the bytes waiting
        would pass the backlog limit, the connection is closed with a log line and reported lost, so
        that its client reconnects and starts afresh. A single frame larger than the limit is still
        taken when nothing else waits.

        A derived class must call disconnect() in its destructor, so that no callback reaches it
        while it is being destroyed.
    */
    class FramedSocketConnection
    {
    public:
        /** Larger blocks end the connection; the largest message the programs send is 1000000 bytes. */
        static constexpr int defaultMaximumBlockSize = 16 * 1024 * 1024;

        /** Bytes that may wait to be sent before the connection is given up. */
        static constexpr size_t defaultMaximumBacklog = 8 * 1024 * 1024;

        FramedSocketConnection (bool callbacksOnMessageThread,
                                juce::uint32 magicHeaderNumber,
                                int maximumBlockSize = defaultMaximumBlockSize);

        virtual ~FramedSocketConnection();

        /** Connects to a listening socket, blocking the caller for at most the time-out. */
        bool connectToSocket (const juce::String& hostName, int portNumber, int timeOutMilliseconds);

        /** Takes over an accepted socket and starts reading from it. */
        void initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> socket);

        /** Closes the socket, drops what is still queued and waits for the reader and writer threads
            (timeout -1 waits without a limit).
            No connectionLost is delivered for a connection closed this way: whoever closes it
            reports the loss itself, so that a loss is reported exactly once.
        */
        void disconnect (int timeoutMilliseconds = -1);

        /** True while the socket is open and being read. */
        bool isSocketOpen() const;

        /** The peer's IP address text ("127.0.0.1" when the peer is on this machine), or empty. */
        juce::String getConnectedHostName() const;

        /** Frames the block and queues it for the writer; false when not connected, when the
            connection has failed, or when the queue overflowed (the connection is then closing).
        */
        bool sendMessage (const juce::MemoryBlock& block);

        /** Bytes of the frame header (magic and block size) in front of every block. */
        static constexpr size_t frameHeaderSize = 8;

        /** A frame with its header written and room for a block of blockSize bytes after it. */
        static std::shared_ptr<juce::MemoryBlock> makeFrame (juce::uint32 magicHeaderNumber, size_t blockSize);

        /** Queues a frame made by makeFrame as it is, without a copy; it may be queued on other
            connections too. Returns as sendMessage does.
        */
        bool sendFrame (std::shared_ptr<const juce::MemoryBlock> frame);

        void setMaximumBacklog (size_t numBytes) noexcept     { maximumBacklog = numBytes; }

        /** Blocks above this size (and within the maximum) wait unread until it is raised; a first
            block above it ends the connection. The maximum block size at first.
        */
        void setBlockSizeLimit (int numBytes);
        int getMaximumBlockSize() const noexcept              { return maximumBlockSize; }

        /** Lowers the maximum: a larger block ends the connection whenever it comes (and the limit
            above follows it down). For peers that never say who they are, so nothing will raise a limit.
        */
        void setMaximumBlockSize (int numBytes);

        /** True once a whole block of at least one byte has arrived. */
        bool hasReceivedBlock() const noexcept                { return blockReceived; }

        /** Shuts the socket with a log line ("Closing connection to <address>: <reason>"); the reader
            then reports the loss as for a peer that has gone. Any thread.
        */
        void giveUp (const juce::String& reason);

        /** True once giveUp() has been called: the connection is on its way out. */
        bool hasGivenUp() const noexcept                      { return givenUp; }

        /** Waits until everything queued has been handed to the socket, for at most the time-out;
            true when it has. For a goodbye that should go out before the connection is closed.
        */
        bool waitUntilSent (int timeoutMilliseconds);

        /** Bytes queued and not yet handed to the socket. */
        size_t getBacklogSize() const;

        /** Bytes held for the block being received now (0 between blocks). */
        size_t getReceiveBufferSize() const noexcept          { return receiveBufferSize; }

        /** The socket, for inspection only; null when not connected. */
        juce::StreamingSocket* getSocket() const noexcept;

    protected:
        virtual void connectionMade() = 0;
        virtual void connectionLost() = 0;

        /** A block has arrived; it keeps its place in the receive window for as long as the place
            (or a copy of it) is held.
        */
        virtual void messageReceived (const juce::MemoryBlock& block, const ReceiveWindow::Place& place) = 0;

        /** The work a block carries, as its place in the receive window counts it: one here. Called
            on the reader thread, before messageReceived.
        */
        virtual size_t weighBlock (const juce::MemoryBlock& block) const;

    private:
        /** Writes a frame the sender holds the socket for (writing), queueing what the socket did not take. */
        bool writeNow (std::shared_ptr<const juce::MemoryBlock> frame);

        class ReaderThread;
        class WriterThread;
        class CallbackGuard;
        struct StateMessage;
        struct DataMessage;

        void start();
        void runReader();
        void runWriter();
        enum class ReadResult { block, nothing, lost };
        ReadResult readNextBlock();
        bool waitForBlockSizeLimit (juce::uint32 blockSize);
        bool readExactly (void* destination, int numBytes);
        void notifyLost();
        void deliver (juce::MemoryBlock block);

        const bool useMessageThread;
        const juce::uint32 magic;
        std::atomic<int> maximumBlockSize;
        std::atomic<size_t> maximumBacklog { defaultMaximumBacklog };

        mutable juce::ReadWriteLock socketLock;
        mutable juce::CriticalSection queueLock;
        std::deque<std::shared_ptr<const juce::MemoryBlock>> outgoing;
        size_t backlog = 0;
        bool sendingFailed = false;
        std::atomic<bool> writing { false };    // the writer or a sender has the socket; set under queueLock
        juce::WaitableEvent frameQueued;
        std::atomic<size_t> receiveBufferSize { 0 };
        std::atomic<int> blockSizeLimit;
        std::atomic<bool> blockReceived { false }, givenUp { false };
        std::shared_ptr<ReceiveWindow> window = std::make_shared<ReceiveWindow>();
        std::unique_ptr<juce::StreamingSocket> socket;
        std::shared_ptr<CallbackGuard> guard;
        std::unique_ptr<ReaderThread> thread;
        std::unique_ptr<WriterThread> writer;
        std::atomic<bool> readerRunning { false };
        std::atomic<bool> madeReported { false };

        JUCE_DECLARE_NON_COPYABLE (FramedSocketConnection)
    };
}
