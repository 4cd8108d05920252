#pragma once

// Benchmarks that measure the USB layers run against the simulated driver.

#include "tests/support/usb/SimulatedUsbAudio.h"

#include <cstdio>
#include <string>

namespace tavra::bench
{
    /** Plugs a simulated device; null, with the reason on standard error, when the simulated driver
        cannot be loaded or the device does not appear.
    */
    inline UacLib::UsbDeviceHandle* plugSimulatedDevice (tavra::test::SimulatedUsbAudio& simulator,
                                                         const std::string& description, const std::string& instanceId)
    {
        if (! simulator.isUsable())
        {
            std::fprintf (stderr, "cannot load the simulated driver %s\n",
                          tavra::test::SimulatedUsbAudio::findLibrary().getFullPathName().toRawUTF8());
            return nullptr;
        }

        auto* handle = simulator.plug (description, instanceId);

        if (handle == nullptr)
            std::fprintf (stderr, "the simulated %s did not appear\n", description.c_str());

        return handle;
    }
}
