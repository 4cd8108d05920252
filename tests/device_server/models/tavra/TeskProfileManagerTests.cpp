// The TAVRA's profile manager and slot export against the simulated TAVRA, through the driver binding
// and the simulated driver.

#include "device_server/models/common/ProfileName.h"
#include "device_server/models/tavra/TeskProfileManager.h"
#include "shared/bytes/ProfileSlotChecksum.h"
#include "tests/device_server/models/tavra/TavraDeviceFixture.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using tavra::test::LogCapture;

namespace
{
    using Bytes = std::vector<uint8_t>;

    constexpr int managerUnit = 66, slotUnit = 67;

    // Group size 0 leaves out the spaces between the bytes, which is how the hex data in the
    // simulator's commands and in the expected request lines is written.
    juce::String hex (const void* data, size_t size) { return juce::String::toHexString (data, (int) size, 0); }
    juce::String hex (const juce::String& text)      { return hex (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    juce::String hex (const Bytes& bytes)            { return hex (bytes.data(), bytes.size()); }

    /** The compressed integer of the binary tree format: a count byte, then the magnitude's bytes from the lowest. */
    Bytes compressed (uint32_t n)
    {
        Bytes bytes;

        // Zero yields no magnitude bytes, so 0 becomes the single count byte 0. 300 is 0x012c and
        // becomes 02 2c 01.
        for (auto v = n; v != 0; v >>= 8)
            bytes.push_back ((uint8_t) v);

        // The count goes in last because it is known only once the loop has dropped the leading
        // zero bytes.
        bytes.insert (bytes.begin(), (uint8_t) bytes.size());
        return bytes;
    }

    void append (Bytes& to, const Bytes& bytes)      { to.insert (to.end(), bytes.begin(), bytes.end()); }
    // The + 1 takes in the terminating zero, which ends names and strings in the tree format.
    void appendText (Bytes& to, const char* text)    { to.insert (to.end(), text, text + std::strlen (text) + 1); }

    /** An export file as the format lays it out, written here byte by byte. */
    Bytes expectedExport (const juce::String& name, bool valid, const Bytes& data, uint32_t checksum)
    {
        // The order is that of a stored ValueTree: type name, number of properties, each property
        // as name, length, type marker and value, and last the number of children.
        Bytes file;
        appendText (file, "Profile");
        append (file, compressed (4));
        appendText (file, "name");
        // The length covers the marker byte 5 for a string and the terminating zero as well as the
        // text: "MY MIX" has 6 bytes, so 8 is written, as 01 08.
        append (file, compressed ((uint32_t) name.getNumBytesAsUTF8() + 2));
        file.push_back (5);
        appendText (file, name.toRawUTF8());
        appendText (file, "profileValid");
        // The length 1, in its compressed form 01 01, covers the marker alone: a bool has no value
        // bytes, since marker 2 means true and 3 means false.
        append (file, { 1, 1, (uint8_t) (valid ? 2 : 3) });
        appendText (file, "BINARY");
        // One more than the data, for the marker byte 8 that says binary. 300 bytes of data give
        // 301, written as 02 2d 01.
        append (file, compressed ((uint32_t) data.size() + 1));
        file.push_back (8);
        append (file, data);
        appendText (file, "CRC");
        // The length is 5: marker 1 for a 32-bit integer and four bytes from the lowest.
        // 0x12345678 ends up as 78 56 34 12.
        append (file, { 1, 5, 1, (uint8_t) checksum, (uint8_t) (checksum >> 8), (uint8_t) (checksum >> 16), (uint8_t) (checksum >> 24) });
        // No children follow, so the compressed count is a single zero byte.
        file.push_back (0);
        return file;
    }

    Bytes pattern (size_t size, int seed)
    {
        // The bytes depend on size and seed alone, so a test can build the same data again for its
        // expectation. Seed 5 starts 5, 36, 67, and each value wraps at 256.
        Bytes bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t) (i * 31 + (size_t) seed);

        return bytes;
    }

    // SetUp() leaves the model unbuilt, so a test can first put the simulated device into a state
    // and then call build(), whose initial reads must find that state.
    struct ProfileManager : public tavra::test::TavraDeviceFixture
    {
        void SetUp() override
        {
            TavraDeviceFixture::SetUp();
        }

        void TearDown() override
        {
            // The model was given the fixture's state, service and a raw pointer to its
            // synchroniser, so it must go before the base class tears those down.
            model.reset();
            TavraDeviceFixture::TearDown();
        }

        void build()
        {
            model = std::make_unique<TeskProfileManager> (unitWithCode (6), unitWithCode (4), deviceRecord, state, service, &commands,
                                                          synchroniser.get());
            // Lets the initial reads finish, then forgets their requests, so that sets() and the
            // request log hold only what the test itself causes.
            pollUntilIdle();
            clearRequests();
        }

        juce::ValueTree profiles() const      { return state.getChildWithName ("Profiles"); }
        // Looks the slot up by its "index" property because the child position differs: three
        // parameters come before the slots. With no match the tree is invalid.
        juce::ValueTree slot (int index) const { return profiles().getChildWithProperty ("index", index); }
        juce::String name (int index) const   { return value (slot (index), "name").toString(); }
        int valid (int index) const           { return (int) value (slot (index), "profileValid"); }
        int position (int index) const        { return (int) value (slot (index), "profileIndex"); }
        int done() const                      { return (int) value (profiles(), "profileMgrDone"); }
        int current() const                   { return (int) value (profiles(), "CurProfile"); }

        /** Places a slot's data in the device's memory, page by page as the device keeps it. */
        void placeSlot (int index, const Bytes& data)
        {
            // The address has the slot in the bits above the low byte and the page in the low
            // byte: slot 5, page 1 is (5 << 8) | 1 = 1281. Empty data sends no command and leaves
            // the slot's pages alone.
            for (size_t offset = 0; offset < data.size(); offset += 256)
            {
                // The last page is cut to what is left, so 300 bytes become pages of 256 and 44
                // bytes.
                const Bytes page (data.begin() + (std::ptrdiff_t) offset, data.begin() + (std::ptrdiff_t) std::min (data.size(), offset + 256));
                device ("set-mem 66 " + juce::String ((index << 8) | (int) (offset / 256)) + " " + hex (page));
            }
        }

        void nameSlotOnDevice (int index, const juce::String& text)
        {
            // Sent without "noqueue", so the device reports the change and the poll brings the new
            // name into the model. An export afterwards finds the name in place.
            device ("set 67 6 " + juce::String (index) + " " + hex (text));
            pollUntilIdle();
        }

        std::unique_ptr<TeskProfileManager> model;
    };

    struct ProfileExport : public ProfileManager
    {
        void SetUp() override
        {
            ProfileManager::SetUp();

            // A skip or fatal failure in the base SetUp() only returns from that function, so it
            // has to be checked here before build() uses what the base should have prepared.
            if (IsSkipped() || HasFatalFailure())
                return;

            build();
        }

        juce::Array<juce::File> exportedFiles() const
        {
            auto files = TeskProfileManager::getExportFolder().findChildFiles (juce::File::findFiles, false, "*.profile");
            // A directory search gives no fixed order. Sorting lets tests rely on the positions in
            // the array.
            files.sort();
            return files;
        }

        Bytes contents (const juce::File& file) const
        {
            // A file that can't be loaded leaves the block empty, so the result is empty and the
            // comparison in the test fails.
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            return Bytes ((const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize());
        }

        tavra::test::TemporaryFolder folder;
        // Declared after the folder because it takes the folder's path, and destroyed before it.
        // Both members exist before SetUp() runs, so the variable is already set when the model is
        // built.
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };
}

TEST_F (ProfileManager, PublishesTheManagerAndTheThirtyTwoSlotsAsTheDeviceHoldsThem)
{
    // The arguments are unit, selector, channel (here the slot) and the bytes in hex. "noqueue"
    // keeps the device from reporting the change, so the values can only arrive through the reads
    // in build().
    device ("set 67 6 5 4d59204d4958 noqueue");     // MY MIX
    // Numbers are four bytes from the lowest, so this puts slot 5 at position 7, different from
    // its index, to tell the two apart.
    device ("set 67 7 5 07000000 noqueue");
    device ("set 67 9 5 01000000 noqueue");
    device ("set 67 6 6 4d69782031 noqueue");       // Mix 1: lower case is not a name character
    device ("set 66 6 0 02000000 noqueue");
    build();

    // Three parameters of the manager and 32 slots.
    ASSERT_EQ (profiles().getNumChildren(), 35);
    EXPECT_EQ (profiles().getChild (0)["name"].toString(), "unsavedChanges");
    EXPECT_EQ (profiles().getChild (1)["name"].toString(), "CurProfile");
    EXPECT_EQ (profiles().getChild (2)["name"].toString(), "profileMgrDone");

    for (int i = 0; i < 32; ++i)
    {
        const auto node = profiles().getChild (3 + i);
        ASSERT_TRUE (node.hasType ("Profile"));
        EXPECT_EQ ((int) node["index"], i);

        juce::StringArray params;

        for (const auto& p : node)
            params.add (p["name"].toString());

        // The comparison covers the order too, so a parameter that is added or moved in a slot
        // fails here.
        EXPECT_EQ (params, juce::StringArray ({ "name", "profileIndex", "profileValid", "sndIdProf" }));
    }

    struct Expected { int slot; const char* name; int position, valid; };

    // Slots 0 to 2 are filled on the simulated device from the start. Slot 6 got a name but no
    // valid flag, and its "Mix 1" loses "ix": text read from the device is filtered, not turned to
    // upper case. Slot 9 is untouched and has its own index as position.
    for (const auto& e : { Expected { 0, "STUDIO A", 0, 1 }, { 1, "MIX ROOM", 1, 1 }, { 2, "ATMOS 7.1.4", 2, 1 },
                           { 5, "MY MIX", 7, 1 }, { 6, "M 1", 6, 0 }, { 9, "", 9, 0 } })
    {
        EXPECT_EQ (name (e.slot), e.name) << "slot " << e.slot;
        EXPECT_EQ (position (e.slot), e.position) << "slot " << e.slot;
        EXPECT_EQ (valid (e.slot), e.valid) << "slot " << e.slot;
    }

    EXPECT_EQ (current(), 2);

    juce::StringArray ids;

    for (const auto& cmd : deviceRecord.tree.getChildWithName ("CMDs"))
        ids.add (cmd["value"].toString() + " " + cmd["name"].toString());

    // The commands are compared in the order they are published, in which 5 comes last.
    EXPECT_EQ (ids, juce::StringArray ({ "2 New Profile", "3 New SoundID Profile", "4 Save Profile", "6 Delete Profile",
                                         "7 Duplicate Profile", "12 Export Profile", "5 Save To A New Profile" }));
}

TEST_F (ProfileManager, WithoutUnitsTheSlotsKeepTheirFirstValuesAndCommandsSendNothing)
{
    model = std::make_unique<TeskProfileManager> (nullptr, nullptr, deviceRecord, state, service, &commands, synchroniser.get());
    LogCapture log;

    // Only the capital letter is a name character, so the rest of the word is filtered out.
    EXPECT_EQ (name (4), "U");        // "Unassigned" through the name model
    EXPECT_EQ (position (4), 4);

    run (2, array ({ "NAME" }));
    run (4, array ({}));
    run (6, array ({ 1 }));
    write (slot (3), "name", "X");
    EXPECT_TRUE (sets().isEmpty());
    // Command 2 did get a name here. Without the units it ends in the same message as a missing
    // name.
    EXPECT_TRUE (log.contains ("Error: NewProfileHandler called without a profile name"));
}

TEST_F (ProfileManager, EachCommandSendsItsRequestAndTheDeviceReportsTheNewSlotsAndTheDone)
{
    build();
    ASSERT_EQ (done(), 0);

    struct Step
    {
        int command;
        juce::var payload;
        juce::String request;
        std::function<void (ProfileManager&)> check;
    };

    // The steps build on each other and must stay in this order. Slots 0 to 2 are taken, so the
    // three new profiles land in 3, 4 and 5. Deleting slot 1 moves the later positions down by
    // one, 2 to 1 and 5 to 4. The duplicate then takes the free slot 1 and the last position, 5.
    // Each name's length counts its terminating zero: "MY NEW" is sent with 7.
    const Step steps[] {
        { 2, array ({ "my new" }), "SET CUR entity=66 selector=7 channel=0 length=7 data=" + hex (juce::String ("MY NEW")) + "00",
          [] (auto& t) { EXPECT_EQ (t.name (3), "MY NEW"); EXPECT_EQ (t.valid (3), 1); EXPECT_EQ (t.position (3), 3); EXPECT_EQ (t.current(), 3); } },
        { 3, array ({ "Sound ID" }), "SET CUR entity=66 selector=7 channel=0 length=9 data=" + hex (juce::String ("SOUND ID")) + "00",
          [] (auto& t) { EXPECT_EQ (t.name (4), "SOUND ID"); EXPECT_EQ (t.current(), 4); } },
        { 4, array ({}), "SET CUR entity=66 selector=8 channel=0 length=4 data=00000000",
          [] (auto& t) { EXPECT_EQ ((int) t.value (t.profiles(), "unsavedChanges"), 0); } },
        { 5, array ({ "mix b" }), "SET CUR entity=66 selector=15 channel=0 length=6 data=" + hex (juce::String ("MIX B")) + "00",
          [] (auto& t) { EXPECT_EQ (t.name (5), "MIX B"); EXPECT_EQ (t.position (5), 5); EXPECT_EQ (t.current(), 5); } },
        { 6, array ({ 1 }), "SET CUR entity=66 selector=9 channel=0 length=4 data=01000000",
          [] (auto& t) { EXPECT_EQ (t.valid (1), 0); EXPECT_EQ (t.name (1), ""); EXPECT_EQ (t.position (2), 1); EXPECT_EQ (t.position (5), 4); } },
        { 7, array ({ 0 }), "SET CUR entity=66 selector=11 channel=0 length=4 data=00000000",
          [] (auto& t) { EXPECT_EQ (t.name (1), "STUDIO A"); EXPECT_EQ (t.valid (1), 1); EXPECT_EQ (t.position (1), 5); } },
    };

    // Every report of the device changes profileMgrDone, also when it reports the same value.
    int expectedDone = 0;

    for (const auto& step : steps)
    {
        clearRequests();
        run (step.command, step.payload);
        EXPECT_EQ (sets().joinIntoString ("\n"), step.request) << "command " << step.command;
        EXPECT_EQ (done(), expectedDone) << "command " << step.command;   // not before the device reports

        pollUntilIdle();
        // The expected values run 0, 1, 2, 1 and so on: never back to 0, so a client that waits
        // for a change sees each operation.
        expectedDone = expectedDone == 1 ? 2 : 1;
        EXPECT_EQ (done(), expectedDone) << "command " << step.command;
        step.check (*this);
    }
}

TEST_F (ProfileManager, ReadingEverythingBackAfterAnOverflowReportsNoFinishedOperationButTheDoneRecordAfterItDoes)
{
    build();
    // With 0 written first, a value above 0 later can only mean that an operation was reported
    // done.
    clientSets (parameter (profiles(), "profileMgrDone"), 0);    // a client waits for an operation

    // Changes whose records the device lost (its done report holds 1 from an earlier operation), then
    // its overflow record.
    device ("set 66 14 0 01000000 noqueue");
    device ("set 66 6 0 02000000 noqueue");
    device ("set 67 6 4 " + hex (juce::String ("LIVE")) + " noqueue");
    device ("notify 0 254 0");
    pollChanges (1);

    EXPECT_EQ (current(), 2);
    EXPECT_EQ (name (4), "LIVE");
    // The device's done value was 1 all along. Taking it over while reading everything back would
    // tell the waiting client that its operation had finished.
    EXPECT_EQ (done(), 0) << "no operation reported done";

    // Now the device names the done value itself in a record, and that counts as a report.
    device ("notify 66 14 0");
    pollChanges (1);
    EXPECT_GT (done(), 0);
    // The client's 0 stayed in the model as well: it was not sent to the device.
    EXPECT_TRUE (sets().isEmpty());
}

TEST_F (ProfileManager, CommandsWithoutTheirArgumentsSendNothing)
{
    build();
    LogCapture log;

    // A payload that is not an array counts as missing: 2, 3 and 5 say so, the others do nothing.
    struct Case { int command; juce::var payload; const char* logged; };

    const Case cases[] {
        { 2, "MY MIX", "Error: NewProfileHandler called without a profile name" },
        { 3, 7, "Error: NewProfileHandler called without a profile name" },
        { 4, "x", nullptr },
        { 5, juce::var(), "Error: saveToNewProfileHandler called without a profile name" },
        { 6, 1, nullptr },
        { 7, "1", nullptr },
        { 12, 0, nullptr },
        { 2, array ({}), "Error: NewProfileHandler called without a profile name" },
        { 3, array ({}), "Error: NewProfileHandler called without a profile name" },
        { 5, array ({}), "Error: saveToNewProfileHandler called without a profile name" },
        { 2, array ({ "äöü" }), "Error: NewProfileHandler called without a profile name" },   // nothing left of the name
    };

    for (const auto& c : cases)
    {
        // Several cases expect the same message, so lines left from an earlier case would hide a
        // missing one.
        log.clear();
        run (c.command, c.payload);
        const auto lines = log.getLines().joinIntoString ("\n");

        if (c.logged != nullptr)
            EXPECT_TRUE (log.contains (c.logged)) << c.command << " " << c.payload.toString() << ": " << lines;
        else
            EXPECT_TRUE (log.getLines().isEmpty()) << c.command << " " << c.payload.toString() << ": " << lines;
    }

    for (const auto command : { 6, 7, 12 })
        run (command, array ({}));

    EXPECT_TRUE (sets().isEmpty()) << sets().joinIntoString ("\n");
    // Checks reads as well as writes: an export without a slot must not start to read the device's
    // memory.
    EXPECT_TRUE (simulator.lastRequest (id).isEmpty());
}

TEST_F (ProfileManager, TheDoneReportChangesWithEveryReportOfTheDevice)
{
    build();

    struct Case { const char* reported; int shown; };
    LogCapture log;

    // A repeated 1 alternates between 1 and 2, so that each report is a change of value. A 0 is
    // shown as 0, and the next 1 starts again at 1.
    for (const auto& c : { Case { "01", 1 }, { "01", 2 }, { "01", 1 }, { "00", 0 }, { "01", 1 }, { "01", 2 } })
    {
        device ("set 66 14 0 " + juce::String (c.reported) + "000000");
        pollUntilIdle();
        EXPECT_EQ (done(), c.shown);
    }

    // The log has the device's value, not the shown one: the table reports 1 five times, and two
    // of those are shown as 2.
    EXPECT_EQ (log.count ("Profile Manager done: 1"), 5);
}

TEST_F (ProfileManager, SelectingAProfileRecallsItsSettingsAndClearsTheUnsavedChanges)
{
    build();

    // A setting changes: the device reports unsaved changes.
    ASSERT_EQ (audio->findUnit (15)->setCur32 (12, 0, 1), UacLib::statusOk);
    pollUntilIdle();
    EXPECT_EQ ((int) value (profiles(), "unsavedChanges"), 1);

    // Saved into a new slot, changed again, and the saved profile selected: the setting comes back.
    run (5, array ({ "WITH SETTING" }));
    pollUntilIdle();
    // Slots 0 to 2 are taken, so the new profile is in slot 3 and has become the current one.
    ASSERT_EQ (current(), 3);
    EXPECT_EQ ((int) value (profiles(), "unsavedChanges"), 0);
    // The setting now differs from the saved 1, so only a recall of the profile can bring the 1
    // back.
    ASSERT_EQ (audio->findUnit (15)->setCur32 (12, 0, 0), UacLib::statusOk);
    // Slot 3 is already current. Going to 0 first makes the later selection of 3 a real change.
    write (profiles(), "CurProfile", 0);
    pollUntilIdle();

    clearRequests();
    // The done value may be 1 or 2 at this point, so the test only asks that it differs after the
    // recall.
    const auto doneBefore = done();
    write (profiles(), "CurProfile", 3);
    EXPECT_EQ (sets().joinIntoString ("\n"), "SET CUR entity=66 selector=6 channel=0 length=4 data=03000000");
    pollUntilIdle();
    EXPECT_NE (done(), doneBefore);
    EXPECT_EQ (control (15, 12, 0), "01000000");
    EXPECT_EQ ((int) value (profiles(), "unsavedChanges"), 0);
}

TEST_F (ProfileManager, NamesReachTheDeviceUpperCaseWithinTheModelAndTheThirtyOneByteField)
{
    build();

    struct Case { juce::String written, sent; };

    // The text is cut to 31 characters first and then filtered. In the last case these are two
    // accented letters, a space, 26 letters and "01"; without the two accented letters 29
    // characters are sent, and "23" does not move up to fill the gap.
    const Case cases[] {
        { "my mix", "MY MIX" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },                      // 31 bytes: whole
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },                     // 32: cut
        { juce::String::fromUTF8 ("mix \xc3\xa4 1 \xe2\x82\xac"), "MIX  1 " },                             // no such characters
        { juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9 abcdefghijklmnopqrstuvwxyz0123456789"), " ABCDEFGHIJKLMNOPQRSTUVWXYZ01" },  // 31 characters, then filtered
    };

    for (const auto& c : cases)
    {
        clearRequests();
        write (slot (5), "name", c.written);
        // What is sent is plain ASCII, so its length in characters is its length in bytes, and one
        // is added for the terminating zero.
        EXPECT_EQ (sets().joinIntoString ("\n"), "SET CUR entity=67 selector=6 channel=5 length=" + juce::String (c.sent.length() + 1)
                                                  + " data=" + hex (c.sent) + "00") << c.written;
        // There was no poll in between: the model shows the cut and filtered name right after the
        // write.
        EXPECT_EQ (name (5), c.sent);
    }

    // The new-profile commands cut the same way.
    clearRequests();
    run (2, array ({ "abcdefghijklmnopqrstuvwxyz0123456789abcd" }));
    EXPECT_EQ (sets().joinIntoString ("\n"), "SET CUR entity=66 selector=7 channel=0 length=32 data="
                                              + hex (juce::String ("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234")) + "00");
}

TEST_F (ProfileManager, NamesReadFromTheDeviceEndWithinTheFieldOnACharacterBoundary)
{
    build();

    struct Case { juce::String onDevice, shown; };

    const Case cases[] {
        { juce::String::repeatedString ("A", 32), juce::String::repeatedString ("A", 31) },           // no zero: byte 31 counts as one
        { juce::String::repeatedString ("B", 30) + "e9c3", juce::String::repeatedString ("B", 30) },  // a character cut at the field's end
        { "ATMOS 7.1.4", "ATMOS 7.1.4" },
    };

    for (const auto& c : cases)
    {
        // The ending "e9c3" is only a mark in the table. It is replaced by the bytes c3 a9, one
        // two-byte character in bytes 30 and 31. Byte 31 counts as the terminating zero, which
        // leaves a lone c3 that must not show up in the name.
        const auto bytes = c.onDevice.endsWith ("e9c3") ? hex (c.onDevice.dropLastCharacters (4)) + "c3a9" : hex (c.onDevice);
        device ("set 67 6 8 " + bytes);
        pollUntilIdle();
        EXPECT_EQ (name (8), c.shown);
    }
}

TEST_F (ProfileManager, AFailedReadLeavesTheSlotAsItWas)
{
    build();

    // Each of the two failures is for one read only, so the first read of the name and of the
    // current profile fails and later ones work.
    device ("fail request direction=get entity=67 selector=6 channel=0 count=1");
    device ("fail request direction=get entity=66 selector=6 count=1");
    // Changes the name silently. The separate notify then makes the model read it, and that read
    // is the one that fails.
    device ("set 67 6 0 4e4557 noqueue");
    device ("notify 67 6 0");
    device ("set 66 6 0 01000000");
    pollUntilIdle();

    EXPECT_EQ (name (0), "STUDIO A");
    EXPECT_EQ (current(), 0);

    // The failure is used up, so the same record now leads to a read that works. A failed read
    // does not stop later updates of the slot.
    device ("notify 67 6 0");
    pollUntilIdle();
    EXPECT_EQ (name (0), "NEW");
}

//==============================================================================
TEST (ProfileName, IsCutToThirtyOneBytesNeverInsideACharacter)
{
    const auto e = juce::String::fromUTF8 ("\xc3\xa9");
    struct Case { juce::String text, cut; };

    // The accented letter takes two bytes. After 30 letters it would end at byte 32 and is dropped
    // whole; after 29 it ends at 31 and stays, while the "B" goes. Sixteen of them are 32 bytes,
    // so 15 remain, with 30 bytes.
    for (const auto& c : { Case { juce::String::repeatedString ("A", 31), juce::String::repeatedString ("A", 31) },
                           Case { juce::String::repeatedString ("A", 32), juce::String::repeatedString ("A", 31) },
                           Case { juce::String::repeatedString ("A", 30) + e, juce::String::repeatedString ("A", 30) },
                           Case { juce::String::repeatedString ("A", 29) + e + "B", juce::String::repeatedString ("A", 29) + e },
                           Case { juce::String::repeatedString (e, 16), juce::String::repeatedString (e, 15) } })
    {
        EXPECT_EQ (ProfileName::cutToField (c.text), c.cut);
        const auto field = ProfileName::toField (c.text);
        // The field is as long as the cut name and its zero, not padded to a fixed size.
        EXPECT_EQ (field.getSize(), c.cut.getNumBytesAsUTF8() + 1);
        EXPECT_EQ (field[field.getSize() - 1], 0);
        EXPECT_EQ (ProfileName::fromField (field.getData(), field.getSize()), c.cut);
    }

    // Bytes that are not UTF-8 never become text.
    const uint8_t broken[] { 'A', 0xff, 'B', 0x80, 'C', 0 };
    // 0xff never occurs in UTF-8 and 0x80 can't start a character. Each is skipped by itself and
    // the letters around it stay.
    EXPECT_EQ (ProfileName::fromField (broken, sizeof (broken)), "ABC");
}

TEST_F (ProfileExport, WritesTheSlotByteForByteWithTheDevicesChecksum)
{
    const auto data = pattern (300, 5);
    placeSlot (5, data);
    nameSlotOnDevice (5, "MY MIX");
    // Removes the requests from naming the slot, so that the log checked below holds only those of
    // the export.
    clearRequests();

    LogCapture log;
    run (12, array ({ 5 }));

    const auto files = exportedFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "MY MIX.profile");

    const auto checksum = tavra::profileSlotChecksum (data.data(), data.size());
    // Compared as hex, so that a failure prints readable bytes.
    EXPECT_EQ (hex (contents (files[0])), hex (expectedExport ("MY MIX", true, data, checksum)));
    EXPECT_TRUE (log.contains ("Read data from profile slot: 5"));
    EXPECT_TRUE (log.contains ("Profile Total Size: 300"));

    // Two pages read (the second short), then the checksum.
    const auto requests = juce::StringArray::fromLines (juce::String (simulator.execute ("log " + id).text));
    juce::StringArray kinds;

    for (const auto& line : requests)
        if (line.isNotEmpty())
            kinds.add (line.upToFirstOccurrenceOf (" length=", false, false));

    // The page address appears as selector (slot 5) and channel (page 0, then 1). The second page
    // has only 44 of 256 bytes, which ends the reading without a third request.
    EXPECT_EQ (kinds.joinIntoString ("\n"), "GET MEM entity=66 selector=5 channel=0\nGET MEM entity=66 selector=5 channel=1\n"
                                              "GET CUR entity=67 selector=10 channel=5");
}

TEST_F (ProfileExport, AChecksumThatDiffersIsKeptAndMarksTheFileNotValid)
{
    const auto data = pattern (1000, 9);
    placeSlot (6, data);
    // Replaces the checksum the device reports for this slot by 0x12345678, lowest byte first,
    // which does not match the data.
    device ("set 67 10 6 78563412 noqueue");
    nameSlotOnDevice (6, "ODD");

    run (12, array ({ 6 }));

    const auto files = exportedFiles();
    ASSERT_EQ (files.size(), 1);
    // The export still writes all the data and the device's own checksum. Only profileValid
    // becomes false.
    EXPECT_EQ (hex (contents (files[0])), hex (expectedExport ("ODD", false, data, 0x12345678)));
}

TEST_F (ProfileExport, SlotsThatEndOnAPageOrFillEveryPageOrAreEmpty)
{
    struct Case { int slot; size_t size; bool written; };

    // Sizes at the limits: exactly one page is written, and so is data with a single byte in the
    // 144th page. A slot that fills all 144 pages and an empty one give no file.
    for (const auto& c : { Case { 10, 256, true }, { 11, 144 * 256, false }, { 12, 0, false }, { 13, 143 * 256 + 1, true } })
    {
        placeSlot (c.slot, pattern (c.size, c.slot));
        nameSlotOnDevice (c.slot, "SLOT " + juce::String (c.slot));
        LogCapture log;
        run (12, array ({ c.slot }));

        // The size is logged in every case, also when no file is written.
        EXPECT_TRUE (log.contains ("Profile Total Size: " + juce::String (c.size))) << c.slot;
        EXPECT_EQ (TeskProfileManager::getExportFolder().getChildFile ("SLOT " + juce::String (c.slot) + ".profile").existsAsFile(), c.written) << c.slot;
    }
}

TEST_F (ProfileExport, ALaterExportOfTheSameNameGetsAFileOfItsOwn)
{
    placeSlot (5, pattern (300, 1));
    nameSlotOnDevice (5, "MY MIX");

    run (12, array ({ 5 }));
    const auto first = contents (TeskProfileManager::getExportFolder().getChildFile ("MY MIX.profile"));

    // Same size but another seed, so an export that overwrote the first file would change its
    // contents and be noticed.
    placeSlot (5, pattern (300, 2));
    run (12, array ({ 5 }));
    // Follows the export before it at once, so both may fall into the same second. A time in the
    // file name alone would not keep them apart.
    run (12, array ({ 5 }));

    const auto files = exportedFiles();
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (contents (TeskProfileManager::getExportFolder().getChildFile ("MY MIX.profile")), first);

    for (const auto& file : files)
    {
        EXPECT_TRUE (file.getFileName().matchesWildcard ("MY MIX*.profile", false)) << file.getFileName();

        // Each file holds exactly one tree.
        juce::MemoryInputStream in (juce::MemoryBlock (contents (file).data(), contents (file).size()), true);
        EXPECT_TRUE (juce::ValueTree::readFromStream (in).isValid());
        // An export that appended to an existing file would leave a second tree behind the first,
        // and the stream would not be at its end.
        EXPECT_TRUE (in.isExhausted()) << file.getFileName();
    }

    // In the sorted list '.' comes before '_', so the plain name is first and the names with a
    // date and time follow.
    EXPECT_TRUE (files[1].getFileName().matchesWildcard ("MY MIX_20*-*-*_*-*-*.profile", false)) << files[1].getFileName();
}

TEST_F (ProfileExport, ANameWithPathCharactersGivesAFileDirectlyInTheExportFolder)
{
    placeSlot (7, pattern (40, 3));
    nameSlotOnDevice (7, "../A/B:C");

    run (12, array ({ 7 }));

    const auto files = exportedFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getParentDirectory(), TeskProfileManager::getExportFolder());
    // The slashes and the colon are dropped and the leading dots become an underscore, so the name
    // can't lead out of the folder.
    EXPECT_EQ (files[0].getFileName(), "_ABC.profile");
    // Only the file name is changed. The tree inside keeps the profile's name as the device has
    // it.
    EXPECT_EQ (juce::ValueTree::readFromData (contents (files[0]).data(), contents (files[0]).size())["name"].toString(), "../A/B:C");
}

TEST_F (ProfileExport, AFailedChecksumReadOrASlotOutsideTheDeviceWritesNothing)
{
    placeSlot (5, pattern (300, 1));
    LogCapture log;

    // The pages can be read and only the checksum fails, so the export must give up after it
    // already has the data.
    device ("fail request direction=get entity=67 selector=10 count=1");
    run (12, array ({ 5 }));
    EXPECT_TRUE (log.contains ("USB Error: 2"));

    // 261 is 256 + 5. Shifted up by 8 bits it is 0x10500, whose low 16 bits, 0x0500, are the
    // address of slot 5's first page.
    run (12, array ({ 261 }));     // would read slot 5's pages
    run (12, array ({ -1 }));
    EXPECT_TRUE (exportedFiles().isEmpty());
    EXPECT_TRUE (log.contains ("Export Profile: no profile slot 261"));
}
