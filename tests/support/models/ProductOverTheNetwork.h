#pragma once

#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordedMeterLevels.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/*  One product end to end: plugged, found by the device server, published to a client on the loopback
    network, written by the client, changed on the device, metered and unplugged. Each product's test
    folder instantiates it with a product type of its own:

        struct LumoOnTheSimulatedDriver
        {
            static const tavra::test::ProductOverTheNetworkDescription description;

            std::string whyUnavailable() const;          // empty when the product can be plugged here
            void plug();                                 // before the server starts
            UsbDeviceManager::Settings settings() const; // the server's device manager
            bool receivedTheWrite() const;               // the client's write reached the device as it should
            bool holdsTheWrite() const;                  // the device holds the client's written value
            int countWrites() const;                     // writes the device received since it was plugged or forgetWrites
            void forgetWrites();
            void refuseWrites();                         // the device refuses every write from now on
            void acceptWrites();                         // and takes them again
            void changeOnDevice();                       // a change made at the device, as its front panel would
            bool keptTheChange() const;                  // the device still holds what it was changed to
            void unplug();
        };

        INSTANTIATE_TYPED_TEST_SUITE_P (Lumo, ProductOverTheNetwork, LumoOnTheSimulatedDriver);
*/

namespace tavra::test
{
    /** What a client sees of a product, and what the product does with the client's write. */
    struct ProductOverTheNetworkDescription
    {
        /** A parameter of the device's "State": the group node, the channel (its index among the
            group's children), the parameter's name, and its value.
        */
        struct Parameter
        {
            const char* group;
            int channel;
            const char* name;
            double value;
        };

        std::vector<std::pair<const char*, const char*>> identity;  // properties of the device node
        Parameter shown;                                             // as the device has it when plugged
        Parameter written;                                           // a client's write, one write on the device
        Parameter changed;                                           // changeOnDevice, as the client sees it
        std::vector<const char*> meterLevels;                        // the first levels of each meter group, as JSON
        std::vector<int> commands;                                   // registered while plugged, dropped when unplugged
        bool asksToQuitWhenUnplugged;
    };
}

template <typename Product>
class ProductOverTheNetwork : public ::testing::Test
{
protected:
    using Parameter = tavra::test::ProductOverTheNetworkDescription::Parameter;

    // How long to watch for a write that must not come.
    static constexpr int quietMs = 300;

    const tavra::test::ProductOverTheNetworkDescription& description = Product::description;

    void SetUp() override
    {
        if (const auto why = product.whyUnavailable(); ! why.empty())
            GTEST_SKIP() << why;

        ASSERT_NO_FATAL_FAILURE (product.plug());
        server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, product.settings());
        client = std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId());

        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return mirroredDevice().isValid(); }));
        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return mirroredDevice().isEquivalentTo (serverDevice()); }));
    }

    void TearDown() override
    {
        client.reset();
        server.reset();
    }

    juce::ValueTree serverDevice() const    { return server->server.getDevicesTree().getChild (0); }

    juce::ValueTree mirroredDevice() const
    {
        return client != nullptr ? client->getFirstMirror().getChildWithName ("Devices").getChild (0) : juce::ValueTree();
    }

    juce::ValueTree mirrored (const Parameter& p) const
    {
        const auto group = mirroredDevice().getChildWithName ("State").getChildWithName (p.group);
        return shared::tree::findChildParameter (group.getChild (p.channel), p.name);
    }

    double mirroredValue (const Parameter& p) const    { return (double) mirrored (p)["value"]; }

    tavra::test::TemporaryFolder folder;
    tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    tavra::test::RecordingDeviceServerHost host;
    const juce::String serviceType = tavra::test::makeUniqueServiceType();
    Product product;
    std::unique_ptr<tavra::test::UsbDeviceServer> server;
    std::unique_ptr<tavra::test::TestClient> client;
};

TYPED_TEST_SUITE_P (ProductOverTheNetwork);

TYPED_TEST_P (ProductOverTheNetwork, AClientSeesTheDeviceAndItsWriteReachesTheDeviceOnce)
{
    const auto& d = this->description;

    for (const auto& [property, text] : d.identity)
        EXPECT_EQ (this->mirroredDevice()[property].toString(), text) << property;

    EXPECT_EQ (this->mirroredValue (d.shown), d.shown.value) << d.shown.name;

    this->mirrored (d.written).setProperty ("value", d.written.value, nullptr);
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return this->product.receivedTheWrite(); }));
    tavra::test::pumpMessagesFor (this->quietMs);
    EXPECT_EQ (this->product.countWrites(), 1);
}

TYPED_TEST_P (ProductOverTheNetwork, ADeviceChangeReachesTheClientWithNoWriteEchoedToTheDevice)
{
    const auto& changed = this->description.changed;

    this->product.forgetWrites();
    ASSERT_NO_FATAL_FAILURE (this->product.changeOnDevice());

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return this->mirroredValue (changed) == changed.value; }));
    tavra::test::pumpMessagesFor (this->quietMs);
    EXPECT_EQ (this->product.countWrites(), 0);
    EXPECT_TRUE (this->product.keptTheChange()) << "read back, never written";
}

TYPED_TEST_P (ProductOverTheNetwork, TheMeterLevelsReachTheMeterClient)
{
    const auto nodeUid = this->server->controller.getNodeInfo().id;
    const int key = this->mirroredDevice()["key"];
    const auto& expected = this->description.meterLevels;
    std::vector<std::unique_ptr<tavra::test::RecordedMeterLevels>> groups;

    for (size_t group = 0; group < expected.size(); ++group)
        groups.push_back (std::make_unique<tavra::test::RecordedMeterLevels> (this->client->meters, nodeUid, key, (int) group));

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&]
    {
        return std::none_of (groups.begin(), groups.end(), [] (const auto& g) { return g->isEmpty(); });
    }));

    for (size_t group = 0; group < expected.size(); ++group)
        EXPECT_EQ (groups[group]->first(), expected[group]) << "group " << group;
}

TYPED_TEST_P (ProductOverTheNetwork, UnpluggingWithdrawsTheNodeFromTheClientAndDropsItsCommands)
{
    const auto& d = this->description;
    auto& commands = this->server->commands;
    const int key = this->serverDevice()["key"];

    for (const auto command : d.commands)
        EXPECT_TRUE (commands.hasCommand (key, command)) << "command " << command;

    this->product.unplug();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return ! this->mirroredDevice().isValid(); }));
    EXPECT_EQ (this->server->server.getDevicesTree().getNumChildren(), 0);

    for (const auto command : d.commands)
        EXPECT_FALSE (commands.hasCommand (key, command)) << "command " << command;

    EXPECT_EQ (this->host.quitRequests, d.asksToQuitWhenUnplugged ? 1 : 0);
}

TYPED_TEST_P (ProductOverTheNetwork, AWriteTheDeviceRefusesGoesBackToItsValueForTheClientWhichIsToldAndTheNextGoesThrough)
{
    const auto& written = this->description.written;
    const auto name = this->mirroredDevice()["name"].toString();
    const auto before = this->mirroredValue (written);
    ASSERT_NE (before, written.value);

    ASSERT_NO_FATAL_FAILURE (this->product.refuseWrites());
    this->mirrored (written).setProperty ("value", written.value, nullptr);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&]
    {
        return this->mirroredDevice()["refusalNumber"] == juce::var (1) && this->mirroredValue (written) == before;
    })) << "shows " << this->mirroredValue (written) << ", told \"" << this->mirroredDevice()["refusal"].toString() << "\"";
    EXPECT_TRUE (this->mirroredDevice()["refusal"].toString().startsWith ("The " + name + " refused the change of " + written.name + " to "))
        << this->mirroredDevice()["refusal"].toString();
    EXPECT_FALSE (this->product.holdsTheWrite());

    ASSERT_NO_FATAL_FAILURE (this->product.acceptWrites());
    this->mirrored (written).setProperty ("value", written.value, nullptr);
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return this->product.holdsTheWrite() && this->mirroredValue (written) == written.value; }));
}

REGISTER_TYPED_TEST_SUITE_P (ProductOverTheNetwork,
                             AWriteTheDeviceRefusesGoesBackToItsValueForTheClientWhichIsToldAndTheNextGoesThrough,
                             AClientSeesTheDeviceAndItsWriteReachesTheDeviceOnce,
                             ADeviceChangeReachesTheClientWithNoWriteEchoedToTheDevice,
                             TheMeterLevelsReachTheMeterClient,
                             UnpluggingWithdrawsTheNodeFromTheClientAndDropsItsCommands);
