#pragma once

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <memory>

namespace tavra::test
{
    /** The process-wide clock manager, which every device's clocks go through, reading the simulated driver
        while this lives. */
    struct ScopedSimulatedClocks
    {
        explicit ScopedSimulatedClocks (SimulatedUsbAudio& simulator)
        {
            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
        }

        ~ScopedSimulatedClocks()    { UacLib::ClockManager::deleteInstance(); }

        ScopedSimulatedClocks (const ScopedSimulatedClocks&) = delete;
        ScopedSimulatedClocks& operator= (const ScopedSimulatedClocks&) = delete;
    };
}
