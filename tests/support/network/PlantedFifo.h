#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra::test
{
    /** A FIFO where a program expects a file (its server record, a library), as another user with a
        hand in the path would plant it: opening it for reading waits for a writer. A reader stuck
        opening it is let go once the wait limit has passed, and wasReaderStuck() says so, so that the
        fault fails the test instead of hanging it.
    */
    class PlantedFifo
    {
    public:
        explicit PlantedFifo (const juce::File& path)
            : fifo (path), made (::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0),
              watchdog ([this, name = path.getFullPathName().toStdString()]
              {
                  if (waitUntil ([this] { return done.load(); }))
                      return;

                  stuck = true;
                  const auto fd = ::open (name.c_str(), O_WRONLY | O_NONBLOCK);

                  if (fd >= 0)
                      ::close (fd);
              })
        {
        }

        ~PlantedFifo()      { finish(); }

        bool isMade() const noexcept    { return made; }
        const juce::File& getFile() const noexcept  { return fifo; }

        /** Ends the watch (call once the reader has returned); true when the reader had to be let go. */
        bool wasReaderStuck()
        {
            finish();
            return stuck;
        }

    private:
        void finish()
        {
            done = true;

            if (watchdog.joinable())
                watchdog.join();
        }

        const juce::File fifo;
        const bool made;
        std::atomic<bool> done { false }, stuck { false };
        std::thread watchdog;
    };
}
