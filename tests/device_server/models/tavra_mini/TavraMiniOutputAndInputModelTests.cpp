/*
 * Checks the output, DSP input and DSP router models in both directions between the tree and the
 * fake device. A client's change is made by setting a tree property, after which the test compares
 * the device writes; a device change goes through deviceReports(), after which the test looks at
 * the tree. Levels and delays cross as fixed-point numbers with 256 steps to the unit, while
 * switches cross as plain 0 or 1. Both fixtures build their models in the constructor and then
 * clear the writes, so a test starts with an empty write list.
 */
#include "device_server/models/tavra_mini/TavraMiniDspInputControlModel.h"
#include "device_server/models/tavra_mini/TavraMiniDspRouterModel.h"
#include "device_server/models/tavra_mini/TavraMiniOutputControlModel.h"
#include "tests/device_server/models/tavra_mini/MiniModelFixture.h"

#include <memory>

using namespace tavra::test;

namespace
{
    // The model is built in the constructor, so it reads the fake's initial values; a test that
    // needs others must go through deviceReports().
    struct MiniOutputs : public MiniModelFixture
    {
        MiniOutputs()
        {
            model = std::make_unique<TavraMiniOutputControlModel> (state, service, controls, &synchroniser);
            clearWrites();
        }

        // Finds a channel by position, which equals its index property: 0 is MASTER, 3 is SUB.
        juce::ValueTree channel (int index) const { return model->getNode().getChild (index); }

        std::unique_ptr<TavraMiniOutputControlModel> model;
    };

    struct ClientWrite
    {
        int channel;
        const char* parameter;
        juce::var value;
        Write expected;
    };
}

TEST_F (MiniOutputs, HasTheMasterAndThreeSpeakersWithTheirParametersInOrder)
{
    const auto outputs = state.getChildWithName ("Outputs");
    ASSERT_EQ (outputs.getNumChildren(), 4);

    const std::vector<std::pair<juce::String, juce::StringArray>> expected {
        { "MASTER", { "Vol", "Mute", "SoloAct", "Dim", "DimAtten", "Dly" } },
        { "L",      { "Trim", "Mute", "Solo", "Dly", "DlyOn" } },
        { "R",      { "Trim", "Mute", "Solo", "Dly", "DlyOn" } },
        { "SUB",    { "Trim", "Mute", "Dly", "DlyOn" } }
    };

    // outputId is not the position: SUB is the fourth channel, at index 3, but has outputId 4.
    const int groupIndex[] { 6, 4, 4, 3 }, outputId[] { 0, 1, 2, 4 };

    for (int i = 0; i < 4; ++i)
    {
        const auto node = outputs.getChild (i);
        EXPECT_EQ (node.getType().toString(), "Channel");
        // Joining the names checks their order as well as their presence, as the StringArray
        // comparison below does for the parameters.
        EXPECT_EQ (node.getPropertyName (0).toString() + node.getPropertyName (1).toString() + node.getPropertyName (2).toString()
                       + node.getPropertyName (3).toString() + node.getPropertyName (4).toString(),
                   "indexnamegroupIndexoutputIdoutputType");
        EXPECT_EQ ((int) node["index"], i);
        EXPECT_EQ (node["name"].toString(), expected[(size_t) i].first);
        EXPECT_EQ ((int) node["groupIndex"], groupIndex[i]);
        EXPECT_EQ ((int) node["outputId"], outputId[i]);
        EXPECT_EQ ((int) node["outputType"], 0);

        juce::StringArray names;

        for (const auto& p : node)
            names.add (p["name"].toString());

        EXPECT_EQ (names, expected[(size_t) i].second) << expected[(size_t) i].first;
    }
}

TEST_F (MiniOutputs, ReadsTheDeviceWhenBuilt)
{
    EXPECT_FLOAT_EQ ((float) param (channel (0), "Vol")["value"], -10.0f);
    EXPECT_FLOAT_EQ ((float) param (channel (0), "DimAtten")["value"], -20.0f);
    EXPECT_FLOAT_EQ ((float) param (channel (2), "Trim")["value"], -2.0f);
    EXPECT_FLOAT_EQ ((float) param (channel (2), "Dly")["value"], 10.01f) << "2563 / 256 on the model's grid";
    EXPECT_EQ ((int) param (channel (3), "DlyOn")["value"], 1);
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniOutputs, SendsClientValuesAsTheDeviceTakesThem)
{
    // Vol -20.0 goes out as -20 * 256 = -5120 and Trim 3.5 as 896, four bytes each. A value must
    // differ from the one in the tree, since setting an equal property notifies no listener; SUB's
    // DlyOn, read as 1 at the start, is therefore set to 0.
    const std::vector<ClientWrite> cases {
        { 0, "Vol",      -20.0,  writeOf (5, 3, 0, le32 (-5120)) },
        { 0, "Mute",     1,      writeOf (5, 1, 0, le32 (1)) },
        { 0, "Dim",      1,      writeOf (5, 7, 0, le32 (1)) },
        { 0, "DimAtten", -12.0,  writeOf (5, 8, 0, le32 (-3072)) },
        { 0, "Dly",      30.0,   writeOf (5, 0, 0, le32 (7680)) },
        { 1, "Trim",     3.5,    writeOf (2, 2, 0, le32 (896)) },
        { 2, "Dly",      10.01,  writeOf (2, 3, 1, le32 (2563)) },   // rnd (2562.56)
        { 2, "Solo",     1,      writeOf (2, 4, 1, le32 (1)) },
        { 3, "Mute",     1,      writeOf (2, 1, 2, le32 (1)) },
        { 3, "DlyOn",    0,      writeOf (2, 56, 2, { 0 }) },       // one byte
    };

    for (const auto& c : cases)
    {
        // With the list emptied, comparing it whole also proves that the case caused exactly one
        // write.
        clearWrites();
        clientSets (param (channel (c.channel), c.parameter), c.value);
        EXPECT_EQ (mini.writes, std::vector<Write> { c.expected }) << c.channel << " " << c.parameter;
    }
}

TEST_F (MiniOutputs, ShowsWhatTheDeviceReportsWithoutWritingItBack)
{
    deviceReports (5, 3, 0, le32 (-5120));
    EXPECT_FLOAT_EQ ((float) param (channel (0), "Vol")["value"], -20.0f);

    // Two bytes are enough for a report: 0x0500 is 1280, and 1280 / 256 = 5.0.
    deviceReports (2, 3, 1, { 0x00, 0x05 });
    EXPECT_FLOAT_EQ ((float) param (channel (2), "Dly")["value"], 5.0f);

    deviceReports (5, 0, 0, { 0x00, 0x1E });
    EXPECT_FLOAT_EQ ((float) param (channel (0), "Dly")["value"], 30.0f);

    deviceReports (2, 2, 2, { 0x00, 0xFF, 0x12, 0x34 }); // only the low 16 bits, signed: -256
    EXPECT_FLOAT_EQ ((float) param (channel (3), "Trim")["value"], -1.0f);

    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniOutputs, KeepsValuesWhenAReadFailsAndReportsTheError)
{
    // The fake will hold 0 for Vol, but reading it fails, so the tree keeps -10 and the error
    // callback runs once.
    mini.failingParameterReads = true;
    deviceReports (5, 3, 0, le32 (0));

    EXPECT_FLOAT_EQ ((float) param (channel (0), "Vol")["value"], -10.0f);
    EXPECT_EQ (errors.size(), 1u);
}

TEST_F (MiniOutputs, KeepsSoloActInTheTreeOnly)
{
    // SoloAct has no device write behind it, and SUB has no Solo parameter to look up.
    clientSets (param (channel (0), "SoloAct"), 1);
    EXPECT_TRUE (mini.writes.empty());
    EXPECT_FALSE (shared::tree::findChildParameter (channel (3), "Solo").isValid());
}

//==============================================================================
namespace
{
    struct MiniDspInput : public MiniModelFixture
    {
        MiniDspInput()
        {
            state.appendChild (roomCorrection, nullptr);
            state.appendChild (routers, nullptr);
            input = std::make_unique<TavraMiniDspInputControlModel> (roomCorrection, service, controls, &synchroniser);
            router = std::make_unique<TavraMiniDspRouterModel> (routers, service, controls, &synchroniser);
            clearWrites();
        }

        // ValueTree copies refer to the same node, so what the models add to these two shows up
        // under state as well. Declared before the models, they outlive them.
        juce::ValueTree roomCorrection { "RoomCorrection" }, routers { "Routers" };
        std::unique_ptr<TavraMiniDspInputControlModel> input;
        std::unique_ptr<TavraMiniDspRouterModel> router;
    };
}

TEST_F (MiniDspInput, BuildsMasterInputAndTheDspRouter)
{
    const auto masterInput = roomCorrection.getChildWithName ("MasterInput");
    ASSERT_TRUE (masterInput.isValid());
    EXPECT_EQ (masterInput.getNumProperties(), 0);
    EXPECT_EQ (masterInput.getChild (0)["name"].toString() + masterInput.getChild (1)["name"].toString(), "monoplrty");

    const auto routerNode = routers.getChildWithName ("Router");
    EXPECT_EQ ((int) routerNode["key"], 0);
    EXPECT_EQ (routerNode["name"].toString(), "DSP Router");
    EXPECT_EQ (routerNode.getPropertyName (0).toString(), "key");
    EXPECT_TRUE (param (routerNode, "Src").isValid());
}

TEST_F (MiniDspInput, WritesTheSwitchesAndFollowsTheDevice)
{
    const auto masterInput = roomCorrection.getChildWithName ("MasterInput");

    clientSets (param (masterInput, "mono"), 1);
    clientSets (param (masterInput, "plrty"), 1);
    EXPECT_EQ (mini.writes, (std::vector<Write> { writeOf (5, 10, 0, le32 (1)), writeOf (5, 11, 0, le32 (1)) }));

    clearWrites();
    // Reported as a single byte, although the model writes this switch as four.
    deviceReports (5, 11, 0, { 0 });
    EXPECT_EQ ((int) param (masterInput, "plrty")["value"], 0);
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniDspInput, RoutesBothChannelsToTheChosenInput)
{
    const auto source = param (routers.getChild (0), "Src");

    // One source drives both channels, channel 0 first: input 1 sends 5 and 6, input 0 sends 0 and
    // 1.
    clientSets (source, 1);
    EXPECT_EQ (mini.writes, (std::vector<Write> { writeOf (2, 0, 0, le32 (5)), writeOf (2, 0, 1, le32 (6)) }));

    clearWrites();
    clientSets (source, 0);
    EXPECT_EQ (mini.writes, (std::vector<Write> { writeOf (2, 0, 0, le32 (0)), writeOf (2, 0, 1, le32 (1)) }));
}

TEST_F (MiniDspInput, ShowsTheSourceOfChannelZeroOnly)
{
    const auto source = param (routers.getChild (0), "Src");

    // Device value 5 on channel 0 maps back to source 1, the reverse of the 5 and 6 written for
    // it.
    deviceReports (2, 0, 0, { 5 });
    EXPECT_EQ ((int) source["value"], 1);

    // A 1 is what source 0 gives channel 1; the source still stays at 1, so this channel has no
    // say in it.
    deviceReports (2, 0, 1, { 1 }); // channel 1 is nobody's
    EXPECT_EQ ((int) source["value"], 1);

    deviceReports (2, 0, 0, { 0 });
    EXPECT_EQ ((int) source["value"], 0);
    EXPECT_TRUE (mini.writes.empty());
}
