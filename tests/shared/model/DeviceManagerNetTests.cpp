/*
 * Tests how devices, their commands and the trees that mirror remote nodes are kept in step, on a
 * controller that these tests never start. Device tests add and remove devices on a manager and
 * compare the recorded callbacks as one sequence. Client tests play the controller's part: they
 * announce a FakeNode by hand, push serialised messages through its receive method and then look
 * at the trees the client exposes. There the node is declared after the client and so destroyed
 * before it, which is why nodeRemoved is called before the test ends.
 */
#include "FakeNode.h"
#include "tests/support/LogCapture.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/DeviceManager.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include <gtest/gtest.h>

namespace
{
    // Turns each callback into text such as "added A", so that one comparison checks which calls
    // came, for which device and in what order. The name is read inside the callback and no device
    // pointer is kept.
    struct Recorder : shared::DeviceManager::Listener
    {
        void deviceAdded (shared::Device* d) override      { events.add ("added " + d->tree["name"].toString()); }
        void deviceRemoved (shared::Device* d) override    { events.add ("removed " + d->tree["name"].toString()); }
        juce::StringArray events;
    };

    // Derives the uid from the name, so device "B" can be found as "B-uid". No "key" is set, which
    // leaves the choice of one to addDevice.
    std::unique_ptr<shared::Device> namedDevice (const juce::String& name)
    {
        auto d = std::make_unique<shared::Device>();
        d->tree.setProperty ("name", name, nullptr).setProperty ("uid", name + "-uid", nullptr);
        return d;
    }

    struct ControllerFixture : public ::testing::Test
    {
        // GoogleTest builds a new fixture for each test, so no keys or nodes carry over. As a
        // member, the controller outlives the managers and clients that the test bodies create on
        // it.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "devices" } };
    };
}

TEST_F (ControllerFixture, DeviceManagerGivesEachDeviceANewKeyUnlessItHasOne)
{
    shared::DeviceManager manager (controller);
    Recorder first, second;
    manager.addListener (&first);
    manager.addListener (&second);

    auto* a = manager.addDevice (namedDevice ("A"));
    auto* b = manager.addDevice (namedDevice ("B"));
    auto keyed = namedDevice ("C");
    keyed->tree.setProperty ("key", 500, nullptr);
    auto* c = manager.addDevice (std::move (keyed));

    // The first key is not pinned, just the step from A to B. C brings its own 500 and must keep
    // it.
    EXPECT_EQ ((int) b->tree["key"], (int) a->tree["key"] + 1);
    EXPECT_EQ ((int) c->tree["key"], 500);
    EXPECT_EQ (manager.findDeviceByUid ("B-uid"), b);

    manager.removeDevice (a);
    EXPECT_EQ (manager.getDevices().size(), 2u);
    EXPECT_EQ (first.events, juce::StringArray ({ "added A", "added B", "added C", "removed A" }));
    EXPECT_EQ (second.events, first.events);

    // A's key is free by now and C holds 500. D still gets B's key plus one, so neither a gap nor
    // a preset key moves the counter.
    auto* d = manager.addDevice (namedDevice ("D"));
    EXPECT_EQ ((int) d->tree["key"], (int) b->tree["key"] + 1); // keys are never reused
}

TEST_F (ControllerFixture, ALateListenerHearsTheHeldDevicesInOrderBeforeLaterOnes)
{
    shared::DeviceManager manager (controller);
    // A and B are added while nobody listens, so addListener itself has to replay them. It must do
    // so before it returns, as C is added right after and has to come third.
    manager.addDevice (namedDevice ("A"));
    manager.addDevice (namedDevice ("B"));

    Recorder late;
    manager.addListener (&late);
    manager.addDevice (namedDevice ("C"));
    EXPECT_EQ (late.events, juce::StringArray ({ "added A", "added B", "added C" }));
}

TEST_F (ControllerFixture, ARemovedDevicesCommandsNoLongerRun)
{
    // Declared before the manager, which is given its address, so that it is destroyed after it.
    shared::CommandManager commands (controller.getMessageClientMap());
    shared::DeviceManager manager (controller, &commands);
    auto* device = manager.addDevice (namedDevice ("A"));
    // Read now, because the device is not touched again once removeDevice has been called.
    const int key = device->tree["key"];

    int runs = 0;
    commands.addCommand (*device, 10, "Reboot Device", [&runs] (auto&) { ++runs; });
    manager.removeDevice (device);

    // Imitates a command that was still on its way when the device went: it carries the same key
    // and id under which the command was added.
    shared::messages::DeviceCommandMessage late;
    late.deviceKey = key;
    late.commandId = 10;
    commands.receive (late);
    EXPECT_EQ (runs, 0);
    EXPECT_FALSE (commands.hasCommand (key, 10));
}

TEST_F (ControllerFixture, DeviceClientKeepsOneMirrorPerNodeAndOneEntryPerAddition)
{
    shared::NetworkDeviceClient client (controller);
    tavra::test::FakeNode node (42);

    // The same node is announced twice. That gives two entries in the tree, but one mirror, looked
    // up by id 42. A single nodeRemoved then takes off one entry and drops the mirror, although
    // the other entry remains.
    client.nodeAdded (&node);
    client.nodeAdded (&node);
    EXPECT_EQ (client.getAllNodesTree().getNumChildren(), 2);
    ASSERT_NE (client.getMirror (42), nullptr);

    client.nodeRemoved (&node);
    EXPECT_EQ (client.getAllNodesTree().getNumChildren(), 1);
    EXPECT_EQ (client.getMirror (42), nullptr);
}

TEST_F (ControllerFixture, AMirrorLoadsAFullTreeAndKeepsItWhenTheNextOneIsUnreadable)
{
    shared::NetworkDeviceClient client (controller);
    tavra::test::FakeNode node (42);
    client.nodeAdded (&node);
    // setConnected changes the node's state and tells the node's own listeners. It does not call
    // nodeConnected on the client, so the test does both.
    node.setConnected (true);
    client.nodeConnected (&node);

    juce::ValueTree serverTree ("Node");
    serverTree.setProperty ("uid", 42, nullptr).appendChild (juce::ValueTree ("Devices"), nullptr);

    // The stream over payload gets its own braces because JUCE enlarges the block ahead of need
    // and trims it to the written size when the stream is destroyed. Without them the message
    // would be sent with surplus bytes.
    shared::messages::FullValueTreeMessage full;
    { juce::MemoryOutputStream out (full.payload, false); serverTree.writeToStream (out); }
    node.receive (full);

    auto* mirror = client.getMirror (42);
    EXPECT_TRUE (mirror->getNodeTree().isEquivalentTo (serverTree));
    EXPECT_TRUE (mirror->getSynchroniser().isEnabled());
    // Comparing two ValueTrees with == asks whether they share the same data, not whether they
    // look alike. The connected list must therefore hold the mirror's own tree and not a copy.
    EXPECT_EQ (client.getConnectedNodesTree().getChild (0), mirror->getNodeTree());

    full.payload = juce::MemoryBlock ("\x41\x00\x04\xff\xff\xff\x7f", 7);
    node.receive (full);
    EXPECT_TRUE (mirror->getNodeTree().isEquivalentTo (serverTree));

    // A received change is not sent back.
    mirror->getSynchroniser().getSynchroniser().flush();
    juce::MemoryOutputStream block;
    // The last argument is a path of child indices. Empty, it means the tree itself, so "version"
    // lands on the Node; the { 0 } used in later tests means the first child.
    shared::writeChangeHeader (block, shared::ChangeType::propertyChanged, {});
    shared::writePropertyBody (block, "version", "2.0.0");
    shared::messages::ValueTreeChangesMessage changes;
    changes.payload = block.getMemoryBlock();
    node.receive (changes);
    EXPECT_EQ (mirror->getNodeTree()["version"].toString(), "2.0.0");
    // The flush before the message cleared out earlier changes, so a count here could only come
    // from the change just received.
    EXPECT_EQ (mirror->getSynchroniser().getSynchroniser().getNumPending(), 0);

    // A lost connection empties the mirror but keeps its identity.
    node.setConnected (false);
    client.nodeDisconnected (&node);
    EXPECT_EQ (mirror->getNodeTree().getNumChildren(), 0);
    EXPECT_EQ ((int) mirror->getNodeTree()["uid"], 42);
    EXPECT_FALSE (mirror->getSynchroniser().isEnabled());
    EXPECT_EQ (client.getConnectedNodesTree().getNumChildren(), 0);

    client.nodeRemoved (&node);
}

TEST_F (ControllerFixture, DeviceClientPutsA102TreeUnderTheNodesEntryAndApplies103ChangesToIt)
{
    using TreeMessage102 = shared::messages::ValueTreeMessage<maronel::network::MessageIds::valueTree102>;
    using TreeMessage103 = shared::messages::ValueTreeMessage<maronel::network::MessageIds::valueTree103>;

    shared::NetworkDeviceClient client (controller);
    tavra::test::FakeNode node (42);
    client.nodeAdded (&node);
    // A ValueTree is a handle to shared data, so entry shows later changes without being fetched
    // again.
    auto entry = client.getAllNodesTree().getChild (0);

    // Before any 102 the entry has no "Devices": a 103 changes nothing.
    juce::MemoryOutputStream rename;
    shared::writeChangeHeader (rename, shared::ChangeType::propertyChanged, { 0 });
    shared::writePropertyBody (rename, "name", "TAVRA");
    TreeMessage103 change;
    change.payload = rename.getMemoryBlock();
    // The same message is sent again further down, once the tree is there, and then takes effect.
    // Its lack of effect here is thus due to the missing tree and not to its bytes.
    node.receive (change);
    EXPECT_EQ (entry.getNumChildren(), 0);

    juce::ValueTree devices ("Devices");
    devices.appendChild (juce::ValueTree ("Device").setProperty ("pid", 14, nullptr), nullptr);

    TreeMessage102 full;
    { juce::MemoryOutputStream out (full.payload, false); devices.writeToStream (out); }
    node.receive (full);
    node.receive (full); // replaces, does not add
    ASSERT_EQ (entry.getNumChildren(), 1);
    EXPECT_TRUE (entry.getChild (0).isEquivalentTo (devices));

    // The path { 0 } starts at the tree that the 102 brought, so it names the Device below
    // "Devices" and not "Devices" below the entry.
    node.receive (change);
    EXPECT_EQ (entry.getChild (0).getChild (0)["name"].toString(), "TAVRA");

    // Unreadable or empty trees leave the entry as it was.
    full.payload = juce::MemoryBlock ("\x41\x00\x04\xff\xff\xff\x7f", 7);
    node.receive (full);
    full.payload.reset();
    node.receive (full);
    ASSERT_EQ (entry.getNumChildren(), 1);
    // The name came with the 103, so finding it also shows that the entry was not rebuilt from an
    // earlier 102.
    EXPECT_EQ (entry.getChild (0).getChild (0)["name"].toString(), "TAVRA");

    // An invalid tree, as JUCE writes one, empties the entry.
    full.payload = juce::MemoryBlock ("\x00\x00\x00", 3);
    node.receive (full);
    EXPECT_EQ (entry.getNumChildren(), 0);

    client.nodeRemoved (&node);
}

// A server's node table may be megabytes and change many times a second: logging it whole filled
// the disk. The client logs what it holds as counts.
TEST_F (ControllerFixture, DeviceClientLogsTheNodeTableAsCountsNotAsItsContent)
{
    using TreeMessage102 = shared::messages::ValueTreeMessage<maronel::network::MessageIds::valueTree102>;
    using TreeMessage103 = shared::messages::ValueTreeMessage<maronel::network::MessageIds::valueTree103>;

    // Declared before the client, so that it is there for whatever the client logs from
    // construction to destruction.
    tavra::test::LogCapture log;
    shared::NetworkDeviceClient client (controller);
    tavra::test::FakeNode node (42);
    client.nodeAdded (&node);

    juce::ValueTree devices ("Devices");
    // The name alone has 524288 characters, eight times the limit checked below, so logging the
    // content just once fails the test. It still fits the buffer in FakeNode::receive.
    devices.appendChild (juce::ValueTree ("Device").setProperty ("name", juce::String::repeatedString ("N", 512 * 1024), nullptr), nullptr);

    TreeMessage102 full;
    { juce::MemoryOutputStream out (full.payload, false); devices.writeToStream (out); }
    node.receive (full);

    juce::MemoryOutputStream rename;
    shared::writeChangeHeader (rename, shared::ChangeType::propertyChanged, { 0 });
    shared::writePropertyBody (rename, "pid", 14);
    TreeMessage103 change;
    change.payload = rename.getMemoryBlock();

    for (int i = 0; i < 200; ++i)
        node.receive (change);

    size_t logged = 0;

    for (const auto& line : log.getLines())
        logged += (size_t) line.length();

    EXPECT_LT (logged, (size_t) 64 * 1024);
    // One line for the 102 and 200 for the 103s. From the second 103 on pid already is 14, so the
    // lines follow the messages received and not changes in the tree. The limit of 65536
    // characters leaves about 326 for each of the 201 lines.
    EXPECT_EQ (log.count ("NDM Nodes: 1 nodes, 1 devices"), 201);

    client.nodeRemoved (&node);
}
