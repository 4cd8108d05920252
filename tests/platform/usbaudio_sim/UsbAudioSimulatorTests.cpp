/*
 * Checks the simulated USB audio driver from both of its sides inside one process. Text commands
 * play the world around the driver: they plug devices, turn knobs on them and choose how downloads
 * behave. The exported TUSBAUDIO functions play the host program, which must enumerate before it
 * can open a device by index and send requests to the handle. Both sides act on one machine held
 * by the loaded library, so the fixture empties it before and after each test. Two tests run the
 * command-line tool as a separate process over a socket.
 */
#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cstring>

namespace
{
    /** A path as one word of a text command, whatever spaces the checkout's path holds. */
    std::string quotedWord (const std::string& path)
    {
        return "\"" + path + "\"";
    }

    /** The simulated driver loaded into this test, reached through its exported functions only. */
    class UsbAudioSimulatorTest : public ::testing::Test
    {
    protected:
        // A failed ASSERT here keeps the test body from running, so the tests may use control and
        // library without checking them.
        void SetUp() override
        {
            control = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY);
            ASSERT_TRUE (control.isUsable());
            // Loading a library that the process already holds yields the same instance, so the
            // functions looked up here act on the machine that control commands.
            library = ::dlopen (USBAUDIO_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            ASSERT_TRUE (control.execute ("unplug all").ok);
        }

        // Runs after a failed assertion too, so the devices of a test that stopped halfway are
        // unplugged as well.
        void TearDown() override
        {
            control.execute ("unplug all");
            control.serve ("");
        }

        // Used with the decltype of a function declared in the API header. decltype does not
        // evaluate its operand, so the test takes the signature from the header without linking to
        // the driver, and the name in quotes picks the symbol.
        template <typename Function>
        Function* function (const char* name) const { return reinterpret_cast<Function*> (::dlsym (library, name)); }

        /** Enumerates and opens the device at an index. */
        TUsbAudioHandle openDevice (uint32_t index = 0) const
        {
            // Plugging alone does not change the driver's list, so the index means nothing until
            // this call has run.
            function<decltype (TUSBAUDIO_EnumerateDevices)> ("TUSBAUDIO_EnumerateDevices")();
            TUsbAudioHandle handle = 0;
            // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
            // returns a value. After a failure the handle that goes back is normally still 0.
            EXPECT_EQ (function<decltype (TUSBAUDIO_OpenDeviceByIndex)> ("TUSBAUDIO_OpenDeviceByIndex") (index, &handle), TSTATUS_SUCCESS);
            return handle;
        }

        /** The next record of a change queue, read as a host reads it, in hex. */
        std::string nextChangeRecord (TUsbAudioHandle handle, uint8_t entity, uint8_t selector) const
        {
            // A record reads selector, channel, a zero byte, entity: "06030005" is selector 6,
            // channel 3 of entity 5. In the tests "ff000000" comes from an empty queue and
            // "fe000000" stands for changes that were lost to overflow. Reading takes the record
            // off the queue.
            uint8_t record[4] {};
            uint32_t transferred = 0;
            function<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet")
                (handle, entity, TUSBAUDIO_REQUEST_CUR, selector, 0, record, 4, &transferred, 1000);
            return juce::String::toHexString (record, 4, 0).toStdString();
        }

        juce::File writeDescription (const juce::String& json) const
        {
            // Each call writes the same file, so a description must be plugged before the next one
            // is written over it.
            const auto file = folder.getChildFile ("device.json");
            file.replaceWithText (json);
            return file;
        }

        usbaudiosim::Control control;
        void* library = nullptr;
        tavra::test::TemporaryFolder folder;
    };
}

TEST_F (UsbAudioSimulatorTest, AcceptsTheApiVersionsFiveZeroToFiveEleven)
{
    // Tries both ends of the accepted range and the nearest version past its upper end, then the
    // major versions on either side.
    auto* check = function<decltype (TUSBAUDIO_CheckApiVersion)> ("TUSBAUDIO_CheckApiVersion");
    EXPECT_EQ (check (5, 0), TSTATUS_SUCCESS);
    EXPECT_EQ (check (5, 11), TSTATUS_SUCCESS);
    EXPECT_NE (check (5, 12), TSTATUS_SUCCESS);
    EXPECT_NE (check (4, 0), TSTATUS_SUCCESS);
    EXPECT_NE (check (6, 0), TSTATUS_SUCCESS);
}

TEST_F (UsbAudioSimulatorTest, AFirmwareDownloadRunsFinishesAndReturnsToIdle)
{
    auto* load = function<decltype (TUSBAUDIO_LoadFirmwareImageFromBuffer)> ("TUSBAUDIO_LoadFirmwareImageFromBuffer");
    auto* start = function<decltype (TUSBAUDIO_StartDfuDownload)> ("TUSBAUDIO_StartDfuDownload");
    auto* status = function<decltype (TUSBAUDIO_GetDfuStatus)> ("TUSBAUDIO_GetDfuStatus");
    auto* end = function<decltype (TUSBAUDIO_EndDfuProc)> ("TUSBAUDIO_EndDfuProc");
    auto* unload = function<decltype (TUSBAUDIO_UnloadFirmwareImage)> ("TUSBAUDIO_UnloadFirmwareImage");
    // With step=60 each status query moves the download on by 60 bytes, so the test sets the pace
    // and needs no waiting.
    ASSERT_TRUE (control.execute ("dfu normal step=60").ok);
    control.plug ("uac2-basic");
    openDevice();

    const std::vector<uint8_t> image (100, 7);
    // A start needs an image. This refusal and the two below must also leave no trace in the log
    // that is read at the end.
    EXPECT_EQ (start (0, 0, 0), TSTATUS_FAILED); // nothing loaded
    ASSERT_EQ (load (image.data(), 100, 0), TSTATUS_SUCCESS);
    // One image was loaded, at index 0, so index 1 names nothing.
    EXPECT_EQ (start (1, 0, 0), TSTATUS_INVALID_INDEX);
    ASSERT_EQ (start (0, 0, TUSBAUDIO_DFU_FLAG_MORE_IMAGES), TSTATUS_SUCCESS);
    EXPECT_EQ (start (0, 0, 0), TSTATUS_FAILED); // one download at a time

    // 99 is none of the states expected below, so a call that leaves it unwritten makes the
    // comparison fail.
    uint32_t state = 99;
    uint64_t done = 0, total = 0;
    ASSERT_EQ (status (&state, &done, &total, nullptr), TSTATUS_SUCCESS);
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_RUNNING);
    EXPECT_EQ (done, 60u);
    EXPECT_EQ (total, 100u);

    // The second query would reach 120 of 100 bytes, so the download is finished.
    status (&state, &done, &total, nullptr);
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_FINISHED);
    // The driver goes back to idle once the download has been ended and the image unloaded, in
    // this order.
    EXPECT_EQ (end(), TSTATUS_SUCCESS);
    EXPECT_EQ (unload(), TSTATUS_SUCCESS);
    status (&state, &done, &total, nullptr);
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_IDLE);

    // A single line, for the one start that was accepted. 0x10 is the flag passed to it, and the
    // sum is that of the image's bytes: 100 times 7.
    EXPECT_EQ (control.execute ("dfu-log").text, "start device=0 image=0 flags=0x10 size=100 sum=700\n");
}

TEST_F (UsbAudioSimulatorTest, PlugAndUnplugSignalThePlugAndPlayEventAndChangeTheNextEnumeration)
{
    // Non-blocking, so that a read with no signal waiting returns -1 and does not hang the test.
    const int event = ::eventfd (0, EFD_NONBLOCK);
    function<decltype (TUSBAUDIO_RegisterPnpNotification)> ("TUSBAUDIO_RegisterPnpNotification") (event, event, nullptr, 0, 0);
    auto* enumerate = function<decltype (TUSBAUDIO_EnumerateDevices)> ("TUSBAUDIO_EnumerateDevices");
    auto* count = function<decltype (TUSBAUDIO_GetDeviceCount)> ("TUSBAUDIO_GetDeviceCount");
    uint64_t signals = 0;

    EXPECT_EQ (control.plug ("uac2-basic"), "USB\\VID_0A1B&PID_0F00\\SIM-0001");
    // A second device of the same description gets a suffix, which keeps the instance ids
    // distinct.
    EXPECT_EQ (control.plug ("uac2-basic"), "USB\\VID_0A1B&PID_0F00\\SIM-0001&2");
    // An eventfd adds its signals up: one read returns 2 for the two plugs and sets the counter
    // back to zero.
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), (ssize_t) sizeof (signals));
    EXPECT_EQ (signals, 2u);

    EXPECT_EQ (count(), 0u); // the driver's list changes when it enumerates again
    enumerate();
    EXPECT_EQ (count(), 2u);

    // The name fits both plugged devices, yet one of them stays, as the count below shows.
    EXPECT_TRUE (control.unplug ("uac2-basic"));
    enumerate();
    EXPECT_EQ (count(), 1u);

    // Unregistering comes before the last unplug. The event still holds the signal of the first
    // unplug, which the first read takes; the second read shows that "unplug all" added none.
    function<decltype (TUSBAUDIO_UnregisterPnpNotification)> ("TUSBAUDIO_UnregisterPnpNotification")();
    control.execute ("unplug all");
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), (ssize_t) sizeof (signals)); // from the first unplug
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), -1);                          // nothing after unregistering
    ::close (event);
}

TEST_F (UsbAudioSimulatorTest, ARefusedDeviceIsListedWithItsPortAndReasonFromTheNextEnumerationUntilAllowed)
{
    auto* enumerate = function<decltype (TUSBAUDIO_EnumerateDevices)> ("TUSBAUDIO_EnumerateDevices");
    auto* count = function<decltype (TUSBAUDIO_GetRefusedDeviceCount)> ("TUSBAUDIO_GetRefusedDeviceCount");
    auto* info = function<decltype (TUSBAUDIO_GetRefusedDeviceInfo)> ("TUSBAUDIO_GetRefusedDeviceInfo");
    ASSERT_NE (info, nullptr);

    // Turns one entry into a text to compare: port and reason when the call succeeds, otherwise
    // "status" and the code, both codes in hex.
    const auto entry = [&] (uint32_t index)
    {
        char location[16] {};
        TUsbAudioStatus reason = 0;
        const auto status = info (index, location, sizeof (location), &reason);
        return status == TSTATUS_SUCCESS ? std::string (location) + " " + juce::String::toHexString ((int) reason).toStdString()
                                         : "status " + juce::String::toHexString ((int) status).toStdString();
    };

    // Without a word for the reason the refusal gets the default one, ee000041 below; "gone" gives
    // ee000006.
    ASSERT_TRUE (control.execute ("refuse 1-2").ok);
    ASSERT_TRUE (control.execute ("refuse 1-1.3 gone").ok);
    EXPECT_EQ (count(), 0u) << "the list changes when the driver enumerates again";

    enumerate();
    ASSERT_EQ (count(), 2u);
    // Entries stand in the order in which they were refused, not in the order of their ports: 1-2
    // comes before 1-1.3.
    EXPECT_EQ (entry (0), "1-2 ee000041");
    EXPECT_EQ (entry (1), "1-1.3 ee000006");
    // The list holds two entries, so index 2 is the first past its end.
    EXPECT_EQ (entry (2), "status ee000004");
    EXPECT_EQ (function<decltype (TUSBAUDIO_GetDeviceCount)> ("TUSBAUDIO_GetDeviceCount")(), 0u) << "refused devices are not in the device list";

    // One byte too few: "1-2" takes three characters and a terminating zero.
    char small[3] {};
    TUsbAudioStatus reason = 0;
    EXPECT_EQ (info (0, small, sizeof (small), &reason), TSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ (info (0, nullptr, 8, &reason), TSTATUS_INVALID_PARAMETER);

    ASSERT_TRUE (control.execute ("allow 1-2").ok);
    // The first "allow" took the port off the refused ones, so a second has nothing to lift and is
    // refused.
    EXPECT_FALSE (control.execute ("allow 1-2").ok);
    enumerate();
    ASSERT_EQ (count(), 1u);
    EXPECT_EQ (entry (0), "1-1.3 ee000006");

    // Unplugging everything also drops the refusal of 1-1.3, which was not allowed by name.
    control.execute ("unplug all");
    enumerate();
    EXPECT_EQ (count(), 0u);
}

TEST_F (UsbAudioSimulatorTest, AMachineOfItsOwnStartsAfreshEachTimeTheProcessAsksForOne)
{
    // What one test of a process leaves on its machine, the next must not find.
    auto* load = function<decltype (TUSBAUDIO_LoadFirmwareImageFromBuffer)> ("TUSBAUDIO_LoadFirmwareImageFromBuffer");
    // The lines up to the start of the download leave something behind of each kind: a plugged
    // device, an open handle, a changed ASIO state, a loaded image and a running download. The
    // checks after the fresh machine was asked for go through them in turn.
    auto* start = function<decltype (TUSBAUDIO_StartDfuDownload)> ("TUSBAUDIO_StartDfuDownload");
    auto* status = function<decltype (TUSBAUDIO_GetDfuStatus)> ("TUSBAUDIO_GetDfuStatus");
    auto* asio = function<decltype (TUSBAUDIO_GetASIOInstanceInfo)> ("TUSBAUDIO_GetASIOInstanceInfo");
    control.plug ("uac2-basic");
    const auto handle = openDevice();
    ASSERT_TRUE (control.execute ("asio none").ok);
    ASSERT_TRUE (control.execute ("dfu busy").ok);
    const std::vector<uint8_t> image (100, 7);
    ASSERT_EQ (load (image.data(), 100, 0), TSTATUS_SUCCESS);
    ASSERT_EQ (start (0, 0, 0), TSTATUS_SUCCESS);

    // Asks for a machine from the same library while the fixture's control still exists. The
    // function pointers taken above stay good, but now act on the fresh machine.
    const auto fresh = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY);
    ASSERT_TRUE (fresh.isUsable());
    EXPECT_EQ (fresh.execute ("list").text, "");
    EXPECT_EQ (fresh.execute ("calls").text, "");
    EXPECT_EQ (fresh.execute ("dfu-log").text, "");
    // Zero without an enumeration: the old list went with the old machine.
    EXPECT_EQ (function<decltype (TUSBAUDIO_GetDeviceCount)> ("TUSBAUDIO_GetDeviceCount")(), 0u);

    TUsbAudioDeviceProperties properties {};
    // The handle is unknown now, which is a different answer from TSTATUS_DEVICE_DISCONNECTED, the
    // one for a handle whose device was unplugged.
    EXPECT_EQ (function<decltype (TUSBAUDIO_GetDeviceProperties)> ("TUSBAUDIO_GetDeviceProperties") (handle, &properties),
               TSTATUS_INVALID_HANDLE);

    uint32_t state = 99;
    uint64_t done = 0, total = 0;
    ASSERT_EQ (status (&state, &done, &total, nullptr), TSTATUS_SUCCESS);
    // The running download of the old machine is gone, though nobody ended it or unloaded its
    // image.
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_IDLE);

    TUsbAudioAsioInstanceDetails details {};
    // "asio none" no longer holds: instance 0 answers again, with a buffer of 256 samples.
    ASSERT_EQ (asio (0, &details), TSTATUS_SUCCESS);
    EXPECT_EQ (details.currentBufferSizeSamples, 256u);

    // The program's list is the fresh machine's: registering tells it of no change.
    const int event = ::eventfd (0, EFD_NONBLOCK);
    uint64_t signals = 0;
    function<decltype (TUSBAUDIO_RegisterPnpNotification)> ("TUSBAUDIO_RegisterPnpNotification") (event, event, nullptr, 0, 0);
    // The descriptor is non-blocking, so -1 means that registering raised no signal.
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), -1);
    function<decltype (TUSBAUDIO_UnregisterPnpNotification)> ("TUSBAUDIO_UnregisterPnpNotification")();
    ::close (event);
}

TEST_F (UsbAudioSimulatorTest, AProgramThatRegistersAfterItsListChangedIsToldAtOnce)
{
    // The device server enumerates, then registers: a device plugged in between must not go unheard.
    auto* enumerate = function<decltype (TUSBAUDIO_EnumerateDevices)> ("TUSBAUDIO_EnumerateDevices");
    auto* registerEvents = function<decltype (TUSBAUDIO_RegisterPnpNotification)> ("TUSBAUDIO_RegisterPnpNotification");
    const int event = ::eventfd (0, EFD_NONBLOCK);
    uint64_t signals = 0;

    // Gives the program a list with no devices in it. The plug that follows makes this list out of
    // date before any event is registered.
    enumerate();
    control.plug ("uac2-basic");
    // Nothing is plugged after this call, so the one signal read below comes from registering
    // itself: the driver compares the program's list with the machine.
    registerEvents (event, event, nullptr, 0, 0);
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), (ssize_t) sizeof (signals));
    EXPECT_EQ (signals, 1u);

    // The list is up to date again, so registering a second time must raise no signal; otherwise a
    // program would enumerate for nothing.
    enumerate();
    registerEvents (event, event, nullptr, 0, 0);
    EXPECT_EQ (::read (event, &signals, sizeof (signals)), -1);

    function<decltype (TUSBAUDIO_UnregisterPnpNotification)> ("TUSBAUDIO_UnregisterPnpNotification")();
    ::close (event);
}

TEST_F (UsbAudioSimulatorTest, AHandleOfAnUnpluggedDeviceFailsAndAnIndexPastTheListIsRefused)
{
    control.plug ("uac2-basic", "ONE");
    const auto handle = openDevice();
    // The handle outlives its device. It answers that the device is disconnected until it is
    // closed, which still succeeds; after that the number is invalid, so a second close fails.
    control.unplug ("ONE");

    TUsbAudioDeviceProperties properties {};
    EXPECT_EQ (function<decltype (TUSBAUDIO_GetDeviceProperties)> ("TUSBAUDIO_GetDeviceProperties") (handle, &properties),
               TSTATUS_DEVICE_DISCONNECTED);
    EXPECT_EQ (function<decltype (TUSBAUDIO_CloseDevice)> ("TUSBAUDIO_CloseDevice") (handle), TSTATUS_SUCCESS);
    EXPECT_EQ (function<decltype (TUSBAUDIO_CloseDevice)> ("TUSBAUDIO_CloseDevice") (handle), TSTATUS_INVALID_HANDLE);

    TUsbAudioHandle other = 0;
    // No enumeration ran since the unplug, so index 0 still names the device that went away,
    // whereas index 7 was never in the list. The two cases get different statuses.
    EXPECT_EQ (function<decltype (TUSBAUDIO_OpenDeviceByIndex)> ("TUSBAUDIO_OpenDeviceByIndex") (0, &other), TSTATUS_DEVICE_DISCONNECTED);
    EXPECT_EQ (function<decltype (TUSBAUDIO_OpenDeviceByIndex)> ("TUSBAUDIO_OpenDeviceByIndex") (7, &other), TSTATUS_INVALID_INDEX);
}

TEST_F (UsbAudioSimulatorTest, GetRangeAnswersTheSubRangesInTheControlsWidth)
{
    control.plug ("uac2-basic");
    const auto handle = openDevice();
    uint8_t reply[64] {};
    uint32_t transferred = 0;

    // The buffer is larger than the answer, so transferred has to report the answer's true length.
    ASSERT_EQ (function<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet")
                   (handle, 11, TUSBAUDIO_REQUEST_RANGE, 2, 1, reply, sizeof (reply), &transferred, 1000),
               TSTATUS_SUCCESS);

    // One sub-range of 16-bit values: -127 dB to 0 dB in steps of 1 dB.
    const uint8_t expected[] = { 0x01, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x01 };
    // All values are little-endian. Two bytes hold the number of sub-ranges, then come minimum,
    // maximum and step of two bytes each, which makes 2 + 3 * 2 = 8. Levels count in 1/256 dB:
    // 0x8100 is -32512, or -127 dB, and 0x0100 is 1 dB.
    ASSERT_EQ (transferred, sizeof (expected));
    EXPECT_EQ (std::memcmp (reply, expected, sizeof (expected)), 0);
}

TEST_F (UsbAudioSimulatorTest, TheRequestLogKeepsTheLatestRequestsOnly)
{
    control.plug ("uac2-basic", "LOGGED");
    const auto handle = openDevice();
    auto* get = function<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet");
    uint8_t reply[4] {};
    uint32_t transferred = 0;

    // Five requests more than the log holds; its size must stop at 10000.
    for (int i = 0; i < 10005; ++i)
        get (handle, 10, TUSBAUDIO_REQUEST_CUR, 1, 0, reply, 4, &transferred, 1000);

    EXPECT_EQ (control.requestLog ("LOGGED").size(), 10000u);
}

TEST_F (UsbAudioSimulatorTest, TheLogNamesTheDeviceAsPlugDoesAndCanLeaveOutTheChangeQueueReads)
{
    // Plugged under an instance id of its own, so that "log tavra" below has to find the device by
    // the name of its description.
    control.plug ("tavra", "POLLED");
    const auto handle = openDevice();
    auto* get = function<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet");
    auto* set = function<decltype (TUSBAUDIO_AudioControlRequestSet)> ("TUSBAUDIO_AudioControlRequestSet");
    uint8_t record[4] {};
    uint32_t transferred = 0;
    const uint8_t quieter[] = { 0x00, 0xfb };

    // The TAVRA's change queue is unit 60, selector 13; a host reads it 200 times a second.
    for (int i = 0; i < 50; ++i)
        get (handle, 60, TUSBAUDIO_REQUEST_CUR, 13, 0, record, 4, &transferred, 1000);

    set (handle, 60, TUSBAUDIO_REQUEST_CUR, 13, 0, quieter, 2, &transferred, 1000);  // the queue stalls a SET: still no poll
    get (handle, 41, TUSBAUDIO_REQUEST_CUR, 2, 0, record, 1, &transferred, 1000);

    const auto everything = control.execute ("log tavra");
    ASSERT_TRUE (everything.ok) << everything.text;
    // 50 polls, the SET and the GET of entity 41.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (everything.text).trim()).size(), 52);
    // The name is matched whatever its case, and the path of the description file names the device
    // as well as the short name does.
    EXPECT_EQ (control.execute ("log TAVRA").text, everything.text);
    EXPECT_EQ (control.execute ("log " + quotedWord (std::string (USBAUDIO_SIM_DEVICES) + "/tavra.json")).text, everything.text);

    // The filter goes by the request and not by the address alone: the SET to entity 60, selector
    // 13 stays in the log although the reads of the same place are left out.
    const auto lines = juce::StringArray::fromLines (juce::String (control.execute ("log tavra --no-polling").text).trim());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    // Compared up to the start of the status, so the test does not depend on its value.
    EXPECT_TRUE (lines[0].startsWith ("SET CUR entity=60 selector=13 channel=0 length=2 data=00fb status=0x")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("GET CUR entity=41 selector=2 channel=0")) << lines[1];

    // An unknown option is answered with the usage line and not ignored, so a misspelt filter
    // can't pass for the full log.
    EXPECT_EQ (control.execute ("log tavra --polling").text, "usage: log <device> [--no-polling]");
    EXPECT_FALSE (control.execute ("log lumo").ok);
}

TEST_F (UsbAudioSimulatorTest, RefusesMalformedCommandsAndDescriptionsWithAReason)
{
    struct Case { std::string command; std::string reason; };
    // The closing brace is missing, so the file exists but can't be parsed.
    const auto badJson = writeDescription ("{ \"vendorId\": 1 ").getFullPathName().toStdString();
    const auto large = folder.getChildFile ("large.json");
    // Four MiB of blanks and two more characters. The text is valid JSON, so its size is the
    // reason left for refusing it.
    large.replaceWithText (juce::String::repeatedString (" ", 4 * 1024 * 1024) + "{}");
    // Each reason is a part of the reply, looked for anywhere in it. For the broken JSON that is
    // the file's path alone, which leaves the wording of the parse error open.
    const Case cases[] = {
        { "plug nonexistent-device",                 "no device description named nonexistent-device" },
        { "plug ../../no-such-folder/device.json",   "no device description file ../../no-such-folder/device.json" },
        { "plug " + quotedWord (badJson),            badJson },
        { "plug " + quotedWord (large.getFullPathName().toStdString()), "is larger than 4 MiB" },
        { "unplug NOBODY",                           "no plugged device NOBODY" },
        { "frobnicate",                              "unknown command frobnicate (try help)" },
        { "set x 1 2",                               "usage: set <device> <entity> <selector> <channel> <hex> [noqueue]" },
    };

    for (const auto& c : cases)
    {
        const auto reply = control.execute (c.command);
        EXPECT_FALSE (reply.ok) << c.command;
        EXPECT_NE (reply.text.find (c.reason), std::string::npos) << c.command << ": " << reply.text;
    }

    control.plug ("uac2-basic", "DEV");
    // These need a plugged device, so that the refusal comes from the rest of the command: an
    // entity number that does not fit a byte, half a byte of hex, an unknown operation, a count of
    // zero, and places that the device does not have.
    const std::string refused[] = { "set DEV 300 1 0 00", "set DEV 1 1 0 0", "fail DEV explode", "fail DEV request count=0",
                                    "get-mem DEV 58 64 1", "get DEV 99 1 0" };

    for (const auto& command : refused)
        EXPECT_FALSE (control.execute (command).ok) << command;
}

TEST_F (UsbAudioSimulatorTest, HelpListsEachCommandWithTheUsageItsRefusalsQuote)
{
    const auto help = control.execute ("help");
    ASSERT_TRUE (help.ok);
    // The line break in front lets the first line of the help be found like the others, by
    // searching for a break followed by the usage.
    const auto lines = "\n" + help.text;

    // Each command given far too many words answers with its usage line, which help lists.
    for (const std::string command : { "help", "plug", "unplug", "replug", "list", "set", "get", "set-mem", "get-mem",
                                       "notify", "clear-failures", "log", "clear-log", "asio", "calls", "clear-calls", "status",
                                       "refuse", "allow" })
    {
        const auto reply = control.execute (command + " 1 2 3 4 5 6 7 8");
        ASSERT_FALSE (reply.ok) << command;
        // rfind with position 0 tries the very start of the text and nothing further on, so this
        // asks whether the reply begins with the usage line.
        ASSERT_EQ (reply.text.rfind ("usage: " + command, 0), 0u) << reply.text;
        // Seven characters are dropped, the length of "usage: ", which the help does not print.
        EXPECT_NE (lines.find ("\n" + reply.text.substr (7)), std::string::npos) << reply.text;
    }

    // "fail" takes any number of key=value words, so it can't be given too many; it is given too
    // few instead.
    EXPECT_EQ (control.execute ("fail DEV").text, "usage: fail <device> <operation> [key=value ...]");
    EXPECT_NE (lines.find ("\nfail <device> <operation> [key=value ...]"), std::string::npos);
}

TEST_F (UsbAudioSimulatorTest, ADescriptionNeedsItsIdsAndWellFormedBytes)
{
    // Each text breaks one rule. 70000 does not fit 16 bits, and "0 9" has bytes of one digit. A
    // region at 65535 with two addresses would run on to 65536, whether it counts bytes or
    // records. One record of 8 bytes can't hold a size of 9. In the overlapping pair, 16 bytes in
    // records of 8 take addresses 0 and 1, and the second region starts at 1.
    const juce::String descriptions[] = {
        "{ \"productId\": 1 }",
        "{ \"vendorId\": 1, \"productId\": 70000 }",
        "{ \"vendorId\": 1, \"productId\": 1, \"configurationDescriptor\": \"0 9\" }",
        "{ \"vendorId\": 1, \"productId\": 1, \"controls\": [ { \"entity\": 1, \"selector\": 1 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"memory\": [ { \"entity\": 1, \"offset\": 65535, \"size\": 2 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"memory\": [ { \"entity\": 1, \"offset\": 65535, \"recordSize\": 8, \"records\": 2 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"memory\": [ { \"entity\": 1, \"recordSize\": 0, \"size\": 2 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"memory\": [ { \"entity\": 1, \"recordSize\": 8, \"records\": 1, \"size\": 9 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"memory\": [ { \"entity\": 1, \"offset\": 0, \"recordSize\": 8, \"size\": 16 },"
                                                          " { \"entity\": 1, \"offset\": 1, \"recordSize\": 8, \"size\": 8 } ] }",
        "{ \"vendorId\": 1, \"productId\": 1, \"controls\": [ { \"entity\": 1, \"selector\": 1, \"bytes\": \"\" } ] }",
        "[]",
    };

    for (const auto& json : descriptions)
        EXPECT_FALSE (control.execute ("plug " + quotedWord (writeDescription (json).getFullPathName().toStdString())).ok) << json;

    // The counterpart to the refusals: the two ids are enough for a description, and an id may be
    // written as a hex string. It goes through the same file, so the refusals above were not
    // caused by the path.
    EXPECT_TRUE (control.execute ("plug " + quotedWord (writeDescription ("{ \"vendorId\": \"0x0A1B\", \"productId\": 2 }").getFullPathName().toStdString())).ok);

    // Regions of different entities, or side by side, may share addresses.
    EXPECT_TRUE (control.execute ("plug " + writeDescription ("{ \"vendorId\": 1, \"productId\": 3, \"memory\": ["
                                                              " { \"entity\": 1, \"offset\": 0, \"recordSize\": 8, \"size\": 16 },"
                                                              " { \"entity\": 1, \"offset\": 2, \"recordSize\": 8, \"size\": 8 },"
                                                              " { \"entity\": 2, \"offset\": 0, \"size\": 8 } ] }").getFullPathName().toStdString()).ok);
}

TEST_F (UsbAudioSimulatorTest, ADescriptionWrittenAgainBetweenPlugsIsReadAgain)
{
    // Of one size, written at once: only the text tells the two apart.
    const auto file = writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"name\": \"first\" }").getFullPathName().toStdString();
    ASSERT_EQ (control.plug (file, "ONE"), "ONE");
    // Written over the same path while ONE is still plugged. "first" and "other" have the same
    // number of letters, which keeps the file's size the same.
    writeDescription ("{ \"vendorId\": 1, \"productId\": 2, \"name\": \"other\" }");
    ASSERT_EQ (control.plug (file, "TWO"), "TWO");
    // The file has not changed since TWO was plugged, so this plug must give the same description
    // again.
    ASSERT_EQ (control.plug (file, "THREE"), "THREE");

    // ONE keeps the description it was plugged with; a changed file affects later plugs, not
    // devices already there.
    EXPECT_EQ (control.execute ("list").text, "ONE name=first vid=0x0001 pid=0x0001 handles=0 queued=0\n"
                                              "TWO name=other vid=0x0001 pid=0x0002 handles=0 queued=0\n"
                                              "THREE name=other vid=0x0001 pid=0x0002 handles=0 queued=0\n");
}

TEST_F (UsbAudioSimulatorTest, MemoryAddressesCountRecordsOfTheRegion)
{
    // Four records of 4 bytes span the addresses 16 to 19, one address to a record, but only 10 of
    // the 16 bytes have data.
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"memory\": ["
                                    " { \"entity\": 9, \"offset\": 16, \"recordSize\": 4, \"records\": 4, \"bytes\": \"00 01 02 03 04 05 06 07 08 09\" } ] }")
                      .getFullPathName().toStdString(), "MEM");

    struct Case { std::string command; bool ok; std::string reply; };
    // The cases run in order on one device, so the write at 17 shows in the later read at 16.
    // Address 17 starts at byte (17 - 16) * 4 = 4, hence "0405"; 18 starts at byte 8 and finds two
    // bytes, and 19 starts at byte 12, past the data. The last write would end at byte 11, beyond
    // the 10 bytes of data, and is refused although the span reaches to 16.
    const Case cases[] = {
        { "get-mem MEM 9 16 64",       true,  "00010203040506070809" },   // a read runs on over the records
        { "get-mem MEM 9 17 2",        true,  "0405" },
        { "get-mem MEM 9 18 4",        true,  "0809" },                   // short at the end of the data
        { "get-mem MEM 9 19 4",        true,  "-" },                      // inside the span, past the data
        { "get-mem MEM 9 20 4",        false, "" },                       // past the span: a stall
        { "get-mem MEM 9 15 4",        false, "" },
        { "set-mem MEM 9 17 aabbccdd", true,  "" },
        { "get-mem MEM 9 16 10",       true,  "00010203aabbccdd0809" },
        { "set-mem MEM 9 18 aabbcc",   false, "" },                       // must fit in the region
    };

    for (const auto& c : cases)
    {
        const auto reply = control.execute (c.command);
        EXPECT_EQ (reply.ok, c.ok) << c.command << ": " << reply.text;

        // For a refused command the refusal is what counts; the wording of its reply is not
        // compared.
        if (c.ok)
        {
            EXPECT_EQ (reply.text, c.reply) << c.command;
        }
    }
}

TEST_F (UsbAudioSimulatorTest, AVariableWidthControlKeepsItsWidthWhateverLengthIsWritten)
{
    // The initial bytes, seven letters and a zero, set the width of the control to 8.
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"controls\": ["
                                    " { \"entity\": 5, \"selector\": 6, \"bytes\": \"41 42 43 44 45 46 47 00\", \"variableWidth\": true } ] }")
                      .getFullPathName().toStdString(), "TEXT");
    const auto handle = openDevice();
    auto* set = function<decltype (TUSBAUDIO_AudioControlRequestSet)> ("TUSBAUDIO_AudioControlRequestSet");
    uint32_t transferred = 0;
    const uint8_t name[] = { 'X', 'Y', 0 };
    // One byte more than the control's width of 8.
    const uint8_t tooLong[9] {};

    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, name, sizeof (name), &transferred, 1000), TSTATUS_SUCCESS);
    EXPECT_EQ (transferred, 3u);
    // The write replaces the whole value: the bytes after the three written ones are zero, not the
    // old 44 45 46 47.
    EXPECT_EQ (control.execute ("get TEXT 5 6 0").text, "5859000000000000");
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, tooLong, sizeof (tooLong), &transferred, 1000), TSTATUS_REQUEST_STALLED);
    // A write of no bytes stalls too, so it can't be used to clear the text.
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, name, 0, &transferred, 1000), TSTATUS_REQUEST_STALLED);

    // The device's own change of the text is padded the same way.
    EXPECT_TRUE (control.execute ("set TEXT 5 6 0 5a").ok);
    EXPECT_EQ (control.execute ("get TEXT 5 6 0").text, "5a00000000000000");
}

TEST_F (UsbAudioSimulatorTest, AControlWrittenNarrowerThanItIsReadStoresTheValueExtendedToItsWidth)
{
    // The control is read as 4 bytes and written as 2; "signed" makes the missing upper bytes
    // repeat the sign.
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"controls\": ["
                                    " { \"entity\": 5, \"selector\": 13, \"size\": 4, \"signed\": true, \"setSize\": 2 } ] }")
                      .getFullPathName().toStdString(), "NARROW");
    const auto handle = openDevice();
    auto* set = function<decltype (TUSBAUDIO_AudioControlRequestSet)> ("TUSBAUDIO_AudioControlRequestSet");
    uint32_t transferred = 0;
    // Little-endian 0xf600, which is -2560, or -10 dB in steps of 1/256 dB.
    const uint8_t minusTen[] = { 0x00, 0xf6 };
    const uint8_t whole[] = { 0x00, 0x0a, 0x00, 0x00 };

    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 13, 0, minusTen, sizeof (minusTen), &transferred, 1000), TSTATUS_SUCCESS);
    // The same -2560 in four bytes: the sign fills the upper half with ff. Filled with zeros it
    // would read as 62976.
    EXPECT_EQ (control.execute ("get NARROW 5 13 0").text, "00f6ffff");
    // The full width is refused even though the control is read in it: the write has to have the
    // length given by setSize.
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 13, 0, whole, sizeof (whole), &transferred, 1000), TSTATUS_REQUEST_STALLED);
}

TEST_F (UsbAudioSimulatorTest, ACountingControlCountsItsChannelsAndWritingZeroClearsThem)
{
    // Channel 0 counts channels 1 to 3 when they are non-zero, as the TAVRA's solo count does.
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"changeQueue\": { \"entity\": 9, \"selector\": 1 },"
                                    " \"controls\": ["
                                    " { \"entity\": 5, \"selector\": 6, \"channel\": 0, \"size\": 4, \"counts\": [1, 2, 3], \"range\": [[0, 0, 1]] },"
                                    " { \"entity\": 5, \"selector\": 6, \"channels\": [1, 2, 3], \"size\": 4, \"range\": [[0, 1, 1]] } ] }")
                      .getFullPathName().toStdString(), "SOLO");
    const auto handle = openDevice();
    auto* set = function<decltype (TUSBAUDIO_AudioControlRequestSet)> ("TUSBAUDIO_AudioControlRequestSet");
    auto* get = function<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet");
    uint32_t transferred = 0;
    // The values are 4 bytes wide, low byte first. Two lies outside the channels' range of 0 to 1
    // and is there to be refused.
    const uint8_t one[] = { 1, 0, 0, 0 }, zero[] = { 0, 0, 0, 0 }, two[] = { 2, 0, 0, 0 };

    auto nextRecord = [&] { return nextChangeRecord (handle, 9, 1); };

    // The host solos channel 2: the count changes on the device's side, which reports it.
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 2, one, 4, &transferred, 1000), TSTATUS_SUCCESS);
    EXPECT_EQ (nextRecord(), "06000005");
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 2, two, 4, &transferred, 1000), TSTATUS_REQUEST_STALLED);

    // The front panel solos channel 3: its record and the count's.
    EXPECT_TRUE (control.execute ("set SOLO 5 6 3 01000000").ok);
    EXPECT_EQ (nextRecord(), "06030005");
    EXPECT_EQ (nextRecord(), "06000005");
    // Channel 2, set by the host, and channel 3, set at the panel, are both non-zero, which makes
    // two.
    EXPECT_EQ (control.execute ("get SOLO 5 6 0").text, "02000000");
    EXPECT_EQ (nextRecord(), "ff000000");

    // Only 0 may be written to the count; it clears every counted channel and reports each.
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, one, 4, &transferred, 1000), TSTATUS_REQUEST_STALLED);
    EXPECT_EQ (set (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, zero, 4, &transferred, 1000), TSTATUS_SUCCESS);
    EXPECT_EQ (control.execute ("get SOLO 5 6 2").text, "00000000");
    EXPECT_EQ (control.execute ("get SOLO 5 6 3").text, "00000000");
    // Here the host wrote the count, so the count has no record and the channels it cleared do.
    // Channel 1 was zero all along and is not reported.
    EXPECT_EQ (nextRecord(), "06020005");
    EXPECT_EQ (nextRecord(), "06030005");
    EXPECT_EQ (nextRecord(), "ff000000");

    // Filled with nines, so that the zeros expected below must have come from the device.
    uint8_t count[4] { 9, 9, 9, 9 };
    EXPECT_EQ (get (handle, 5, TUSBAUDIO_REQUEST_CUR, 6, 0, count, 4, &transferred, 1000), TSTATUS_SUCCESS);
    EXPECT_EQ (juce::String::toHexString (count, 4, 0), "00000000");
}

TEST_F (UsbAudioSimulatorTest, AChangeThatDoesNotFitTheQueueGivesWayToOneOverflowRecordAndLaterChangesQueueAfterIt)
{
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"changeQueue\": { \"entity\": 9, \"selector\": 1, \"capacity\": 3 } }")
                      .getFullPathName().toStdString(), "SMALL");
    const auto handle = openDevice();

    // Four changes for three places: none of them comes back as it was queued.
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_TRUE (control.execute ("notify SMALL 5 6 " + std::to_string (channel)).ok) << channel;

    EXPECT_TRUE (control.execute ("notify SMALL 7 2 1").ok);
    // The overflow record and the change that came after it. An overflow does not close the queue
    // to later changes.
    EXPECT_TRUE (control.execute ("list").text.find ("queued=2") != std::string::npos) << control.execute ("list").text;

    // The overflow record comes out first, so the host hears of the loss before it reads newer
    // changes.
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "fe000000");
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "02010007");
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "ff000000");

    // Once read, the queue holds three again.
    for (int channel = 0; channel < 3; ++channel)
        control.execute ("notify SMALL 5 6 " + std::to_string (channel));

    // The record as it was queued, not an overflow: reading the queue empty gave back all three
    // places.
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "06000005");
}

TEST_F (UsbAudioSimulatorTest, AChangeWhoseRecordIsWaitingAlreadyIsNotQueuedAgain)
{
    // Two places for two channels: if each of the four changes below were queued, the third would
    // overflow and the first read would return "fe000000".
    control.plug (writeDescription ("{ \"vendorId\": 1, \"productId\": 1, \"changeQueue\": { \"entity\": 9, \"selector\": 1, \"capacity\": 2 },"
                                    " \"controls\": [ { \"entity\": 5, \"selector\": 6, \"channels\": 2, \"size\": 1 } ] }")
                      .getFullPathName().toStdString(), "KNOB");
    const auto handle = openDevice();

    // A knob turned through three values and another touched: two records, no overflow.
    for (const auto* value : { "01", "02", "03" })
        EXPECT_TRUE (control.execute (std::string ("set KNOB 5 6 0 ") + value).ok) << value;

    EXPECT_TRUE (control.execute ("set KNOB 5 6 1 01").ok);

    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "06000005");
    // The record of channel 0 has left the queue, so this change needs a new one. It goes behind
    // that of channel 1, which is still waiting.
    EXPECT_TRUE (control.execute ("set KNOB 5 6 0 04").ok);     // read already: queued again
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "06010005");
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "06000005");
    EXPECT_EQ (nextChangeRecord (handle, 9, 1), "ff000000");
    // A record says which control changed and not to what, so one record is enough for several
    // turns: the host reads the value afterwards and gets the latest.
    EXPECT_EQ (control.execute ("get KNOB 5 6 0").text, "04");
}

TEST_F (UsbAudioSimulatorTest, AnotherProcessPlugsAndUnplugsThroughTheControlSocket)
{
    const auto socket = folder.getChildFile ("sim.sock").getFullPathName();
    ASSERT_TRUE (control.serve (socket.toStdString()));

    // Runs the command-line tool to its end, hands back its exit code and puts what it printed
    // into output.
    auto runTool = [&] (const juce::String& arguments, juce::String& output)
    {
        juce::ChildProcess tool;
        auto command = juce::StringArray { USBAUDIO_SIM_CTL, "--socket", socket };
        // The words are split at blanks with no quote character, so an argument can't contain one.
        // The socket's path was added as an element of its own above and may.
        command.addTokens (arguments, " ", "");
        EXPECT_TRUE (tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reads until the tool closes its output, and only then waits for it to exit: waiting
        // first could block a tool whose output fills the pipe.
        output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (5000);
        return tool.getExitCode();
    };

    juce::String output;
    EXPECT_EQ (runTool ("plug uac2-basic FROM-SHELL", output), 0u) << output;
    EXPECT_NE (control.execute ("list").text.find ("FROM-SHELL name=uac2-basic"), std::string::npos);

    // Bytes 00 fe are 0xfe00, or -2 dB in steps of 1/256 dB. The value is written through the
    // socket and read back in this process, which shows that both reach the same machine.
    EXPECT_EQ (runTool ("set FROM-SHELL 11 2 1 00fe", output), 0u) << output;
    EXPECT_EQ (control.execute ("get FROM-SHELL 11 2 1").text, "00fe");

    // A refused command is exit code 1, with the driver's reason in the output, so that a shell
    // script can tell it from success.
    EXPECT_EQ (runTool ("unplug NOBODY", output), 1u);
    EXPECT_TRUE (output.contains ("no plugged device NOBODY"));

    EXPECT_EQ (runTool ("unplug FROM-SHELL", output), 0u) << output;
    EXPECT_EQ (control.execute ("list").text, "");

}

TEST_F (UsbAudioSimulatorTest, TheToolSaysSoWhenNoDriverServesTheSocket)
{
    juce::ChildProcess tool;
    // The path lies in the test's own folder, where nothing was served, so no running simulator
    // can answer by chance.
    ASSERT_TRUE (tool.start (juce::StringArray { USBAUDIO_SIM_CTL, "--socket", folder.getChildFile ("nobody.sock").getFullPathName(), "list" },
                             juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (5000);

    // The same exit code as for a refused command; the message tells the two apart.
    EXPECT_EQ (tool.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("no simulated driver serves"));
}

TEST_F (UsbAudioSimulatorTest, EveryShippedDescriptionPlugs)
{
    // Goes through the folder itself without its subfolders, so a new description is covered as
    // soon as its file is there. The devices stay plugged during the loop, so each must also plug
    // beside those before it.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (USBAUDIO_SIM_DEVICES), false, "*.json"))
    {
        const auto reply = control.execute ("plug " + quotedWord (entry.getFile().getFullPathName().toStdString()));
        EXPECT_TRUE (reply.ok) << entry.getFile().getFileName() << ": " << reply.text;
    }
}
