#include "tests/device_server/program/usb/ServerOverUsb.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/network/messages/CommandMessage.h"

#include <gtest/gtest.h>

#include <set>

using tavra::test::pumpMessagesUntil;
using tavra::test::ServerOverUsb;
using tavra::test::TestClient;

namespace
{
    /** A device node as lines "path property=value", one per property of every node below it; a node's
        path names its type, its "name" when it has one, and its place among its parent's children. */
    std::set<std::string> flatten (const juce::ValueTree& node, const juce::String& path = {})
    {
        std::set<std::string> lines;
        auto here = path + "/" + node.getType().toString();

        if (node.hasProperty ("name"))
            here << "[" << node["name"].toString() << "]";

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            lines.insert ((here + " " + name.toString() + "=" + node[name].toString()).toStdString());
        }

        for (int i = 0; i < node.getNumChildren(); ++i)
            lines.merge (flatten (node.getChild (i), here + "#" + juce::String (i)));

        return lines;
    }

    struct TreeDifference
    {
        std::string node, property;
    };

    /** The properties whose values differ on purpose between a TAVRA over USB and a simulated one:
        tree-differences.json beside this file. */
    std::vector<TreeDifference> readExpectedDifferences()
    {
        const auto file = juce::File (__FILE__).getSiblingFile ("tree-differences.json");
        juce::String error;
        const auto parsed = shared::parseBoundedJson (file.loadFileAsString(), error);
        std::vector<TreeDifference> differences;

        if (const auto* list = parsed["differences"].getArray())
            for (const auto& entry : *list)
                differences.push_back (TreeDifference { entry["node"].toString().toStdString(), entry["property"].toString().toStdString() });

        return differences;
    }

    bool isExpected (const std::string& line, const std::vector<TreeDifference>& expected)
    {
        for (const auto& e : expected)
        {
            const auto space = line.rfind (' ', line.find ('='));

            if (space != std::string::npos && line.compare (space + 1, e.property.size() + 1, e.property + "=") == 0
                 && line.substr (0, space).ends_with (e.node))
                return true;
        }

        return false;
    }

    /** The lines of one flattened tree that the other lacks, less the expected ones, one a line. */
    std::string unexpectedDifferences (const std::set<std::string>& a, const std::set<std::string>& b,
                                       const std::vector<TreeDifference>& expected)
    {
        std::string text;

        for (const auto& line : a)
            if (b.count (line) == 0 && ! isExpected (line, expected))
                text += line + "\n";

        return text;
    }

    bool isComplete (const juce::ValueTree& device)
    {
        return ServerOverUsb::masterVolumeOf (device).isValid()
            && shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Profiles"), "CurProfile").isValid();
    }
}

TEST (ServerOverUsb, PublishesTheTavraWithTheTreeTheSimulatedDriverGivesIt)
{
    ServerOverUsb usb;

    if (! usb.isUsable())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

    // The same TAVRA description, once through the simulated driver and once over usbfs.
    tavra::test::WholeSystemRun simulated;
    simulated.serverEnvironment = { "TAVRA_USB_DRIVER=simulated" };
    ASSERT_TRUE (simulated.startServer()) << simulated.serverLog();
    ASSERT_TRUE (simulated.plugTavra()) << simulated.serverLog();

    auto tavra = usb.plugTavra ("1-2");
    ASSERT_NE (tavra, nullptr);
    ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA")) << usb.run.serverLog();
    EXPECT_TRUE (usb.run.serverLog().contains ("USB audio driver: usb")) << usb.run.serverLog();

    TestClient overSimulator (simulated.serviceType, tavra::test::makeUniqueNodeId());
    const auto overUsb = usb.connectClient();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isComplete (ServerOverUsb::deviceOf (overSimulator))
                                                 && isComplete (ServerOverUsb::deviceOf (*overUsb)); }, 60000))
        << usb.run.serverLog();

    const auto usbDevice = ServerOverUsb::deviceOf (*overUsb);
    EXPECT_EQ (usbDevice["uid"].toString(), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
    EXPECT_EQ (usbDevice["name"].toString(), "TAVRA");

    // Node for node and value for value the same, but for what the fixture names; waited for, as the
    // last reads of either server may still be on their way to its client.
    const auto expected = readExpectedDifferences();
    std::string onlyOverUsb, onlyOverSimulator;
    size_t nodesOverUsb = 0, nodesOverSimulator = 0;

    const auto same = pumpMessagesUntil ([&]
    {
        const auto a = flatten (ServerOverUsb::deviceOf (*overUsb));
        const auto b = flatten (ServerOverUsb::deviceOf (overSimulator));
        nodesOverUsb = a.size();
        nodesOverSimulator = b.size();
        onlyOverUsb = unexpectedDifferences (a, b, expected);
        onlyOverSimulator = unexpectedDifferences (b, a, expected);
        return onlyOverUsb.empty() && onlyOverSimulator.empty();
    }, 20000);

    EXPECT_TRUE (same) << "over USB only:\n" << onlyOverUsb << "over the simulated driver only:\n" << onlyOverSimulator;
    EXPECT_EQ (nodesOverUsb, nodesOverSimulator);
    EXPECT_GT (nodesOverUsb, 1000u);
}
