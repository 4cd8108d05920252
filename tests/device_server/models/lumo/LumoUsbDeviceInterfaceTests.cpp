/*
 * Runs the Lumo interface against a simulated USB device and checks both directions of its
 * traffic. A test plugs a device, may preset its controls or make requests fail, and then
 * initialises the interface, which builds the state, meter, preset and command nodes under the
 * device's tree. From there a property set on a parameter has to come out as a request in the
 * simulator's log, and a change made on the device has to come back as a property. Plugging must
 * come before initialising, because the interface is built on the handle that plugging returns.
 */
#include "device_server/models/lumo/LumoUsbDeviceInterface.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/Packet.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    /** A simulated device plugged under an id named after the test, with a Lumo interface built on
        it and initialised on a device node that carries its identity.
    */
    struct LumoTest : public ::testing::Test
    {
        void SetUp() override
        {
            // The skip happens in SetUp so that no test body runs without the simulator; each body
            // plugs a device first.
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";
        }

        // The fatal check only leaves this method, not the test that called it. The handle stays
        // null until this has run.
        void plug (const std::string& description = "lumo")
        {
            handle = simulator.plug (description, id);
            ASSERT_NE (handle, nullptr);
        }

        void initialise()
        {
            lumo = std::make_unique<LumoUsbDeviceInterface> (handle);
            // The identity is on the node before init() runs. Key 7 is also the address the preset
            // test puts into its command messages.
            device.tree.setProperty ("name", lumo->getName(), nullptr).setProperty ("uid", juce::String (id), nullptr)
                       .setProperty ("key", 7, nullptr);
            lumo->init (device, &commands, broadcaster);
        }

        /** Changes a control as the device's front panel would (change record queued unless told not to). */
        void setOnDevice (int entity, int selector, int channel, int32_t value, bool queue = true)
        {
            // Dumps the four bytes in memory order without spaces, which on a little-endian
            // machine is the form the requests show: -1024 is 0xfffffc00 and becomes "00fcffff".
            const auto hex = juce::String::toHexString (&value, 4, 0);
            ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " " + juce::String (entity) + " " + juce::String (selector)
                                            + " " + juce::String (channel) + " " + hex + (queue ? "" : " noqueue")).ok);
        }

        juce::ValueTree parameter (const char* group, int channel, const char* name) const
        {
            // The channel is found by position in its group, not by its "index" property. A
            // missing group or channel gives an invalid tree rather than a crash, so a wrong name
            // shows as a failed comparison.
            return shared::tree::findChildParameter (device.tree.getChildWithName ("State").getChildWithName (group).getChild (channel), name);
        }

        juce::StringArray requests() const    { return simulator.requestLines (id); }

        /** The last SET the device received, without its status: the polling thread's reads of the
            change queue come and go in between.
        */
        juce::String lastWrite() const
        {
            const auto lines = requests();

            // Searches from the newest line backwards and cuts the status off, so a test can
            // compare the request alone, whether or not it succeeded.
            for (int i = lines.size(); --i >= 0;)
                if (lines[i].startsWith ("SET"))
                    return lines[i].upToLastOccurrenceOf (" status=", false, false);

            // With no SET in the log the result is empty, which matches no expected request.
            return {};
        }

        int countRequests (const juce::String& start) const    { return simulator.countRequests (id, start); }

        // The order of these members matters, since they are destroyed in reverse. The folder
        // outlives the variable that points into it, the simulator outlives the interface using
        // its handle, and the controller outlives the broadcaster and command manager built on it.
        // The interface comes last so that it goes first, while the device node and everything
        // passed to init() still exist.
        tavra::test::TemporaryFolder folder;
        // Points the user's configuration folder at a temporary one while the test lives, so files
        // kept there neither leak into other tests nor touch the real ones.
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        tavra::test::SimulatedUsbAudio simulator;
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "MDM (test)" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::CommandManager commands { controller.getMessageClientMap() };
        UacLib::UsbDeviceHandle* handle = nullptr;
        shared::Device device;
        std::unique_ptr<LumoUsbDeviceInterface> lumo;
    };

    // Writes the type, the properties in order, then each child in brackets. The flag only affects
    // the top node: nested calls use the default and go all the way down.
    juce::String describe (const juce::ValueTree& tree, bool withChildren = true)
    {
        juce::String text = tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
            text << " " << tree.getPropertyName (i).toString() << "=" << tree[tree.getPropertyName (i)].toString();

        if (withChildren)
            for (const auto& child : tree)
                text << " [" << describe (child) << "]";

        return text;
    }
}

TEST_F (LumoTest, TheNodeHoldsStateMetersValueModelsPresetsAndThePresetCommands)
{
    plug();
    initialise();

    juce::StringArray types;

    // Compares the order of the nodes as well as their presence.
    for (const auto& child : device.tree)
        types.add (child.getType().toString());

    EXPECT_EQ (types, juce::StringArray ("State", "Meters", "VMs", "Presets", "CMDs"));
    EXPECT_EQ (lumo->getName(), "Lumo");
    EXPECT_EQ (lumo->getRequiredFirmwareVersion(), "1.0.0");

    const auto vms = device.tree.getChildWithName ("VMs");
    ASSERT_EQ (vms.getNumChildren(), 4);
    // The ids are handed out at run time, so they are read from the tree here and then compared
    // with the keys of the parameters, which is how a client finds the model for a parameter.
    const auto gainId = (int) vms.getChild (2)["vmId"], volumeId = (int) vms.getChild (3)["vmId"];
    EXPECT_EQ (describe (vms.getChild (2)), "vm type=range valType=float vmId=" + juce::String (gainId)
                                            + " [key min=-8.0 max=50.0 defaultValue=-8.0 interval=0.5 displayUnit=dB]");
    EXPECT_EQ (describe (vms.getChild (3)), "vm type=range valType=float vmId=" + juce::String (volumeId)
                                            + " [key min=-127.0 max=0.0 defaultValue=-127.0 interval=0.2 skew=4.0 displayUnit=dB]");

    EXPECT_EQ ((int) parameter ("Inputs", 0, "Gain")["key"], gainId);
    // The switches, 48V and Mute alike, refer to key 0 instead of a range of their own.
    EXPECT_EQ ((int) parameter ("Inputs", 3, "48V")["key"], 0);
    EXPECT_EQ ((int) parameter ("Outputs", 1, "Volume")["key"], volumeId);
    EXPECT_EQ ((int) parameter ("Outputs", 0, "Mute")["key"], 0);

    EXPECT_EQ (describe (device.tree.getChildWithName ("CMDs")), "CMDs [CMD value=0 name=Save Preset] [CMD value=1 name=Load Preset]");
}

TEST_F (LumoTest, ParametersAreReadFromTheDeviceWhenTheModelsAreBuilt)
{
    plug();
    // Levels are in steps of 1/256 dB: 12 * 256 + 128 is 3200, or 12.5 dB. The changes are made
    // before initialise() and without a change record, so only the reads made while building the
    // models can bring them in.
    setOnDevice (58, 1, 2, 12 * 256 + 128, false);
    setOnDevice (58, 0, 3, 1, false);
    setOnDevice (59, 0, 1, -20 * 256, false);
    setOnDevice (59, 1, 0, 1, false);
    initialise();

    const auto state = device.tree.getChildWithName ("State");
    EXPECT_EQ (describe (state.getChildWithName ("Inputs"), false), "Inputs MeterGroupId=0");
    EXPECT_EQ (describe (state.getChildWithName ("Outputs"), false), "Outputs MeterGroupId=1");
    EXPECT_EQ (state.getChildWithName ("Inputs").getNumChildren(), 4);
    EXPECT_EQ (describe (state.getChildWithName ("Outputs").getChild (1), false), "Channel index=1");

    // Controls left alone are listed next to the changed ones, so a value stored under the wrong
    // channel or switch fails too. The untouched levels are expected at the bottom of their
    // ranges, -8 and -127 dB.
    const struct { const char* group; int channel; const char* name; double value; } cases[] {
        { "Inputs", 0, "Gain", -8.0 }, { "Inputs", 2, "Gain", 12.5 }, { "Inputs", 0, "48V", 0 }, { "Inputs", 3, "48V", 1 },
        { "Outputs", 0, "Volume", -127.0 }, { "Outputs", 1, "Volume", -20.0 }, { "Outputs", 0, "Mute", 1 }, { "Outputs", 1, "Mute", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((double) parameter (c.group, c.channel, c.name)["value"], c.value) << c.group << " " << c.channel << " " << c.name;

    // Parameter order within a channel: the level, then the switch.
    EXPECT_EQ (describe (state.getChildWithName ("Inputs").getChild (1)),
               "Channel index=1 [param value=-8.0 key=" + parameter ("Inputs", 1, "Gain")["key"].toString()
               + " name=Gain] [param value=0 key=0 name=48V]");
}

TEST_F (LumoTest, AClientsWriteBecomesASetOfTheControlInTheDevicesEncoding)
{
    plug();
    initialise();

    // A level is multiplied by 256 and sent as four little-endian bytes: 12.5 gives 3200, 0x0c80,
    // "800c0000", and -7.5 gives -1920, "80f8ffff". The gain of 80 is sent as 50 * 256 = 12800,
    // "00320000". Switches use the same four bytes with 1 for on.
    const struct { const char* group; int channel; const char* name; juce::var written; const char* request; } cases[] {
        { "Inputs", 0, "Gain", 12.5, "SET CUR entity=58 selector=1 channel=0 length=4 data=800c0000" },
        { "Inputs", 1, "Gain", -7.5, "SET CUR entity=58 selector=1 channel=1 length=4 data=80f8ffff" },
        { "Inputs", 2, "Gain", 80.0, "SET CUR entity=58 selector=1 channel=2 length=4 data=00320000" },  // held to 50 dB
        { "Inputs", 3, "48V", 1, "SET CUR entity=58 selector=0 channel=3 length=4 data=01000000" },
        { "Outputs", 1, "Volume", -6.0, "SET CUR entity=59 selector=0 channel=1 length=4 data=00faffff" },
        { "Outputs", 0, "Mute", 1, "SET CUR entity=59 selector=1 channel=0 length=4 data=01000000" },
    };

    for (const auto& c : cases)
    {
        // Property listeners are called before setProperty() returns, so the request is already in
        // the log on the next line and no messages need pumping.
        parameter (c.group, c.channel, c.name).setProperty ("value", c.written, nullptr);
        EXPECT_EQ (lastWrite(), c.request) << c.group << " " << c.channel << " " << c.name;
    }
}

TEST_F (LumoTest, AFrontPanelChangeIsReadBackWithoutAnEcho)
{
    plug();
    initialise();
    // Starts the log afresh, so the counts below cover only what follows the front panel changes.
    simulator.execute ("clear-log " + juce::String (id));

    setOnDevice (58, 1, 2, -1024);
    setOnDevice (59, 1, 1, 1);
    // Change records are picked up in the background, so the test waits for both values: -1024 /
    // 256 is -4 dB.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) parameter ("Inputs", 2, "Gain")["value"] == -4.0
                                                  && (int) parameter ("Outputs", 1, "Mute")["value"] == 1; }, 3000));
    // Gives a wrongly echoed write time to reach the log before the count of zero is taken.
    pumpMessagesFor (50);
    EXPECT_EQ (countRequests ("SET"), 0);
    EXPECT_GE (countRequests ("GET CUR entity=58 selector=1 channel=2"), 1);
}

TEST_F (LumoTest, AFailedReadLeavesTheParameterAsItWas)
{
    plug();
    initialise();
    // Set after initialise(), so the volume has already been read once and has a known value,
    // -127, to keep.
    ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=get entity=59").ok);

    setOnDevice (59, 0, 0, -10 * 256);
    // A fixed wait, as a failed read leaves no visible change to wait for.
    pumpMessagesFor (150);
    EXPECT_EQ ((double) parameter ("Outputs", 0, "Volume")["value"], -127.0);

    // Once the device answers again, the next change record brings the value.
    simulator.execute ("clear-failures " + juce::String (id));
    // Queues a record without touching the control. The -10 dB expected next is the value stored
    // while reads were failing.
    simulator.execute ("notify " + juce::String (id) + " 59 0 0");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) parameter ("Outputs", 0, "Volume")["value"] == -10.0; }, 3000));
}

TEST_F (LumoTest, AFailedWriteIsLoggedAndTheDevicesValueIsPutBack)
{
    plug();
    initialise();
    tavra::test::LogCapture log;
    // Only writes to unit 59 fail; reads still work, which the interface needs to find out what
    // the device holds.
    ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set entity=59").ok);

    parameter ("Outputs", 0, "Mute").setProperty ("value", 1, nullptr);
    // Checked without pumping messages: the old value is back by the time setProperty() returns.
    EXPECT_EQ ((int) parameter ("Outputs", 0, "Mute")["value"], 0);
    // The refusal is also put on the device node, where clients can see it. The text names the
    // device, the parameter, the refused value and the value kept, and the number is 1 after this
    // first refusal.
    EXPECT_EQ (device.tree["refusal"].toString(), "The " + lumo->getName() + " refused the change of Mute to 1; it stays at 0.");
    EXPECT_EQ ((int) device.tree["refusalNumber"], 1);
    EXPECT_EQ (log.countStartingWith ("LumoChannelControlModel.cpp:"), 1);
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (" - USB Error: 2"));
}

TEST_F (LumoTest, MetersDescribeTheMixerAndReadOneLevelPerChannelOnlyOncePublishedWithAClientToSendTo)
{
    plug();
    initialise();

    EXPECT_EQ (describe (device.tree.getChildWithName ("Meters")),
               "Meters [MtrGrp name=Input PPM count=2 key=0 [Mtr name=IN 1] [Mtr name=IN 2] [Mtr name=IN 3] [Mtr name=IN 4]"
               " [Mtr name=USB 1] [Mtr name=USB 2]] [MtrGrp name=Output PPM count=2 key=1 [Mtr name=OUT L] [Mtr name=OUT R]]");

    // Nothing is read before the node is published in the server's tree.
    pumpMessagesFor (150);
    EXPECT_EQ (countRequests ("GET MEM"), 0);

    // Published, but with no client to send the levels to, the timer does not read them either.
    juce::ValueTree node ("Node", { { "uid", 5 } });
    node.appendChild (device.tree, nullptr);
    pumpMessagesFor (150);
    EXPECT_EQ (countRequests ("GET MEM"), 0);

    // What the timer does on a meter tick once a client that takes every meter is connected (the
    // network tests show the levels arrive).
    maronel::network::AnnounceMessage olderClient;
    olderClient.transport = maronel::network::Packet::tcpTransport;
    olderClient.connectionId = 1;
    olderClient.address = "127.0.0.1";
    olderClient.nodeType = maronel::network::NodeType::ControlClient;
    olderClient.nodeId = 9;
    olderClient.udpPort = 5000;
    controller.getNodeStateManager().onAnnounceReceived (olderClient);
    // Called directly so that the reads do not depend on when the timer next fires.
    lumo->getMeterServer()->sendMeters();
    EXPECT_GT (countRequests ("GET MEM entity=50 selector=0 channel=1 length=4"), 0);
    EXPECT_GT (countRequests ("GET MEM entity=50 selector=0 channel=0 length=12"), 0);
    // Leaves the device node without a parent again before the local node goes away.
    node.removeChild (device.tree, nullptr);
}

TEST_F (LumoTest, PresetCommandsSaveAndLoadTheParameters)
{
    plug();
    initialise();
    parameter ("Inputs", 1, "Gain").setProperty ("value", 20.0, nullptr);

    shared::messages::DeviceCommandMessage save;
    // The message finds its device by the key that initialise() wrote, and 0 and 1 are the values
    // of the two commands listed in the CMDs node.
    save.deviceKey = 7;
    save.commandId = 0;
    save.payload = juce::Array<juce::var> { "STUDIO" };
    commands.executeCommand (save);
    EXPECT_EQ (device.tree.getChildWithName ("Presets").getChild (0)["name"].toString(), "STUDIO");

    // Moves the gain away from the saved value. Without this step the final check would hold even
    // if loading did nothing, and no new request would be sent.
    parameter ("Inputs", 1, "Gain").setProperty ("value", 0.0, nullptr);
    // Copies the device key and the preset name, so only the command differs.
    auto load = save;
    load.commandId = 1;
    commands.executeCommand (load);
    EXPECT_EQ ((double) parameter ("Inputs", 1, "Gain")["value"], 20.0);
    // Loading a preset writes to the device as a client's change does: 20 * 256 is 5120, 0x1400,
    // "00140000".
    EXPECT_EQ (lastWrite(), "SET CUR entity=58 selector=1 channel=1 length=4 data=00140000");
}

TEST_F (LumoTest, ADeviceWithoutMixerChangeQueueOrOutputUnitGetsWhatItHas)
{
    // The basic simulated device: extension unit 58 with a change queue of another id, no mixer, no unit 59.
    plug ("uac2-basic");
    initialise();

    juce::StringArray types;

    for (const auto& child : device.tree)
        types.add (child.getType().toString());

    // No "Meters" node without a mixer; the other nodes keep their order.
    EXPECT_EQ (types, juce::StringArray ("State", "VMs", "Presets", "CMDs"));
    const auto state = device.tree.getChildWithName ("State");
    // -1 stands for no meter group, as 0 is the key of a real one.
    EXPECT_EQ ((int) state.getChildWithName ("Inputs")["MeterGroupId"], -1);
    EXPECT_FALSE (state.getChildWithName ("Outputs").isValid());
    EXPECT_EQ (lumo->getMeterServer(), nullptr);

    // Without the change queue nothing is read from the device.
    EXPECT_EQ (countRequests ("GET CUR entity=58"), 0);
}
