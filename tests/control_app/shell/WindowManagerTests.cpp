/*
 * Checks the static helpers of WindowManager and DeviceCommandSender without opening a window or a
 * connection. The window tests let fillWindowDefaults write into a bare "Windows" tree and read
 * the geometry back from its child nodes. The command tests build messages from a device tree and
 * look at key, command id and payload shape. The last one also encodes its messages into a Packet,
 * so that the advertised argument limit is measured against the real encoding.
 */
#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/WindowManager.h"
#include "shared/network/messages/Packet.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

namespace
{
    // A child that is missing reads as an invalid tree whose properties are void, so the result is
    // an empty rectangle at 0, 0 and the comparison fails instead of crashing.
    juce::Rectangle<int> savedBounds (const juce::ValueTree& windows, const char* id)
    {
        const auto node = windows.getChildWithName (id);
        return { node["windowX"], node["windowY"], node["windowWidth"], node["windowHeight"] };
    }
}

TEST (WindowManager, CentresEveryWindowWithoutASavedSizeOnTheMainDisplayAtItsDefaultSize)
{
    struct Case { juce::Rectangle<int> display; const char* id; juce::Rectangle<int> expected; };
    // Each position is the display's origin plus half the space left over: (1920 - 1260) / 2 = 330
    // and (1080 - 840) / 2 = 120. On 1280 x 800 the vertical half would be -20 and is raised to
    // the display's top, while an empty display gets no such correction.
    const Case cases[] {
        { { 0, 0, 1920, 1080 },    "MainWindow",     { 330, 120, 1260, 840 } },
        { { 0, 0, 1920, 1080 },    "MeteringWindow", { 460, 390, 1000, 300 } },
        { { 0, 0, 1920, 1080 },    "EqWindow",       { 640, 140, 640, 800 } },
        { { 0, 0, 1920, 1080 },    "MixerWindow",    { 640, 140, 640, 800 } },
        { { 1920, 100, 1281, 841 }, "MainWindow",    { 1930, 100, 1260, 840 } },  // halves are truncated
        { { 0, 0, 1280, 800 },     "MainWindow",     { 10, 0, 1260, 840 } },      // taller than the display: its top on it
        { { 0, 0, 1280, 800 },     "EqWindow",       { 320, 0, 640, 800 } },
        { { 0, 0, 0, 0 },          "MainWindow",     { -630, -420, 1260, 840 } }  // no display
    };

    for (const auto& c : cases)
    {
        // Needs a new tree for each case: once filled, the nodes have a saved width and a second
        // call would leave them alone.
        juce::ValueTree windows ("Windows");
        WindowManager::fillWindowDefaults (windows, c.display);

        EXPECT_EQ (windows.getNumChildren(), 4) << c.id;
        EXPECT_EQ (savedBounds (windows, c.id), c.expected) << c.id << " on " << c.display.toString();
    }
}

TEST (WindowManager, KeepsTheGeometryOfAWindowThatHasASavedWidth)
{
    juce::ValueTree windows ("Windows");
    // Only the width is saved, without a position, to show that the width alone decides whether a
    // window counts as saved.
    windows.appendChild (juce::ValueTree ("MeteringWindow").setProperty ("windowWidth", 700, nullptr)
                                                           .setProperty ("windowOpen", true, nullptr), nullptr);

    WindowManager::fillWindowDefaults (windows, { 0, 0, 1920, 1080 });

    const auto metering = windows.getChildWithName ("MeteringWindow");
    EXPECT_EQ ((int) metering["windowWidth"], 700);
    // The missing position is not filled in either: a saved node is skipped whole, not completed
    // property by property.
    EXPECT_FALSE (metering.hasProperty ("windowX"));
    EXPECT_TRUE ((bool) metering["windowOpen"]);
    EXPECT_EQ (savedBounds (windows, "MainWindow"), juce::Rectangle<int> (330, 120, 1260, 840));
}

TEST (WindowManager, ReadsTheLightSchemeOnlyFromLightInAnyLetterCase)
{
    for (const auto* light : { "light", "LIGHT", "Light", "lIgHt" })
        EXPECT_TRUE (WindowManager::isLightThemeName (light)) << light;

    // The name is compared whole, without trimming or prefix matching, and an empty name means
    // dark.
    for (const auto* dark : { "dark", "Dark", "", "lite", " light", "light ", "lightdark" })
        EXPECT_FALSE (WindowManager::isLightThemeName (dark)) << dark;
}

TEST (WindowManager, KnowsTheDefaultSizeOfTheFourWindowKindsOnly)
{
    EXPECT_EQ (WindowManager::getDefaultSize (WindowManager::mainWindowId), juce::Point<int> (1260, 840));
    EXPECT_EQ (WindowManager::getDefaultSize (WindowManager::meteringWindowId), juce::Point<int> (1000, 300));
    EXPECT_FALSE (WindowManager::getDefaultSize ("SystemWindow").has_value());
}

TEST (DeviceCommandSender, AddressesTheDeviceByItsKeyAndWrapsTheArgumentsOnce)
{
    auto fixture = tavra::test::loadFixtureDevice();
    fixture.device.setProperty ("key", 7, nullptr);

    // No arguments still give an empty array as payload, not a void one.
    const auto message = DeviceCommandSender::makeMessage (fixture.device, 13, {});
    EXPECT_EQ (message.commandId, 13);
    EXPECT_EQ (message.deviceKey, 7);
    ASSERT_TRUE (message.payload.isArray());
    EXPECT_EQ (message.payload.size(), 0);

    juce::MemoryBlock bytes ("abc", 3);
    const auto withFile = DeviceCommandSender::makeMessage (fixture.device, 8, { juce::var (bytes) });
    ASSERT_EQ (withFile.payload.size(), 1);
    // Stops the test here on a null pointer, because the next line dereferences it.
    ASSERT_NE (withFile.payload[0].getBinaryData(), nullptr);
    EXPECT_EQ (*withFile.payload[0].getBinaryData(), bytes);

    // Unlike makeMessage, this passes the payload on as it is given, so an empty var stays void.
    const auto withoutPayload = DeviceCommandSender::makePayloadMessage (fixture.device, 13, {});
    EXPECT_EQ (withoutPayload.deviceKey, 7);
    EXPECT_TRUE (withoutPayload.payload.isVoid());

    EXPECT_EQ (DeviceCommandSender::findServerNode (fixture.device), fixture.node);
    EXPECT_FALSE (DeviceCommandSender::findServerNode (juce::ValueTree ("Device")).isValid());
}

TEST (DeviceCommandSender, LargestBlockArgumentFillsOneTcpMessageWithoutPassingItsLimit)
{
    const auto largest = DeviceCommandSender::getLargestBlockArgument();
    constexpr auto limit = maronel::network::NetworkController::maximumTcpMessageSize;
    // Keeps the limit useful as well as valid: a much too small value would pass the size checks
    // below, but not this one.
    ASSERT_GT (largest, limit - 64);

    const juce::var block { juce::MemoryBlock ((size_t) largest, true) };
    const auto device = juce::ValueTree ("Device").setProperty ("key", 1, nullptr);

    // The same block is sent bare and inside an array, since the array adds bytes of its own to
    // the encoding and both forms must fit.
    for (const auto& payload : { juce::var (juce::Array<juce::var> { block }), block })
    {
        SCOPED_TRACE (payload.isArray() ? "in an array" : "the payload itself");
        const auto message = DeviceCommandSender::makePayloadMessage (device, 8, payload);
        maronel::network::Packet packet (0, maronel::network::Packet::tcpTransport);

        EXPECT_NO_THROW (packet.writeMessage (message, (std::size_t) limit));
        EXPECT_LE (packet.size, limit);
    }
}
