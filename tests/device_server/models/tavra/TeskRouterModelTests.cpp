// The DSP, output/headphone and AES routers against the simulated TAVRA, through the driver binding.

#include "device_server/models/tavra/TeskAesRouterModel.h"
#include "device_server/models/tavra/TeskDspRouterModel.h"
#include "device_server/models/tavra/TeskOutputRouterModel.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/TavraModelFixture.h"

#include <limits>

using shared::tree::findChildParameter;
using tavra::test::LogCapture;

namespace
{
    // Each test sets up the simulated device first if it needs to, then calls build(), so one
    // fixture serves both the reads at start and the changes afterwards. Results are checked from
    // two sides: the values in the router nodes and the exact text of the requests the device
    // received.
    struct Routers : public tavra::test::TavraModelFixture
    {
        void SetUp() override
        {
            TavraModelFixture::SetUp();

            // A skip or fatal failure in the base SetUp() only leaves that function, so this
            // override has to look for it before it goes on.
            if (IsSkipped() || HasFatalFailure())
                return;

            state.appendChild (routers, nullptr);
        }

        /** The three routers in the device interface's order. */
        void build()
        {
            // The unit numbers are the entity ids in the request texts below: 51 for DSP, 54 for
            // output and headphones, 63 for AES. Each constructor adds its node to routers, so the
            // order of these three lines is the child order that the first test expects.
            dsp = std::make_unique<TeskDspRouterModel> (unit (51), routers, service, synchroniser.get());
            output = std::make_unique<TeskOutputRouterModel> (unit (54), routers, service, synchroniser.get());
            aes = std::make_unique<TeskAesRouterModel> (unit (63), routers, service, synchroniser.get());
            // The constructors read the device. Dropping those requests lets a test take whatever
            // it finds afterwards as caused by its own steps.
            clearRequests();
        }

        void TearDown() override
        {
            // Released in the reverse of the build order while the base fixture is still whole. In
            // a test that never called build() the pointers are null and reset() does nothing.
            aes.reset();
            output.reset();
            dsp.reset();
        }

        juce::ValueTree dspSource() const            { return findChildParameter (dsp->getRouterNode(), "Src"); }
        juce::ValueTree monitorSource() const        { return findChildParameter (output->getRouterNode(), "Src"); }
        // Both headphone parameters are named "Src", so a search by name could not tell them apart
        // and the position is used. n counts from 1: headphone 2 is child 1.
        juce::ValueTree headphoneSource (int n) const { return output->getRouterNode().getChildWithName ("Router").getChild (n - 1); }
        // The channel counts from 0 and doubles as the child position, which matches the node's
        // "index" property.
        juce::ValueTree aesSource (int channel) const { return findChildParameter (aes->getRouterNode().getChild (channel), "Src"); }

        // Builds the expected text for a DSP source change, one single-byte write per value on
        // channels 0, 1, 2 and so on. For { 42, 43 } the data fields are 2a on channel 0 and 2b on
        // channel 1.
        static std::string dspWrites (std::initializer_list<int> values)
        {
            juce::StringArray lines;
            int channel = 0;

            for (auto v : values)
                lines.add ("SET CUR entity=51 selector=6 channel=" + juce::String (channel++) + " length=1 data="
                           + juce::String::toHexString (v).paddedLeft ('0', 2));

            return lines.joinIntoString ("\n").toStdString();
        }

        juce::ValueTree routers { "Routers" };
        std::unique_ptr<TeskDspRouterModel> dsp;
        std::unique_ptr<TeskOutputRouterModel> output;
        std::unique_ptr<TeskAesRouterModel> aes;
    };
}

TEST_F (Routers, BuildTheirNodesInOrderUnderRouters)
{
    build();

    ASSERT_EQ (routers.getNumChildren(), 3);
    EXPECT_EQ (routers.getChild (0)["name"].toString(), "DSP Router");
    EXPECT_EQ (routers.getChild (1)["name"].toString(), "Output Router");
    EXPECT_EQ (routers.getChild (2)["name"].toString(), "AES Router");
    // Keys are not unique among the routers: DSP and AES both have 0. Code that looks for a router
    // needs its name or position as well.
    EXPECT_EQ (routers.getChild (0)["key"], juce::var (0));
    EXPECT_EQ (routers.getChild (1)["key"], juce::var (1));
    EXPECT_EQ (routers.getChild (2)["key"], juce::var (0));

    // Output Router: its Src, then the Headphone Router with two parameters of one name.
    const auto outputRouter = routers.getChild (1);
    ASSERT_EQ (outputRouter.getNumChildren(), 2);
    EXPECT_EQ (outputRouter.getChild (0)["name"].toString(), "Src");
    const auto headphones = outputRouter.getChild (1);
    EXPECT_EQ (headphones["name"].toString(), "Headphone Router");
    EXPECT_EQ (headphones["key"], juce::var (0));
    ASSERT_EQ (headphones.getNumChildren(), 2);
    EXPECT_EQ (headphones.getChild (0)["name"].toString(), "Src");
    EXPECT_EQ (headphones.getChild (1)["name"].toString(), "Src");

    // AES Router: 16 channels by index, each with its Src; the source table starts with "None".
    const auto aesRouter = routers.getChild (2);
    ASSERT_EQ (aesRouter.getNumChildren(), 16);
    EXPECT_EQ (aesRouter.getChild (15)["index"], juce::var (15));
    // A parameter's "key" is the id of its value model, which is how the table behind a channel is
    // found. getDisplayText() takes a value and not a position, so -1 gives "None" although that
    // is the first entry.
    const auto aesModel = service.getValueModel ((int) aesSource (5)["key"]);
    ASSERT_NE (aesModel, nullptr);
    EXPECT_EQ (aesModel->getDisplayText (11), "RTF");
    EXPECT_EQ (aesModel->getDisplayText (-1), "None");
}

TEST_F (Routers, ReadTheDeviceBackAtInit)
{
    // The arguments are entity, selector, channel and data in hex. DSP sources are one byte, 2a
    // being 42, while the other two routers use four bytes with the lowest first, so 02000000 is
    // 2. All of this happens before build(), so only the constructors' reads can bring these
    // values into the nodes.
    device ("set 51 6 0 2a");                 // DANTE
    device ("set 54 6 0 02000000");           // SURROUND
    device ("set 54 6 17 50000000");          // Mixer - Main
    device ("set 54 6 19 2c000000");          // Dante 13+14
    device ("set 63 6 4 ffffffff");           // None
    device ("set 63 6 9 0b000000");
    LogCapture log;
    build();

    EXPECT_EQ ((int) dspSource()["value"], 42);
    EXPECT_EQ ((int) monitorSource()["value"], 2);
    // The device stores the first channel of a pair and the parameter stores a source number. 0x50
    // is channel 80 and becomes source 3; 0x2c is channel 44 and becomes source 9.
    EXPECT_EQ ((int) headphoneSource (1)["value"], 3);
    EXPECT_EQ ((int) headphoneSource (2)["value"], 9);
    // The four bytes are read as a signed number, so ffffffff becomes -1, the value of "None".
    EXPECT_EQ ((int) aesSource (4)["value"], -1);
    EXPECT_EQ ((int) aesSource (9)["value"], 11);
    EXPECT_EQ ((int) aesSource (2)["value"], 2);
    EXPECT_TRUE (log.contains ("Master Output: 2"));
    // The log shows the raw device channel, 80, and not the source number 3. Its label counts from
    // the first headphone channel: 17 gives HP0 and 19 gives HP2.
    EXPECT_TRUE (log.contains ("HP0 source:80"));
    EXPECT_TRUE (log.contains ("HP2 source:44"));
}

TEST_F (Routers, SendEachClientChangeWithItsEncoding)
{
    build();
    LogCapture log;

    // The parameter is given as a function, so its node is looked up when the case runs.
    struct Case { const char* what; std::function<juce::ValueTree()> param; int value; std::string sent; };
    // The cases run in turn on the same routers, each starting from what the last one left. A DSP
    // source starting at 42 fills sixteen channels with 42 to 57, while the two-channel source at
    // 60 writes 60 and 61 and puts 126 on the other fourteen. A headphone source writes two
    // neighbouring channels: source 3 gives 80 (0x50) and 81 (0x51).
    const Case cases[] {
        { "DSP DANTE", [this] { return dspSource(); }, 42,
          dspWrites ({ 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57 }) },
        { "DSP Cue A", [this] { return dspSource(); }, 60,
          dspWrites ({ 60, 61, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126 }) },
        { "DSP ADAT", [this] { return dspSource(); }, 27,            // not a source: the nearest, ADAT
          dspWrites ({ 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41 }) },
        { "monitor AES", [this] { return monitorSource(); }, 3,
          "SET CUR entity=54 selector=6 channel=0 length=4 data=03000000" },
        { "HP1 Mixer - Main", [this] { return headphoneSource (1); }, 3,
          "SET CUR entity=54 selector=6 channel=17 length=4 data=50000000\n"
          "SET CUR entity=54 selector=6 channel=18 length=4 data=51000000" },
        { "HP2 Dante 13+14", [this] { return headphoneSource (2); }, 9,
          "SET CUR entity=54 selector=6 channel=19 length=4 data=2c000000\n"
          "SET CUR entity=54 selector=6 channel=20 length=4 data=2d000000" },
        { "AES 5 RTF", [this] { return aesSource (5); }, 11,
          "SET CUR entity=63 selector=6 channel=5 length=4 data=0b000000" },
        { "AES 5 None", [this] { return aesSource (5); }, -1,
          "SET CUR entity=63 selector=6 channel=5 length=4 data=ffffffff" },
        { "AES 0 beyond", [this] { return aesSource (0); }, 40,      // held to the table: RTR
          "SET CUR entity=63 selector=6 channel=0 length=4 data=0f000000" },
    };

    for (const auto& c : cases)
    {
        clearRequests();
        clientSets (c.param(), c.value);
        // The whole text is compared, so a write too many, a missing one or a changed order fails
        // as well as wrong data.
        EXPECT_EQ (writes(), c.sent) << c.what;
    }

    EXPECT_TRUE (log.contains ("AES Routing - Output: 5, DSP Channel 11"));
    // Reads the control from the device itself to show that the second half of the pair arrived:
    // 0x2d is 45, one above the 44 written to channel 19.
    EXPECT_EQ (control (54, 6, 20), "2d000000");
    EXPECT_EQ (log.countStartingWith ("Router"), 0);
    EXPECT_EQ (log.countStartingWith ("Tesk"), 0);   // no USB error
}

TEST_F (Routers, AHeadphoneSourceWithoutAChannelPairSendsNothing)
{
    build();
    // The setters are called directly and not through the parameters, so no limiting to a table
    // comes first and the setters' own handling is tested. 10 lies just above source 9, the last
    // pair used in these tests, and -1 lies below zero.
    output->setHeadphone1Source (10);
    output->setHeadphone2Source (-1);
    EXPECT_EQ (writes(), "");
}

TEST_F (Routers, FollowTheDeviceWithoutWritingItBack)
{
    build();
    LogCapture log;

    // Each set leaves a change record, which pollChanges() then hands to the routers. Wanted and
    // ignored channels are mixed here on purpose, to show that each router picks out its own.
    device ("set 51 6 3 07");           // only channel 0 names the source
    device ("set 51 6 0 3e");           // Mixer - Cue B
    device ("set 54 6 17 10000000");    // USB 17+18
    device ("set 54 6 19 11000000");    // the second channel of a pair: no source
    device ("set 54 6 18 30000000");    // channel 18 is not read
    device ("set 63 6 15 03000000");
    pollChanges();

    EXPECT_EQ ((int) dspSource()["value"], 62);
    EXPECT_EQ ((int) headphoneSource (1)["value"], 1);
    // Channel 17 (0x11) belongs to the pair that starts at 16, but only a first channel is matched
    // to a source, so the parameter reads 0. The log still reports the raw 17.
    EXPECT_EQ ((int) headphoneSource (2)["value"], 0);
    EXPECT_EQ ((int) aesSource (15)["value"], 3);
    EXPECT_TRUE (log.contains ("HP0 source:16"));
    EXPECT_TRUE (log.contains ("HP2 source:17"));
    // A value that came from the device must not go out again, or each change at the device would
    // cause a write of its own.
    EXPECT_EQ (writes(), "");

    // Ignored channels are not even read: a record for them is dropped before it costs a request.
    const auto reads = requests ("GET").joinIntoString ("\n");
    EXPECT_FALSE (reads.contains ("entity=51 selector=6 channel=3"));
    EXPECT_FALSE (reads.contains ("entity=54 selector=6 channel=18"));
}

TEST_F (Routers, ReadEverySourceBackWhenTheDevicesChangeQueueOverflowed)
{
    build();

    // Changes whose records the device lost, then its overflow record.
    device ("set 51 6 0 2a noqueue");           // DANTE
    device ("set 54 6 0 02000000 noqueue");     // SURROUND
    device ("set 54 6 17 50000000 noqueue");    // Mixer - Main
    device ("set 54 6 19 2c000000 noqueue");    // Dante 13+14
    device ("set 63 6 9 0b000000 noqueue");
    // "noqueue" changed the controls without leaving records, so this overflow record is the only
    // sign the routers get. They have to read all their sources again, since it does not say what
    // changed.
    device ("notify 0 254 0");
    pollChanges (1);

    EXPECT_EQ ((int) dspSource()["value"], 42);
    EXPECT_EQ ((int) monitorSource()["value"], 2);
    EXPECT_EQ ((int) headphoneSource (1)["value"], 3);
    EXPECT_EQ ((int) headphoneSource (2)["value"], 9);
    EXPECT_EQ ((int) aesSource (9)["value"], 11);
    EXPECT_EQ (writes(), "");
}

TEST_F (Routers, AFailedRequestChangesNoParameterAndIsLoggedAndAFailedWriteIsPutBack)
{
    build();
    // Gives both parameters values other than the 0 the device is set to below, so that a read
    // that got through by mistake would show.
    clientSets (monitorSource(), 1);
    clientSets (aesSource (2), 7);
    clearRequests();

    // Failed reads: the parameters keep their values.
    failNext ("direction=get entity=54 channel=0");
    // The failures have to be armed before pollChanges(), because that is when the routers read
    // the reported controls.
    failNext ("direction=get entity=63 channel=2");
    device ("set 54 6 0 00000000");
    device ("set 63 6 2 00000000");
    pollChanges();
    EXPECT_EQ ((int) monitorSource()["value"], 1);
    EXPECT_EQ ((int) aesSource (2)["value"], 7);

    // A failed first write of a headphone pair: the second still goes, the failure is logged, and the
    // source goes back to the one the device has on the first channel.
    LogCapture log;
    // Taken from the parameter and not written as a number, since the test only needs the source
    // to return to where it was.
    const auto before = (int) headphoneSource (1)["value"];
    failNext ("direction=set entity=54 channel=17");
    clientSets (headphoneSource (1), 8);
    // The request log also holds the write that failed. Source 8 is the pair 32 and 33, hence 20
    // and 21 in hex.
    EXPECT_EQ (writes(), "SET CUR entity=54 selector=6 channel=17 length=4 data=20000000\n"
                           "SET CUR entity=54 selector=6 channel=18 length=4 data=21000000");
    // Exactly one line, because only channel 17 was made to fail and the write to channel 18
    // succeeded.
    EXPECT_EQ (log.countStartingWith ("TeskOutputRouterModel.cpp:"), 1);
    EXPECT_EQ ((int) headphoneSource (1)["value"], before);

    // A non-finite client value is refused before it reaches the device.
    clearRequests();
    // NaN compares false with every number, so a range check made of < and > would not stop it. It
    // needs a check of its own.
    clientSets (dspSource(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (writes(), "");
}

TEST_F (Routers, WithoutTheirUnitsTheyBuildTheirNodesAndStayOffTheDevice)
{
    // A separate parent node keeps these routers apart from the fixture's. They are local objects
    // and end with the test body, before TearDown().
    juce::ValueTree parent ("Routers");
    TeskDspRouterModel dspRouter (nullptr, parent, service, synchroniser.get());
    TeskOutputRouterModel outputRouter (nullptr, parent, service, synchroniser.get());
    TeskAesRouterModel aesRouter (nullptr, parent, service, synchroniser.get());
    clearRequests();

    clientSets (findChildParameter (dspRouter.getRouterNode(), "Src"), 26);
    clientSets (findChildParameter (outputRouter.getRouterNode(), "Src"), 2);
    clientSets (findChildParameter (aesRouter.getRouterNode().getChild (0), "Src"), 4);
    EXPECT_EQ (parent.getNumChildren(), 3);
    // No filter is given, so this covers reads as well as writes: without a unit a router must not
    // send either.
    EXPECT_TRUE (requests().isEmpty());
}
