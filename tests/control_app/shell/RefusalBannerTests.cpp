#include "control_app/shell/MainComponent.h"
#include "control_app/shell/RefusalBanner.h"
#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** One step on the fixture device's node: the server sets "refusalNumber" ("n3") or "refusal" ("t:text"),
        the device is bound ("b") or goes ("x"), or the user presses OK ("ok").
    */
    void apply (const juce::String& step, RefusalBanner& notice, juce::ValueTree& device)
    {
        if (step == "b")
            notice.setDevice (device);
        else if (step == "x")
            notice.setDevice ({});
        else if (step == "ok")
        {
            notice.getOkButton().triggerClick();
            EXPECT_TRUE (pumpPostedMessages());    // a click is carried out as a message
        }
        else if (step.startsWith ("n"))
            device.setProperty (shared::treeIds::refusalNumber, step.substring (1).getIntValue(), nullptr);
        else if (step.startsWith ("t:"))
            device.setProperty (shared::treeIds::refusal, step.substring (2), nullptr);
        else
            ADD_FAILURE() << "unknown step " << step;
    }

    struct RunCase
    {
        const char* what;
        const char* steps;     // separated by spaces, on a node that holds "refusalNumber" 3 and "refusal" "old"
        bool shown;
        const char* text;      // on the line, whether it shows or not
        int runsShown;
    };

    const RunCase runCases[] {
        { "the run found at binding is not shown",          "b",                            false, "",  0 },
        { "nor is the text of that run updated",            "b t:older",                    false, "",  0 },
        { "a new run shows its text once",                  "b t:A n4",                     true,  "A", 1 },
        { "its number first: the line follows the text",    "b n4 t:A",                     true,  "A", 1 },
        { "the run's updates change the line, not the count", "b n4 t:A t:B t:C",           true,  "C", 1 },
        { "each run is one message",                        "b n4 t:A n5 t:B n6 t:C",       true,  "C", 3 },
        { "a number that does not go up starts no run",     "b n3 n2",                      false, "",  0 },
        { "after going down, a number up starts one",       "b n2 t:A n3",                  true,  "A", 1 },
        { "OK takes the line down for the rest of the run", "b n4 t:A ok t:B",              false, "A", 1 },
        { "the run after OK comes up again",                "b n4 t:A ok n5 t:B",           true,  "B", 2 },
        { "the device that goes takes the line along",      "b n4 t:A x",                   false, "A", 1 },
        { "nor is it shown after the device went",          "b x n4 t:A",                   false, "",  0 },
        { "a device bound again starts from what it holds", "b n4 t:A x n5 b",              false, "A", 1 },
        { "binding the device bound already keeps its run", "b n4 t:A b",                   true,  "A", 1 },
        { "without a text the line waits for one",          "b t: n4",                      false, "",  1 },
    };
}

TEST (RefusalBanner, TellsOnceForEachRunOfRefusalsAsTheTableSays)
{
    for (const auto& c : runCases)
    {
        auto fixture = loadFixtureDevice();
        fixture.device.setProperty (shared::treeIds::refusalNumber, 3, nullptr);
        fixture.device.setProperty (shared::treeIds::refusal, "old", nullptr);
        RefusalBanner notice;

        for (const auto& step : juce::StringArray::fromTokens (c.steps, " ", {}))
            apply (step, notice, fixture.device);

        EXPECT_EQ (notice.isVisible(), c.shown) << c.what;
        EXPECT_EQ (notice.getTextLabel().getText(), juce::String (c.text)) << c.what;
        EXPECT_EQ (notice.getNumRunsShown(), c.runsShown) << c.what;
    }
}

TEST (RefusalBanner, ADeviceWithoutRefusalsShowsItsFirstRunAndLogsItsTextOnce)
{
    LogCapture log;
    auto fixture = loadFixtureDevice();
    ASSERT_FALSE (fixture.device.hasProperty (shared::treeIds::refusalNumber));
    RefusalBanner notice;
    notice.setDevice (fixture.device);

    // One message of the server sets the number before the text.
    const juce::String text ("The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.");
    fixture.device.setProperty (shared::treeIds::refusalNumber, 1, nullptr);
    fixture.device.setProperty (shared::treeIds::refusal, text, nullptr);
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (log.getLines(), juce::StringArray ("Refusal shown: " + text));

    // The run goes on: the line follows, the log has it once.
    fixture.device.setProperty (shared::treeIds::refusal, "The TAVRA refused the change of RefVol to -28 dB; it stays at -20 dB.", nullptr);
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (notice.getTextLabel().getText(), "The TAVRA refused the change of RefVol to -28 dB; it stays at -20 dB.");
    EXPECT_EQ (log.countStartingWith ("Refusal shown: "), 1);

    // A parameter's change is no refusal, even one whose property has the same name.
    auto parameter = fixture.state.getChild (0);
    parameter.setProperty (shared::treeIds::refusalNumber, 9, nullptr);
    EXPECT_EQ (notice.getNumRunsShown(), 1);
}

TEST (RefusalBanner, AServerTextWithLineBreaksIsShownOnOneLineAndBounded)
{
    auto fixture = loadFixtureDevice();
    RefusalBanner notice;
    notice.setDevice (fixture.device);
    fixture.device.setProperty (shared::treeIds::refusal, "The TAVRA refused\r\nFAKE LINE\x1b[2K" + juce::String::repeatedString ("x", 400), nullptr);
    fixture.device.setProperty (shared::treeIds::refusalNumber, 1, nullptr);

    const auto shown = notice.getTextLabel().getText();
    EXPECT_TRUE (shown.startsWith ("The TAVRA refused FAKE LINE [2Kxx")) << shown;
    EXPECT_EQ (shown.length(), maronel::network::maxPeerTextLength);
}

TEST (RefusalBanner, LiesAcrossTheFootOfTheMainWindowOverItsPanelsWithOkAtTheRight)
{
    maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
    shared::MeterClient meterClient { controller };
    shared::NetworkDeviceClient deviceClient { controller };
    auto fixture = loadFixtureDevice();
    MainComponent main { deviceClient, controller, meterClient, juce::ValueTree ("MainWindow"), nullptr };
    main.setSize (1260, 840 - 23);
    main.setDevice (fixture.device, fixture.service);

    auto& notice = main.getRefusalBanner();
    EXPECT_FALSE (notice.isVisible());
    fixture.device.setProperty (shared::treeIds::refusal, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", nullptr);
    fixture.device.setProperty (shared::treeIds::refusalNumber, 1, nullptr);

    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (0, 817 - 40, 1260, 40));
    EXPECT_EQ (notice.getOkButton().getBounds(), juce::Rectangle<int> (1260 - 20 - 80, 7, 80, 26));
    EXPECT_EQ (notice.getTextLabel().getBounds(), juce::Rectangle<int> (20, 0, 1260 - 20 - 80 - 20 - 20, 40));
    EXPECT_EQ (main.getIndexOfChildComponent (&notice), main.getNumChildComponents() - 1) << "over the panels";

    main.setDevice ({}, nullptr);
    EXPECT_FALSE (notice.isVisible()) << "the device went";
    AccessibilityModelAnnouncer::getInstance().sink = nullptr;
}
