/*
 * Checks how a connection list numbers, finds, removes and destroys its connections, with no
 * socket involved. A fake connection counts its disconnects and writes its id into a test's vector
 * as it is destroyed, so closing and destroying can be told apart. A recording manager notes the
 * ids at the moment of configuring.
 */
#include "shared/network/tcp/ConnectionManager.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace maronel::network;

namespace
{
    class FakeConnection : public Connection
    {
    public:
        // The vector has to outlive the connection, so tests declare it before the manager that
        // owns the connection. With null, the destruction goes unrecorded.
        explicit FakeConnection (std::vector<int>* destroyedIds = nullptr)
            : Connection ({}, {}), destroyed (destroyedIds) {}

        ~FakeConnection() override
        {
            // The id can still be read here, as the base part is destroyed after this body.
            if (destroyed != nullptr)
                destroyed->push_back (getConnectionId());
        }

        bool send (const Packet&) override          { return true; }
        void disconnect() override                  { ++disconnects; }
        juce::String getHostName() const override   { return "10.0.0.1"; }

        int disconnects = 0;
        std::vector<int>* destroyed;
    };

    class RecordingManager : public ConnectionManager
    {
    public:
        using ConnectionManager::setNextConnectionId;

        void configureConnection (Connection& connection) override
        {
            configured.push_back (connection.getConnectionId());
            // Overwritten on each call, so it holds the answer for the connection configured last.
            listedWhenConfigured = getConnection (connection.getConnectionId()) != nullptr;
        }

        std::vector<int> configured;
        bool listedWhenConfigured = false;
    };

    int addOne (ConnectionManager& manager)
    {
        return manager.addConnection (std::make_unique<FakeConnection>())->getConnectionId();
    }
}

TEST (ConnectionManager, NumbersConnectionsFrom42AndConfiguresEachBeforeListingIt)
{
    RecordingManager manager;

    EXPECT_EQ (addOne (manager), 42);
    EXPECT_EQ (addOne (manager), 43);
    EXPECT_EQ (manager.configured, (std::vector<int> { 42, 43 }));
    EXPECT_FALSE (manager.listedWhenConfigured);
    EXPECT_NE (manager.getConnection (43), nullptr);
    EXPECT_EQ (manager.getConnection (44), nullptr);
}

TEST (ConnectionManager, WrapsToZeroAfter0x7FFFFFFEAndNeverGives0x7FFFFFFF)
{
    RecordingManager manager;
    // Starting two below the excluded id, four additions cross the wrap: 0x7FFFFFFD, 0x7FFFFFFE,
    // then 0 and 1. Counting goes on from 0, not from 42.
    manager.setNextConnectionId (0x7FFFFFFD);

    EXPECT_EQ (addOne (manager), 0x7FFFFFFD);
    EXPECT_EQ (addOne (manager), 0x7FFFFFFE);
    EXPECT_EQ (addOne (manager), 0);
    EXPECT_EQ (addOne (manager), 1);
}

TEST (ConnectionManager, RemovingAConnectionClosesItAtOnceAndDestroysItAfterTheCurrentMessage)
{
    std::vector<int> destroyed;
    RecordingManager manager;
    // The raw pointer outlives the removal below only until messages are pumped, so disconnects is
    // read before that.
    auto* connection = static_cast<FakeConnection*> (manager.addConnection (std::make_unique<FakeConnection> (&destroyed)));
    // This one gets id 43 and no vector: it has to survive the removal of 42.
    addOne (manager);

    manager.removeConnection (42);

    EXPECT_EQ (manager.getConnection (42), nullptr);
    EXPECT_EQ (manager.getNumConnections(), 1);
    EXPECT_EQ (connection->disconnects, 1);
    EXPECT_TRUE (destroyed.empty()) << "it may be the connection whose callback is running";

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! destroyed.empty(); }));
    EXPECT_EQ (destroyed, std::vector<int> { 42 });

    manager.removeConnection (42); // unknown by now: nothing happens
}

TEST (ConnectionManager, ClosingAllConnectionsDestroysThemAtOnceInOrder)
{
    std::vector<int> destroyed;
    RecordingManager manager;

    for (int i = 0; i < 3; ++i)
        manager.addConnection (std::make_unique<FakeConnection> (&destroyed));

    // No messages are pumped before the checks, so the destruction has to happen inside this call.
    manager.closeAllConnections();

    EXPECT_EQ (destroyed, (std::vector<int> { 42, 43, 44 }));
    EXPECT_EQ (manager.getNumConnections(), 0);
}
