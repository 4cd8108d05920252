// Writes the simulated TAVRA refuses, seen by the device server and two network clients.

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "tests/support/LogCapture.h"
#include "tests/support/models/RefusingTavraOverTheNetwork.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <chrono>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // Joins a simulated TAVRA to a device server and its clients: a test injects a fault with
    // device(), writes to a client's mirrored tree and pumps messages until the outcome shows.
    // SetUp hands the simulated driver to the clock manager and plugs the device before it starts
    // the bench, so the server finds both in place.
    struct RefusingTavra : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            ASSERT_NE (simulator.plug ("tavra", id), nullptr);
            bench = std::make_unique<tavra::test::RefusingTavraOverTheNetwork> (UsbDeviceManager::Settings { &simulator.getDeviceList(), false },
                                                                               [this] (const juce::String& command, const juce::String& arguments)
                                                                               {
                                                                                   // Puts the device id between command and arguments:
                                                                                   // "fail" with "request direction=set" runs as "fail
                                                                                   // <id> request direction=set".
                                                                                   return device (command + " " + juce::String (id) + " " + arguments);
                                                                               });
            ASSERT_TRUE (bench->start());
        }

        void TearDown() override
        {
            // The bench goes before the clock manager, the reverse of SetUp. GoogleTest also runs
            // TearDown after a skipped or failed SetUp, when bench can still be null, which
            // reset() accepts.
            bench.reset();
            UacLib::ClockManager::deleteInstance();
        }

        // A failure here is non-fatal, so a caller that can't go on without the command wraps the
        // result in ASSERT_TRUE.
        bool device (const juce::String& command) const
        {
            const auto reply = simulator.execute (command);
            EXPECT_TRUE (reply.ok) << command << ": " << reply.text;
            return reply.ok;
        }

        juce::ValueTree referenceVolume (const juce::ValueTree& device) const
        {
            return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("System"), "RefVol");
        }

        // The running test's name makes the id differ between the tests of this fixture.
        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        tavra::test::SimulatedUsbAudio simulator;
        std::unique_ptr<tavra::test::RefusingTavraOverTheNetwork> bench;
    };
}

TEST_F (RefusingTavra, EveryKindOfWriteItRefusesEndsAtItsValueForEveryClientIsToldAndGoesThroughOnceTheFaultIsGone)
{
    bench->checkEveryRefusal (tavra::test::tavraWriteKinds(), tavra::test::failureRules());
}

TEST_F (RefusingTavra, AReferenceVolumeItStallsIsShownAtTheDevicesValueOnBothClientsWithinASecondAndStaysThere)
{
    // -20 dB, as the TAVRA starts.
    ASSERT_EQ (simulator.execute ("get " + juce::String (id) + " 60 15 0").text, "00ecffff");
    ASSERT_EQ ((double) referenceVolume (bench->mirroredDevice (0))["value"], -20.0);
    ASSERT_EQ ((double) referenceVolume (bench->mirroredDevice (1))["value"], -20.0);

    ASSERT_TRUE (device ("fail " + juce::String (id) + " request direction=set status=stall count=1"));
    // Taken before the write, so the one-second limit below covers both waits: the request
    // reaching the device and the refusal reaching both clients.
    const auto start = std::chrono::steady_clock::now();
    referenceVolume (bench->mirroredDevice (0)).setProperty ("value", -27.0, nullptr);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return simulator.countRequests (id, "SET CUR entity=60 selector=15") == 1; }));
    // The value alone proves nothing for client 1, which shows -20 from the start. Waiting for
    // refusalNumber as well makes sure that the refusal itself has arrived.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        for (size_t client = 0; client < 2; ++client)
            if ((double) referenceVolume (bench->mirroredDevice (client))["value"] != -20.0
                 || ! bench->mirroredDevice (client).hasProperty ("refusalNumber"))
                return false;

        return true;
    }));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));

    for (size_t client = 0; client < 2; ++client)
    {
        EXPECT_EQ (bench->mirroredDevice (client)["refusal"].toString(), "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.");
        EXPECT_EQ ((int) bench->mirroredDevice (client)["refusalNumber"], 1);
    }

    // The device keeps -20 dB, and so does every tree once the fault is gone.
    ASSERT_TRUE (device ("clear-failures " + juce::String (id)));
    // Leaves time for a late retry or echo to show up; with the fault cleared, a second SET of -27
    // dB would now succeed and change the bytes read next.
    pumpMessagesFor (300);
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 60 15 0").text, "00ecffff");
    EXPECT_EQ ((double) referenceVolume (bench->serverDevice())["value"], -20.0);
    EXPECT_EQ ((double) referenceVolume (bench->mirroredDevice (1))["value"], -20.0);
}

TEST_F (RefusingTavra, WhenEveryRequestFailsTheLogGetsABoundedNumberOfLines)
{
    // Capturing starts before the fault is set, so the first failure's line is counted too.
    tavra::test::LogCapture log;
    ASSERT_TRUE (device ("clear-log " + juce::String (id)));
    // Without a direction or a count the rule matches reads as well as writes and does not expire
    // after one request.
    ASSERT_TRUE (device ("fail " + juce::String (id) + " request"));

    // A few seconds of polling the change queue, the clocks and the meters, and a client's writes.
    for (int write = 0; write < 5; ++write)
        referenceVolume (bench->mirroredDevice (0)).setProperty ("value", write % 2 == 0 ? -30.0 : -31.0, nullptr);

    // Waits for a number of reads instead of a time, so the limit of 30 lines is measured against
    // at least 1000 failing requests on a slow machine as well.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return simulator.countRequests (id, "GET CUR") >= 1000; }));

    EXPECT_LE (log.getLines().size(), 30) << log.getLines().joinIntoString ("\n");
    EXPECT_GE (log.countStartingWith ("TeskSystemModel.cpp:"), 1) << "the model's line is kept";
}
