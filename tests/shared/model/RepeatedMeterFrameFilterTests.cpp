/*
 * Checks which meter datagrams a RepeatedMeterFrameFilter drops as repeats. The helpers encode
 * real meter messages into packets and feed them to shouldDrop, which both answers and remembers,
 * so the order and number of calls decide the results. A frame is measured against the last one
 * from the same sender and device, without regard to its sequence number.
 */
#include "shared/model/devices/RepeatedMeterFrameFilter.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "tests/support/network/ControllerTestSupport.h"

#include <gtest/gtest.h>

using maronel::network::Packet;

namespace
{
    struct Frame
    {
        const char* sender = "127.0.0.1";
        juce::int32 deviceKey = 3;
        std::vector<juce::var> levels;
        juce::int32 sequence = 1;   // differs from frame to frame, as the sending controller counts
    };

    Packet datagramOf (const Frame& frame)
    {
        shared::messages::DeviceMeterDataMessage message;
        message.nodeUid = 77;
        message.deviceKey = frame.deviceKey;
        message.meterValues = frame.levels;
        message.sequence = frame.sequence;

        const auto bytes = tavra::test::controller::payloadOf (message);
        Packet packet ((int) bytes.size(), Packet::udpTransport);
        std::copy (bytes.begin(), bytes.end(), packet.data.begin());
        // The size is kept apart from the buffer, so a test can shorten a datagram without
        // touching its bytes.
        packet.size = (juce::int32) bytes.size();
        packet.address = frame.sender;
        return packet;
    }

    juce::var group (std::initializer_list<juce::var> levels)
    {
        return juce::Array<juce::var> (levels);
    }

    // Two meter groups with two and three levels; zeros of different types all stand for silence.
    const std::vector<juce::var> silence { group ({ 0, 0 }), group ({ 0.0, 0, false }) };
    const std::vector<juce::var> steady { group ({ 0, 20000 }), group ({ 0, 0, 0 }) };

    /** Which frames of a sequence went on (true) or were dropped (false). */
    std::vector<bool> passed (shared::RepeatedMeterFrameFilter& filter, const std::vector<Frame>& frames)
    {
        std::vector<bool> result;
        juce::int32 sequence = 0;

        // Each frame is copied to give it its own sequence number. The numbers start at 1 again
        // with each call, so running the same list twice sends identical datagrams.
        for (auto frame : frames)
        {
            frame.sequence = ++sequence;
            result.push_back (! filter.shouldDrop (datagramOf (frame)));
        }

        return result;
    }
}

TEST (RepeatedMeterFrameFilter, LetsEachDevicesLevelsThroughWhenTheyChange)
{
    const Frame quiet { .levels = silence }, loud { .levels = steady };
    const Frame otherDeviceQuiet { .deviceKey = 4, .levels = silence }, otherSenderQuiet { .sender = "10.0.0.2", .levels = silence };

    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
        std::vector<bool> expected;
    };

    // Only the latest levels count: in the third case the fourth frame passes although the same
    // levels went through first. The last two cases show that frames of another device or sender
    // do not displace what is remembered.
    const std::vector<Case> cases {
        { "silence repeated", { quiet, quiet, quiet }, { true, false, false } },
        { "a steady level repeated", { loud, loud, loud }, { true, false, false } },
        { "levels that come and go", { loud, quiet, quiet, loud, loud, quiet }, { true, true, false, true, false, true } },
        { "two devices' silence in turn", { quiet, otherDeviceQuiet, quiet, otherDeviceQuiet }, { true, true, false, false } },
        { "the same device's silence from another sender", { quiet, otherSenderQuiet, quiet }, { true, true, false } },
    };

    for (const auto& c : cases)
    {
        shared::RepeatedMeterFrameFilter filter;
        EXPECT_EQ (passed (filter, c.frames), c.expected) << c.what;
    }
}

TEST (RepeatedMeterFrameFilter, LetsEverySendersNextFrameThroughForANewListener)
{
    shared::RepeatedMeterFrameFilter filter;
    const Frame quiet { .levels = silence }, otherDeviceQuiet { .deviceKey = 4, .levels = silence };

    EXPECT_EQ (passed (filter, { quiet, otherDeviceQuiet, quiet, otherDeviceQuiet }), (std::vector<bool> { true, true, false, false }));

    // Without this call the second run would be dropped from its first frame on, as silence was
    // the last thing heard from both devices.
    filter.deliverNextFrames();
    EXPECT_EQ (passed (filter, { quiet, otherDeviceQuiet, quiet, otherDeviceQuiet }), (std::vector<bool> { true, true, false, false }));
}

TEST (RepeatedMeterFrameFilter, LeavesOtherMessagesAndMeterDataNamingNoDeviceToTheDispatcher)
{
    shared::RepeatedMeterFrameFilter filter;

    auto announce = datagramOf ({ .levels = silence });
    // The first byte holds the message id, so the rest still looks like meter data and only the id
    // tells it apart.
    announce.data[0] = maronel::network::MessageIds::announce;

    auto tiny = datagramOf ({ .levels = silence });
    // Ten bytes are too few to name a device, though the id still says meter data.
    tiny.size = 10;

    for (auto* datagram : { &announce, &tiny })
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (filter.shouldDrop (*datagram));
}

TEST (RepeatedMeterFrameFilter, ForgetsEveryoneRatherThanGrowWithoutEnd)
{
    shared::RepeatedMeterFrameFilter filter;
    const Frame first { .deviceKey = 0, .levels = silence };

    EXPECT_FALSE (filter.shouldDrop (datagramOf (first)));
    EXPECT_TRUE (filter.shouldDrop (datagramOf (first)));

    // Together with key 0 this makes one device more than the filter remembers. Each key is new,
    // so none of these frames may be dropped, whatever is forgotten on the way.
    for (int key = 1; key <= (int) shared::RepeatedMeterFrameFilter::mostRemembered; ++key)
        EXPECT_FALSE (filter.shouldDrop (datagramOf ({ .deviceKey = key, .levels = silence })));

    EXPECT_FALSE (filter.shouldDrop (datagramOf (first))) << "remembered no more, so heard again";
}
