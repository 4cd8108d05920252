/*
 * Tests MainComponent without a window: its layout, the switching between the speaker, set-up and
 * system views, the slide of the system panel, dropped profile files, and the binding of a device.
 * A last test feeds ConnectionStatusView hand-made trees and checks the status it derives. The
 * fixture builds a controller that never starts, so device and server changes come from setDevice
 * calls and from edits to the client's trees. Most effects are checked right after the call;
 * slides and posted clicks need the message loop pumped first.
 */
#include "control_app/panels/system/SystemPanel.h"
#include "control_app/shell/MainComponent.h"
#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** The main component at the main window's default content size, on a controller that never starts. */
    struct MainComponentTest : ::testing::Test
    {
        MainComponentTest()
        {
            // The menu bar height is given before the size, so the layout done by setSize already
            // counts it: 817 + 23 = 840, a bar of 84.
            main.setMenuBarHeightAbove (23);
            main.setSize (1260, 840 - 23);
            main.importProfile = [this] (const juce::File& file) { imported.add (file.getFullPathName()); };
        }

        // Runs before the members are destroyed, so nothing main says on its way out reaches a
        // sink that writes to a test's local list.
        ~MainComponentTest() override   { AccessibilityModelAnnouncer::getInstance().sink = nullptr; }

        juce::Button& system()      { return main.getControlBar().getSystemButton(); }
        juce::Button& speakers()    { return main.getControlBar().getSpeakersButton(); }
        juce::Button& setup()       { return main.getContentPanel().getRoomPanel().setupButton; }

        // The order of these members matters: the clients take the controller and main takes all
        // three, so main is built last and destroyed first.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::MeterClient meterClient { controller };
        shared::NetworkDeviceClient deviceClient { controller };
        FixtureDevice fixture = loadFixtureDevice();
        MainComponent main { deviceClient, controller, meterClient, juce::ValueTree ("MainWindow"), nullptr };
        juce::StringArray imported;
    };
}

TEST_F (MainComponentTest, GivesTheControlBarATenthOfTheWindowsContentHeightUpTo100)
{
    // The window's menu bar (23) counts in the tenth; a component shown without one counts alone.
    struct Case { int height, menuBarAbove, bar; };

    // In turn: a tenth of 600 is 60; a tenth of 1200 is 120, held to 100; a tenth of 840 is 84;
    // 600 without a menu bar is 60 again; and 5 + 23 = 28 gives 2.8, cut down to 2.
    for (const auto c : { Case { 600 - 23, 23, 60 }, Case { 1200 - 23, 23, 100 }, Case { 840 - 23, 23, 84 },
                          Case { 600, 0, 60 }, Case { 5, 23, 2 } })
    {
        main.setMenuBarHeightAbove (c.menuBarAbove);
        main.setSize (1260, c.height);

        EXPECT_EQ (main.getControlBar().getBounds(), juce::Rectangle<int> (0, 0, 1260, c.bar)) << c.height;
        EXPECT_EQ (main.getContentPanel().getBounds(), juce::Rectangle<int> (0, c.bar, 1260, c.height - c.bar)) << c.height;
        EXPECT_EQ (AccessibilityModelAnnouncer::getInstance().getBounds(), main.getLocalBounds()) << c.height;
        // Shown, the panel covers the content panel exactly. Hidden, it has the same size but
        // starts at x = 1260, just past the right edge.
        EXPECT_EQ (main.getSystemPanelTarget (true), main.getContentPanel().getBounds()) << c.height;
        EXPECT_EQ (main.getSystemPanelTarget (false), main.getContentPanel().getBounds().withX (1260)) << c.height;
    }
}

TEST_F (MainComponentTest, SwitchesViewsAsTheButtonsAndTheDeviceSay)
{
    // S: SYSTEM, P: SPEAKERS, U: SETUP, b: bind the device, x: the device goes.
    struct Case
    {
        // One letter for each step, run from left to right. The flags after it describe the view
        // once the last step is done.
        const char* steps;
        bool systemOn, speakersOn, setupOn, setupLayout, panelAlive, panelShown;
    };

    const Case cases[] {
        { "S",     false, true,  false, false, false, false },   // no device: SYSTEM stays off, no panel
        { "U",     false, true,  false, false, false, false },   // no device: no set-up view
        { "bS",    true,  false, false, false, true,  true  },
        { "bSP",   false, true,  false, false, true,  false },   // SPEAKERS slides it out and keeps it
        { "bSPS",  true,  false, false, false, true,  true  },
        { "bSS",   false, true,  false, false, false, false },   // SYSTEM again deletes it
        { "bU",    false, true,  true,  true,  false, false },
        { "bUS",   true,  false, true,  true,  true,  true  },   // SYSTEM over the set-up view
        { "bUSU",  false, true,  false, false, true,  false },   // SETUP hides the panel, SYSTEM goes dark
        { "bUU",   false, true,  false, false, false, false },
        { "bSx",   false, true,  false, false, false, false },   // the device goes: the panel slides out and goes
        { "bUx",   false, true,  false, false, false, false },   // the device goes: the normal layout returns
        { "bUSxb", false, true,  false, false, false, false },
    };

    for (const auto& c : cases)
    {
        // A new view for each case, so no toggle or panel is carried over from the case before.
        // The clients and the fixture device are shared.
        MainComponent view { deviceClient, controller, meterClient, juce::ValueTree ("MainWindow"), nullptr };
        view.setSize (1260, 817);
        auto& bar = view.getControlBar();

        for (auto step : juce::String (c.steps))
        {
            switch (step)
            {
                // Calling onClick runs the handler at once and skips the button's own click
                // handling, so the toggle states checked below must be set by the view itself.
                case 'S': bar.getSystemButton().onClick(); break;
                case 'P': bar.getSpeakersButton().onClick(); break;
                case 'U': view.getContentPanel().getRoomPanel().setupButton.onClick(); break;
                case 'b': view.setDevice (fixture.device, fixture.service); break;
                case 'x': view.setDevice ({}, nullptr); break;
                default:  FAIL() << c.steps;
            }
        }

        EXPECT_EQ (bar.getSystemButton().getToggleState(), c.systemOn) << c.steps;
        EXPECT_EQ (bar.getSpeakersButton().getToggleState(), c.speakersOn) << c.steps;
        EXPECT_EQ (view.getContentPanel().getRoomPanel().setupButton.getToggleState(), c.setupOn) << c.steps;
        EXPECT_EQ (view.getContentPanel().getLayoutMode() == ContentPanel::setupLayout, c.setupLayout) << c.steps;
        EXPECT_EQ (view.getSystemPanel() != nullptr, c.panelAlive) << c.steps;
        // No messages were pumped, so this is the state as decided by the steps, not the end of a
        // slide. After "bSP" the panel already counts as hidden, though it still exists.
        EXPECT_EQ (view.isSystemPanelShown(), c.panelShown) << c.steps;

        // Assistive technology sees the content panel exactly while the system panel does not cover it.
        EXPECT_EQ (view.getContentPanel().isAccessible(), ! c.panelShown) << c.steps;
    }
}

TEST_F (MainComponentTest, SpeakersKeepsTheSystemPanelForTheNextSystemAndASecondSystemMakesANewOne)
{
    main.setDevice (fixture.device, fixture.service);

    system().onClick();
    // A SafePointer turns null when its component is deleted, which lets the test tell a hidden
    // panel from a deleted one.
    juce::Component::SafePointer<juce::Component> first (main.getSystemPanel());
    ASSERT_NE (first, nullptr);
    speakers().onClick();
    system().onClick();
    // The same object came back, so whatever the panel held survives a visit to the speakers.
    EXPECT_EQ (main.getSystemPanel(), first.getComponent());

    system().onClick();
    EXPECT_EQ (first, nullptr);
    system().onClick();
    // Checks that a panel exists and not that its address differs, because a new one may be given
    // the memory of the old.
    EXPECT_NE (main.getSystemPanel(), nullptr);
}

TEST_F (MainComponentTest, SystemShowsTheSystemPanelBoundToTheDeviceAndRebindsItToTheNext)
{
    main.setDevice (fixture.device, fixture.service);
    system().onClick();

    auto* panel = dynamic_cast<SystemPanel*> (main.getSystemPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->getTabNames().contains ("GENERAL")) << panel->getTabNames().joinIntoString (", ");

    // A second load gives a separate tree, so this is a change from one device straight to
    // another, with no unbound state between.
    auto other = tavra::test::loadFixtureDevice();
    main.setDevice (other.device, other.service);
    EXPECT_EQ (main.getSystemPanel(), panel) << "the shown panel stays, bound to the new device";
    EXPECT_TRUE (panel->getTabNames().contains ("GENERAL"));
}

TEST_F (MainComponentTest, TheSystemPanelSlidesInThroughASnapshotAndOutAgain)
{
    main.setDevice (fixture.device, fixture.service);
    auto& animator = main.getAnimator();

    system().onClick();
    auto* panel = main.getSystemPanel();
    ASSERT_NE (panel, nullptr);
    // Checked before messages run: the panel still has its starting bounds off the right edge and
    // is hidden, while a snapshot of it makes the journey. Its destination is known to the
    // animator alone.
    EXPECT_EQ (panel->getBounds(), main.getSystemPanelTarget (false));
    EXPECT_EQ (animator.getComponentDestination (panel), main.getSystemPanelTarget (true));
    EXPECT_FALSE (panel->isVisible());

    // The animator moves on timer callbacks, so the slide cannot finish unless messages are
    // pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! animator.isAnimating(); }));
    EXPECT_EQ (panel->getBounds(), main.getSystemPanelTarget (true));
    EXPECT_TRUE (panel->isVisible());

    // The way out uses the same panel pointer, which stays good because SPEAKERS keeps the panel.
    speakers().onClick();
    EXPECT_EQ (animator.getComponentDestination (panel), main.getSystemPanelTarget (false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! animator.isAnimating(); }));
    EXPECT_EQ (panel->getBounds(), main.getSystemPanelTarget (false));
}

TEST_F (MainComponentTest, TakesOneDroppedProfileFileInAnyLetterCase)
{
    TemporaryFolder folder;
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // A real directory with the right extension, so its refusal cannot come from the name. The
    // other paths are never created: room.tpf is taken although no such file exists.
    folder.getChildFile ("folder.tpf").createDirectory();

    struct Case { juce::StringArray files; bool taken; };

    const Case cases[] {
        { { path ("room.tpf") }, true },
        { { path ("ROOM.TPF") }, true },
        { { path ("room.Tpf") }, true },
        { { path ("a.tpf"), path ("b.tpf") }, false },
        { { "room.tpf" }, false },                  // not a full path
        { { path ("room.txt") }, false },
        { { path ("room.tpf.txt") }, false },
        { { path ("folder.tpf") }, false },
        { {}, false },
    };

    for (const auto& c : cases)
    {
        imported.clear();
        const auto what = c.files.joinIntoString (", ");
        EXPECT_EQ (main.isInterestedInFileDrag (c.files), c.taken) << what;

        // Each case ends one drag by leaving and a second by dropping, as both ways must bring the
        // normal cursor back.
        main.fileDragEnter (c.files, 10, 10);
        EXPECT_EQ (main.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), c.taken) << what;
        main.fileDragExit (c.files);
        EXPECT_TRUE (main.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor)) << what;

        main.fileDragEnter (c.files, 10, 10);
        // Called for refused files as well, so the drop has to check them itself and may not count
        // on isInterestedInFileDrag having been asked.
        main.filesDropped (c.files, 10, 10);
        EXPECT_TRUE (main.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor)) << what;
        // A taken file is passed on once, with its path unchanged, letter case included.
        EXPECT_EQ (imported, c.taken ? c.files : juce::StringArray()) << what;
    }
}

TEST_F (MainComponentTest, BindingAnnouncesTheDeviceAndBindsTheBarAndThePanels)
{
    juce::StringArray heard;
    AccessibilityModelAnnouncer::getInstance().sink = [&] (const juce::String& text) { heard.add (text); };

    main.setDevice (fixture.device, fixture.service);
    EXPECT_TRUE (main.isDeviceBound());
    ASSERT_FALSE (heard.isEmpty());
    // Only the first line is compared, so other speech may follow the announcement of the device.
    EXPECT_EQ (heard[0], "TAVRA has been connected");
    EXPECT_TRUE (main.getControlBar().getMixerButton().isVisible());
    EXPECT_EQ (main.getContentPanel().getRoomPanel().getNumOutputButtons(), 16);

    // Something that is not a device binds nothing, as no device does.
    main.setDevice (fixture.state, fixture.service);
    // This follows a good binding, so it also shows that the old device is let go and not kept
    // when the new tree is refused.
    EXPECT_FALSE (main.isDeviceBound());
    EXPECT_FALSE (main.getControlBar().getMixerButton().isVisible());
    EXPECT_EQ (main.getContentPanel().getRoomPanel().getNumOutputButtons(), 0);
}

TEST_F (MainComponentTest, TheLightDarkToggleRunsTheThemeCallback)
{
    int toggles = 0;
    main.setThemeToggleCallback ([&] { ++toggles; });
    // triggerClick posts a message instead of calling the handler, hence the pumping below before
    // the count can change.
    main.getControlBar().getLightDarkButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toggles == 1; }));
}

TEST_F (MainComponentTest, UntilADeviceIsBoundTheConnectionStatusStandsInThePanelsPlace)
{
    auto& status = main.getConnectionStatus();
    const auto shows = [&] (bool panels)
    {
        // Three things must agree: the content panel and the bypass button are visible together,
        // and the status is visible exactly when they are not.
        return main.getContentPanel().isVisible() == panels && status.isVisible() == ! panels
            && ! main.getControlBar().getBypassButton().isVisible() == ! panels;
    };

    EXPECT_TRUE (shows (false)) << "at start";
    EXPECT_EQ (status.getBounds(), main.getContentPanel().getBounds());
    EXPECT_EQ (status.getStatusLabel().getText(), "Looking for the device server...");

    // The client's trees say how far it got: a server found, then its tree, which holds no TAVRA.
    juce::ValueTree server ("Node");
    server.setProperty ("uid", 7, nullptr);
    // A tree can have one parent, so the list of known servers gets a copy and the list of
    // connected ones another, both with the same uid.
    deviceClient.getAllNodesTree().appendChild (server.createCopy(), nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "Connecting...");

    auto mirror = server.createCopy();
    // mirror refers to the node now inside the client's tree, so later changes through it reach
    // the status. The label is read without pumping messages and must therefore follow at once.
    deviceClient.getConnectedNodesTree().appendChild (mirror, nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "Connecting...");
    // An empty list is an answer, no device; a missing list means the tree has still to come. This
    // one child moves the text on from "Connecting...".
    mirror.appendChild (juce::ValueTree ("Devices"), nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "No TAVRA connected");

    // A TAVRA there that the server may not open: what to do, whole on the hint's line.
    auto refused = mirror.getChildWithName ("Devices").getOrCreateChildWithName ("InaccessibleDevices", nullptr);
    refused.appendChild (juce::ValueTree ("InaccessibleDevice").setProperty ("port", "1-2", nullptr).setProperty ("reason", "accessDenied", nullptr), nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "TAVRA found at USB port 1-2, but no access to it");
    const auto& hint = status.getHintLabel();
    EXPECT_TRUE (hint.getText().contains ("sudo scripts/install-udev-rule.sh")) << hint.getText();
    juce::GlyphArrangement line;
    // Lays the text out on a single line in the label's own font. Its width must fit within the
    // label less its left and right borders, here at the default window width.
    line.addLineOfText (hint.getFont(), hint.getText(), 0.0f, 0.0f);
    EXPECT_LE (line.getBoundingBox (0, -1, true).getWidth(), (float) (hint.getWidth() - hint.getBorderSize().getLeftAndRight()))
        << "the hint at " << hint.getWidth() << " px";
    // The refusal must not stick: with its entry gone the status falls back to the empty list.
    refused.removeAllChildren (nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "No TAVRA connected");

    // A TAVRA another program holds: bound, but without values to show, the status says so.
    auto held = juce::ValueTree ("Device").setProperty ("pid", 14, nullptr).setProperty ("heldByOtherProgram", true, nullptr);
    mirror.getChildWithName ("Devices").appendChild (held, nullptr);
    // The same node is in the server's list and bound here, so the status and the binding see one
    // flag. A valid device tree alone does not bring the panels up.
    main.setDevice (held, fixture.service);
    EXPECT_TRUE (shows (false)) << "held by another program";
    EXPECT_EQ (status.getStatusLabel().getText(), "TAVRA held by another program");
    // Taken out again so that the list is empty once the fixture device goes. Left in, it would
    // still be reported as held where "No TAVRA connected" is expected below.
    mirror.getChildWithName ("Devices").removeChild (held, nullptr);

    main.setDevice (fixture.device, fixture.service);
    EXPECT_TRUE (shows (true)) << "bound";

    main.setDevice ({}, nullptr);
    EXPECT_TRUE (shows (false)) << "the device went";
    EXPECT_EQ (status.getStatusLabel().getText(), "No TAVRA connected");

    // With both lists empty no server is known any more, and the text returns to the one at the
    // start.
    deviceClient.getConnectedNodesTree().removeAllChildren (nullptr);
    deviceClient.getAllNodesTree().removeAllChildren (nullptr);
    EXPECT_EQ (status.getStatusLabel().getText(), "Looking for the device server...");
}

TEST (ConnectionStatusView, ReadsWhatTheProgramIsDoingFromTheServersItKnowsAndTheirTrees)
{
    using Status = ConnectionStatusView::Status;

    // Builds a server's tree from a short text. Null leaves out the device list, an empty text
    // gives an empty list, and "14 1-2:accessDenied" gives one device with pid 14 and one refused
    // at port 1-2.
    const auto node = [] (const char* devices)
    {
        juce::ValueTree n ("Node");

        if (devices != nullptr)
        {
            juce::ValueTree list ("Devices");

            // A word "port:why" is a TAVRA the server cannot use, as it publishes one.
            for (const auto& word : juce::StringArray::fromTokens (devices, " ", {}))
            {
                // "14held": a TAVRA whose control interface another program holds, published bare.
                if (! word.contains (":"))
                {
                    juce::ValueTree device ("Device");
                    // getIntValue stops at the first character that is not a digit, so "14held"
                    // gives 14 and the ending is left for the flag below.
                    device.setProperty ("pid", word.getIntValue(), nullptr);

                    if (word.endsWith ("held"))
                        device.setProperty ("heldByOtherProgram", true, nullptr);

                    list.appendChild (device, nullptr);
                    continue;
                }

                // Refused devices share one group inside the device list, made when the first is
                // met. A list without refusals has no such group.
                auto refused = list.getOrCreateChildWithName ("InaccessibleDevices", nullptr);
                refused.appendChild (juce::ValueTree ("InaccessibleDevice").setProperty ("port", word.upToFirstOccurrenceOf (":", false, false), nullptr)
                                                                          .setProperty ("reason", word.fromFirstOccurrenceOf (":", false, false), nullptr),
                                     nullptr);
            }

            n.appendChild (list, nullptr);
        }

        return n;
    };

    // known is the number of servers found. connected has one text for each server whose
    // connection stands, in the form the node lambda reads.
    struct Case { const char* what; int known; std::vector<const char*> connected; Status status; };
    // The cases also fix which status wins. A usable TAVRA beats a refused one beside it, a
    // refusal counts just for accessDenied, and every connected server is looked at: the 19 and
    // one of the refusals sit on the second. Pid 21 does not count as a TAVRA.
    const Case cases[] {
        { "no server known",                      0, {},                Status::lookingForServer },
        { "a server known, none connected",       1, {},                Status::connecting },
        { "connected, its tree still to come",    1, { nullptr },       Status::connecting },
        { "its tree holds no device",             1, { "" },            Status::noDevice },
        { "its tree holds another product only",  1, { "21" },          Status::noDevice },
        { "a TAVRA there, not bound yet",         1, { "21 14" },       Status::connecting },
        { "a TAVRA Mini on the second server",    2, { "", "19" },      Status::connecting },
        { "a TAVRA there without access",         1, { "1-2:accessDenied" },            Status::noAccess },
        { "one without access on another server", 2, { "21", "1-2:accessDenied" },     Status::noAccess },
        { "a TAVRA bound beside it is shown",     1, { "14 1-2:accessDenied" },         Status::connecting },
        { "refused for another reason only",      1, { "1-2:gone" },                    Status::noDevice },
        { "a TAVRA another program holds",        1, { "14held" },                      Status::heldByOtherProgram },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree all ("Nodes"), connected ("Nodes");

        for (int i = 0; i < c.known; ++i)
            all.appendChild (juce::ValueTree ("Node"), nullptr);

        for (const auto* devices : c.connected)
            connected.appendChild (node (devices), nullptr);

        // Called without a view: the status is worked out from the two trees alone, which lets the
        // table cover it without a window or a client.
        EXPECT_EQ (ConnectionStatusView::statusOf (all, connected), c.status) << c.what;
    }
}
