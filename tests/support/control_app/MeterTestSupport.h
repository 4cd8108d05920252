/*
 * Helpers that feed meter components with hand-made levels and move them on a chosen number of
 * frames.
 */
#pragma once

#include "control_app/widgets/meters/BaseMeterComponent.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/network/controller/NetworkController.h"

#include <vector>

namespace tavra::test
{
    /** A meter client over a controller that is never started: levels are handed in with deliver(). */
    struct OfflineMeterClient
    {
        /* The client is built on this controller, so the controller has to be declared first: it
           is then constructed before the client and destroyed after it. */
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "meters" } };
        shared::MeterClient client { controller };

        void deliver (juce::int64 nodeUid, int deviceKey, std::vector<juce::var> groups)
        {
            shared::messages::DeviceMeterDataMessage message;
            message.nodeUid = nodeUid;
            message.deviceKey = deviceKey;
            message.meterValues = std::move (groups);
            client.deliver (message);
        }
    };

    /* Calls stepFrame() directly, so a test decides how many frames pass; zero or a negative count
       does nothing. */
    inline void stepFrames (BaseMeterComponent& meter, int frames)
    {
        for (int i = 0; i < frames; ++i)
            meter.stepFrame();
    }

    /* Packs the levels into one array var, in order, which can serve as an entry of the groups
       given to deliver(). */
    inline juce::var levels (const std::vector<int>& values)
    {
        juce::Array<juce::var> array;

        for (auto v : values)
            array.add (v);

        return array;
    }
}
