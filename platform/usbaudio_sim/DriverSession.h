#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace usbaudiosim
{
    class SimulatedDevice;

    /** One program's view of the driver, as each process has its own on Windows: its enumeration snapshot,
        its open handles and its plug-and-play events. The simulator keeps one for each program connected
        to it (and one for its own process) and serialises every use.
    */
    class DriverSession
    {
    public:
        /** ownsEvents: the events were passed over a socket, so the session closes its copies. */
        explicit DriverSession (bool ownsEvents);
        ~DriverSession();

        DriverSession (const DriverSession&) = delete;
        DriverSession& operator= (const DriverSession&) = delete;

        /** The events signalled when a device arrives or leaves (-1: none; both may be one event). */
        void setEvents (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);

        /** Signals the events: each one written once, as an eventfd(2) counts. Events passed over a socket
            are written without waiting: a program's full pipe or counter never holds the simulator up. */
        void signalPlugAndPlay() const;

        bool hasEvents() const noexcept     { return arrivalEvent >= 0 || removalEvent >= 0; }

        std::vector<std::weak_ptr<SimulatedDevice>> snapshot;
        bool enumerated = false;        // a snapshot was taken: a later registration compares against it
        std::map<TUsbAudioHandle, std::weak_ptr<SimulatedDevice>> handles;

        /** The devices present but refused at the latest enumeration: port and why. */
        std::vector<std::pair<std::string, TUsbAudioStatus>> refusedSnapshot;
        TUsbAudioHandle nextHandle = 1;

    private:
        const bool ownsEvents;
        TUsbAudioEventHandle arrivalEvent = -1;
        TUsbAudioEventHandle removalEvent = -1;
    };
}
