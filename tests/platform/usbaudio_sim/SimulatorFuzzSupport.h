#pragma once

#include "platform/usbaudio_sim/Simulator.h"

#include <string>

namespace tavra::test
{
    /** The fuzzers' machine: the simulator with a TAVRA and a basic Audio Class device plugged, so that
        commands and calls reach devices; plugged again when an input unplugged them. */
    inline usbaudiosim::Simulator& fuzzedSimulator()
    {
        auto& simulator = usbaudiosim::Simulator::get();

        if (simulator.getNumPlugged() != 2)
        {
            std::string reply;
            simulator.execute ("unplug all", reply);
            simulator.execute ("plug tavra", reply);
            simulator.execute ("plug uac2-basic", reply);
        }

        return simulator;
    }
}
