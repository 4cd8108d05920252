#pragma once

#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavra::test
{
    /** A simulated TAVRA plugged under an instance id named after the test and opened as a
        UsbAudioDevice. Skips the test when the simulated driver library is not built; a derived
        fixture calling SetUp() checks IsSkipped() and HasFatalFailure() before going on.
    */
    struct SimulatedTavraFixture : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            handle = simulator.plug ("tavra", id);
            ASSERT_NE (handle, nullptr);
            audio = std::make_unique<UacLib::UsbAudioDevice> (handle);
        }

        /** The last request the device received, without its status. */
        juce::String last() { return simulator.lastRequest (id); }

        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        SimulatedUsbAudio simulator;
        UacLib::UsbDeviceHandle* handle = nullptr;
        std::unique_ptr<UacLib::UsbAudioDevice> audio;
    };
}
