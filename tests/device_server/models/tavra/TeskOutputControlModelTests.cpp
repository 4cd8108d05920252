// The master, speaker and headphone outputs against the simulated TAVRA, through the driver binding.

#include "device_server/models/tavra/TeskOutputControlModel.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/TavraModelFixture.h"
#include "tests/support/models/ValueModelTrees.h"

#include <algorithm>
#include <limits>
#include <vector>

using shared::tree::findChildParameter;
using tavra::test::LogCapture;

namespace
{
    // The model spans two units: 15 carries levels, mutes, dim and delay, and 70 carries the solos
    // with their count. Tests use the raw simulator to change the device, clientSets() to act as a
    // client, and pollChanges() to bring device changes into the tree.
    struct Outputs : public tavra::test::TavraModelFixture
    {
        // The level model has to be in the service before build(), as the master volume refers to
        // it by key 1 instead of registering its own. The base SetUp may have skipped or failed,
        // in which case nothing is added.
        void SetUp() override
        {
            TavraModelFixture::SetUp();

            // The device's level model, which the master volume shares.
            if (! IsSkipped() && ! HasFatalFailure())
                service.addValueModel (tavra::test::makeRangeVm ({ { "min", -128.0 }, { "max", 0.0 } }, 1));
        }

        // Both units are present or both are null. Clearing the requests hides the constructor's
        // reads from later checks; a test that needs those, or the log of construction, must look
        // at what is left after this call.
        void build (bool withUnits = true)
        {
            model = std::make_unique<TeskOutputControlModel> (withUnits ? unit (15) : nullptr, withUnits ? unit (70) : nullptr,
                                                              state, service, synchroniser.get());
            clearRequests();
        }

        void TearDown() override { model.reset(); }

        // Looks channels up by child position, which the first test shows to equal their index
        // property.
        juce::ValueTree channel (int index) const { return model->getOutputsNode().getChild (index); }
        juce::ValueTree param (int index, const char* name) const { return findChildParameter (channel (index), name); }

        std::unique_ptr<TeskOutputControlModel> model;
    };

    // Child 0 is the master and 1 to 16 are the speakers, so the headphones come at 17 and 18. The
    // same numbers serve as the device's channel numbers.
    constexpr int hp1 = 17, hp2 = 18;
}

TEST_F (Outputs, BuildNineteenChannelsInTheirOrderWithTheirParameters)
{
    build();

    const auto outputs = state.getChildWithName ("Outputs");
    ASSERT_TRUE (outputs.isValid());
    ASSERT_EQ (outputs.getNumChildren(), 19);

    const char* names[] { "MASTER", "L", "R", "C", "SUB", "LS", "RS", "LRS", "RRS", "LW", "RW",
                          "LTF", "RTF", "LTM", "RTM", "LTR", "RTR", "HP1", "HP2" };
    // -1 is no group number here: it marks L and R, which belong to two groups and hold the array
    // { 2, 4 } instead of a single value.
    const int groups[] { 6, -1, -1, 2, 3, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 5, 5 };

    for (int i = 0; i < 19; ++i)
    {
        const auto c = outputs.getChild (i);
        EXPECT_EQ (c["index"], juce::var (i));
        EXPECT_EQ (c["name"].toString(), names[i]);
        // The master and speakers carry their own index as outputId, while both headphones carry
        // -1.
        EXPECT_EQ ((int) c["outputId"], i == 0 ? 0 : i <= 16 ? i : -1) << names[i];

        if (groups[i] >= 0)
            EXPECT_EQ (c["groupIndex"], juce::var (groups[i])) << names[i];
        else
            EXPECT_EQ (c["groupIndex"], juce::var (juce::Array<juce::var> { 2, 4 })) << names[i];

        if (i == 0)
            EXPECT_FALSE (c.hasProperty ("outputType"));
        else
            EXPECT_EQ (c["outputType"], juce::var (i >= hp1 ? 1 : 0)) << names[i];
    }

    auto paramNames = [] (const juce::ValueTree& c)
    {
        juce::StringArray list;
        for (const auto& p : c)
            list.add (p["name"].toString());
        return list.joinIntoString (",");
    };

    // One channel of each kind stands for the rest: the master, a speaker and a headphone output.
    EXPECT_EQ (paramNames (channel (0)), "Vol,Mute,SoloAct,Dim,DimAtten,Dly");
    EXPECT_EQ (paramNames (channel (7)), "Trim,Mute,Solo,Dly,DlyOn");
    EXPECT_EQ (paramNames (channel (hp2)), "Vol,Mute");

    // The models: device models 0 and 1 for switches and the master volume, five of its own.
    EXPECT_EQ (param (0, "Vol")["key"], juce::var (1));
    EXPECT_EQ (param (3, "Mute")["key"], juce::var (0));
    const auto dimAttenuation = service.getValueModel ((int) param (0, "DimAtten")["key"]);
    ASSERT_NE (dimAttenuation, nullptr);
    EXPECT_EQ ((double) dimAttenuation->getDefaultValue(), -10.0);
    EXPECT_EQ (dimAttenuation->getDisplayText (-10), "-10 dB");
    // Master and speaker delays must not share a value model.
    EXPECT_NE (param (0, "Dly")["key"], param (1, "Dly")["key"]);
}

TEST_F (Outputs, ReadTheDeviceBackAtInit)
{
    // Levels and delays are both in 1/256 steps, low byte first: 0xfffff600 is -2560 / 256 = -10
    // dB, 0x1900 is 6400 / 256 = 25 ms, and 0xfffffd80 is -640 / 256 = -2.5 dB.
    device ("set 15 2 0 00f6ffff");       // master -10 dB
    device ("set 15 8 5 00190000");       // 25 ms
    device ("set 15 2 3 80fdffff");       // trim -2.5 dB
    device ("set 15 1 " + juce::String (hp2) + " 01000000");
    // Headphone volumes use a code table instead, with one entry per dB from -100: code 206 is
    // entry 51, and 51 - 100 = -49 dB.
    device ("set 15 2 " + juce::String (hp1) + " ce000000");     // code 206: -49 dB
    device ("set 15 40 9 00000000");      // bypass off: delay on
    device ("set 15 10 0 01000000");
    // Soloing speakers 4 and 12 makes the device count 2 on channel 0 of the same selector, the
    // source of SoloAct.
    device ("set 70 6 4 01000000");
    device ("set 70 6 12 01000000");
    LogCapture log;
    build();

    EXPECT_DOUBLE_EQ ((double) param (0, "Vol")["value"], -10.0);
    EXPECT_DOUBLE_EQ ((double) param (5, "Dly")["value"], 25.0);
    EXPECT_DOUBLE_EQ ((double) param (3, "Trim")["value"], -2.5);
    EXPECT_DOUBLE_EQ ((double) param (0, "DimAtten")["value"], -10.0);
    EXPECT_DOUBLE_EQ ((double) param (hp1, "Vol")["value"], -49.0);
    EXPECT_DOUBLE_EQ ((double) param (hp2, "Vol")["value"], -50.0);   // the device's 205
    EXPECT_EQ ((int) param (hp2, "Mute")["value"], 1);
    EXPECT_EQ ((int) param (9, "DlyOn")["value"], 1);
    EXPECT_EQ ((int) param (8, "DlyOn")["value"], 0);
    EXPECT_EQ ((int) param (0, "Dim")["value"], 1);
    EXPECT_EQ ((int) param (4, "Solo")["value"], 1);
    EXPECT_EQ ((int) param (0, "SoloAct")["value"], 1);               // a count of 2
    EXPECT_TRUE (log.contains ("SoloCount: 2"));

    // Combinations without a parameter are not asked for.
    const auto reads = requests ("GET").joinIntoString ("\n");
    // Dim exists on the master alone and the headphones have no delay. The space after the number
    // keeps channel=5 from matching a longer one.
    EXPECT_FALSE (reads.contains ("entity=15 selector=10 channel=5 "));
    EXPECT_FALSE (reads.contains ("entity=15 selector=8 channel=17 "));
}

TEST_F (Outputs, SendEachClientChangeWithItsEncoding)
{
    build();
    LogCapture log;

    struct Case { int channel; const char* name; juce::var value; const char* sent; };
    // Scaled values are rounded, not cut: 0.01 ms * 256 = 2.56 is sent as 3. Trim 40 is held to 12
    // first, giving 12 * 256 = 0x0c00. DlyOn is the reverse of the device's bypass, so 1 sends 0.
    // For the headphones -50.7 steps to -51, entry 49 of the table, whose code is 0xc9 = 201.
    const Case cases[] {
        { 0,   "Vol",      -20.0,  "SET CUR entity=15 selector=2 channel=0 length=4 data=00ecffff" },
        { 0,   "Mute",     1,      "SET CUR entity=15 selector=1 channel=0 length=4 data=01000000" },
        { 0,   "Dim",      1,      "SET CUR entity=15 selector=10 channel=0 length=4 data=01000000" },
        { 0,   "DimAtten", -20.0,  "SET CUR entity=15 selector=11 channel=0 length=4 data=00ecffff" },
        { 0,   "Dly",      40.0,   "SET CUR entity=15 selector=8 channel=0 length=4 data=00280000" },
        { 3,   "Trim",     -2.5,   "SET CUR entity=15 selector=2 channel=3 length=4 data=80fdffff" },
        { 3,   "Trim",     40.0,   "SET CUR entity=15 selector=2 channel=3 length=4 data=000c0000" },   // held to +12 dB
        { 16,  "Mute",     1,      "SET CUR entity=15 selector=1 channel=16 length=4 data=01000000" },
        { 6,   "Solo",     1,      "SET CUR entity=70 selector=6 channel=6 length=4 data=01000000" },
        { 6,   "Dly",      12.34,  "SET CUR entity=15 selector=8 channel=6 length=4 data=570c0000" },   // 3159.04
        { 6,   "Dly",      0.01,   "SET CUR entity=15 selector=8 channel=6 length=4 data=03000000" },   // 2.56
        { 6,   "DlyOn",    1,      "SET CUR entity=15 selector=40 channel=6 length=4 data=00000000" },  // bypass off
        { 6,   "DlyOn",    0,      "SET CUR entity=15 selector=40 channel=6 length=4 data=01000000" },
        { hp1, "Vol",      -50.7,  "SET CUR entity=15 selector=2 channel=17 length=4 data=c9000000" },  // the model's step: -51 dB
        { hp1, "Vol",      -50.0,  "SET CUR entity=15 selector=2 channel=17 length=4 data=cd000000" },  // 205
        { hp1, "Vol",      -49.0,  "SET CUR entity=15 selector=2 channel=17 length=4 data=ce000000" },  // 206, past the break
        { hp1, "Vol",      -99.0,  "SET CUR entity=15 selector=2 channel=17 length=4 data=04000000" },
        { hp2, "Vol",      -128.0, "SET CUR entity=15 selector=2 channel=18 length=4 data=00000000" },  // held to -100 dB
        { hp2, "Vol",      3.0,    "SET CUR entity=15 selector=2 channel=18 length=4 data=ff000000" },  // held to 0 dB
        { hp2, "Mute",     1,      "SET CUR entity=15 selector=1 channel=18 length=4 data=01000000" },
    };

    for (const auto& c : cases)
    {
        clearRequests();
        clientSets (param (c.channel, c.name), c.value);
        EXPECT_EQ (writes(), c.sent) << c.channel << " " << c.name << " " << c.value.toString();
    }

    EXPECT_TRUE (log.contains ("master (0) dly: 40.000000"));
    EXPECT_TRUE (log.contains ("output (6) dly: 12.340000"));
    EXPECT_TRUE (log.contains ("output (6) dly bypass: 1.000000"));
    // Lines that open with the model's file name are its USB errors, so none may appear while
    // every write succeeds.
    EXPECT_EQ (log.countStartingWith ("TeskOutputControlModel.cpp:"), 0);
}

TEST_F (Outputs, TheHeadphoneCodeTableRisesOnceThroughEachCode)
{
    // The index is the volume in dB plus 100, so entry 0 stands for -100 dB and entry 100 for 0
    // dB.
    const auto& table = TeskOutputControlModel::kVolumeCodeTable;
    EXPECT_EQ (table[0], 0);
    EXPECT_EQ (table[1], 4);
    EXPECT_EQ (table[5], 21);
    EXPECT_EQ (table[50], 205);
    EXPECT_EQ (table[51], 206);
    EXPECT_EQ (table[100], 255);
    // With less_equal as the order, equal neighbours also count as unsorted. The codes therefore
    // rise strictly, and each one leads back to a single volume.
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end(), std::less_equal<>()));

    EXPECT_EQ (TeskOutputControlModel::headphoneCodeFor (-0.9f), 255);       // truncated toward zero
    // Truncation gives -50 and so entry 50, code 205. A client's -50.7 sends 201 instead, because
    // the value model has already stepped it to -51 before the table is used.
    EXPECT_EQ (TeskOutputControlModel::headphoneCodeFor (-50.7f), 205);
    EXPECT_EQ (TeskOutputControlModel::headphoneCodeFor (-128.0f), 0);
    EXPECT_EQ (TeskOutputControlModel::headphoneCodeFor (3.0f), 255);
    // NaN passes no range comparison and can't index the table, so it needs its own answer: the
    // lowest code.
    EXPECT_EQ (TeskOutputControlModel::headphoneCodeFor (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (TeskOutputControlModel::headphoneVolumeFor (206), -49.0f);
    // 3 falls between the first two codes, 0 and 4. Such a code has no volume, and the nearest one
    // is not substituted.
    EXPECT_EQ (TeskOutputControlModel::headphoneVolumeFor (3), std::nullopt);
}

TEST_F (Outputs, FollowTheDeviceWithoutWritingItBack)
{
    build();
    // -30 is neither the simulator's starting -50 nor near the volume of code 3, so keeping it
    // shows that the unknown code was ignored.
    clientSets (param (hp1, "Vol"), -30.0);
    clearRequests();

    device ("set 15 2 " + juce::String (hp1) + " 03000000");      // no entry of the table
    device ("set 15 2 0 00fbffff");        // -5 dB
    device ("set 15 8 0 00320000");        // 50 ms
    // A bypass value of a single byte must be understood as well as the usual four, and reversed:
    // 0 turns DlyOn on.
    device ("set 15 40 2 00");             // one byte: bypass off
    device ("set 15 10 5 01000000");       // no such parameter
    pollChanges();

    EXPECT_DOUBLE_EQ ((double) param (hp1, "Vol")["value"], -30.0);
    EXPECT_DOUBLE_EQ ((double) param (0, "Vol")["value"], -5.0);
    EXPECT_DOUBLE_EQ ((double) param (0, "Dly")["value"], 50.0);
    EXPECT_EQ ((int) param (2, "DlyOn")["value"], 1);
    EXPECT_EQ (writes(), "");
    EXPECT_FALSE (requests ("GET").joinIntoString ("\n").contains ("entity=15 selector=10 channel=5 "));
}

// SoloAct is not a switch of its own but reports whether the device's solo count is above 0.
// Writing 0 asks the device to clear all solos; any other value is overruled by the count.
TEST_F (Outputs, SoloActFollowsTheCountAndClearsEverySolo)
{
    build();
    LogCapture log;

    for (const int speaker : { 1, 5, 16 })
        clientSets (param (speaker, "Solo"), 1);

    pollChanges();
    EXPECT_EQ ((int) param (0, "SoloAct")["value"], 1);
    EXPECT_TRUE (log.contains ("SoloCount: 3"));
    // Channel 0 of the solo selector holds the number of soloed speakers, here 3.
    EXPECT_EQ (control (70, 6, 0), "03000000");

    // Setting it sends nothing; the parameter keeps telling the device's state.
    clientSets (param (0, "SoloAct"), 0);
    clientSets (param (0, "SoloAct"), 1);
    pollChanges();
    EXPECT_EQ ((int) param (0, "SoloAct")["value"], 0);
    clearRequests();

    // These solos come from the device's side, so the tree learns of them, and of the count, at
    // the poll.
    for (const int speaker : { 2, 3 })
        device ("set 70 6 " + juce::String (speaker) + " 01000000");

    pollChanges();
    // SoloAct has to be 1 here, or the 0 written next would be no change and would send nothing.
    ASSERT_EQ ((int) param (0, "SoloAct")["value"], 1);

    clearRequests();
    clientSets (param (0, "SoloAct"), 0);
    // A single write of 0 to channel 0 clears the whole set, with no request per speaker.
    EXPECT_EQ (writes(), "SET CUR entity=70 selector=6 channel=0 length=4 data=00000000");
    // The speakers' own Solo parameters follow from the device's changes, so they are checked
    // after a poll.
    pollChanges();

    for (int speaker = 1; speaker <= 16; ++speaker)
        EXPECT_EQ ((int) param (speaker, "Solo")["value"], 0) << speaker;

    EXPECT_EQ (control (70, 6, 0), "00000000");

    // A value other than 0 asks nothing of the device and is answered by the count.
    clearRequests();
    clientSets (param (0, "SoloAct"), 1);
    EXPECT_TRUE (requests().isEmpty()) << requests().joinIntoString ("\n");
    // No poll comes in between: the model restores the value at once from the count it already
    // has.
    EXPECT_EQ ((int) param (0, "SoloAct")["value"], 0);
}

TEST_F (Outputs, ANonZeroSoloActReachesNoDeviceAndEveryMirrorHearsTheLastCountBack)
{
    // What the network device server's synchroniser does: it sends each changed value as the tree
    // holds it when it hears of the change.
    struct LastHeard : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
        {
            if (node["name"] == "SoloAct" && property == shared::treeIds::value)
                value = node[property];
        }

        juce::var value;
    };

    struct Case { std::vector<int> soloedSpeakers; int written; int expected; };
    // The solos of the third case stay on in the simulator. The cases without solos must therefore
    // come first, and the refused clear after the loop relies on the count of 2 that remains.
    const Case cases[] {
        { {}, 1, 0 },
        { {}, 7, 0 },
        { { 4, 12 }, 5, 1 },    // a count of 2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.written) + " written");

        for (const auto speaker : c.soloedSpeakers)
            device ("set 70 6 " + juce::String (speaker) + " 01000000");

        build();
        ASSERT_EQ ((int) param (0, "SoloAct")["value"], c.expected);
        clearRequests();

        // The mirror joins after build(), so it hears the client's change and the model's answer
        // but none of the initial values. It is a local held by raw pointer and has to be removed
        // before it goes out of scope.
        LastHeard mirror;
        state.addListener (&mirror);
        clientSets (param (0, "SoloAct"), c.written);
        state.removeListener (&mirror);

        EXPECT_TRUE (requests().isEmpty()) << requests().joinIntoString ("\n");
        EXPECT_EQ ((int) param (0, "SoloAct")["value"], c.expected);
        EXPECT_EQ (mirror.value, juce::var (c.expected)) << "the value a client's mirror is sent last";

        // The model goes before its nodes, and the emptied state keeps the next build() from
        // adding a second Outputs beside the old one.
        model.reset();
        state.removeAllChildren (nullptr);
    }

    // A clear the device refused leaves its solos, and the count it last reported.
    build();
    ASSERT_EQ ((int) param (0, "SoloAct")["value"], 1);
    // The refused 0 must not reach the remembered count. If it did, the 1 written next would be
    // answered with 0.
    failNext ("direction=set entity=70 selector=6 channel=0");
    clientSets (param (0, "SoloAct"), 0);
    clearRequests();
    clientSets (param (0, "SoloAct"), 1);
    EXPECT_TRUE (requests().isEmpty());
    EXPECT_EQ ((int) param (0, "SoloAct")["value"], 1);
}

TEST_F (Outputs, AFailedRequestChangesNoParameterAndAFailedWriteIsLoggedAndPutBack)
{
    build();
    // Both values differ from what the device is set to below, 0 dB and bypass on, so a read that
    // got through would show.
    clientSets (param (4, "Trim"), 3.0);
    clientSets (param (4, "DlyOn"), 1);
    clearRequests();

    // Each failure names its selector, so both reads fail whichever one the poll makes first.
    failNext ("direction=get entity=15 selector=2 channel=4");
    failNext ("direction=get entity=15 selector=40 channel=4");
    device ("set 15 2 4 00000000");
    device ("set 15 40 4 01000000");
    pollChanges();
    EXPECT_DOUBLE_EQ ((double) param (4, "Trim")["value"], 3.0);
    EXPECT_EQ ((int) param (4, "DlyOn")["value"], 1);

    // The capture starts here so that the two failed reads above stay out of the count of one.
    LogCapture log;
    failNext ("direction=set entity=15 selector=1 channel=4");
    clientSets (param (4, "Mute"), 1);
    // The tree already held the client's 1 when the write failed, so the model has to put 0 back.
    EXPECT_EQ ((int) param (4, "Mute")["value"], 0);
    EXPECT_EQ (refusal(), "The TAVRA refused the change of Mute to 1; it stays at 0.");
    EXPECT_EQ (log.countStartingWith ("TeskOutputControlModel.cpp:"), 1);
    EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].endsWith (" - USB Error: 2"));

    // Non-finite values never reach the device.
    clearRequests();
    // Infinity is dropped, not clamped: a finite 3.0 would be held to 0 dB and sent, and -128 to
    // -100 dB.
    clientSets (param (0, "Vol"), std::numeric_limits<double>::infinity());
    clientSets (param (hp1, "Vol"), -std::numeric_limits<double>::infinity());
    clientSets (param (4, "Trim"), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (writes(), "");
    EXPECT_DOUBLE_EQ ((double) param (4, "Trim")["value"], 3.0);
}

// All 19 channels must exist even with both units null, so clients find the same tree. The three
// changes cover a level on one unit and, on the other, the clearing of all solos and a single
// solo.
TEST_F (Outputs, WithoutTheirUnitsTheyBuildTheTreeAndStayOffTheDevice)
{
    build (false);

    EXPECT_EQ (model->getOutputsNode().getNumChildren(), 19);
    clientSets (param (0, "Vol"), -3.0);
    clientSets (param (0, "SoloAct"), 0);
    clientSets (param (5, "Solo"), 1);
    EXPECT_TRUE (requests().isEmpty());
}
