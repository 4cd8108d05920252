#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra::test
{
    /** What JUCE takes for a file but a reader must never open as one, each named "<kind><extension>" in
        the folder: a FIFO (opening it for reading waits for a writer), a link to /dev/zero (endless) and
        a folder.
    */
    struct SpecialFiles
    {
        SpecialFiles (const juce::File& folder, const juce::String& extension)
            : fifo (folder.getChildFile ("fifo" + extension)),
              device (folder.getChildFile ("zero" + extension)),
              subfolder (folder.getChildFile ("folder" + extension))
        {
            made = ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0
                   && juce::File ("/dev/zero").createSymbolicLink (device, true)
                   && subfolder.createDirectory().wasOk();
        }

        std::vector<juce::File> all() const     { return { fifo, device, subfolder }; }

        const juce::File fifo, device, subfolder;
        bool made = false;
    };

    /** Lets a reader stuck opening the FIFO go once the wait limit has passed, so that a fault fails the
        test instead of hanging it.
    */
    class FifoRelease
    {
    public:
        explicit FifoRelease (const juce::File& fifo)
            : watchdog ([this, path = fifo.getFullPathName().toStdString()]
              {
                  const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimitMs;

                  while (! done && juce::Time::getMillisecondCounter() < end)
                      juce::Thread::sleep (10);

                  if (! done)
                      ::close (::open (path.c_str(), O_WRONLY | O_NONBLOCK));
              })
        {
        }

        ~FifoRelease()  { done = true; watchdog.join(); }

    private:
        std::atomic<bool> done { false };
        std::thread watchdog;
    };
}
