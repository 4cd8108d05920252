/*
 * Tests the live device list: the constructor scans once, then a scan thread follows the changes
 * and hands each report to listeners on the message thread. Tests change the simulated machine by
 * command, run the message loop until the recording listener has heard enough, and compare its
 * record with the list. The order of start() matters: what is plugged or refused before it belongs
 * to the first scan and is not reported, what comes later is. While the loop is not run, a report
 * stays pending, and some tests use this on purpose.
 */
#include "device_server/usb/uac/UsbDeviceImpl.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::LogCapture;
using tavra::test::SimulatedUsbAudioDriver;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // Added and removed devices share one uid list with a sign in front, so a test can check the
    // order across both kinds, as in "-DEVICE", "+DEVICE". The uid is copied during the call; the
    // pointers do not keep a device alive and serve to compare identity.
    struct RecordingListener : UsbDevices::Listener
    {
        void usbDeviceAdded (UsbDeviceHandle* device) override   { added.push_back (device); uids.add ("+" + device->getDevice().getUid()); }
        void usbDeviceRemoved (UsbDeviceHandle* device) override { removed.push_back (device); uids.add ("-" + device->getDevice().getUid()); }
        void refusedDevicesChanged() override                    { ++refusedChanges; }

        int refusedChanges = 0;

        std::vector<UsbDeviceHandle*> added, removed;
        juce::StringArray uids;
    };

    class UsbDevicesTest : public ::testing::Test
    {
    protected:
        void start()
        {
            // The first scan runs inside this constructor, before the listener is added, so the
            // listener hears nothing of the devices it finds.
            devices = std::make_unique<UsbDevices> (machine.settings());
            devices->addListener (&listener);
        }

        void TearDown() override
        {
            // One test calls TearDown itself before its first start(), so there may be no object
            // yet. gtest calls it again at the end.
            if (devices != nullptr)
                devices->removeListener (&listener);

            devices.reset();
        }

        /** Waits, running the message loop, until the listener has heard of this many changes. */
        bool waitForReports (size_t count)
        {
            // The count is a running total of additions and removals since the listener was last
            // cleared: after one report, the next is awaited with 2.
            return pumpMessagesUntil ([&] { return listener.added.size() + listener.removed.size() >= count; });
        }

        /** Waits WITHOUT running the message loop until the scan thread has read a new device's
            identity: it is then blocked on its report to this (the message) thread.
        */
        bool waitForScanToReadIdentity (int reads)
        {
            // reads is a total for the whole test as well, counted by the driver call that fetches
            // the configuration descriptor.
            return tavra::test::waitUntil ([&] { return machine.callCount ("TUSBAUDIO_GetUsbConfigDescriptor") >= reads; });
        }

        SimulatedUsbAudioDriver machine;
        LogCapture log;
        RecordingListener listener;
        // Last member, so destroyed first, before the listener and the simulator its scan thread
        // uses.
        std::unique_ptr<UsbDevices> devices;
    };
}

TEST_F (UsbDevicesTest, ADevicePresentButRefusedIsListedByPortUntilItGoesAndListenersAreToldOfEachChange)
{
    // Refused before start(), so the first scan has to find it.
    machine.execute ("refuse 1-2");
    start();

    // Found by the first scan, before any listener could hear of it.
    ASSERT_EQ (devices->getRefusedDevices().size(), 1u);
    EXPECT_EQ (devices->getRefusedDevices()[0].location, "1-2");
    EXPECT_EQ (devices->getRefusedDevices()[0].reason, TSTATUS_ACCESS_DENIED);
    EXPECT_TRUE (devices->getDevices().empty());
    EXPECT_TRUE (log.contains ("Refused device at 1-2: access to the device denied"));

    machine.execute ("refuse 1-3");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.refusedChanges == 1; }));
    EXPECT_EQ (devices->getRefusedDevices().size(), 2u);

    // The rule applied: the device goes from the refused list and comes as a device.
    machine.execute ("allow 1-2");
    machine.execute ("allow 1-3");
    machine.plug();
    ASSERT_TRUE (waitForReports (1));
    // Waited for separately, because the device may be reported before the refused list has been
    // emptied.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return devices->getRefusedDevices().empty(); }));
    // One change was counted above. The two allow commands may be seen by a single scan or by two,
    // so the total is at least 2 and not an exact number.
    EXPECT_GE (listener.refusedChanges, 2);
}

// A hub of refused ports: each is logged once as it is refused, not every refused port again whenever
// another one is.
TEST_F (UsbDevicesTest, EachRefusedPortIsLoggedOnceWhateverIsRefusedAfterIt)
{
    start();

    for (int port = 2; port <= 7; ++port)
    {
        machine.execute (("refuse 1-" + juce::String (port)).toStdString());
        // Ports start at 2, so after port p there are p - 1 refused ones. Waiting in each round
        // keeps the refusals apart, so that each meets a list that already holds the earlier
        // ports.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) devices->getRefusedDevices().size() == port - 1; }));
    }

    // Logging the whole list at each change would give 1 + 2 + 3 + 4 + 5 + 6 = 21 lines.
    EXPECT_EQ (log.countStartingWith ("Refused device at "), 6);

    // The colon closes the port number, so a longer number with the same first digit cannot match.
    for (int port = 2; port <= 7; ++port)
        EXPECT_EQ (log.countStartingWith ("Refused device at 1-" + juce::String (port) + ":"), 1) << port;
}

TEST_F (UsbDevicesTest, WithoutTheDriverLibraryListsNoDeviceAndLogsWhy)
{
    // Must precede start(), since the driver is bound when UsbDevices is built.
    machine.writeRegistry ("/nonexistent/driver.so");
    machine.plug();
    start();
    machine.plug ("uac2-basic", "SECOND");

    // Nothing signals that a report will not come, so the loop runs for a fixed time before the
    // lists are checked.
    pumpMessagesFor (100);

    EXPECT_TRUE (devices->getDevices().empty());
    EXPECT_TRUE (listener.added.empty());
    EXPECT_TRUE (log.contains ("Failed to load dll."));
    EXPECT_EQ (log.countStartingWith ("Num Connected Devices: "), 0);
}

TEST_F (UsbDevicesTest, DevicesPresentAtStartAreListedWithTheirIdentityButNotReported)
{
    const auto uid = machine.plug();
    start();

    const auto handles = devices->getDevices();
    ASSERT_EQ (handles.size(), 1u);
    const auto& device = handles[0]->getDevice();

    EXPECT_EQ (device.getUid(), juce::String (uid));
    EXPECT_EQ (device.getVendorId(), 0x0A1Bu);
    EXPECT_EQ (device.getProductId(), 0x0F00u);
    EXPECT_EQ (device.getReleaseNumber(), 0x0123u);
    // The release number is read digit by digit in hex: 0x0123 becomes 1.2.3.
    EXPECT_EQ (device.getVersionString(), "1.2.3");
    EXPECT_EQ (device.getProductName(), "UAC2 Test Interface");
    EXPECT_EQ (device.getPropertyText(), "SIM-0001");
    EXPECT_EQ (device.getNumConfigurationDescriptors(), 1);
    EXPECT_EQ (device.getConfigurationDescriptor (0)->getLength(), 98u);
    EXPECT_EQ (device.getConfigurationDescriptor (0)->getDeviceHandle(), handles[0]);
    // An index past the last descriptor gives null, so callers can probe without asking for the
    // count.
    EXPECT_EQ (device.getConfigurationDescriptor (1), nullptr);
    EXPECT_TRUE (log.contains ("Num Connected Devices: 1"));

    // A report would come as a message, so the loop must run before its absence means anything.
    pumpMessagesFor (50);
    EXPECT_TRUE (listener.added.empty());
}

TEST_F (UsbDevicesTest, ADevicePluggedOrRefusedJustAfterTheFirstScanIsHeardOf)
{
    // Each change made the moment the first scan has counted the devices, before anything else runs.
    for (const std::string change : { "plug", "refuse 1-2" })
    {
        SCOPED_TRACE (change);
        // The fixture is used for two rounds, so the old object, the plugged devices and the
        // listener's counts are cleared by hand. The object goes first, so that it reports nothing
        // of the unplugging.
        TearDown();
        machine.execute ("unplug all");
        listener.added.clear();
        listener.refusedChanges = 0;

        // A logger serves as the hook: the first scan logs its count from inside the constructor,
        // and the change is made within that very call, before the scan can go on.
        struct ChangeAfterTheCount : juce::Logger
        {
            ChangeAfterTheCount (SimulatedUsbAudioDriver& m, std::string c) : machine (m), change (std::move (c)) {}

            void logMessage (const juce::String& line) override
            {
                // done stops later scans, which log the same line, from making the change again.
                // It turns true only if the change worked: plug() gives a non-empty uid, a command
                // gives ok.
                if (! done && line.startsWith ("Num Connected Devices"))
                    done = change == "plug" ? ! machine.plug().empty() : machine.execute (change).ok;
            }

            SimulatedUsbAudioDriver& machine;
            const std::string change;
            bool done = false;
        } changer (machine, change);

        auto* const previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (&changer);
        start();
        // The hook is local to this round, so the former logger must be back before it goes out of
        // scope.
        juce::Logger::setCurrentLogger (previous);
        ASSERT_TRUE (changer.done);

        // Plugging raises added and refusing raises refusedChanges, so the sum covers both rounds.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.added.size() + (size_t) listener.refusedChanges >= 1; }))
            << "the change was missed";
    }
}

TEST_F (UsbDevicesTest, APluggedDeviceIsReportedOnceClosedAndThenListed)
{
    start();
    const auto uid = machine.plug();

    ASSERT_TRUE (waitForReports (1));
    // Gives a wrong second report time to arrive before the count is checked.
    pumpMessagesFor (50);

    ASSERT_EQ (listener.added.size(), 1u);
    EXPECT_EQ (listener.added[0]->getDevice().getUid(), juce::String (uid));
    // The scan read the identity through a handle it has given back, so a listener gets the device
    // closed and opens it if it needs to.
    EXPECT_TRUE (dynamic_cast<UsbDeviceImpl&> (listener.added[0]->getDevice()).isClosed());
    EXPECT_EQ (devices->getDevices(), listener.added);
    EXPECT_EQ (machine.getControl().execute ("list").text.find ("handles=0") != std::string::npos, true);
}

TEST_F (UsbDevicesTest, UnpluggingOneOfTwoReportsExactlyThatOneAndKeepsTheOther)
{
    machine.plug ("uac2-basic", "FIRST");
    machine.plug ("uac2-basic", "SECOND");
    start();
    // A copy of the list, kept so that identities can be compared after the change.
    const auto before = devices->getDevices();
    ASSERT_EQ (before.size(), 2u);

    machine.execute ("unplug FIRST");
    ASSERT_TRUE (waitForReports (1));
    pumpMessagesFor (100);

    ASSERT_EQ (listener.removed.size(), 1u);
    EXPECT_EQ (listener.removed[0], before[0]);
    EXPECT_EQ (listener.uids, juce::StringArray ("-FIRST"));
    EXPECT_TRUE (listener.added.empty());
    ASSERT_EQ (devices->getDevices().size(), 1u);
    EXPECT_EQ (devices->getDevices()[0], before[1]);
    // The index is the position in the driver's list. With the first device gone the second moves
    // from 1 to 0, and a stale index would open the wrong device or none.
    EXPECT_EQ (before[1]->getDevice().getDeviceIndex(), 0u);
}

TEST_F (UsbDevicesTest, ADeviceSeenMissingByAScanComesBackAsANewObject)
{
    machine.plug ("uac2-basic", "DEVICE");
    start();
    const auto original = devices->getDevices();

    machine.execute ("unplug DEVICE");
    // Waiting here makes sure a scan saw the device missing. Plugged back sooner, it could keep
    // its old object, as the next test shows.
    ASSERT_TRUE (waitForReports (1));
    machine.plug ("uac2-basic", "DEVICE");
    ASSERT_TRUE (waitForReports (2));

    EXPECT_EQ (listener.uids, juce::StringArray ({ "-DEVICE", "+DEVICE" }));
    EXPECT_EQ (listener.removed[0], original[0]);
    EXPECT_EQ (devices->getDevices(), listener.added);
}

TEST_F (UsbDevicesTest, ADeviceBackBeforeAnyScanMissedItKeepsItsObjectAndIsReopenedAtItsNewIndex)
{
    machine.plug ("uac2-basic", "FIRST");
    machine.plug ("uac2-basic", "SECOND");
    start();
    const auto before = devices->getDevices();
    // Clears the calls of the first scan, so one enumeration counted below must come from a scan
    // after the replug.
    machine.execute ("clear-calls");

    // The two devices swap places: FIRST goes from index 0 to 1, SECOND from 1 to 0.
    machine.execute ("replug FIRST"); // now the second in the driver's list
    ASSERT_TRUE (pumpMessagesUntil ([&] { return machine.callCount ("TUSBAUDIO_EnumerateDevices") >= 1
                                                 && before[0]->getDevice().getDeviceIndex() == 1; }));
    pumpMessagesFor (100);

    EXPECT_TRUE (listener.uids.isEmpty());
    EXPECT_EQ (devices->getDevices(), before);
    // The object is matched by identity, so holders of the pointer need no report, and it ends up
    // open at index 1.
    EXPECT_FALSE (dynamic_cast<UsbDeviceImpl&> (before[0]->getDevice()).isClosed());
    EXPECT_EQ (before[1]->getDevice().getDeviceIndex(), 0u);
}

TEST_F (UsbDevicesTest, ADeviceWhoseIdentityCannotBeReadIsNeverReportedNorCreatedAgain)
{
    start();
    machine.plug ("uac2-basic", "HEALTHY");
    ASSERT_TRUE (waitForReports (1));

    // This device fails its property read on every try.
    machine.plug ("uac2-unreadable", "BROKEN");

    // One property read belongs to HEALTHY and the second to BROKEN, so at 2 the failing read has
    // been tried.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return machine.callCount ("TUSBAUDIO_GetDeviceProperties") >= 2; }));
    machine.execute ("unplug HEALTHY"); // another scan: the broken device must not be created again
    ASSERT_TRUE (waitForReports (2));
    machine.execute ("unplug BROKEN");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return machine.callCount ("TUSBAUDIO_EnumerateDevices") >= 3; }));
    pumpMessagesFor (100);

    // A device that was never announced is not announced as removed either.
    EXPECT_EQ (listener.uids, juce::StringArray ({ "+HEALTHY", "-HEALTHY" }));
    // Still 2 after the later scans: the failed device is remembered and its properties are not
    // asked for again.
    EXPECT_EQ (machine.callCount ("TUSBAUDIO_GetDeviceProperties"), 2);
    EXPECT_TRUE (devices->getDevices().empty());
}

TEST_F (UsbDevicesTest, ADevicePendingItsReportIsNotListedSoNoReaderSeesItTwice)
{
    start();
    machine.plug();

    // The scan thread has listed the device and waits for this thread to report it.
    ASSERT_TRUE (waitForScanToReadIdentity (1));
    // Sleeps instead of pumping, so the scan thread has time to reach its wait while the report
    // cannot run.
    juce::Thread::sleep (50);
    EXPECT_TRUE (devices->getDevices().empty());

    // Running the loop lets the report through, and from then on the device is in the list too.
    ASSERT_TRUE (waitForReports (1));
    EXPECT_EQ (devices->getDevices(), listener.added);
}

TEST_F (UsbDevicesTest, ShutdownWhileAReportWaitsForTheMessageThreadAbandonsItAndJoinsTheThread)
{
    start();
    machine.plug();
    ASSERT_TRUE (waitForScanToReadIdentity (1));

    const auto startedAt = juce::Time::getMillisecondCounter();
    devices->removeListener (&listener);
    // The destructor joins the scan thread, which is itself waiting for this thread to run its
    // report. Unless that wait is given up, each would wait for the other for good.
    devices.reset();
    const auto took = juce::Time::getMillisecondCounter() - startedAt;

    pumpMessagesFor (100); // the abandoned report must not run now
    EXPECT_TRUE (listener.added.empty());
    // A wait that ended by a long timeout would also avoid the deadlock, so the time is limited to
    // under a second.
    EXPECT_LT (took, 1000u);
}

TEST_F (UsbDevicesTest, AListenerAddedTwiceHearsEachChangeOnce)
{
    start();
    // start() has already added this listener. TearDown removes it once, so a second entry would
    // also outlast the removal.
    devices->addListener (&listener);
    machine.plug();

    ASSERT_TRUE (waitForReports (1));
    pumpMessagesFor (100);
    EXPECT_EQ (listener.added.size(), 1u);
}
