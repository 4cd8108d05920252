// The input control model against the simulated TAVRA, through the driver binding and the simulated driver.

#include "device_server/models/tavra/TeskInputControlModel.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/RangeValueModel.h"
#include "tests/support/models/TavraModelFixture.h"

#include <gtest/gtest.h>

using tavra::test::LogCapture;

namespace
{
    // Each test calls build() itself, because some first set device values or arm a failure that
    // the constructor's reads must meet.
    struct TeskInputControlModelTest : public tavra::test::TavraModelFixture
    {
        // The ASSERT here leaves this helper alone, so callers that go on to use the model check
        // HasFatalFailure() afterwards. Passing false hands the model a null synchroniser, which
        // is enough for a test of the tree's shape.
        void build (bool withReadBack = true)
        {
            auto* unit = audio->findUnit (58);
            ASSERT_NE (unit, nullptr);
            model = std::make_unique<TeskInputControlModel> (unit, state, service, withReadBack ? synchroniser.get() : nullptr);
        }

        // Channels are found by their index property rather than by position. An unknown index
        // gives an invalid tree.
        juce::ValueTree channel (int c) const { return state.getChildWithName ("Inputs").getChildWithProperty ("index", c); }
        juce::ValueTree param (int c, const juce::String& name) const { return shared::tree::findChildParameter (channel (c), name); }
        juce::var value (int c, const juce::String& name) const { return param (c, name)["value"]; }

        // The wildcard stands for the line number in the log prefix, so moving code in the model
        // doesn't break the count.
        int countUsbErrors (const LogCapture& log) const
        {
            int count = 0;

            for (const auto& line : log.getLines())
                count += line.matchesWildcard ("TeskInputControlModel.cpp:* - USB Error: 2", false) ? 1 : 0;

            return count;
        }

        std::unique_ptr<TeskInputControlModel> model;
    };
}

TEST_F (TeskInputControlModelTest, GivesTheMicrophoneInputsGainPhantomPowerAndInstrumentModeAndEveryInputPolarityAndBoost)
{
    build (false);

    // Taking the last child also checks that the model appends Inputs after whatever state already
    // holds.
    const auto inputs = state.getChild (state.getNumChildren() - 1);
    ASSERT_TRUE (inputs.hasType ("Inputs"));
    ASSERT_EQ (inputs.getNumChildren(), 18);

    for (int c = 0; c < 18; ++c)
    {
        const auto node = inputs.getChild (c);
        EXPECT_EQ (node["index"], juce::var (c));
        juce::StringArray names;

        for (const auto& p : node)
            names.add (p["name"].toString());

        EXPECT_EQ (names.joinIntoString (" "), c < 2 ? "G 48V instr plrty boost" : "plrty boost") << c;
    }

    // The cast gives null for any other kind of value model, which the ASSERT stops before the
    // range is read.
    const auto gain = std::dynamic_pointer_cast<shared::RangeValueModel> (service.getValueModel (param (1, "G")["key"]));
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ ((double) gain->getRange().getStart(), 0.0);
    EXPECT_EQ ((double) gain->getRange().getEnd(), 60.0);
    EXPECT_EQ ((double) gain->getInterval(), 1.0);
    EXPECT_EQ (gain->getDisplayText (42), "42 dB");
    EXPECT_EQ (param (17, "boost")["key"], juce::var (0));
}

TEST_F (TeskInputControlModelTest, SendsEachClientChangeAsTheRequestOfItsControl)
{
    build();
    ASSERT_FALSE (HasFatalFailure());

    struct Case
    {
        int channel;
        const char* name;
        juce::var value;
        const char* sent;
    };

    // Gain is sent in 1/256 dB, low byte first: 42 * 256 = 0x2a00, sent as 002a0000. Without the
    // snap, 42.4 would give 10854 = 0x2a66 and so 662a0000. Boost is a switch in the tree but a
    // level on the device: on is 10 * 256 = 0x0a00, in two bytes, and off is 0.
    const Case cases[] {
        { 1,  "G",     42,    "SET CUR entity=58 selector=7 channel=1 length=4 data=002a0000" },
        { 0,  "G",     42.4,  "SET CUR entity=58 selector=7 channel=0 length=4 data=002a0000" },   // snapped to whole dB first
        { 0,  "G",     75,    "SET CUR entity=58 selector=7 channel=0 length=4 data=003c0000" },   // clamped to 60
        { 0,  "48V",   1,     "SET CUR entity=58 selector=6 channel=0 length=4 data=01000000" },
        { 1,  "instr", 1,     "SET CUR entity=58 selector=10 channel=1 length=4 data=01000000" },
        { 17, "plrty", 1,     "SET CUR entity=58 selector=12 channel=17 length=4 data=01000000" },
        { 9,  "boost", 1,     "SET CUR entity=58 selector=13 channel=9 length=2 data=000a" },
        { 9,  "boost", 0,     "SET CUR entity=58 selector=13 channel=9 length=2 data=0000" },
    };

    for (const auto& c : cases)
    {
        clearRequests();
        clientSets (param (c.channel, c.name), c.value);
        // This compares all requests, not just the writes, so a read following a write would fail
        // the case too.
        EXPECT_EQ (requests().joinIntoString ("\n"), c.sent) << c.channel << " " << c.name << " " << c.value.toString();
    }

    // The last case switched boost off on input 9, and its two-byte write must leave the whole
    // four-byte level at zero.
    EXPECT_EQ (simulator.execute ("get " + juce::String (id) + " 58 13 9").text, "00000000");
}

TEST_F (TeskInputControlModelTest, ReadsEveryControlBackWhenBuiltAndOnlyTheControlsItHas)
{
    // Nothing polls in this test, so the values checked below can only come from the reads made
    // during construction. 0x1200 / 256 = 18 dB.
    device ("set 58 7 0 00120000 noqueue");    // 18 dB
    device ("set 58 6 1 01000000 noqueue");
    device ("set 58 10 0 01000000 noqueue");
    device ("set 58 12 17 01000000 noqueue");
    device ("set 58 13 4 000a0000 noqueue");   // +10 dB boost
    // A raw 1 is 1/256 dB, the smallest level above zero, so the switch tests the sign and not for
    // the +10 dB it writes itself.
    device ("set 58 13 6 01000000 noqueue");   // any positive level counts as on
    device ("set 58 13 5 00f6ffff noqueue");   // a negative level counts as off
    clearRequests();

    build();
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_FLOAT_EQ ((float) value (0, "G"), 18.0f);
    EXPECT_EQ (value (1, "48V"), juce::var (1));
    EXPECT_EQ (value (0, "48V"), juce::var (0));
    EXPECT_EQ (value (0, "instr"), juce::var (1));
    EXPECT_EQ (value (17, "plrty"), juce::var (1));
    EXPECT_EQ (value (4, "boost"), juce::var (1));
    EXPECT_EQ (value (6, "boost"), juce::var (1));
    EXPECT_EQ (value (5, "boost"), juce::var (0));

    // Five reads for each microphone input, two for every other, all of them 4 bytes.
    EXPECT_EQ (requests ("GET CUR entity=58").size(), 2 * 5 + 16 * 2);
    EXPECT_EQ (requests ("length=4").size(), requests().size());
    // Storing the read values changes the tree just as a client would, yet must not send them
    // back.
    EXPECT_TRUE (requests ("SET ").isEmpty());
}

TEST_F (TeskInputControlModelTest, FollowsChangesTheDeviceMakesWithoutEchoingThem)
{
    build();
    ASSERT_FALSE (HasFatalFailure());
    // Boost is switched on first so that the negative level below has something to turn off.
    clientSets (param (5, "boost"), 1);
    ASSERT_EQ (value (5, "boost"), juce::var (1));
    clearRequests();

    device ("set 58 13 5 00f6ffff");    // boost level read back negative: off
    device ("set 58 7 1 00200000");     // gain knob: 32 dB
    device ("set 58 6 0 01000000");     // 48 V switched on at the front
    device ("notify 58 7 5");           // no gain on input 5: no request at all
    pollChanges();

    EXPECT_EQ (value (5, "boost"), juce::var (0));
    EXPECT_FLOAT_EQ ((float) value (1, "G"), 32.0f);
    EXPECT_EQ (value (0, "48V"), juce::var (1));

    EXPECT_TRUE (requests ("SET ").isEmpty());
    EXPECT_TRUE (requests ("entity=58 selector=7 channel=5").isEmpty());
    // Four events but three reads: the notification for the missing gain of input 5 is dropped
    // before any request.
    EXPECT_EQ (requests ("GET CUR entity=58").size(), 3);
}

TEST_F (TeskInputControlModelTest, AFailedReadLeavesTheParameterAndAFailedWritePutsTheDevicesValueBack)
{
    // The capture starts before build() because the first failure happens inside the constructor.
    LogCapture log;
    device ("set 58 7 1 00120000 noqueue");
    // With count=1 a single read fails: the gain of input 1 stays at 0 although the device holds
    // 18 dB.
    device ("fail request direction=get entity=58 selector=7 channel=1 count=1");
    build();
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_FLOAT_EQ ((float) value (1, "G"), 0.0f);

    clientSets (param (3, "plrty"), 1);
    // The device's polarity goes to 0 while the read that would tell of it fails, so the parameter
    // keeps the client's 1.
    device ("fail request direction=get entity=58 count=1");
    device ("set 58 12 3 00000000");
    pollChanges();
    EXPECT_EQ (value (3, "plrty"), juce::var (1));

    // The value is taken from the tree, not assumed, so the check holds whatever gain the
    // simulator starts with.
    const auto gainBefore = (float) value (0, "G");
    device ("fail request direction=set entity=58 count=1");
    clientSets (param (0, "G"), 24);
    EXPECT_FLOAT_EQ ((float) value (0, "G"), gainBefore);

    // The second failed read repeats the first one's line: it is counted, not written again.
    EXPECT_EQ (countUsbErrors (log), 2);
}
