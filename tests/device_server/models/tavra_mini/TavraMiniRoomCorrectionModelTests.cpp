// The TAVRA Mini's room-correction tree, its switches, band counts and read-backs.

#include "tests/device_server/models/tavra_mini/MiniRoomCorrectionFixture.h"

using namespace tavra::test;

namespace
{
    // Fixture for the whole-tree tests, with a helper that turns a node into a list of names, so
    // that one comparison covers which parameters exist and in what order.
    struct MiniRoomCorrection : public MiniRoomCorrectionFixture
    {
        juce::StringArray parameterNames (const juce::ValueTree& node) const
        {
            // Only direct children of type "param" are taken, in tree order. A channel's Band
            // children are passed over, which lets a channel's own parameters be compared apart
            // from those of its bands.
            juce::StringArray names;

            for (const auto& child : node)
                if (child.hasType ("param"))
                    names.add (child["name"].toString());

            return names;
        }
    };
}

TEST_F (MiniRoomCorrection, BuildsThreeChannelsOfTwentyBandsUnderState)
{
    build();
    const auto node = state.getChildWithName ("RoomCorrection");
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ ((int) node["maxFBands"], 6);
    EXPECT_EQ (parameterNames (node), juce::StringArray ({ "sync", "XAtten", "byps", "model" }));

    const char* names[] { "LEFT", "RIGHT", "SUB" };
    const char* smpte[] { "L", "R", "SUB" };
    const juce::StringArray withCrossover { "coefMd", "X", "XOn", "eqByps", "byps", "add" };
    const juce::StringArray sub { "eqCtrls", "coefMd", "eqByps", "byps", "add" };

    for (int c = 1; c <= 3; ++c)
    {
        const auto ch = channel (c);
        EXPECT_EQ (ch["name"].toString(), names[c - 1]);
        EXPECT_EQ (ch["smpteName"].toString(), smpte[c - 1]);
        EXPECT_EQ (parameterNames (ch), c == 3 ? sub : withCrossover);

        // Serves as counter and as expected index at once: the bands must carry 0, 1, 2 and so on
        // in child order, and the final value is how many there were.
        int bands = 0;

        for (const auto& child : ch)
            if (child.hasType ("Band"))
            {
                EXPECT_EQ ((int) child["index"], bands++);
                EXPECT_EQ (parameterNames (child), juce::StringArray ({ "T", "F", "G", "Q", "Visible", "coef96" }));
            }

        EXPECT_EQ (bands, 20);
    }

    EXPECT_EQ ((int) param (bandNode (1, 3), "F")["defaultValue"], 870);
    EXPECT_EQ ((int) param (bandNode (2, 17), "F")["defaultValue"], 12800);
    EXPECT_EQ ((int) param (bandNode (3, 12), "Visible")["value"], 1);
}

TEST_F (MiniRoomCorrection, ReadsTheDeviceWhenBuiltAndWritesNothing)
{
    // The arguments are channel, band, type, frequency, gain and Q. Type 8 is Parametric, 7 a high
    // shelf, 11 Bypass and 14 Mute. The channel counts from 1 here, while setDeviceByte below
    // takes the device's own index from 0.
    setDeviceRecord (1, 0, 8, 100, -3.0, 1.5);
    setDeviceRecord (1, 1, 8, 400, 0.0, 2.0);
    setDeviceRecord (1, 10, 8, 6400, 0.0, 2.0);    // beyond the free bands 0-5: "add" does not count it
    setDeviceRecord (2, 17, 7, 9000, 2.0, 0.5);
    setDeviceRecord (1, 22, 14, 150, 0.0, 0.0);    // crossover section 22: Mute, so the crossover is off
    setDeviceByte (5, 6, 0, 7);                    // global bypass

    build();

    EXPECT_EQ ((int) bandValue (1, 0, "T"), 8);
    EXPECT_EQ ((int) bandValue (1, 0, "F"), 100);
    EXPECT_FLOAT_EQ ((float) bandValue (1, 0, "G"), -3.0f);
    EXPECT_FLOAT_EQ ((float) bandValue (1, 0, "Q"), 1.5f);
    // Bands 0 and 1 are Parametric and free, so they count; band 10 is Parametric too but lies
    // past the six free bands. Channel 2 has only a shelf in band 17, which leaves its count at 0.
    EXPECT_EQ ((int) param (channel (1), "add")["value"], 2);
    EXPECT_EQ ((int) param (channel (2), "add")["value"], 0);

    // A second-order shelf shows Q 0.707 (on the Q model's grid) and cannot be edited.
    EXPECT_NEAR ((float) bandValue (2, 17, "Q"), 0.71f, 1e-6);
    EXPECT_FALSE ((bool) param (bandNode (2, 17), "Q")["editable"]);

    EXPECT_EQ ((int) param (channel (1), "X")["value"], 150);
    EXPECT_EQ ((int) param (channel (1), "XOn")["value"], 0);
    // The device's byte 7 for a bypass appears in the tree as a plain 1; the switch test below
    // checks the same pair in the other direction.
    EXPECT_EQ ((int) param (model->getNode(), "byps")["value"], 1);
    EXPECT_EQ ((int) param (model->getNode(), "model")["value"], 1);
    EXPECT_TRUE (log.contains ("Using filter model: SVF"));
    EXPECT_TRUE (mini.writes.empty());
    EXPECT_TRUE (errors.empty());
}

TEST_F (MiniRoomCorrection, SendsSwitchesAndSettingsAsTheDeviceTakesThem)
{
    build();

    struct Case
    {
        int channel; // 0: the global parameter
        const char* parameter;
        juce::var value;
        Write expected;
    };

    // A level goes out in steps of 1/256 dB as a 32-bit little-endian word, so -3.5 becomes -3.5 *
    // 256 = -896. A set byps is sent as 7 and a set eqByps as 4, not as the tree's 1. The third
    // address number is the channel less one: channel 3 writes to index 2.
    const Case cases[] {
        { 0, "byps",   1,    writeOf (5, 6, 0, { 7 }) },
        { 0, "byps",   0,    writeOf (5, 6, 0, { 0 }) },
        { 0, "XAtten", -3.5, writeOf (5, 4, 0, le32 (-896)) },
        { 0, "model",  0,    writeOf (5, 12, 0, le32 (0)) },
        { 1, "byps",   1,    writeOf (2, 54, 0, { 7 }) },
        { 2, "eqByps", 1,    writeOf (2, 55, 1, { 4 }) },
        { 3, "coefMd", 1,    writeOf (2, 53, 2, le32 (1)) },
    };

    for (const auto& c : cases)
    {
        // Emptied for each case because the whole list is compared with a single write: an extra
        // write fails the case just as a missing one does.
        clearWrites();
        clientSets (param (c.channel == 0 ? model->getNode() : channel (c.channel), c.parameter), c.value);
        EXPECT_EQ (mini.writes, std::vector<Write> { c.expected }) << c.channel << " " << c.parameter;
    }

    clearWrites();
    clientSets (param (channel (3), "eqCtrls"), 0);
    clientSets (param (bandNode (1, 4), "Visible"), 0);
    EXPECT_TRUE (mini.writes.empty()) << "display flags stay in the tree";
}

TEST_F (MiniRoomCorrection, FollowsTheDeviceWithoutEchoingIt)
{
    build();
    // The starting value matters: coefficient mode 0 goes with controls shown, so the 0 expected
    // after the report is a real change.
    EXPECT_EQ ((int) param (channel (3), "eqCtrls")["value"], 1);

    deviceReports (2, 53, 2, { 1 });
    EXPECT_EQ ((int) param (channel (3), "coefMd")["value"], 1);
    EXPECT_EQ ((int) param (channel (3), "eqCtrls")["value"], 0) << "the SUB's EQ controls follow its coefficient mode";

    deviceReports (2, 55, 1, { 4 });
    EXPECT_EQ ((int) param (channel (2), "eqByps")["value"], 1);

    // 0xFE00 as a signed 16-bit number is -512, and -512 / 256 gives -2. The high half 0x1234 is
    // not zero, so reading all 32 bits would give a wildly different level.
    deviceReports (5, 4, 0, le32 (0x1234FE00)); // the low 16 bits, signed: -2 dB
    EXPECT_FLOAT_EQ ((float) param (model->getNode(), "XAtten")["value"], -2.0f);

    log.clear();
    deviceReports (5, 12, 0, { 0 });
    EXPECT_EQ ((int) param (model->getNode(), "model")["value"], 0);
    EXPECT_TRUE (log.contains ("Using filter model: BIQUAD"));

    // A band's record is parameter 5 + band. Its bytes are the type 8, a 1, the frequency 0x03E8 =
    // 1000, the gain 0x0300 = 768 / 256 = 3 dB and the Q 0x0200 = 512 / 256 = 2, each number low
    // byte first.
    deviceReports (2, 5 + 2, 0, { 8, 1, 0xE8, 0x03, 0x00, 0x03, 0x00, 0x02 });
    EXPECT_EQ ((int) bandValue (1, 2, "T"), 8);
    EXPECT_FLOAT_EQ ((float) bandValue (1, 2, "G"), 3.0f);
    EXPECT_EQ ((int) param (channel (1), "add")["value"], 1) << "recounted after the record";

    // Covers all the reports above: a value that came from the device must not be sent back to it
    // when the tree changes.
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniRoomCorrection, AProfileSyncNoticeSetsSyncAndRereadsTheCoefficientModes)
{
    build();
    // Changed on the device without a report of its own, and after the build has read the old
    // value. The tree can learn of it only if the sync notice makes the model read the modes
    // again.
    setDeviceByte (2, 53, 1, 1);
    log.clear();

    deviceReports (0, 4, 0, le32 (3));

    EXPECT_EQ ((int) param (model->getNode(), "sync")["value"], 1);
    EXPECT_EQ ((int) param (channel (2), "coefMd")["value"], 1);
    // The whole log is compared, so the three channels must be read in order, once each. The
    // notice's number 3 shows up only in the log; the tree's sync is simply 1.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Profile Sync: 3",
                                                    "sync-Get coef mode output: 1", "sync-value: 0",
                                                    "sync-Get coef mode output: 2", "sync-value: 1",
                                                    "sync-Get coef mode output: 3", "sync-value: 0" }));
}

TEST_F (MiniRoomCorrection, ABandCountConvertsFreeBandsFromTheFirstUp)
{
    // Six Parametric bands at 100, 200 up to 600 Hz fill the free range, so the count starts at
    // its maximum.
    for (int b = 0; b < 6; ++b)
        setDeviceRecord (1, b, 8, 100 * (b + 1), 0.0, 2.0);

    build();
    ASSERT_EQ ((int) param (channel (1), "add")["value"], 6);

    // The refused 9 must not linger in the tree: the parameter is put back to the true count of 6.
    clientSets (param (channel (1), "add"), 9);
    EXPECT_EQ ((int) param (channel (1), "add")["value"], 6);
    EXPECT_TRUE (mini.writes.empty()) << "asking for more than six changes nothing";

    // Going from 6 to 3 turns the first three Parametric bands, 0 to 2, into Bypass (11) and
    // leaves 3 to 5 as they were.
    clientSets (param (channel (1), "add"), 3);

    for (int b = 0; b < 6; ++b)
        EXPECT_EQ ((int) bandValue (1, b, "T"), b < 3 ? 11 : 8) << b;

    EXPECT_EQ ((int) param (channel (1), "add")["value"], 3);
    EXPECT_EQ (lastWrite (1, 5)->at (0), 11) << "band 0 went to the device as Bypass";

    // One more band is needed, and the first bypassed one from the bottom is band 0. It returns as
    // Parametric at 1000 Hz, not at the 100 Hz it had before it was bypassed.
    clientSets (param (channel (1), "add"), 4);
    EXPECT_EQ ((int) bandValue (1, 0, "T"), 8);
    EXPECT_EQ ((int) bandValue (1, 0, "F"), 1000);
    EXPECT_EQ ((int) param (channel (1), "add")["value"], 4);
}

TEST_F (MiniRoomCorrection, AFailedReadLeavesTheTreeAndIsReportedOnce)
{
    setDeviceRecord (1, 3, 8, 500, 2.0, 2.0);
    build();

    mini.failingParameterReads = true;
    // The report offers 1000 Hz and 0 dB against the 500 Hz and 2 dB already in the tree. The
    // model fetches a reported value with a read of its own, so when that read fails the old
    // numbers have to stay.
    deviceReports (2, 5 + 3, 0, { 8, 1, 0xE8, 0x03, 0, 0, 0, 2 });
    deviceReports (2, 54, 0, { 7 });

    EXPECT_EQ ((int) bandValue (1, 3, "F"), 500);
    EXPECT_FLOAT_EQ ((float) bandValue (1, 3, "G"), 2.0f);
    EXPECT_EQ ((int) param (channel (1), "byps")["value"], 0);
    // Two reports, two failed reads, one error for each.
    EXPECT_EQ (errors.size(), 2u);
}

TEST_F (MiniRoomCorrection, AShortReadLeavesTheCrossoverAndTheBand)
{
    // Section 22 is the first low-pass section of the crossover. A type other than Mute there
    // means the crossover is on, and its frequency becomes X.
    setDeviceRecord (1, 22, 1, 120, 0.0, 0.54);
    build();
    ASSERT_EQ ((int) param (channel (1), "X")["value"], 120);

    mini.shortReplies = 6;
    // Parameter 27 is section 22's record (5 + 22). Taken whole, it would mute the section and
    // move it to 200 Hz, so both X and XOn would show a partly used reply.
    deviceReports (2, 27, 0, { 14, 1, 200, 0, 0, 0, 0x8B, 0 });
    deviceReports (2, 5, 0, { 8, 1, 200, 0, 0, 0, 0, 2 });

    EXPECT_EQ ((int) param (channel (1), "X")["value"], 120);
    EXPECT_EQ ((int) param (channel (1), "XOn")["value"], 1);
    // 1000 Hz is what the build read for band 0; the shortened record carried 200.
    EXPECT_EQ ((int) bandValue (1, 0, "F"), 1000);
}

//==============================================================================
TEST_F (MiniRoomCorrection, MovesTheOlderShelfLayoutIntoBands16To19)
{
    // The older layout: band 16 unused, the low shelf in 17, the high shelf in 18 and 19.
    setDeviceRecord (2, 16, 11, 1000, 0.0, 2.0);
    setDeviceRecord (2, 17, 5, 80, 4.0, 0.707);
    setDeviceRecord (2, 18, 7, 9000, -3.0, 0.707);
    setDeviceRecord (2, 19, 7, 9000, -1.5, 0.707);

    // The build moves old band 17 to 16 and 18, and old band 18 to 17, while 19 stays. The low
    // shelf's 4 dB become 2 dB in each of its two sections, which add up to the same 4 dB.
    build();

    EXPECT_EQ ((int) bandValue (2, 16, "T"), 5);
    EXPECT_EQ ((int) bandValue (2, 16, "F"), 80);
    EXPECT_FLOAT_EQ ((float) bandValue (2, 16, "G"), 2.0f) << "each low-shelf section takes half the gain";
    EXPECT_EQ ((int) bandValue (2, 18, "F"), 80);
    EXPECT_FLOAT_EQ ((float) bandValue (2, 18, "G"), 2.0f);
    EXPECT_EQ ((int) bandValue (2, 17, "T"), 7);
    EXPECT_FLOAT_EQ ((float) bandValue (2, 17, "G"), -3.0f);
    EXPECT_FLOAT_EQ ((float) bandValue (2, 19, "G"), -1.5f);

    // The moved bands reached the device: band 16's record now holds the low shelf at 2 dB.
    const auto record = [this] (int band) { return hex (mini.parameter ({ 2, 1, (std::uint8_t) (5 + band) })).substring (0, 12); };
    // Twelve hex digits are the first six bytes, which leaves the Q out: type 05, then 01, 0x0050
    // = 80 Hz and 0x0200 = 512 / 256 = 2 dB.
    EXPECT_EQ (record (16), "050150000002");
    EXPECT_EQ (record (17).substring (0, 2), "07");
    EXPECT_EQ (record (18), "050150000002");
}

TEST_F (MiniRoomCorrection, LeavesTheShelvesAloneInCoefficientModeOrWhenBand16IsADeliberateBypass)
{
    // Coefficient mode 1: the calibration owns the bands.
    setDeviceRecord (1, 16, 11, 1000, 0.0, 2.0);
    setDeviceRecord (1, 17, 5, 80, 4.0, 0.707);
    // Bands 16 and 17 of this channel look just like the older layout of the test above; this mode
    // byte alone keeps them from being moved.
    setDeviceByte (2, 53, 0, 1);

    // This layout with the low shelf bypassed by its user: band 17 holds the high shelf.
    setDeviceRecord (3, 16, 11, 25, 0.0, 0.707);
    // Type 7 in band 17 is what tells this from the older layout, where a bypassed band 16 is
    // followed by a low shelf (type 5).
    setDeviceRecord (3, 17, 7, 12800, -2.0, 0.707);
    setDeviceRecord (3, 18, 5, 25, 1.0, 0.707);

    build();

    EXPECT_EQ ((int) bandValue (1, 16, "T"), 11);
    EXPECT_EQ ((int) bandValue (3, 16, "T"), 11);
    EXPECT_EQ ((int) bandValue (3, 17, "T"), 7);
    EXPECT_EQ ((int) bandValue (3, 18, "T"), 5);
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniRoomCorrection, AUserWhoBypassesTheLowShelfKeepsEveryShelfWhenTheDeviceIsReadAgain)
{
    // This layout on LEFT: the low shelf in 16 and 18, the high shelf in 17 and 19.
    setDeviceRecord (1, 16, 5, 40, 1.0, 0.707);
    setDeviceRecord (1, 17, 7, 10000, -2.0, 0.707);
    setDeviceRecord (1, 18, 5, 40, 1.0, 0.707);
    setDeviceRecord (1, 19, 7, 10000, -2.0, 0.707);
    build();

    clientSets (param (bandNode (1, 16), "T"), 11);
    // The key is group, channel index, parameter, so 21 is band 16's record (5 + 16) on LEFT. This
    // differs from queueChange below, which takes the parameter before the index. Hex 0b is 11,
    // Bypass.
    ASSERT_EQ (hex (mini.parameter ({ 2, 0, 21 })).substring (0, 2), "0b") << "the bypass reached the device";

    auto expectShelvesKept = [this] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ ((int) bandValue (1, 16, "T"), 11);
        EXPECT_EQ ((int) bandValue (1, 17, "T"), 7);
        EXPECT_EQ ((int) bandValue (1, 17, "F"), 10000);
        EXPECT_FLOAT_EQ ((float) bandValue (1, 17, "G"), -2.0f);
        EXPECT_EQ ((int) bandValue (1, 18, "T"), 5);
        EXPECT_TRUE (mini.writes.empty());
    };

    // Drops the write of the bypass itself, so the check for no writes speaks only of the reading
    // that follows.
    clearWrites();
    // The stored record is not touched: the device merely names band 16 as changed, and the timer
    // callback, called by hand, reads it again.
    mini.queueChange (2, 21, 0);
    mini.queueEnd();
    synchroniser.timerCallback();
    expectShelvesKept ("band 16 reported by the device");

    // The next start of the server reads every band again.
    model.reset();
    // The nodes outlive the model. Left in place, the old RoomCorrection node would be the first
    // one found by name after the second build. The fake device keeps its records, so the bypass
    // is read back from there.
    state.removeAllChildren (nullptr);
    build();
    expectShelvesKept ("built again");
}
