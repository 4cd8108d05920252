/*
 * Keeps a session's two event descriptors and writes to them on plug and play; ownsEvents decides
 * whether they are closed on replacement and destruction.
 */
#include "platform/usbaudio_sim/DriverSession.h"

#include <fcntl.h>
#include <unistd.h>

namespace usbaudiosim
{
    DriverSession::DriverSession (bool owns)
        : ownsEvents (owns)
    {
    }

    DriverSession::~DriverSession()
    {
        setEvents (-1, -1);
    }

    void DriverSession::setEvents (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal)
    {
        if (ownsEvents)
        {
            // One descriptor serving as both events is listed once, so it isn't closed twice. One
            // that is passed in again stays open.
            for (const auto event : { arrivalEvent, removalEvent != arrivalEvent ? removalEvent : -1 })
                if (event >= 0 && event != arrival && event != removal)
                    ::close (event);
        }

        arrivalEvent = arrival;
        removalEvent = removal;
    }

    void DriverSession::signalPlugAndPlay() const
    {
        const uint64_t one = 1;

        for (const auto event : { arrivalEvent, removalEvent != arrivalEvent ? removalEvent : -1 })
        {
            if (event < 0)
                continue;

            // The program shares the descriptor's flags and may have cleared them since: set them at each write.
            if (ownsEvents)
                if (const auto flags = ::fcntl (event, F_GETFL); flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl (event, F_SETFL, flags | O_NONBLOCK) != 0))
                    continue;

            // With O_NONBLOCK set, a full counter or pipe makes the write fail at once, and that
            // signal is dropped.
            [[maybe_unused]] const auto written = ::write (event, &one, sizeof (one));
        }
    }
}
