// The mixer model against the simulated TAVRA, through the driver binding and the simulated driver.

#include "device_server/models/tavra/MixerModel.h"
#include "device_server/models/tavra/TeskMixerConfig.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/RangeValueModel.h"
#include "tests/support/models/TavraModelFixture.h"

#include <gtest/gtest.h>

using tavra::test::LogCapture;

namespace
{
    // Builds the mixer model on the units, tree and service of the shared fixture, and finds its
    // parameters by mix and channel number, so that a case can name a control the way the tables
    // below do.
    struct MixerModelTest : public tavra::test::TavraModelFixture
    {
        // Without read-back the model gets no synchroniser. The fatal checks only return from this
        // method, so tests that go on to use the model ask HasFatalFailure() afterwards.
        void build (bool withReadBack = true)
        {
            // The cast gives null both for a missing unit and for one of another type, and the
            // checks below catch either.
            auto* mixerUnit = dynamic_cast<UacLib::UacExtensionUnit*> (audio->findUnit (71));
            auto* busUnit = dynamic_cast<UacLib::UacFeatureUnit*> (audio->findUnit (12));
            ASSERT_NE (mixerUnit, nullptr);
            ASSERT_NE (busUnit, nullptr);
            model = std::make_unique<MixerModel> (mixerUnit, busUnit, state, service, TeskMixerConfig(),
                                                  withReadBack ? synchroniser.get() : nullptr);
        }

        // Looked up by the "index" property rather than by position, because a cue mix has its bus
        // parameters ahead of the pairs: its pair 0 is child 2.
        juce::ValueTree mix (int m) const        { return state.getChildWithName ("Mixer").getChildWithProperty ("index", m); }
        juce::ValueTree pair (int m, int p) const { return mix (m).getChildWithProperty ("index", p); }
        // Two channels share a pair, so channel 17 is found under pair 8. The channel's index
        // counts through the whole mix and does not restart in each pair.
        juce::ValueTree channel (int m, int c) const { return pair (m, c / 2).getChildWithProperty ("index", c); }

        /** A parameter of an input channel; "StereoLink" is the channel's pair's, and channel -1 means the mix's bus. */
        juce::ValueTree param (int m, int c, const juce::String& name) const
        {
            // Both channels of a pair lead to the same "StereoLink" parameter: 8 and 9 each give
            // the one of pair 4.
            const auto owner = c < 0 ? mix (m) : name == "StereoLink" ? pair (m, c / 2) : channel (m, c);
            return shared::tree::findChildParameter (owner, name);
        }

        juce::var value (int m, int c, const juce::String& name) const { return param (m, c, name)["value"]; }

        std::unique_ptr<MixerModel> model;
    };

    std::pair<double, double> rangeOf (const shared::ValueModelService& service, const juce::ValueTree& param)
    {
        // A parameter whose model is missing or is not a range gives 0 to 0, which equals none of
        // the expected ranges, so the comparison fails without a null access.
        const auto model = std::dynamic_pointer_cast<shared::RangeValueModel> (service.getValueModel (param["key"]));
        return model != nullptr ? std::pair<double, double> { model->getRange().getStart(), model->getRange().getEnd() }
                                : std::pair<double, double> { 0.0, 0.0 };
    }
}

TEST_F (MixerModelTest, BuildsThreeMixesOfTwelvePairsWithABusOnEachCueMix)
{
    build (false);

    // The mixer's node is expected last in the state, after whatever the tree held before.
    const auto mixer = state.getChild (state.getNumChildren() - 1);
    ASSERT_TRUE (mixer.hasType ("Mixer"));
    ASSERT_EQ (mixer.getNumChildren(), 3);
    EXPECT_EQ (mixer.getChild (0)["name"], "MASTER MIX");
    EXPECT_EQ (mixer.getChild (2)["name"], "CUE B");

    // The main mix has no bus; a cue mix has "Vol" and "Mute" before its pairs.
    EXPECT_EQ (mix (0).getNumChildren(), 12);
    // Two bus parameters and twelve pairs.
    ASSERT_EQ (mix (1).getNumChildren(), 14);
    EXPECT_EQ (mix (1).getChild (0)["name"], "Vol");
    EXPECT_EQ (mix (1).getChild (1)["name"], "Mute");

    for (int m = 0; m < 3; ++m)
        for (int c = 0; c < 24; ++c)
        {
            // The index runs from 0 to 23 in every mix, and the four parameters have a fixed order
            // that clients may rely on.
            const auto node = channel (m, c);
            ASSERT_EQ (node.getNumChildren(), 4) << m << " " << c;
            EXPECT_EQ (node.getChild (0)["name"], "Vol");
            EXPECT_EQ (node.getChild (1)["name"], "Pan");
            EXPECT_EQ (node.getChild (2)["name"], "Solo");
            EXPECT_EQ (node.getChild (3)["name"], "Mute");
            EXPECT_EQ (pair (m, c / 2).getChild (0)["name"], "StereoLink");
        }

    // The channels run through the inputs in turn: two microphones at 0 and 1, sixteen "OPT"
    // channels from 2 to 17 and six "DAW" channels from 18 to 23. Pair 9 therefore starts at
    // channel 18, "DAW 1".
    EXPECT_EQ (channel (0, 0)["name"], "Mic 1");
    EXPECT_EQ (channel (2, 17)["name"], "OPT 16");
    EXPECT_EQ (channel (1, 23)["name"], "DAW 6");
    EXPECT_EQ (pair (0, 0)["name"], "Mic 1/Mic 2");
    EXPECT_EQ (pair (0, 1)["name"], "OPT 1/2");
    EXPECT_EQ (pair (0, 9)["name"], "DAW 1/2");
    EXPECT_EQ (pair (0, 0)["groupIndex"], juce::var (1));
    EXPECT_EQ (pair (0, 8)["groupIndex"], juce::var (2));
    EXPECT_EQ (pair (0, 11)["groupIndex"], juce::var (0));

    EXPECT_EQ (rangeOf (service, param (0, 0, "Vol")), (std::pair<double, double> (-127.0, 6.0)));
    EXPECT_EQ (rangeOf (service, param (0, 0, "Pan")), (std::pair<double, double> (-127.0, 127.0)));
    EXPECT_EQ (rangeOf (service, param (1, -1, "Vol")), (std::pair<double, double> (-127.0, 0.0)));
    EXPECT_EQ (param (0, 0, "Solo")["key"], juce::var (0));
    EXPECT_EQ (param (2, 4, "StereoLink")["key"], juce::var (0));
    // Parameters of one kind share a value model, so the 72 channel volumes add a single node
    // here.
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 4);   // on/off, channel volume, pan, mix volume
}

TEST_F (MixerModelTest, SendsEachClientChangeAsTheRequestOfItsControl)
{
    build();
    ASSERT_FALSE (HasFatalFailure());

    struct Case
    {
        int mix, channel;   // channel -1: the mix's bus
        const char* name;
        juce::var value;
        // In the order they are sent; a bus change makes two requests, the others one.
        std::vector<const char*> sent;
    };

    // Worked through: channel 5 of mix 2 is 5 × 3 + 2 = 17, and -10.5 × 256 = -2688 is 0xf580,
    // sent as "80f5ffff". Levels are rounded, so -0.1 gives -25.6 and then -26, "e6ffffff". Pan is
    // cut toward zero, so 0.99 gives 253, "fd00", and -0.01 gives -2, "feff". Mix m has bus
    // channels 2m + 1 and 2m + 2, which makes 5 and 6 for mix 2.
    const Case cases[] {
        // Levels: dB × 256 rounded, on channel c × 3 + m; a value beyond the range is clamped first.
        { 2, 5,  "Vol", -10.5,  { "SET CUR entity=71 selector=6 channel=17 length=4 data=80f5ffff" } },
        { 0, 0,  "Vol", 6.0,    { "SET CUR entity=71 selector=6 channel=0 length=4 data=00060000" } },
        { 1, 23, "Vol", -127.0, { "SET CUR entity=71 selector=6 channel=70 length=4 data=0081ffff" } },
        { 0, 23, "Vol", 10.0,   { "SET CUR entity=71 selector=6 channel=69 length=4 data=00060000" } },
        // Pan: pan × 256 truncated toward zero, in 2 bytes.
        { 0, 0,  "Pan", -0.5,   { "SET CUR entity=71 selector=7 channel=0 length=2 data=80ff" } },
        { 1, 4,  "Pan", 0.99,   { "SET CUR entity=71 selector=7 channel=13 length=2 data=fd00" } },
        { 0, 1,  "Pan", -0.01,  { "SET CUR entity=71 selector=7 channel=3 length=2 data=feff" } },
        { 2, 23, "Pan", 127.0,  { "SET CUR entity=71 selector=7 channel=71 length=2 data=007f" } },
        { 2, 22, "Pan", -127.0, { "SET CUR entity=71 selector=7 channel=68 length=2 data=0081" } },
        { 0, 2,  "Pan", 0.999,  { "SET CUR entity=71 selector=7 channel=6 length=2 data=0001" } },   // snapped to 1.00 first
        // Switches: once per input channel (a link on its pair's first channel), 4 bytes.
        { 1, 3,  "Solo", 1,       { "SET CUR entity=71 selector=8 channel=3 length=4 data=01000000" } },
        { 2, 23, "Mute", 1,       { "SET CUR entity=71 selector=9 channel=23 length=4 data=01000000" } },
        { 0, 9,  "StereoLink", 1, { "SET CUR entity=71 selector=10 channel=8 length=4 data=01000000" } },
        // Cue buses: both channels of the bus on the feature unit.
        { 1, -1, "Vol", -6.0,  { "SET CUR entity=12 selector=2 channel=3 length=4 data=00faffff",
                                 "SET CUR entity=12 selector=2 channel=4 length=4 data=00faffff" } },
        { 2, -1, "Vol", -0.1,  { "SET CUR entity=12 selector=2 channel=5 length=4 data=e6ffffff",
                                 "SET CUR entity=12 selector=2 channel=6 length=4 data=e6ffffff" } },
        { 2, -1, "Mute", 1,    { "SET CUR entity=12 selector=1 channel=5 length=4 data=01000000",
                                 "SET CUR entity=12 selector=1 channel=6 length=4 data=01000000" } },
    };

    // All cases run on one model, so earlier values stay in place. A new case has to change its
    // parameter, as a ValueTree reports no change when the same value is set again.
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.mix) + " " + juce::String (c.channel) + " " + c.name + " " + c.value.toString();
        clearRequests();
        clientSets (param (c.mix, c.channel, c.name), c.value);
        // Joined into one text, so a surplus, missing or reordered request fails as much as a
        // wrong one.
        EXPECT_EQ (requests().joinIntoString ("\n"), juce::StringArray (c.sent.data(), (int) c.sent.size()).joinIntoString ("\n")) << what;
    }
}

TEST_F (MixerModelTest, CopiesASwitchIntoEveryMixWithOneRequest)
{
    build();
    ASSERT_FALSE (HasFatalFailure());

    int changesSeen = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    } counter (changesSeen);
    // Registered on the state's root, which also hears property changes anywhere below it.
    state.addListener (&counter);

    clearRequests();
    clientSets (param (1, 3, "Solo"), 1);
    // Channel 9 is the second of its pair, and the link is checked below through channel 8, which
    // reaches the same parameter.
    clientSets (param (2, 9, "StereoLink"), 1);
    clientSets (param (0, 7, "Mute"), 1);

    for (int m = 0; m < 3; ++m)
    {
        EXPECT_EQ (value (m, 3, "Solo"), juce::var (1)) << m;
        EXPECT_EQ (value (m, 8, "StereoLink"), juce::var (1)) << m;
        EXPECT_EQ (value (m, 7, "Mute"), juce::var (1)) << m;
        // The neighbours must stay off, which shows that the copy goes to the same channel of the
        // other mixes only.
        EXPECT_EQ (value (m, 2, "Solo"), juce::var (0)) << m;
        EXPECT_EQ (value (m, 10, "StereoLink"), juce::var (0)) << m;
    }

    // Nine property changes but three requests: a copy made by the model must not be sent as if a
    // client had made it.
    EXPECT_EQ (requests().size(), 3);
    EXPECT_EQ (changesSeen, 9);   // the three clients' changes and the two copies of each, which the server publishes

    // Turned off in another mix, off everywhere.
    clientSets (param (0, 3, "Solo"), 0);

    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (value (m, 3, "Solo"), juce::var (0)) << m;

    // The tree keeps only a pointer to the listener, and the counter is a local that ends with
    // this test while the state lives on in the fixture.
    state.removeListener (&counter);
}

TEST_F (MixerModelTest, ReadsEveryControlBackWhenBuilt)
{
    // The arguments are unit, selector, channel and the bytes as stored. With "noqueue" there is
    // no change record, so the values can only arrive through the reads made while building.
    device ("set 71 6 17 80f5ffff noqueue");   // CUE B, channel 5: -10.5 dB
    // As a little-endian number this is 0x0001f500. Its low half, 0xf500, is -2816 as a signed
    // 16-bit value, and -2816 / 256 is -11.
    device ("set 71 6 0 00f50100 noqueue");    // only the low 16 bits count: -11 dB
    device ("set 71 7 13 80ff noqueue");       // CUE A, channel 4: pan -0.5
    device ("set 71 8 3 01000000 noqueue");
    device ("set 71 9 7 01000000 noqueue");
    device ("set 71 10 8 01000000 noqueue");
    device ("set 12 2 3 00faffff noqueue");    // CUE A bus -6 dB, read as 2 bytes
    // This would be -10 dB, so a model that took the bus volume from channel 4 would miss the -6
    // dB expected below.
    device ("set 12 2 4 00f6ffff noqueue");    // the bus's second channel is not followed
    device ("set 12 1 5 01000000 noqueue");    // CUE B bus muted
    clearRequests();

    build();
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_FLOAT_EQ ((float) value (2, 5, "Vol"), -10.5f);
    EXPECT_FLOAT_EQ ((float) value (0, 0, "Vol"), -11.0f);
    EXPECT_FLOAT_EQ ((float) value (1, 4, "Pan"), -0.5f);
    EXPECT_FLOAT_EQ ((float) value (1, -1, "Vol"), -6.0f);
    EXPECT_EQ (value (2, -1, "Mute"), juce::var (1));
    EXPECT_EQ (value (1, -1, "Mute"), juce::var (0));

    // The device holds a switch once per input channel, so a single value read has to appear in
    // all three mixes.
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_EQ (value (m, 3, "Solo"), juce::var (1)) << m;
        EXPECT_EQ (value (m, 7, "Mute"), juce::var (1)) << m;
        EXPECT_EQ (value (m, 8, "StereoLink"), juce::var (1)) << m;
        EXPECT_EQ (value (m, 4, "Solo"), juce::var (0)) << m;
    }

    // Storing what was read, and copying it into the other mixes, must not write anything to the
    // device.
    EXPECT_TRUE (requests ("SET ").isEmpty());
    // One read for each of 24 channels in 3 mixes.
    EXPECT_EQ (requests ("GET CUR entity=71 selector=6 ").size(), 72);
    EXPECT_EQ (requests ("GET CUR entity=71 selector=7 ").size(), 72);
    // The bus volume is read as 2 bytes although it is written as 4.
    EXPECT_TRUE (requests ("GET CUR entity=12 selector=2 channel=3 length=2").size() == 1);
}

TEST_F (MixerModelTest, FollowsChangesTheDeviceMakesWithoutEchoingThem)
{
    build();
    ASSERT_FALSE (HasFatalFailure());
    // Drops the requests made while building, so that those checked below come from the changes
    // alone.
    clearRequests();

    // No "noqueue" this time: each change leaves a record, and the record is what makes the model
    // read the control.
    device ("set 71 9 7 01000000");     // channel 7 muted on the device
    device ("set 71 6 17 80f5ffff");    // CUE B, channel 5
    device ("set 71 7 0 0001");         // main mix, channel 0: pan 1
    device ("set 12 2 4 00f6ffff");     // second channel of the CUE A bus: not followed
    // 0xf400 is -3072, and divided by 256 that is -12.
    device ("set 12 2 3 00f4ffff");     // CUE A bus -12 dB
    device ("set 71 10 9 01000000");    // odd channel: links live on a pair's first channel
    pollChanges();

    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (value (m, 7, "Mute"), juce::var (1)) << m;

    EXPECT_FLOAT_EQ ((float) value (2, 5, "Vol"), -10.5f);
    EXPECT_FLOAT_EQ ((float) value (0, 0, "Pan"), 1.0f);
    EXPECT_FLOAT_EQ ((float) value (1, -1, "Vol"), -12.0f);
    EXPECT_EQ (value (0, 8, "StereoLink"), juce::var (0));

    // The mute was copied into two more mixes without a request.
    EXPECT_TRUE (requests ("SET ").isEmpty());
    // Records for controls the model does not follow are dropped before any read, so neither the
    // second bus channel nor the link on channel 9 is asked for.
    EXPECT_TRUE (requests ("entity=12 selector=2 channel=4").isEmpty());
    EXPECT_TRUE (requests ("entity=71 selector=10").isEmpty());
}

TEST_F (MixerModelTest, ReadsEveryControlBackWhenTheDevicesChangeQueueOverflowed)
{
    build();
    ASSERT_FALSE (HasFatalFailure());

    // Changes whose records the device lost, then its overflow record.
    device ("set 71 6 17 80f5ffff noqueue");   // CUE B, channel 5: -10.5 dB
    device ("set 71 7 13 80ff noqueue");       // CUE A, channel 4: pan -0.5
    device ("set 71 9 7 01000000 noqueue");
    device ("set 12 1 5 01000000 noqueue");    // CUE B bus muted
    // The record names none of the controls that changed, so the model has no choice but to read
    // them all again.
    device ("notify 0 254 0");
    clearRequests();
    pollChanges (1);

    EXPECT_FLOAT_EQ ((float) value (2, 5, "Vol"), -10.5f);
    EXPECT_FLOAT_EQ ((float) value (1, 4, "Pan"), -0.5f);
    EXPECT_EQ (value (2, -1, "Mute"), juce::var (1));

    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (value (m, 7, "Mute"), juce::var (1)) << m;

    EXPECT_TRUE (requests ("SET ").isEmpty());
    // The log was cleared after the build, so these 72 are a second complete pass.
    EXPECT_EQ (requests ("GET CUR entity=71 selector=6 ").size(), 72);
}

TEST_F (MixerModelTest, AFailedReadLeavesTheParameterAsItWas)
{
    // Opened before the build, because the first of the three expected errors is logged there.
    LogCapture log;
    device ("set 71 6 17 80f5ffff noqueue");
    // Limited to one request on one channel, so the other reads succeed and the failure is used up
    // by the build.
    device ("fail request direction=get entity=71 selector=6 channel=17 count=1");
    build();
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_FLOAT_EQ ((float) value (2, 5, "Vol"), 0.0f);   // the read at start failed: the zero value stays

    // Gives both parameters values that differ from their starting ones and from what the device
    // is about to hold, so a failed read that stored zero, or the new value, would be noticed.
    clientSets (param (1, -1, "Vol"), -20.0);
    clientSets (param (0, 3, "Solo"), 1);
    device ("fail request direction=get entity=12 count=1");
    device ("fail request direction=get entity=71 selector=8 count=1");
    device ("set 12 2 3 00faffff");
    device ("set 71 8 3 00000000");
    pollChanges();

    EXPECT_FLOAT_EQ ((float) value (1, -1, "Vol"), -20.0f);
    // Read from mix 2, although the client wrote mix 0: the copies are left alone as well.
    EXPECT_EQ (value (2, 3, "Solo"), juce::var (1));

    int usbErrors = 0;

    for (const auto& line : log.getLines())
        usbErrors += line.matchesWildcard ("MixerModel.cpp:* - USB Error: 2", false) ? 1 : 0;

    // One failed read while building, then one each for the bus volume and the solo switch.
    EXPECT_EQ (usbErrors, 3);

    // The next change is read again.
    device ("set 12 2 3 00fbffff");
    // The single failures are spent, so this read succeeds: 0xfb00 is -1280, or -5 dB.
    pollChanges();
    EXPECT_FLOAT_EQ ((float) value (1, -1, "Vol"), -5.0f);
}

TEST_F (MixerModelTest, AFailedWriteIsLoggedAndPutsTheDevicesValueBack)
{
    build();
    ASSERT_FALSE (HasFatalFailure());

    // Opened after the build, so only the two refused writes can add lines.
    LogCapture log;
    // Only writes fail. The reads stay available, and the refusal on unit 12 is tied to the bus's
    // first channel.
    device ("fail request direction=set entity=71 selector=8 count=1");
    device ("fail request direction=set entity=12 channel=3 count=1");
    clearRequests();
    // Taken after the build has read every control, so these are the device's own values and the
    // ones expected back.
    const auto soloBefore = value (0, 2, "Solo");
    const auto volumeBefore = (float) value (1, -1, "Vol");

    clientSets (param (0, 2, "Solo"), 1);
    clientSets (param (1, -1, "Vol"), -3.0);

    // A refused switch has to be undone in all three mixes, not just in the one the client wrote.
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (value (m, 2, "Solo"), soloBefore) << m;

    EXPECT_FLOAT_EQ ((float) value (1, -1, "Vol"), volumeBefore);
    // The two bus channels are separate requests, and a refusal of the first does not hold back
    // the second: -3 × 256 is -768, "00fdffff".
    EXPECT_EQ (requests ("SET CUR entity=12 selector=2 channel=4 length=4 data=00fdffff").size(), 1);   // the second channel still

    int usbErrors = 0;

    for (const auto& line : log.getLines())
        usbErrors += line.matchesWildcard ("MixerModel.cpp:* - USB Error: 2", false) ? 1 : 0;

    // One line for each refused request; the successful write to channel 4 adds none.
    EXPECT_EQ (usbErrors, 2);
}
