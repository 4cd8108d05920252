// The TAVRA's room-correction subtree: its shape, the read-back from the simulated device, the band
// count, the switches and what a failed read leaves behind.

#include "tests/device_server/models/tavra/RoomCorrectionFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"

#include <algorithm>
#include <vector>

using namespace tavra::test;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Packs a band record as the device stores it: the type, a zero byte, then frequency, gain and
    // Q as 16-bit values, low byte first. Gain and Q count in steps of 1/256, so a gain of -896 is
    // -3.5 dB and goes out as 80 fc, and a Q of 384 is 1.5. Masking a negative gain keeps its
    // two's complement bytes.
    Bytes record (int type, int frequency, int gain, int q)
    {
        return { (uint8_t) type, 0, (uint8_t) (frequency & 0xff), (uint8_t) (frequency >> 8),
                 (uint8_t) (gain & 0xff), (uint8_t) ((gain >> 8) & 0xff), (uint8_t) (q & 0xff), (uint8_t) ((q >> 8) & 0xff) };
    }

    // Parameters all share one node type, so they are listed by their name property and other
    // nodes by their type. One list can then check the order of both kinds together.
    juce::StringArray childNames (const juce::ValueTree& node)
    {
        juce::StringArray names;

        for (const auto& child : node)
            names.add (child.getType() == shared::treeIds::param ? child[shared::treeIds::name].toString() : child.getType().toString());

        return names;
    }

    struct RoomCorrectionModel : public RoomCorrectionFixture
    {
        std::vector<juce::var> bandTypes (int channel) const
        {
            std::vector<juce::var> types;

            for (int b = 0; b < 20; ++b)
                types.push_back (bandValue (channel, b, "T"));

            return types;
        }
    };
}

TEST_F (RoomCorrectionModel, TheSubtreeHoldsSixteenNamedChannelsOfTwentyBandsWithTheirParametersInOrder)
{
    build();
    const auto rc = roomCorrectionNode();
    ASSERT_TRUE (rc.isValid());
    EXPECT_EQ ((int) rc[shared::treeIds::maxFBands], 16);

    auto expectedTop = juce::StringArray { "XAtten", "byps" };

    // The channels follow the two parameters of the root, which makes 18 children in all.
    for (int c = 0; c < 16; ++c)
        expectedTop.add ("Channel");

    EXPECT_EQ (childNames (rc), expectedTop);
    // Channels are numbered from 1 and bands from 0, so channel 16 and band 19 are the last ones.
    EXPECT_EQ (channelNode (4)["name"].toString(), "SUB");
    EXPECT_EQ (channelNode (4)["smpteName"].toString(), "LFE");
    EXPECT_EQ (channelNode (16)["name"].toString(), "RIGHT TOP REAR");
    EXPECT_EQ (channelNode (16)["smpteName"].toString(), "RTR");

    auto expectedChannel = juce::StringArray { "coefMd", "X", "XOn", "byps", "eqByps", "add" };

    for (int b = 0; b < 20; ++b)
        expectedChannel.add ("Band");

    EXPECT_EQ (childNames (channelNode (7)), expectedChannel);
    EXPECT_EQ (childNames (bandNode (7, 19)), (juce::StringArray { "T", "F", "G", "Q", "coef44_1", "coef48", "coef88_2", "coef96" }));
    EXPECT_EQ ((int) parameter (bandNode (7, 9), "F")["defaultValue"], 8000);
    EXPECT_EQ ((int) parameter (bandNode (7, 17), "F")["defaultValue"], 25);

    // Value model 0 and the model's own eight; the parameters name them by key.
    const auto vms = service.getValueModelsTree();
    EXPECT_EQ (vms.getNumChildren(), 9);
    const auto typeModel = service.getValueModel ((int) parameter (bandNode (1, 0), "T")["key"]);
    ASSERT_NE (typeModel, nullptr);
    EXPECT_EQ (typeModel->getDisplayText (14), "Mute");
    EXPECT_EQ ((int) parameter (channelNode (1), "byps")["key"], 0);
    // The count ends at 16 although a channel has 20 bands, because only bands 0-15 can be
    // converted by it.
    EXPECT_EQ (service.getValueModel ((int) parameter (channelNode (1), "add")["key"])->getRange().getEnd(), juce::var (16));

    // Clients read the descriptions by position: the band Q's key properties in their order.
    const auto qKey = vms.getChild (7).getChild (0);
    juce::StringArray properties;

    for (int i = 0; i < qKey.getNumProperties(); ++i)
        properties.add (qKey.getPropertyName (i).toString());

    EXPECT_EQ (properties, (juce::StringArray { "min", "max", "defaultValue", "interval", "displayUnit" }));
    // Ties the position to the parameter: the eighth value model, whose properties were just
    // checked, is the one the band's Q refers to.
    EXPECT_EQ ((int) parameter (bandNode (1, 0), "Q")["key"], (int) vms.getChild (7)["vmId"]);
}

// The device is filled before build(), because constructing the model is what reads it. Band
// records lie at channel << 8 | band.
TEST_F (RoomCorrectionModel, ConstructionFillsTheTreeFromTheDeviceWithoutWritingAnything)
{
    // Channel 3: band 5 a second-order high shelf; channel 6: Parametric bands also beyond the free ones.
    setMemory (3 << 8 | 5, record (7, 2500, -896, 384));
    setMemory (6 << 8 | 16, record (8, 15000, 0, 512));
    setMemory (6 << 8 | 17, record (8, 25, 0, 512));
    // Slot 20, just past the bands, holds the crossover: its frequency becomes X, and the
    // high-pass type 3 reads back as XOn = 1.
    setMemory (5 << 8 | 20, record (3, 120, 0, 139));
    // Coefficient sets have bit 15 set, the channel from bit 8, the rate from bit 5 and the band
    // in the low five bits; here that is channel 2, 48 kHz, band 0. The set is five little-endian
    // Q2.30 words: 0x40000000 is 1, 0xe0000000 is -0.5 and 0x10000000 is 0.25. The last two hold
    // the negated feedback, so the text shows 0.5 and -0.25.
    setMemory (0x8000 | 2 << 8 | 1 << 5, { 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0, 0, 0, 0x10 });
    device ("set 65 33 3 04000000 noqueue");
    device ("set 65 34 0 0f000000 noqueue");
    device ("set 65 6 7 01000000 noqueue");
    // The bytes are 0xfffffc80 read low byte first, which is -896 or -3.5 dB in steps of 1/256 dB.
    device ("set 15 12 0 80fcffff noqueue");
    clearRequests();

    build();

    EXPECT_EQ ((int) bandValue (3, 5, "T"), 7);
    EXPECT_EQ ((int) bandValue (3, 5, "F"), 2500);
    EXPECT_DOUBLE_EQ ((double) bandValue (3, 5, "G"), -3.5);
    EXPECT_DOUBLE_EQ ((double) bandValue (3, 5, "Q"), 1.5);
    EXPECT_EQ (bandValue (2, 0, "coef48").toString(), "[1, 0, 0, 0.5, -0.25]");
    EXPECT_EQ (bandValue (2, 1, "coef48").toString(), "[1, 0, 0, 0, 0]");
    EXPECT_EQ ((int) channelValue (5, "X"), 120);
    EXPECT_EQ ((int) channelValue (5, "XOn"), 1);
    EXPECT_EQ ((int) channelValue (4, "XOn"), 0);
    EXPECT_EQ ((int) channelValue (3, "eqByps"), 1);   // the device's 4
    EXPECT_EQ ((int) value (roomCorrectionNode(), "byps"), 1);   // the device's 15
    EXPECT_EQ ((int) channelValue (7, "coefMd"), 1);
    EXPECT_DOUBLE_EQ ((double) value (roomCorrectionNode(), "XAtten"), -3.5);

    // Read back, "add" counts the Parametric records of all 20 bands.
    EXPECT_EQ ((int) channelValue (1, "add"), 8);
    // Eight by default in bands 0-7, plus bands 16 and 17 set above.
    EXPECT_EQ ((int) channelValue (6, "add"), 10);

    // Band 17 as read is a first-order low shelf: Q not editable; band 5 is.
    EXPECT_FALSE ((bool) parameter (bandNode (1, 17), "Q")["editable"]);
    EXPECT_TRUE ((bool) parameter (bandNode (3, 5), "Q")["editable"]);

    // The log was cleared just before build(), so it holds only what construction asked for. A SET
    // here would mean that a value read from the device was taken for a client's change.
    for (const auto& r : loggedRequests())
        EXPECT_EQ (r.direction, "GET") << r.kind << " " << r.entity << " " << r.selector << " " << r.channel;
}

// A channel starts with bands 0-7 Parametric. Asking for more converts unused bands from band 0
// upward, so 10 adds bands 8 and 9; asking for fewer turns bands to Bypass from band 0 upward, so
// 5 drops bands 0, 1 and 2. Requests are held to 0-16. With bands 8-15 set to another type there
// is nothing to convert, so asking for 12 stays at 8 and "add" shows 8.
TEST_F (RoomCorrectionModel, TheBandCountConvertsFreeBandsUpwardFromBandZeroAndShowsTheCountReached)
{
    build();

    struct Case
    {
        int wanted;
        std::vector<int> otherTypes;   // bands set to a type the rule never converts, before asking
        int expectedCount;
        std::vector<int> parametricBands;
    };

    const Case cases[] = {
        { 10, {}, 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 5, {}, 5, { 3, 4, 5, 6, 7 } },
        { 20, {}, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { -3, {}, 0, {} },
        { 12, { 8, 9, 10, 11, 12, 13, 14, 15 }, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    };

    // Each case takes the next channel, so it starts from the default bands and not from the
    // result of the case before.
    int channel = 1;

    for (const auto& c : cases)
    {
        for (const auto band : c.otherTypes)
            writeBand (channel, band, "T", 5);

        writeChannel (channel, "add", c.wanted);

        for (int b = 0; b < 16; ++b)
        {
            const bool parametric = std::find (c.parametricBands.begin(), c.parametricBands.end(), b) != c.parametricBands.end();
            // Comparing the two truth values checks both directions: listed bands must be
            // Parametric (8), and the others must not be.
            EXPECT_EQ ((int) bandValue (channel, b, "T") == 8, parametric) << "add " << c.wanted << " band " << b;
        }

        EXPECT_EQ ((int) channelValue (channel, "add"), c.expectedCount) << "add " << c.wanted;
        ++channel;
    }

    // A band made Parametric starts at 1000 Hz and 0 dB, and its record reaches the device.
    EXPECT_EQ ((int) bandValue (1, 9, "F"), 1000);
    EXPECT_DOUBLE_EQ ((double) bandValue (1, 9, "G"), 0.0);
    EXPECT_EQ (memory (1 << 8 | 9, 8), record (8, 1000, 0, 512));
    // Channel 2 was asked for 5, so its band 0 became Bypass (11) in the device's memory as well
    // as in the tree.
    EXPECT_EQ (memory (2 << 8 | 0, 8)[0], 11);

    // Bands 16-19 take no part: the shelves keep their types.
    EXPECT_EQ ((int) bandValue (3, 17, "T"), 4);
    // Channel 3 was asked for 20 bands, yet band 16 is still Bypass.
    EXPECT_EQ ((int) bandValue (3, 16, "T"), 11);
}

// Two counts feed "add". Reading the records counts all 20 bands and holds the result to 16; a
// change of a band counts bands 0-15 only. Channel 3, with bands 0-7, 16 and 17 Parametric,
// therefore shows 10 when read and 8 after a change.
TEST_F (RoomCorrectionModel, TheBandRecordsReadBackCountEveryParametricBandWhileABandChangeCountsTheFreeOnes)
{
    struct Case
    {
        int channel;
        std::vector<int> parametricBands;   // the others Bypass
        int readBackCount;
        int countAfterABandChange;
    };

    const Case cases[] = {
        { 2, { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, 8 },
        { 3, { 0, 1, 2, 3, 4, 5, 6, 7, 16, 17 }, 10, 8 },
        { 4, { 19 }, 1, 0 },
        { 5, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 }, 16, 16 },   // held to the count's range
    };

    for (const auto& c : cases)
        for (int b = 0; b < 20; ++b)
        {
            const bool parametric = std::find (c.parametricBands.begin(), c.parametricBands.end(), b) != c.parametricBands.end();
            setMemory (c.channel << 8 | b, record (parametric ? 8 : 11, 1000 + b, 0, 512));
        }

    build();

    for (const auto& c : cases)
        EXPECT_EQ ((int) channelValue (c.channel, "add"), c.readBackCount) << "channel " << c.channel << " built";

    // The same on a later notice, after "add" was made to differ.
    for (const auto& c : cases)
    {
        // Leaves 8 on channel 3 and 0 on channel 4, so the notice has a value to correct there. On
        // channels 2 and 5 both counts agree.
        model->countParametricBands (c.channel);
        device ("notify 65 9 " + juce::String (c.channel));
    }

    pollChanges();

    for (const auto& c : cases)
        EXPECT_EQ ((int) channelValue (c.channel, "add"), c.readBackCount) << "channel " << c.channel << " notified";

    for (const auto& c : cases)
    {
        // Only the gain changes, and on channel 4 band 0 is Bypass, yet the count is still taken
        // again.
        writeBand (c.channel, 0, "G", 1.5);
        EXPECT_EQ ((int) channelValue (c.channel, "add"), c.countAfterABandChange) << "channel " << c.channel << " changed";
    }
}

TEST_F (RoomCorrectionModel, SwitchesAndTheAttenuationReachTheirControls)
{
    build();

    struct Case
    {
        juce::ValueTree parent;
        const char* name;
        juce::var value;
        const char* request;
    };

    // The order of the rows matters: each switch is turned on before it is turned off, so every
    // write is a real change. A bypass is sent as 15 and an EQ bypass as 4, not as 1. The held
    // attenuation is -10 × 256 = -2560, or 0xfffff600.
    const Case cases[] = {
        { roomCorrectionNode(), "byps", 1, "SET CUR entity=65 selector=34 channel=0 length=4 data=0f000000" },
        { roomCorrectionNode(), "byps", 0, "SET CUR entity=65 selector=34 channel=0 length=4 data=00000000" },
        { channelNode (5), "byps", 1, "SET CUR entity=65 selector=34 channel=5 length=4 data=0f000000" },
        { channelNode (5), "eqByps", 1, "SET CUR entity=65 selector=33 channel=5 length=4 data=04000000" },
        { channelNode (5), "eqByps", 0, "SET CUR entity=65 selector=33 channel=5 length=4 data=00000000" },
        { roomCorrectionNode(), "XAtten", -3.5, "SET CUR entity=15 selector=12 channel=0 length=4 data=80fcffff" },
        { roomCorrectionNode(), "XAtten", -20.0, "SET CUR entity=15 selector=12 channel=0 length=4 data=00f6ffff" },   // held to -10 dB
    };

    for (const auto& c : cases)
    {
        clearRequests();
        write (c.parent, c.name, c.value);
        const auto sent = loggedWrites();
        // Exactly one request, so holding -20 dB to -10 dB must not cause a second write for the
        // corrected value.
        ASSERT_EQ (sent.size(), 1u) << c.request;
        EXPECT_EQ (last(), c.request);
    }
}

TEST_F (RoomCorrectionModel, DeviceChangesReachTheTreeWithoutEcho)
{
    build();

    device ("set 65 33 3 04000000");
    device ("set 65 34 0 0f000000");
    device ("set 65 34 5 0f000000");
    device ("notify 65 6 0");          // channel 0 has no mode: ignored
    device ("set 15 12 0 00ffffff");
    // Band 2 is Parametric by default; making it Bypass is what takes "add" from 8 to 7 below.
    setMemory (9 << 8 | 2, record (11, 200, 0, 512));
    device ("notify 65 9 9");
    clearRequests();

    for (int i = 0; i < 6; ++i)
        synchroniser->poll();

    EXPECT_EQ ((int) channelValue (3, "eqByps"), 1);
    EXPECT_EQ ((int) value (roomCorrectionNode(), "byps"), 1);
    EXPECT_EQ ((int) channelValue (5, "byps"), 1);
    EXPECT_EQ ((int) channelValue (4, "byps"), 0);
    EXPECT_DOUBLE_EQ ((double) value (roomCorrectionNode(), "XAtten"), -1.0);
    EXPECT_EQ ((int) bandValue (9, 2, "T"), 11);
    EXPECT_EQ ((int) channelValue (9, "add"), 7);

    // Values taken from the device must not be sent back to it as if a client had changed them.
    EXPECT_TRUE (loggedWrites().empty());
}

TEST_F (RoomCorrectionModel, AFailedReadLeavesTheModelAsItWas)
{
    build();

    // The band records of channel 1 cannot be read.
    setMemory (1 << 8 | 4, record (11, 900, 0, 512));
    // The fault names the address by its two bytes: selector 1 and channel 0 are 0x100, the record
    // of channel 1, band 0. A failure there also keeps band 4's new record out of the tree.
    device ("fail request direction=get request=mem entity=65 selector=1 channel=0");
    device ("notify 65 9 1");
    synchroniser->poll();
    EXPECT_EQ ((int) bandValue (1, 4, "T"), 8);
    EXPECT_EQ ((int) bandValue (1, 4, "F"), 800);
    EXPECT_EQ ((int) channelValue (1, "add"), 8);

    // The 88.2 kHz block of channel 2 fails: 44.1 and 48 kHz are taken, 88.2 and 96 kHz are not.
    const Bytes half { 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    // Only band 0 of each rate is changed; 0x20000000 is 0.5 in Q2.30.
    for (int r = 0; r < 4; ++r)
        setMemory (0x8000 | 2 << 8 | r << 5, half);

    // Selector 130 and channel 64 are address 0x8240: channel 2, rate 2, band 0.
    device ("fail request direction=get request=mem entity=65 selector=130 channel=64");
    device ("notify 65 8 2");
    synchroniser->poll();
    EXPECT_EQ (bandValue (2, 0, "coef44_1").toString(), "[0.5, 0, 0, 0, 0]");
    EXPECT_EQ (bandValue (2, 0, "coef48").toString(), "[0.5, 0, 0, 0, 0]");
    EXPECT_EQ (bandValue (2, 0, "coef88_2").toString(), "[1, 0, 0, 0, 0]");
    // The 96 kHz block itself was not made to fail; reading stops at the first rate that does.
    EXPECT_EQ (bandValue (2, 0, "coef96").toString(), "[1, 0, 0, 0, 0]");

    // A switch and the attenuation that cannot be read keep their values.
    device ("fail request direction=get request=cur");
    device ("set 65 33 3 04000000");
    device ("set 15 12 0 00ffffff");
    synchroniser->poll();   // the queue cannot be read either
    // The handlers are called directly, since no notice can arrive through the queue. The braces
    // take entity, channel, selector, while the device commands take entity, selector, channel.
    model->handleDeviceChange ({ 65, 3, 33 });
    model->handleAttenuationChange ({ 15, 0, 12 });
    EXPECT_EQ ((int) channelValue (3, "eqByps"), 0);
    EXPECT_DOUBLE_EQ ((double) value (roomCorrectionNode(), "XAtten"), 0.0);
}

TEST_F (RoomCorrectionModel, AFailedAttenuationWriteIsLoggedAndPutBack)
{
    build();
    const auto before = (double) value (roomCorrectionNode(), "XAtten");
    device ("fail request direction=set entity=15");
    LogCapture log;
    write (roomCorrectionNode(), "XAtten", -2.0);

    // One failed write gives one log line, which opens with the name of the model's source file.
    EXPECT_EQ (log.countStartingWith ("TeskRoomCorrectionModel.cpp:"), 1);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (" - USB Error: 2"));
    EXPECT_DOUBLE_EQ ((double) value (roomCorrectionNode(), "XAtten"), before);
    EXPECT_TRUE (refusal().startsWith ("The TAVRA refused the change of XAtten to -2")) << refusal();
}

// With null units the constructor still builds the whole tree, and client writes change only the
// tree.
TEST_F (RoomCorrectionModel, WithoutItsUnitsTheTreeStandsWithDefaultsAndNothingReachesTheDevice)
{
    clearRequests();
    model = std::make_unique<TeskRoomCorrectionModel> (nullptr, nullptr, state, service, synchroniser.get());

    EXPECT_EQ (roomCorrectionNode().getNumChildren(), 18);
    EXPECT_EQ ((int) bandValue (12, 18, "T"), 6);
    EXPECT_EQ ((int) bandValue (12, 5, "F"), 1600);
    // The pass-through texts come from reading the device, so without one the text stays empty.
    EXPECT_EQ (bandValue (12, 5, "coef96").toString(), "");

    writeBand (12, 5, "G", 3.0);
    writeChannel (12, "add", 12);
    writeChannel (12, "coefMd", 1);
    write (roomCorrectionNode(), "XAtten", -2.0);

    EXPECT_TRUE (loggedRequests().empty());
}

// The synchroniser outlives the model here, so a notice must not reach a handler of the destroyed
// model. With the model alive, this one would have the band records of channel 1 read.
TEST_F (RoomCorrectionModel, NoticesAfterTheModelIsGoneAreIgnored)
{
    build();
    model.reset();
    device ("notify 65 9 1");
    clearRequests();
    synchroniser->poll();

    // The queue was read; nothing else was asked of the device.
    EXPECT_EQ (loggedRequests().size(), 1u);
}

TEST_F (RoomCorrectionModel, ARefusedCoefficientSetEndsTheBandsWriteAndTheTreeFollowsWhatTheDeviceTookOfIt)
{
    build();
    // The starting gain must differ from the 3 dB written below, or there would be no change to
    // send or to put back.
    ASSERT_DOUBLE_EQ ((double) bandValue (1, 0, "G"), 0.0);
    const auto textBefore = bandValue (1, 0, "coef48").toString();
    clearRequests();

    // The band's record goes through; its first coefficient set (channel 1, band 0, 44.1 kHz) is refused.
    device ("fail request direction=set request=mem entity=65 selector=129 channel=0 count=1");
    writeBand (1, 0, "G", 3.0);

    // These are the record and the refused 44.1 kHz set; a complete write would carry the sets of
    // the other three rates too.
    EXPECT_EQ (loggedWrites().size(), 2u) << "nothing is sent after the refused set";
    EXPECT_DOUBLE_EQ ((double) bandValue (1, 0, "G"), 0.0) << "put back at once";
    EXPECT_TRUE (refusal().startsWith ("The TAVRA refused the change of G to 3")) << refusal();

    // Read again, the channel shows the record the device took, and the sets it kept.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return (double) bandValue (1, 0, "G") == 3.0; }));
    // The first set was the one refused, so no rate was rewritten and the 48 kHz text is the old
    // one, although the gain now reads 3 dB.
    EXPECT_EQ (bandValue (1, 0, "coef48").toString(), textBefore);
}
