#pragma once

// Benchmarks that measure the USB layers run against the simulated driver.

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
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

    /** A simulated TAVRA whose clocks the device server reads through the simulated driver, as the
        program's would be; null as plugSimulatedDevice says.
    */
    inline UacLib::UsbDeviceHandle* plugSimulatedTavra (tavra::test::SimulatedUsbAudio& simulator, const std::string& instanceId)
    {
        auto* handle = plugSimulatedDevice (simulator, "tavra", instanceId);

        if (handle != nullptr)
            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));

        return handle;
    }
}
