/*
 * Plays the renderer's side of the link on a loopback socket, for one client at a time. A serving
 * thread accepts a connection, cuts the incoming bytes into frames, records each frame and answers
 * it according to the settings the test has made. The test's own thread may push frames meanwhile,
 * and a third thread can flood the client. mutex guards the settings and records, writeMutex the
 * connection's writes and closing; where both are needed, writeMutex is taken first. Changes to
 * the records are announced through changed, on which the waitFor methods sleep.
 */
#include "tests/support/renderer/FakeRenderer.h"
#include "device_server/renderer/comms/client/FrameReader.h"
#include "device_server/renderer/comms/client/FrameWriter.h"
#include "device_server/renderer/comms/client/MessageType.h"
#include "tests/support/MessageLoop.h"

#include <cerrno>
#include <poll.h>

namespace tavra::test
{
    using namespace Dolby::Comms;

    namespace
    {
        // Does no bounds check of its own here: callers first make sure that the buffer reaches
        // past the number.
        std::uint32_t numberAt (const std::vector<std::uint8_t>& bytes, std::size_t at)
        {
            return FrameReader::numberAt (bytes.data() + at);
        }

        // Answers to a subscription and later updates share this form and differ in the type
        // alone.
        std::vector<std::uint8_t> layoutFrame (std::uint32_t type, const MonitoringSpeakerLayout& layout, std::uint32_t receivedStatus)
        {
            return FrameWriter (type).number (0).number (receivedStatus).number (MonitoringSpeakerLayout::typeId)
                       .number (1).number (0).item (layout).finish();
        }
    }

    FakeRenderer::FakeRenderer()
        : listener (Dolby::Comms_Connection::Socket::tcp()),
          wake (Dolby::Comms_Connection::Socket::makeLoopbackPair())
    {
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns; it then waits in the backlog until serve() accepts it.
        listener.bindLoopback();
        listener.listen (4);
        thread = std::thread ([this] { serve(); });
    }

    FakeRenderer::~FakeRenderer()
    {
        {
            // Set before the connection is closed below: a caller accepted after this point is
            // dropped by serve() instead of being opened too late for closeConnection() to find.
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        // A flood ends at its next batch, or when the client's end of the connection goes.
        floodStopping = true;
        // The flood thread uses the connection and must be joined before the members go;
        // destroying a joinable std::thread ends the program.
        waitForFloodEnd();
        const char stop = 's';
        // Nobody reads this byte, so the wake-up is not lost if serve() is busy with a connection
        // now: its next poll() still finds it.
        wake.second.write (&stop, 1);
        closeConnection();
        thread.join();
    }

    Dolby::Comms::Address FakeRenderer::getAddress() const
    {
        return { "127.0.0.1", listener.getLocalPort() };
    }

    void FakeRenderer::answerHelloWith (HelloAnswer a, std::uint32_t status)
    {
        // The serving thread copies these settings for each frame it answers, so a change counts
        // from the next frame on.
        const std::lock_guard<std::mutex> lock (mutex);
        helloAnswer = a;
        helloStatus = status;
    }

    void FakeRenderer::delayAnswers (std::chrono::milliseconds delay)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        answerDelay = delay;
    }

    void FakeRenderer::setLayout (const MonitoringSpeakerLayout& l)
    {
        // Stores the layout for later subscriptions without sending anything; pushLayout() sends
        // without storing.
        const std::lock_guard<std::mutex> lock (mutex);
        layout = l;
    }

    void FakeRenderer::closeOnGoodbye (bool shouldClose)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closeAfterGoodbye = shouldClose;
    }

    void FakeRenderer::confirmWrites (bool shouldConfirm)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        confirmWriteRequests = shouldConfirm;
    }

    std::vector<std::int32_t> FakeRenderer::getRequestedLayouts() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestedLayouts;
    }

    void FakeRenderer::pushLayout (const MonitoringSpeakerLayout& l, std::uint32_t receivedStatus)
    {
        write (layoutUpdate (l, receivedStatus));
    }

    MonitoringSpeakerLayout FakeRenderer::switchableLayout (std::vector<std::string> names, int active)
    {
        MonitoringSpeakerLayout layout;
        layout.availableLayouts = std::move (names);
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    }

    std::vector<std::uint8_t> FakeRenderer::layoutUpdate (const MonitoringSpeakerLayout& l, std::uint32_t receivedStatus)
    {
        return layoutFrame (messages::updated, l, receivedStatus);
    }

    void FakeRenderer::startFlood (Flood flood)
    {
        // An earlier flood is joined first: assigning to a joinable std::thread ends the program,
        // and the old thread could still change the counters reset below.
        waitForFloodEnd();
        floodStopping = false;
        floodWritten = 0;
        // Set before the thread starts, so that the flood does not look finished before it has
        // begun.
        flooding = true;
        floodThread = std::thread ([this, flood = std::move (flood)]
        {
            runFlood (flood);
            flooding = false;
        });
    }

    // Does not cut the flood short; it waits for the end and returns the number of frames written,
    // the last one included if it went out.
    std::size_t FakeRenderer::waitForFloodEnd()
    {
        if (floodThread.joinable())
            floodThread.join();

        return floodWritten;
    }

    void FakeRenderer::runFlood (const Flood& flood)
    {
        // Frames go out in batches of about this size, each written whole under the write lock, so that
        // answers to the client still find their way between them.
        constexpr std::size_t batchBytes = 64 * 1024;
        const auto start = Clock::now();
        const auto end = start + flood.duration;
        std::vector<std::uint8_t> batch;
        std::size_t next = 0, written = 0;

        const auto writeBatch = [&] (std::size_t frames)
        {
            const std::lock_guard<std::mutex> lock (writeMutex);

            // A failed or short write ends the flood, and the frames of that batch are not
            // counted.
            if (connection.write (batch.data(), batch.size()) != (long) batch.size())
                return false;

            written += frames;
            floodWritten = written;
            return true;
        };

        // At least one batch, however late this thread gets going.
        for (bool first = true; ! flood.frames.empty() && ! floodStopping && (first || Clock::now() < end); first = false)
        {
            batch.clear();
            std::size_t frames = 0;

            // Frames are added whole, so a batch may pass the limit: with 1000-byte frames it ends
            // at 66 frames, 66000 bytes against 65536.
            while (batch.size() < batchBytes)
            {
                const auto& frame = flood.frames[next];
                // Kept from batch to batch, so the list goes round in order and does not restart
                // with each batch.
                next = (next + 1) % flood.frames.size();
                batch.insert (batch.end(), frame.begin(), frame.end());
                ++frames;
            }

            if (! writeBatch (frames))
                return;

            // Ahead of the rate: wait until these frames are due.
            const auto due = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) written / flood.framesPerSecond));
            // The due time counts from the start of the flood, not from the last batch: 66 frames
            // at 1000 per second are due 66 ms in. A flood that has fallen behind therefore does
            // not sleep until it has caught up, and the sleep does not run past the end time.
            std::this_thread::sleep_until (std::min (due, end));
        }

        // Sent after the timed part, also when there were no frames to repeat, but not when the
        // flood was told to stop or a write failed.
        if (! flood.last.empty() && ! floodStopping)
        {
            batch = flood.last;
            writeBatch (1);
        }
    }

    void FakeRenderer::send (const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& pieceSizes)
    {
        std::size_t at = 0;

        // Ten bytes with the sizes 3 and 4 go out as 3, 4 and the remaining 3. A size beyond the
        // end is cut to what is left, and without sizes everything goes in one write.
        for (const auto size : pieceSizes)
        {
            write ({ bytes.begin() + (long) at, bytes.begin() + (long) std::min (bytes.size(), at + size) });
            at = std::min (bytes.size(), at + size);
            // A pause between pieces lets each arrive in a read of its own.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        if (at < bytes.size())
            write ({ bytes.begin() + (long) at, bytes.end() });
    }

    void FakeRenderer::write (const std::vector<std::uint8_t>& bytes)
    {
        // Keeps a frame from the test, an answer and a flood batch from mixing their bytes.
        const std::lock_guard<std::mutex> lock (writeMutex);
        connection.write (bytes.data(), bytes.size());
    }

    void FakeRenderer::closeConnection()
    {
        const std::lock_guard<std::mutex> lock (writeMutex);
        connection.close();
    }

    bool FakeRenderer::waitFor (const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The condition runs with mutex held, so it must read the fields directly: calling a
        // locking method such as framesOf() from it would deadlock. The result is false if the
        // condition still does not hold at the time limit.
        return changed.wait_for (lock, std::chrono::milliseconds (waitLimitMs), condition);
    }

    bool FakeRenderer::waitForFrames (std::uint32_t type, std::size_t count)
    {
        return waitFor ([&]
        {
            // Counts frames from earlier connections too, since serve() does not clear the list
            // between them.
            std::size_t n = 0;

            for (const auto& f : received)
                n += f.type == type ? 1 : 0;

            return n >= count;
        });
    }

    bool FakeRenderer::waitForClose()
    {
        // Before the first connection open is false as well, hence the check of the count.
        return waitFor ([&] { return connections > 0 && ! open; });
    }

    bool FakeRenderer::waitForConnection()
    {
        return waitFor ([&] { return open; });
    }

    std::vector<FakeRenderer::Frame> FakeRenderer::framesOf (std::uint32_t type) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<Frame> frames;

        for (const auto& f : received)
            if (f.type == type)
                frames.push_back (f);

        return frames;
    }

    int FakeRenderer::getConnectionCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return connections;
    }

    std::optional<FakeRenderer::Clock::time_point> FakeRenderer::getGoodbyeTime() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return goodbyeTime;
    }

    std::optional<FakeRenderer::Clock::time_point> FakeRenderer::getCloseTime() const
    {
        // The time at which serve() had closed its own end, after reading had stopped.
        const std::lock_guard<std::mutex> lock (mutex);
        return closeTime;
    }

    void FakeRenderer::serve()
    {
        for (;;)
        {
            // Waits for a caller or for the wake-up that ends the renderer.
            pollfd waiting[] = { { (int) listener.getHandle(), POLLIN, 0 }, { (int) wake.first.getHandle(), POLLIN, 0 } };

            // A signal interrupted the wait and revents holds no result yet, so poll again.
            if (::poll (waiting, 2, -1) < 0 && errno == EINTR)
                continue;

            // Checked before the listener, so that ending wins over a caller who is waiting at the
            // same moment.
            if (waiting[1].revents != 0)
                return;

            Dolby::Comms_Connection::Socket accepted;

            try
            {
                accepted = listener.accept();
            }
            catch (const std::exception&)
            {
                return;
            }

            {
                // Under both locks: the destructor either finds this connection to close or sees it never opened.
                const std::lock_guard<std::mutex> writing (writeMutex);
                const std::lock_guard<std::mutex> lock (mutex);

                if (stopping)
                    return;

                ++connections;
                open = true;
                connection = std::move (accepted);
            }

            changed.notify_all();
            // Returns when the connection ends; until then further callers stay in the backlog.
            readConnection();

            {
                const std::lock_guard<std::mutex> lock (writeMutex);
                connection.close();
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                // Cleared only after the close above, so waitForClose() does not return while this
                // end is still open.
                open = false;
                closeTime = Clock::now();
            }

            changed.notify_all();
        }
    }

    void FakeRenderer::readConnection()
    {
        std::vector<std::uint8_t> buffer;
        std::uint8_t chunk[4096];

        for (;;)
        {
            const auto n = connection.read (chunk, sizeof (chunk));

            if (n <= 0)
                return;

            buffer.insert (buffer.end(), chunk, chunk + n);

            // A read may bring part of a frame or several. The first number is the length of the
            // whole frame, its 8 header bytes included: with 20 bytes buffered and a length of 16,
            // one frame is taken and 4 bytes wait for the next read.
            while (buffer.size() >= 8 && buffer.size() >= numberAt (buffer, 0))
            {
                // A length below 8 is raised to the header's size; with 0, nothing would be erased
                // and the loop would not end.
                const auto length = std::max<std::uint32_t> (8, numberAt (buffer, 0));
                Frame frame { numberAt (buffer, 4), { buffer.begin(), buffer.begin() + length } };
                buffer.erase (buffer.begin(), buffer.begin() + length);

                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    // Recorded before it is answered, so a test that waits for the frame may wake
                    // before the answer has been written.
                    received.push_back (frame);

                    if (frame.type == messages::goodbye)
                        goodbyeTime = Clock::now();
                }

                changed.notify_all();
                // Runs on the reading thread: an answer delay also holds back the frames behind
                // this one.
                answer (frame);
            }
        }
    }

    void FakeRenderer::answer (const Frame& frame)
    {
        HelloAnswer helloWith;
        std::uint32_t status;
        std::chrono::milliseconds delay;
        std::optional<MonitoringSpeakerLayout> current;
        bool closeNow;

        {
            // Copied so that the sleep and the writes below happen without mutex, leaving the test
            // free to wait and to change settings.
            const std::lock_guard<std::mutex> lock (mutex);
            helloWith = helloAnswer;
            status = helloStatus;
            delay = answerDelay;
            current = layout;
            closeNow = closeAfterGoodbye;
        }

        if (frame.type == messages::goodbye)
        {
            // Closed without the answer delay. Otherwise the connection stays open until the
            // client closes it or the test does.
            if (closeNow)
                closeConnection();

            return;
        }

        if (delay.count() > 0)
            std::this_thread::sleep_for (delay);

        if (frame.type == messages::hello)
        {
            switch (helloWith)
            {
                case HelloAnswer::clientId:      write (FrameWriter (messages::clientId).number (42).finish()); break;
                case HelloAnswer::status:        write (FrameWriter (messages::status).number (status).finish()); break;
                case HelloAnswer::nothing:       break;
                // A layout frame where the client expects the answer to its hello; an empty layout
                // stands in if none was set.
                case HelloAnswer::layoutFirst:   write (layoutFrame (messages::subscribed, current.value_or (MonitoringSpeakerLayout()), 0)); break;
                case HelloAnswer::clientIdTwice:
                    // Two separate writes with different ids, so that a test can tell which one
                    // the client kept.
                    write (FrameWriter (messages::clientId).number (42).finish());
                    write (FrameWriter (messages::clientId).number (43).finish());
                    break;
            }
        }
        else if (frame.type == messages::writeRequest && frame.bytes.size() > 28
                 && numberAt (frame.bytes, 12) == MonitoringSpeakerLayout::typeId)
        {
            // size, type, tag, item type, count, index, then the item's blob and its length
            const auto length = numberAt (frame.bytes, 24);

            // Added as size_t, since a 32-bit sum could wrap round for a huge length. In a frame
            // of 100 bytes the blob may take up to 72.
            if (28 + (std::size_t) length > frame.bytes.size())
                return;

            MonitoringSpeakerLayout requested;
            requested.readFrom (frame.bytes.data() + 28, length);
            bool confirm;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                // Noted even when writes are not confirmed, so a test can see a request that gets
                // no reply.
                requestedLayouts.push_back (requested.activeLayout);
                confirm = confirmWriteRequests;

                // A confirmed layout becomes the current one, which later subscriptions are then
                // given.
                if (confirm)
                    layout = requested;
            }

            changed.notify_all();

            if (confirm)
                write (layoutFrame (messages::updated, requested, 0));
        }
        else if (frame.type == messages::subscribe && frame.bytes.size() == 16
                 && numberAt (frame.bytes, 12) == MonitoringSpeakerLayout::typeId && current.has_value())
        {
            // Reached only when a layout is set; without one the subscription gets no answer.
            write (layoutFrame (messages::subscribed, *current, 0));
        }
    }
}
