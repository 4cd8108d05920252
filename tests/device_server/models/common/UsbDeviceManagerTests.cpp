/*
 * Runs the device manager against a simulated USB driver library that is told by text commands to
 * plug, unplug or fail devices. A scan lists a device, the manager holds it as pending for a start
 * or arrival delay, then creates its interface on a tick and tells the listeners, whose calls the
 * tests record. Scans report through the message thread, so the tests pump messages while they
 * wait. Vendor-request devices do not come from the simulator: their test hands a stub straight to
 * the manager. The creator tables are shared by the whole process, so a test that changes a row
 * must put it back.
 */
#include "device_server/models/ProductInterfaces.h"
#include "device_server/services/ParameterValueMenuItem.h"
#include "device_server/models/common/UacUsbDeviceInterface.h"
#include "device_server/models/UsbDeviceManager.h"
#include "device_server/usb/vendor/MaronelDevice.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/logging/MaronelLogger.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include "TavraBuildSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // Constructions less destructions of ProbeInterface; 0 shows that the manager has let go of
    // every one it created.
    std::atomic<int> liveProbes { 0 };

    /** A delay no test waits out: a device published at all did not wait for it. */
    constexpr int neverMs = 10 * 60 * 1000;

    /** The interface the manager creates for the simulator's "uac2-basic" device in these tests: it
        registers a command and puts a tray entry up, as a product's interface may.
    */
    struct ProbeInterface : public UacUsbDeviceInterface
    {
        explicit ProbeInterface (UacLib::UsbDeviceHandle* handle) : UacUsbDeviceInterface (handle, "1.0.0")   { ++liveProbes; }
        ~ProbeInterface() override                                                                            { --liveProbes; }

        void init (shared::Device& device, shared::CommandManager* commands, maronel::network::MessageBroadcaster&) override
        {
            device.tree.appendChild (juce::ValueTree ("State"), nullptr);

            // The command's function holds this object, so the command must be removed no later
            // than the interface; the tests look for it by the device's key and the number 10
            // after an unplug.
            if (commands != nullptr)
                commands->addCommand (device, 10, "Reboot Device", [this] (auto&) { ++reboots; });

            MenuItems items;
            items.push_back (std::make_unique<ParameterValueMenuItem> ("On", juce::ValueTree ("param"), 1, [] { return true; }));
            setMenuItems (std::move (items));
        }

        void stop() override    { ++stops; }

        int reboots = 0, stops = 0;
    };

    // The table is searched by vendor id, product id and kind together, so these must be the ones
    // the simulated device reports.
    const auto probeKey = UsbDeviceManager::makeKey (0x0A1B, 0x0F00, DeviceKind::audioClass);

    // Keeps a ledger of what the manager tells its listeners. A uid is in the published set from
    // its adding to its removal, which lets the two counters catch an adding with no removal
    // before it and a removal with no adding.
    struct Events : shared::DeviceManager::Listener
    {
        void deviceAdded (shared::Device* device) override
        {
            const auto uid = device->tree["uid"].toString();
            // Must look before the insert below, after which the uid would be found every time.
            duplicates += published.count (uid) > 0 ? 1 : 0;
            published.insert (uid);
            keys.push_back (device->tree["key"]);
            added.push_back ({ uid, juce::Time::getMillisecondCounter() });
            // A copy of a ValueTree refers to the same node, so a test can read the properties
            // after the callback has returned.
            nodes.push_back (device->tree);

            // Asked inside the callback, because the tests need the number still waiting at the
            // moment of publishing, which later ticks change.
            if (manager != nullptr)
                pendingWhenAdded.push_back (manager->getNumPendingDevices());
        }

        void deviceRemoved (shared::Device* device) override
        {
            const auto uid = device->tree["uid"].toString();
            // erase() returns how many it took out; 0 means that this uid was not published.
            unmatchedRemovals += published.erase (uid) == 0 ? 1 : 0;
            removed.push_back (uid);
        }

        struct Added
        {
            juce::String uid;
            juce::uint32 at;
        };

        std::set<juce::String> published;
        std::vector<int> keys;
        std::vector<Added> added;
        std::vector<juce::String> removed;
        std::vector<juce::ValueTree> nodes;
        std::vector<size_t> pendingWhenAdded;
        int duplicates = 0, unmatchedRemovals = 0;
        const UsbDeviceManager* manager = nullptr;
    };

    // Holds the simulator, the network side and the manager under test. The manager comes last
    // because it uses the members above it and has to be destroyed before them. A test chooses
    // itself whether it plugs devices before or after it creates and starts the manager.
    struct UsbDeviceManagerTest : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            // Has to be in the table before a manager creates the device, as the manager finds the
            // creator there.
            UsbDeviceManager::getUacInterfaceCreators()[probeKey] = [] (auto* handle) { return std::make_unique<ProbeInterface> (handle); };
            simulator.execute ("unplug all");
            // TearDown() unplugs without waiting, so a device of the test before may still be
            // listed here and would be taken for one of this test's.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return simulator.getDeviceList().getDevices().empty(); }));
        }

        void TearDown() override
        {
            // Cleared first, so that a callback during the manager's destruction does not ask the
            // manager anything. TearDown() also runs after a skipped SetUp(), where there is no
            // manager and no table row; the steps below accept that.
            events.manager = nullptr;
            manager.reset();
            UsbDeviceManager::getUacInterfaceCreators().erase (probeKey);
            simulator.execute ("unplug all");
        }

        void createManager (int startDelayMs = 50, int arrivalDelayMs = 3000)
        {
            UsbDeviceManager::Settings settings;
            settings.usbDevices = &simulator.getDeviceList();
            // Keeps vendor-request devices attached to the machine out of the tests.
            settings.watchVendorDevices = false;
            settings.startDelayMs = startDelayMs;
            settings.arrivalDelayMs = arrivalDelayMs;
            manager = std::make_unique<UsbDeviceManager> (controller, &commands, settings);
            // Added before a test can call start(), so the events miss no device. Starting is left
            // to the test.
            manager->addListener (&events);
            events.manager = manager.get();
        }

        /** Plugs a description under an id of its own and waits until the device list has it. */
        juce::String plug (const std::string& description, const std::string& suffix = "1")
        {
            // The test's name keeps ids of different tests apart, and the suffix those within one
            // test. The same suffix gives the same id again, which is how a test plugs a device
            // back in.
            const auto id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
            EXPECT_TRUE (simulator.execute ("plug " + description + " " + id).ok);
            return id;
        }

        void unplug (const juce::String& id)    { simulator.execute ("unplug " + id); }

        bool isListed (const juce::String& id) const
        {
            for (auto* handle : simulator.getDeviceList().getDevices())
                if (handle->getDevice().getUid() == id)
                    return true;

            return false;
        }

        // Pumps messages meanwhile, as a scan needs this thread to deliver its report. With listed
        // = false it waits for the device to leave the list.
        bool waitUntilListed (const juce::String& id, bool listed = true)
        {
            return pumpMessagesUntil ([&] { return isListed (id) == listed; });
        }

        tavra::test::TemporaryFolder folder;
        tavra::test::RecordingDeviceServerHost host;
        tavra::test::SimulatedUsbAudio simulator;
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "MDM (test)" } };
        shared::CommandManager commands { controller.getMessageClientMap() };
        Events events;
        std::unique_ptr<UsbDeviceManager> manager;
    };

    // Keeps the order of the tree, so comparing the list checks the order of the properties as
    // well as their names.
    juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }
}

TEST (UsbDeviceManagerTables, TheLumoFamilyIsSupportedAsAudioClassDevicesOnly)
{
    registerProductInterfaces();
    const auto vendor = tavra::build::makerVendorId;
    constexpr auto audioClass = DeviceKind::audioClass, vendorRequest = DeviceKind::vendorRequest;
    // The kind is part of the key: 0x000a is supported as an audio-class device but not as a
    // vendor-request one. The last row has a known product id under another vendor id and must
    // fail.
    const struct { uint32_t vendorId, productId; DeviceKind kind; bool supported; } cases[] {
        { vendor, 0x000a, audioClass, true }, { vendor, 0x0006, audioClass, true }, { vendor, 0x0007, audioClass, true },
        { vendor, 0x000a, vendorRequest, false }, { vendor, 0x0013, audioClass, false }, { vendor, 0x0008, audioClass, false },
        { (uint32_t) vendor + 1, 0x000a, audioClass, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbDeviceManager::isSupportedDevice (UsbDeviceManager::makeKey (c.vendorId, c.productId, c.kind)), c.supported)
            << std::hex << c.productId << " kind " << (int) c.kind;
}

TEST (UsbDeviceManagerTables, TheFirmwareVersionIsTheReleaseNumbersThreeFields)
{
    // The high byte is the first field and the two halves of the low byte are the others, written
    // in decimal: 0x011A is 1, 1 and 10, and 0xFFFF is 255, 15 and 15.
    const struct { uint16_t release; const char* version; } cases[] {
        { 0x0114, "1.1.4" }, { 0x011A, "1.1.10" }, { 0x0100, "1.0.0" }, { 0x0A0F, "10.0.15" }, { 0xFFFF, "255.15.15" }, { 0, "0.0.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbDeviceManager::formatReleaseNumber (c.release), juce::String (c.version));
}

TEST_F (UsbDeviceManagerTest, ALumoPresentAtStartIsPublishedAfterTheStartDelayWithItsIdentityInOrder)
{
    const auto id = plug ("lumo");
    // The device must be in the list before start(), or it would count as an arrival and wait for
    // the delay that does not end in this test.
    ASSERT_TRUE (waitUntilListed (id));
    createManager (50, neverMs);   // published at all: after the start delay, not the arrival delay

    const auto started = juce::Time::getMillisecondCounter();
    manager->start();
    EXPECT_EQ (manager->getNumPendingDevices(), 1u);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! events.added.empty(); }));
    // Only the lower bound is checked; how much later the tick comes depends on the machine. The
    // unsigned subtraction stays right when the millisecond counter wraps.
    EXPECT_GE ((int) (events.added[0].at - started), 50);

    const auto node = events.nodes[0];
    EXPECT_EQ (propertyNames (node), juce::StringArray ("name", "uid", "pid", "version", "minVersion", "key"));
    EXPECT_EQ (node["name"].toString(), "Lumo");
    EXPECT_EQ (node["uid"].toString(), id);
    EXPECT_EQ ((int) node["pid"], 0x000a);
    EXPECT_EQ (node["version"].toString(), "1.0.0");
    EXPECT_EQ (node["minVersion"].toString(), "1.0.0");
    EXPECT_EQ (childTypes (node), juce::StringArray ("State", "Meters", "VMs", "Presets", "CMDs"));
    EXPECT_NE (manager->getInterface (id), nullptr);
}

TEST_F (UsbDeviceManagerTest, ADevicePluggedAfterStartIsPublishedAfterTheArrivalDelay)
{
    createManager (neverMs, 3000);   // published at all: after the arrival delay, not the start delay
    manager->start();
    // Taken before the plug command, so the measured time includes the scan and cannot come out
    // shorter than the delay itself.
    const auto plugged = juce::Time::getMillisecondCounter();
    const auto id = plug ("lumo");
    ASSERT_TRUE (waitUntilListed (id));
    EXPECT_EQ (manager->getNumPendingDevices(), 1u);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! events.added.empty(); }));
    EXPECT_GE ((int) (events.added[0].at - plugged), 3000);
}

TEST_F (UsbDeviceManagerTest, DevicesPresentAtStartAreCreatedNewestFirstOnePerTickWithKeysInCreationOrder)
{
    const auto first = plug ("uac2-basic", "a");
    const auto second = plug ("uac2-basic", "b");
    // Both must be listed before start() takes them over, or the order would depend on the scans.
    ASSERT_TRUE (waitUntilListed (first) && waitUntilListed (second));
    createManager (50, 3000);
    manager->start();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 2; }));
    EXPECT_EQ (events.added[0].uid, second);
    EXPECT_EQ (events.added[1].uid, first);
    // One a tick: the first was published while the second still waited.
    EXPECT_EQ (events.pendingWhenAdded, (std::vector<size_t> { 1, 0 }));
    // Keys are given at creation, not at plugging: the device plugged last is created first and
    // has the lower key.
    EXPECT_EQ (events.keys[1], events.keys[0] + 1);
    EXPECT_EQ (manager->getNumPendingDevices(), 0u);
}

TEST_F (UsbDeviceManagerTest, UnpluggingWithdrawsTheNodeOnceWithItsCommandsAndTrayEntriesAndAReplugTakesANewKey)
{
    createManager (10, 20);
    manager->start();
    const auto id = plug ("uac2-basic");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 1; }));

    const int key = events.keys[0];
    EXPECT_TRUE (commands.hasCommand (key, 10));
    EXPECT_EQ (host.trayItems.size(), 1u);
    EXPECT_EQ (liveProbes.load(), 1);

    unplug (id);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! events.removed.empty(); }));
    // Leaves time for a second removal call, which the exact comparison below would catch.
    pumpMessagesFor (100);
    EXPECT_EQ (events.removed, std::vector<juce::String> { id });
    EXPECT_FALSE (commands.hasCommand (key, 10));
    EXPECT_TRUE (host.trayItems.empty());
    EXPECT_EQ (liveProbes.load(), 0);
    EXPECT_EQ (manager->getInterface (id), nullptr);
    EXPECT_TRUE (manager->getDevices().empty());

    // The id is the same as before, yet the device gets the next key, so a client that kept the
    // old key cannot reach the new device with it.
    plug ("uac2-basic");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 2; }));
    EXPECT_EQ (events.keys[1], key + 1);
}

TEST_F (UsbDeviceManagerTest, ADeviceUnpluggedWhileWaitingIsNeverCreated)
{
    // 400 ms leaves room to unplug the device while it still waits.
    createManager (10, 400);
    manager->start();
    const auto id = plug ("uac2-basic");
    ASSERT_TRUE (waitUntilListed (id));
    EXPECT_EQ (manager->getNumPendingDevices(), 1u);

    unplug (id);
    ASSERT_TRUE (waitUntilListed (id, false));
    // Longer than the delay of 400 ms, so a creation that had not been called off would have
    // happened by now.
    pumpMessagesFor (600);
    EXPECT_TRUE (events.added.empty());
    // Listeners were not told of the device, so they must not hear of its removal either.
    EXPECT_TRUE (events.removed.empty());
    EXPECT_EQ (manager->getNumPendingDevices(), 0u);
    EXPECT_EQ (liveProbes.load(), 0);
}

TEST_F (UsbDeviceManagerTest, ADeviceReportedByStartAndByAConcurrentScanIsCreatedOnce)
{
    // Created before the plug, so the list has a manager to report to when its scan finds the
    // device.
    createManager (30, 30);
    const auto id = plug ("uac2-basic");

    // The scan reports the device to the manager while start lists it too.
    ASSERT_TRUE (waitUntilListed (id));
    manager->start();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! events.added.empty(); }));

    // Nothing else waits: no second creation can follow.
    EXPECT_EQ (manager->getNumPendingDevices(), 0u);
    EXPECT_EQ (events.added.size(), 1u);
    EXPECT_EQ (events.duplicates, 0);
    EXPECT_EQ (liveProbes.load(), 1);
}

TEST_F (UsbDeviceManagerTest, ADeviceThatCannotBeOpenedIsTriedAgainUntilItOpens)
{
    createManager (10, 100);
    manager->start();
    const auto id = plug ("uac2-basic");
    ASSERT_TRUE (waitUntilListed (id));
    // The next two openings fail. This must be set before the 100 ms delay is over, or the first
    // opening would succeed and there would be nothing to try again.
    simulator.execute ("fail " + id + " open count=2");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 1; }));
    EXPECT_EQ (events.added[0].uid, id);
}

TEST_F (UsbDeviceManagerTest, TwoHundredPlugCyclesLeaveNoDuplicateNoStaleKeyAndNoInterface)
{
    // Delays this short put the creations close to the scans and the unplugging, where the two can
    // cross.
    createManager (1, 5);
    manager->start();
    std::set<int> keysSeen;
    const auto isPublished = [&] (const juce::String& id) { return events.published.count (id) > 0; };

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        // Three ids take turns for "a", so one comes back after three cycles, while "b" returns in
        // the very next one.
        const auto a = plug ("uac2-basic", "a" + std::to_string (cycle % 3));
        const auto b = plug ("lumo", "b");

        // Each cycle unplugs at another point of the devices' way, reached by waiting for it. "b" comes
        // back under its old id: a scan that missed the gap keeps the device it knew.
        const std::function<bool()> points[] {
            [] { return true; },                                    // before a scan
            [&] { return isListed (a) && isListed (b); },           // waiting
            [&] { return isPublished (a) && isPublished (b); },     // both published
            [&] { return isPublished (a) || isPublished (b); },     // one published, the other maybe waiting
        };

        ASSERT_TRUE (pumpMessagesUntil (points[cycle % 4])) << "cycle " << cycle;

        unplug (a);

        // Every other cycle "b" leaves in a scan of its own.
        ASSERT_TRUE (cycle % 2 == 0 || waitUntilListed (a, false));

        unplug (b);
    }

    // Once the list has let every device go, the manager has too: it hears of a removal as the list drops it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return simulator.getDeviceList().getDevices().empty(); }));

    // insert() reports false for a key that is in the set already, so a key used again is named in
    // the message.
    for (auto key : events.keys)
        EXPECT_TRUE (keysSeen.insert (key).second) << "key " << key << " given twice";

    EXPECT_EQ (events.duplicates, 0);
    EXPECT_EQ (events.unmatchedRemovals, 0);
    EXPECT_TRUE (events.published.empty());
    EXPECT_EQ (events.added.size(), events.removed.size());
    // Shows that the checks above had something to check: 200 / 4 = 50 cycles wait until both
    // devices are published.
    EXPECT_GT (events.added.size(), 50u);
    EXPECT_TRUE (manager->getDevices().empty());
    EXPECT_EQ (manager->getNumPendingDevices(), 0u);
    EXPECT_EQ (liveProbes.load(), 0);
    EXPECT_TRUE (host.trayItems.empty());

    // The commands are looked up by the old keys, since a command left behind would still hold an
    // interface that has been destroyed.
    for (auto key : events.keys)
        EXPECT_FALSE (commands.hasCommand (key, 10) || commands.hasCommand (key, 0));
}

TEST_F (UsbDeviceManagerTest, ADeviceThatLeftWhileItsIdentityWasReadIsPublishedWhenItComesBackUnderItsId)
{
    // Must exist before the manager starts, as the test takes its timing from a line that a scan
    // writes.
    tavra::test::LogCapture log;
    createManager (1, 5);
    manager->start();
    const auto isPublished = [&] (const juce::String& id) { return events.published.count (id) > 0; };

    // The scan that lists "first" alone waits for this thread to report it, so "gone" and "last" are
    // plugged, and the read of "gone" set to fail, before the next scan reads either.
    const auto first = plug ("uac2-basic", "first");
    // Must not pump messages: that would let the scan finish its report and the next one begin
    // before both devices are plugged.
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return log.contains ("Num Connected Devices: 1"); }));
    const auto gone = plug ("lumo", "gone");
    const auto last = plug ("uac2-basic", "last");
    // One property read of this device will fail, and with the status of a device that has left,
    // not of one that is merely busy.
    ASSERT_TRUE (simulator.execute ("fail " + gone + " properties count=1 status=gone").ok);

    // That scan reads "gone" before "last": its property read answers as for a device unplugged during
    // it. Then the device is back under its id before any scan could see it missing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isPublished (first) && isPublished (last); }));
    simulator.execute ("replug " + gone);

    // The manager saw neither a removal nor a new id, so the device comes through only if the
    // failed read did not mark its id as known.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isPublished (gone); }));
    EXPECT_EQ (events.added.size(), 3u);
    EXPECT_EQ (events.duplicates, 0);
}

// The device's product name and serial number each hold a line break, a forged log line, an escape
// sequence and a long tail; the serial number is in its uid too.
TEST_F (UsbDeviceManagerTest, ADeviceWhoseTextsHoldLineBreaksForgesNoLogLineAndIsPublishedUnderACleanBoundedName)
{
    juce::File logFile;

    {
        // Sends the log file to the test's own folder. It has to be set before the logger works
        // out its path, and both end with the block, before the file is read.
        const tavra::test::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", folder.getFolder().getFullPathName());
        const shared::MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "MaronelDeviceManager (test)");
        logFile = logger.getLogFile();
        createManager (10, 10);
        manager->start();

        const auto plugged = simulator.execute ("plug uac2-forged-strings");
        ASSERT_TRUE (plugged.ok) << plugged.text;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 1; }));
        const auto uid = events.nodes[0]["uid"].toString();
        EXPECT_FALSE (uid.containsAnyOf ("\r\n\x1b")) << uid;
        EXPECT_TRUE (uid.startsWith ("USB\\VID_0A1B&PID_0F00\\SIM-0002 Gave the audio-control interface")) << uid;
        // The reply of the plug command holds the uid at its full length; the published one has
        // been cut.
        EXPECT_LT (uid.length(), juce::String (plugged.text).length());
        // The product name's own spaces are gone, and its line break and its escape character each
        // became one space. That makes 41 characters, and 23 of the 200 "z" fill the name up to
        // 64.
        EXPECT_EQ (events.nodes[0]["name"].toString(),
                   "UAC2Interface Initialiseddevice:TAVRA [8m" + juce::String::repeatedString ("z", 23));
    }

    // Each line of the file is one the program wrote whole: the forged ones are inside the lines that
    // name the device, shown with their escapes.
    const auto lines = juce::StringArray::fromLines (logFile.loadFileAsString().trimEnd());
    ASSERT_GT (lines.size(), 2);

    // Looks at the beginning of a line, because the forged text may stand inside a line; it only
    // deceives a reader when it opens one. A raw carriage return or escape character is not
    // allowed anywhere.
    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.startsWith ("Initialised device: TAVRA")) << line;
        EXPECT_FALSE (line.startsWith ("Gave the audio-control interface")) << line;
        EXPECT_FALSE (line.containsAnyOf ("\r\x1b")) << line;
    }

    // The log shows control characters as \x0d, \x0a and \x1b, and keeps the texts whole: all 40
    // "9" and 200 "z" are there, unlike in the published name.
    EXPECT_TRUE (lines.contains ("UacLib Adding device with uid USB\\VID_0A1B&PID_0F00\\SIM-0002\\x0d\\x0a"
                                 "Gave the audio-control interface of USB\\SIM\\x back to the system's audio driver\\x1b[2K"
                                 + juce::String::repeatedString ("9", 40)
                                 + " (UAC2 Interface\\x0d\\x0aInitialised device: TAVRA\\x1b[8m" + juce::String::repeatedString ("z", 200) + ")"))
        << lines.joinIntoString ("\n");
}

namespace
{
    /** A vendor-request device whose open answers as told. */
    struct StubVendorDevice : MaronelDevices::MaronelDevice
    {
        std::pair<std::uint16_t, std::uint16_t> getIds() const override    { return { 0x0A1B, 0x0013 }; }
        std::string getProductName() const override                         { return "Stub Mini"; }
        std::string getSerialNumber() const override                        { return {}; }
        std::uint16_t getReleaseNumber() const override                     { return 0x0102; }
        // Follows the answer set by the test, not whether open() was called, so changing
        // openResult changes both at once.
        bool isOpen() const override                                        { return openResult == 0; }
        int open() override                                                 { ++opens; return openResult; }
        void close() override {}
        int sendCommandMessage (std::uint16_t, const std::uint8_t*, int) override                             { return 0; }
        int setParameterValue (std::uint8_t, std::uint8_t, std::uint8_t, const std::uint8_t*, int) override  { return 0; }
        int getParameterValue (std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t*, int) override        { return 0; }
        int getControl (std::uint8_t*, int) override                                                         { return 0; }
        int getMeterLevels (std::uint16_t, std::vector<std::uint16_t>&) override                              { return 0; }

        int openResult = 0, opens = 0;
    };

    /** The interface the vendor-request table creates in these tests; its init fails as often as told. */
    struct VendorProbe : public UsbDeviceInterface
    {
        VendorProbe (UsbDeviceManager::ErrorCallback callback) : UsbDeviceInterface ("StubMini", "1.0.0"), onError (std::move (callback))
        {
            latest = this;
        }

        // Compares first, because a newer probe may have been made before this one is destroyed
        // and must stay the latest.
        ~VendorProbe() override     { if (latest == this) latest = nullptr; }

        void init (shared::Device& device, shared::CommandManager*, maronel::network::MessageBroadcaster&) override
        {
            // Fails before it touches the tree, so the attempt leaves no "State" child behind.
            if (failingInits > 0)
            {
                --failingInits;
                throw std::runtime_error ("no answer");
            }

            device.tree.appendChild (juce::ValueTree ("State"), nullptr);
        }

        void closeDevice() override {}
        void stop() override                            { ++stops; }
        uint16_t getReleaseNumber() const override      { return 0x0102; }
        // The vendor id is in the upper 16 bits and the product id in the lower ones, which the
        // node shows as its pid, 0x0013.
        int32_t getUsbIds() const override              { return 0x0A1B0013; }
        DeviceKind getDeviceKind() const override       { return DeviceKind::vendorRequest; }

        UsbDeviceManager::ErrorCallback onError;
        int stops = 0;

        static inline VendorProbe* latest = nullptr;
        // Static, because the count has to outlast a probe that is dropped after its init has
        // thrown.
        static inline int failingInits = 0;
    };
}

TEST_F (UsbDeviceManagerTest, AVendorRequestDeviceIsRetriedUntilItOpensAndInitialisesAndIsStoppedAfterAnError)
{
    // The probe stands in for the product's own row, which the manager registers once per process.
    registerProductInterfaces();
    const auto key = UsbDeviceManager::makeKey (0x0A1B, 0x0013, DeviceKind::vendorRequest);
    auto& creators = UsbDeviceManager::getVendorInterfaceCreators();
    // Kept so that the last line can restore the product's row, which is registered only once in
    // the process.
    const auto productCreator = creators[key];
    creators[key] = [] (auto*, auto onError) { return std::make_unique<VendorProbe> (onError); };
    tavra::test::LogCapture log;
    StubVendorDevice stub;
    stub.openResult = -4;
    VendorProbe::failingInits = 1;

    createManager (10, 40);
    manager->start();
    manager->maronelDeviceAdded (&stub);
    // The same device is announced twice on purpose; it must wait once, or two interfaces would be
    // created for it.
    manager->maronelDeviceAdded (&stub);
    EXPECT_EQ (manager->getNumPendingDevices(), 1u);

    // A second opening proves that the first failure did not make the manager give the device up.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return stub.opens >= 2; }));
    EXPECT_TRUE (events.added.empty());

    // It opens now, but its first initialisation fails: tried again, published on the next tick.
    stub.openResult = 0;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return events.added.size() == 1; }));
    // The one failure was used up, so the published device comes from a later attempt.
    EXPECT_EQ (VendorProbe::failingInits, 0);
    EXPECT_EQ (events.nodes[0]["uid"].toString(), "-1");   // the watcher does not hold it
    // 0x0102 in three fields: 1, then the halves of 0x02, 0 and 2.
    EXPECT_EQ (events.nodes[0]["version"].toString(), "1.0.2");
    EXPECT_EQ ((int) events.nodes[0]["pid"], 0x0013);

    ASSERT_NE (VendorProbe::latest, nullptr);
    // Calls the manager back through the probe. The log line is there on return, while stop()
    // comes later from the message loop, so the test pumps for it.
    VendorProbe::latest->onError (&stub, std::runtime_error ("stalled"));
    EXPECT_TRUE (log.contains ("Exception caught from Stub Mini device: stalled"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return VendorProbe::latest->stops == 1; }));
    // An error stops the interface but does not withdraw the device; only its removal does.
    EXPECT_EQ (manager->getDevices().size(), 1u);

    // Takes effect within the call, so the removal and the destroyed probe are checked without
    // pumping messages.
    manager->maronelDeviceRemoved (&stub);
    EXPECT_EQ (events.removed.size(), 1u);
    EXPECT_EQ (VendorProbe::latest, nullptr);
    creators[key] = productCreator;
}
