// A Lumo on the simulated USB audio driver, end to end through the device server to a client.

#include "tests/support/models/ProductOverTheNetwork.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

// Outside an anonymous namespace: CTest names the tests after this type.
struct LumoOnTheSimulatedDriver
{
    static inline const tavra::test::ProductOverTheNetworkDescription description {
        .identity = { { "name", "Lumo" } },
        .shown = { "Inputs", 0, "Gain", -8.0 },
        .written = { "Inputs", 1, "Gain", 6.0 },
        .changed = { "Outputs", 0, "Volume", -20.0 },
        .meterLevels = { "[100, 200, 300, 400, 500, 600]", "[700, 800]" },
        .commands = { 0, 1 },
        .asksToQuitWhenUnplugged = false,
    };

    std::string whyUnavailable() const
    {
        return simulator.isUsable() ? std::string() : "the simulated driver library is not built";
    }

    void plug()                                     { ASSERT_NE (simulator.plug ("lumo", id), nullptr); }
    UsbDeviceManager::Settings settings() const     { return { &simulator.getDeviceList(), false }; }

    /** Input 2's gain at 6 dB, in one SET CUR of its feature unit's control. */
    bool receivedTheWrite() const   { return countRequests ("SET CUR entity=58 selector=1 channel=1 length=4 data=00060000") == 1; }
    bool holdsTheWrite() const      { return simulator.execute ("get " + id + " 58 1 1").text == "00060000"; }
    int countWrites() const         { return countRequests ("SET"); }
    void forgetWrites()             { simulator.execute ("clear-log " + id); }
    void refuseWrites()             { ASSERT_TRUE (simulator.execute ("fail " + id + " request direction=set").ok); }
    void acceptWrites()             { ASSERT_TRUE (simulator.execute ("clear-failures " + id).ok); }

    /** The master volume turned to -20 dB. */
    void changeOnDevice()           { ASSERT_TRUE (simulator.execute ("set " + id + " 59 0 0 00ecffff").ok); }
    bool keptTheChange() const      { return simulator.execute ("get " + id + " 59 0 0").text == "00ecffff"; }

    void unplug()                   { simulator.execute ("unplug " + id); }

    int countRequests (const juce::String& start) const    { return simulator.countRequests (id, start); }

    tavra::test::SimulatedUsbAudio simulator;
    std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
};

INSTANTIATE_TYPED_TEST_SUITE_P (Lumo, ProductOverTheNetwork, LumoOnTheSimulatedDriver);
