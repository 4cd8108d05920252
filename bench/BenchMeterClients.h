#pragma once

// Control clients that receive a device server's meters, for the benchmarks that measure the server
// while clients listen: they run in a process of their own, so that their work is not the server's.

#include "bench/BenchSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/TestNetwork.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tavra::bench
{
    /** `count` clients of the servers of a service type, each listening to every meter group of the
        first device it mirrors once every client has that device.
    */
    class MeterListeningClients
    {
    public:
        MeterListeningClients (int count, const juce::String& serviceType)
        {
            for (int i = 0; i < count; ++i)
                clients.push_back (std::make_unique<test::TestClient> (serviceType, test::makeUniqueNodeId()));
        }

        /** The device as a client mirrors it (the server's commands sit beside it in "Devices"). */
        static juce::ValueTree deviceOf (const test::TestClient& client)
        {
            return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device");
        }

        /** Starts listening once every client has the device; false while one has not. Message thread. */
        bool listenOnceEveryClientHasTheDevice()
        {
            if (! levels.empty())
                return true;

            if (! std::all_of (clients.begin(), clients.end(), [] (const auto& c) { return deviceOf (*c).isValid(); }))
                return false;

            for (size_t c = 0; c < clients.size(); ++c)
            {
                auto& client = clients[c];
                const auto device = deviceOf (*client);

                for (int group = 0; group < device.getChildWithName ("Meters").getNumChildren(); ++group)
                {
                    auto listener = std::make_unique<Levels>();
                    listener->nodeUid = client->getFirstMirror()["uid"];
                    listener->deviceKey = device["key"];
                    listener->groupIndex = group;
                    listener->clientIndex = c;
                    client->meters.addListener (listener.get());
                    levels.push_back (std::move (listener));
                }
            }

            return true;
        }

        /** Meter messages received so far, all groups of all clients together. */
        int getNumReceived() const
        {
            int received = 0;

            for (const auto& l : levels)
                received += l->received;

            return received;
        }

        /** Meter frames each client has received so far: a frame carries every group of the device. */
        std::vector<int> getFramesPerClient() const
        {
            std::vector<int> frames (clients.size());

            for (const auto& l : levels)
                if (l->groupIndex == 0)
                    frames[l->clientIndex] += l->received;

            return frames;
        }

    private:
        struct Levels : shared::MeterClient::Listener
        {
            void meterValuesChanged (const juce::Array<juce::var>*) override    { ++received; }
            int received = 0;
            size_t clientIndex = 0;
        };

        std::vector<std::unique_ptr<test::TestClient>> clients;
        std::vector<std::unique_ptr<Levels>> levels;
    };
}
