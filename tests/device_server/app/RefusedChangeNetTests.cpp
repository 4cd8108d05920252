/*
 * Runs a device server and a client that mirrors its node tree, writes changes into the mirror
 * that the server does not take as they are, and waits until both trees agree again. The fixture
 * publishes one device with three parameters: two held to value models and one that may not be
 * edited. Each case edits the mirror directly, as a client would, and the waits pump the message
 * loop so that the change and the correction can travel. Afterwards the server's tree is compared
 * with a copy from before the write.
 */
#include "device_server/app/NetworkDeviceServer.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/ValueModelTrees.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace maronel::network;
using tavra::test::pumpMessagesUntil;

namespace
{
    /** A device server publishing one device whose parameters are held to their value models, and a
        client that mirrors it.
    */
    struct RefusedChangeTest : public ::testing::Test
    {
        // The device is filled in before addDevice takes it over, and the server knows its devices
        // before the controller starts. The models keep working after the move, since a ValueTree
        // is a handle: state still refers to the node inside the device's tree.
        RefusedChangeTest()
        {
            auto device = std::make_unique<shared::Device>();
            device->tree.setProperty ("name", "TAVRA", nullptr).setProperty ("uid", "TAVRA-1", nullptr).setProperty ("pid", 14, nullptr);
            juce::ValueTree state ("State");
            device->tree.appendChild (state, nullptr);

            gain = std::make_unique<shared::ParameterModel<float>> (state, valueModels.addValueModel (tavra::test::makeRangeVm ({ { "min", -60.0 }, { "max", 0.0 } })), "Gain");
            mode = std::make_unique<shared::ParameterModel<int>> (state, valueModels.addValueModel (tavra::test::makeLookupVm ({ { { "value", 0 } }, { { "value", 1 } }, { { "value", 2 } } })), "Mode");
            // Has no value model, so it is the "editable" property alone that marks its writes as
            // refused.
            locked = std::make_unique<shared::ParameterModel<int>> (state, nullptr, "Locked");
            locked->param.setProperty ("editable", false, nullptr);
            gain->setValue (-20.0f, shared::ParameterModelBase::silent);

            shared::DeviceManager::assignDeviceKey (device.get());
            devices.addDevice (std::move (device));
            server.setDeviceManager (&devices);
            controller.start();
        }

        // Stops the network before any member goes. The server and the devices are declared after
        // the controller they refer to, so they are destroyed while it still exists and must not
        // be in use by then.
        ~RefusedChangeTest() override      { controller.stop(); }

        juce::ValueTree mirror() const     { return client.getFirstMirror(); }

        static juce::ValueTree parameter (const juce::ValueTree& node, const juce::String& name)
        {
            // Returns a handle to the node in the tree, not a copy, so setting a property on the
            // result changes the mirror itself.
            return node.getChildWithName ("Devices").getChild (0).getChildWithName ("State").getChildWithProperty ("name", name);
        }

        bool mirrorIsTheServers() const
        {
            return mirror().isValid() && mirror().isEquivalentTo (server.getNodeTree());
        }

        // Members are built from the top down: the folder has to exist before the variable names
        // it, and the variable has to be set before the controller and the models are built.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        const juce::String serviceType = tavra::test::makeUniqueServiceType();

        NetworkController controller { tavra::test::makeControllerConfig (serviceType, 500),
                                       { tavra::test::makeUniqueNodeId(), NodeType::Server, "MDM (test)" } };
        shared::CommandManager commands { controller.getMessageClientMap() };
        shared::DeviceManager devices { controller, &commands };
        NetworkDeviceServer server { controller };
        shared::ValueModelService valueModels;
        std::unique_ptr<shared::ParameterModel<float>> gain;
        std::unique_ptr<shared::ParameterModel<int>> mode, locked;

        tavra::test::TestClient client { serviceType, tavra::test::makeUniqueNodeId() };
    };
}

// A client whose change the server does not take gets the value the server holds, so its mirror never
// keeps a value the device does not have.
TEST_F (RefusedChangeTest, TheWriterOfARefusedChangeGetsBackWhatTheServerHolds)
{
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mirrorIsTheServers(); }));

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree mirrorTree)> write;
        // False where the server ends up with a tree other than the one before the write; the
        // mirror still has to match it.
        bool serverKeepsItsTree = true;
    };

    const Case cases[] = {
        { "a value that is not a number",        [&] (auto m) { parameter (m, "Gain").setProperty ("value", nan, nullptr); } },
        { "a number given as the text inf",      [&] (auto m) { parameter (m, "Gain").setProperty ("value", "inf", nullptr); } },
        { "a value not in the lookup table",     [&] (auto m) { parameter (m, "Mode").setProperty ("value", 7, nullptr); }, false },
        { "a value that may not be edited",      [&] (auto m) { parameter (m, "Locked").setProperty ("value", 5, nullptr); } },
        { "a property other than the value",     [&] (auto m) { parameter (m, "Gain").setProperty ("name", "Evil", nullptr); } },
        { "a property the server does not have", [&] (auto m) { parameter (m, "Gain").setProperty ("extra", 1, nullptr); } },
        { "a refused record beside a good one",  [&] (auto m)
          {
              // -10 lies within the gain's range of -60 to 0 and would be fine alone. The server's
              // tree is still expected to stay as it was, so the good write has to go together
              // with the refused one.
              parameter (m, "Gain").setProperty ("value", -10.0, nullptr);
              parameter (m, "Locked").setProperty ("value", 6, nullptr);
          } },
        { "a value of a node the server does not have", [&] (auto m)
          {
              auto state = parameter (m, "Gain").getParent();
              state.appendChild (juce::ValueTree ("param", { { "name", "Ghost" } }), nullptr);
              state.getChild (state.getNumChildren() - 1).setProperty ("value", 3, nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A deep copy, because a plain ValueTree would refer to the live tree and the comparison
        // below would hold whatever the server did.
        const auto before = server.getNodeTree().createCopy();

        c.write (mirror());
        // No messages have run since the write, so the trees must differ now. If they did not, the
        // wait below would succeed at once and prove nothing.
        ASSERT_FALSE (mirrorIsTheServers());

        EXPECT_TRUE (pumpMessagesUntil ([this] { return mirrorIsTheServers(); }))
            << "mirror:\n" << mirror().toXmlString() << "\nserver:\n" << server.getNodeTree().toXmlString();
        EXPECT_EQ (server.getNodeTree().isEquivalentTo (before), c.serverKeepsItsTree) << "the server's models decide";
        EXPECT_TRUE (std::isfinite ((double) gain->param["value"]));
    }
}
