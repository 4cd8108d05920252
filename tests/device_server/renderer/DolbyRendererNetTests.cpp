/*
 * Drives a DolbyRenderer against a FakeRenderer on the loopback address and checks both ends: the
 * notices the listener hears, and the requests, frames and connections the fake has counted. The
 * fixture joins the two through the fake's port, and connectWith() brings a test to its usual
 * start, linked and holding a first layout item. From there a test pushes items, breaks the link
 * or floods it, then compares the notices line by line. Notices arrive on the message thread, so a
 * test has to pump messages to hear those that are posted. The two tests ahead of the fixture's
 * cover the renderer dictionary and the display names without a fake.
 */
#include "device_server/renderer/DeviceServerRenderers.h"
#include "device_server/renderer/RendererDictionary.h"
#include "device_server/renderer/comms/client/MessageType.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/renderer/FakeRenderer.h"

#include <gtest/gtest.h>

using tavra::test::FakeRenderer;
using tavra::test::pumpMessagesUntil;
using tavra::test::pumpPostedMessages;

namespace
{
    // `active` is a position in `names` counted from 0, and is passed on unchecked so that a test
    // can give one outside the list.
    Dolby::Comms::MonitoringSpeakerLayout makeLayout (std::vector<std::string> names, int active, bool switchable = true)
    {
        Dolby::Comms::MonitoringSpeakerLayout layout;
        layout.availableLayouts = std::move (names);
        layout.activeLayout = active;
        layout.isSwitchable = switchable;
        return layout;
    }

    /** The notices in the order they arrived on the message thread. */
    struct Notices : public RendererBase::Listener
    {
        void targetFound (const juce::String& t) override                   { add ("found " + t); }
        void targetLost (const juce::String& t) override                    { add ("lost " + t); }
        void availableLayoutsChanged (juce::StringArray l) override         { add ("layouts [" + l.joinIntoString ("|") + "]"); }
        void activeLayoutChanged (const juce::String& l) override           { add ("active " + l); }
        void connectFailed (const juce::String& t) override                 { add ("failed " + t); }

        void add (const juce::String& notice)
        {
            // Each callback ends here, so a notice delivered on another thread fails the test
            // whichever kind it is.
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            lines.add (notice);
        }

        // `count` is the total since the lines were last cleared, not the number still to come:
        // after a connect that gave two, one more is waitFor (3).
        bool waitFor (int count)    { return pumpMessagesUntil ([&] { return lines.size() >= count; }); }

        juce::StringArray lines;
    };

    struct DolbyRendererTest : public ::testing::Test
    {
        explicit DolbyRendererTest (std::size_t maximumBytesPerSecond = DolbyRenderer::Settings().maximumBytesPerSecond)
            : renderer ({ tavra::test::makeUniqueServiceType ("_dr").toStdString(), fake.getAddress().port, maximumBytesPerSecond })
        {
            renderer.addListener (&notices);
        }

        // The members are destroyed in reverse order, `notices` first, so the renderer has to
        // forget the listener before that.
        ~DolbyRendererTest() override   { renderer.removeListener (&notices); }

        /** Connected and holding the renderer's first layout item. */
        void connectWith (const Dolby::Comms::MonitoringSpeakerLayout& layout, int notices_ = 2)
        {
            // Set before connecting, so that the fake already has this item when the renderer
            // subscribes.
            fake.setLayout (layout);
            renderer.connect ("127.0.0.1");
            // A first item brings two notices, its list and its active layout. A test that has
            // heard something earlier passes a higher total.
            ASSERT_TRUE (notices.waitFor (notices_));
        }

        // The order matters: the renderer's settings take the port of `fake`, which must therefore
        // be constructed first, and it outlives the renderer.
        FakeRenderer fake;
        DolbyRenderer renderer;
        Notices notices;
    };

    /** A renderer link that takes at most 64 KiB a second. */
    struct BoundedDolbyRendererTest : public DolbyRendererTest
    {
        // 65536 bytes, the number the log line of the bound's test has to show.
        BoundedDolbyRendererTest() : DolbyRendererTest (64 * 1024) {}
    };
}

TEST (RendererDictionaryOrder, TheDeviceServersRenderersStandAtTheirStoredPositionsAndLeaveWithThem)
{
    // The dictionary is one instance for the whole process, so this test relies on nothing else
    // having left a renderer in it.
    ASSERT_TRUE (RendererDictionary::getInstance()->getRenderers().empty());

    {
        // The block ends the life of the renderers, so that the last check sees the dictionary
        // after their destruction.
        DeviceServerRenderers renderers ({ tavra::test::makeUniqueServiceType ("_do").toStdString(), 4826 });
        const auto all = RendererDictionary::getInstance()->getRenderers();

        ASSERT_EQ (all.size(), 2u);
        EXPECT_EQ (all[0]->getName(), "DOLBY ATMOS RENDERER");
        EXPECT_EQ (all[1]->getName(), "NONE");
        EXPECT_TRUE (all[0]->usesTargets() && all[0]->allowsManualAddress());
        EXPECT_FALSE (all[1]->usesTargets() || all[1]->allowsManualAddress());
        EXPECT_EQ (RendererDictionary::getInstance()->findByName ("NONE"), &renderers.getNone());
        EXPECT_EQ (RendererDictionary::getInstance()->findByName ("none"), nullptr);
        EXPECT_EQ (RendererDictionary::getInstance()->findByName ("DOLBY ATMOS RENDERER"), &renderers.getDolby());
    }

    EXPECT_TRUE (RendererDictionary::getInstance()->getRenderers().empty());
}

TEST (DolbyRendererNames, AreShownAsTheTextAfterTheFirstMarkerCleaned)
{
    // The name starts after the first "] ": "[1] a] b" keeps its second bracket, while "[2]7.1"
    // lacks the space and gives an empty name. Control characters are dropped but the printable
    // ones after them stay, hence "[2J7.1".
    const struct { const char* received; const char* shown; } cases[] = {
        { "[1] 5.1", "5.1" }, { "[3] 7.1.4", "7.1.4" }, { "Binaural", "" }, { "[2]7.1", "" },
        { "[1] a] b", "a] b" }, { "[9] \x1b[2J7.1\n", "[2J7.1" }, { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DolbyRenderer::displayName (c.received), juce::String (c.shown)) << c.received;
}

TEST_F (DolbyRendererTest, ASwitchableListIsShownAndTheActiveLayoutFollowsIt)
{
    connectWith (makeLayout ({ "[1] 5.1", "[2] 7.1.4", "Binaural" }, 1));

    // The list holds cleaned names, the active notice the name as received. "Binaural" has no
    // marker, so its empty entry leaves the trailing "|" and keeps the positions aligned with the
    // renderer's.
    EXPECT_EQ (notices.lines, juce::StringArray ({ "layouts [5.1|7.1.4|]", "active [2] 7.1.4" }));
    juce::StringArray layouts;
    renderer.getAvailableLayouts (layouts);
    EXPECT_EQ (layouts, juce::StringArray ({ "5.1", "7.1.4", "" }));
    EXPECT_EQ (renderer.getActiveLayout(), "7.1.4");
    EXPECT_EQ (renderer.getActiveLayoutIndex(), 1);

    // Chosen by position: the empty name is the third layout.
    renderer.setActiveLayout (2);
    renderer.setActiveLayout (0);
    // One past the last position, 2, so it must not show among the requests.
    renderer.setActiveLayout (3);
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return fake.getRequestedLayouts().size() >= 2; }));
    EXPECT_EQ (fake.getRequestedLayouts(), (std::vector<std::int32_t> { 2, 0 }));
}

TEST_F (DolbyRendererTest, ALockedListShowsNoLayoutsAndSwitchesNothing)
{
    connectWith (makeLayout ({ "[1] 5.1", "[2] 7.1.4" }, 0), 2);
    // The same names, now locked: its notices are the third and fourth.
    fake.pushLayout (makeLayout ({ "[1] 5.1", "[2] 7.1.4" }, 0, false));
    ASSERT_TRUE (notices.waitFor (4));
    EXPECT_EQ (notices.lines[2], "layouts []");

    // Position 1 exists in the list last received, so only the lock can hold this request back.
    renderer.setActiveLayout (1);
    // A request that is not sent gives nothing to wait for; the two notices of this further item
    // mark the time to look.
    fake.pushLayout (makeLayout ({ "[1] 5.1" }, 0));
    ASSERT_TRUE (notices.waitFor (6));
    EXPECT_TRUE (fake.getRequestedLayouts().empty());
}

TEST_F (DolbyRendererTest, TheSameItemTwiceAnnouncesTheListOnceAndTheActiveLayoutTwice)
{
    const auto layout = makeLayout ({ "[1] 5.1", "[2] 7.1.4" }, 0);
    connectWith (layout);
    // An unchanged list is not announced again, so this item adds a single notice.
    fake.pushLayout (layout);
    ASSERT_TRUE (notices.waitFor (3));
    EXPECT_EQ (notices.lines, juce::StringArray ({ "layouts [5.1|7.1.4]", "active [1] 5.1", "active [1] 5.1" }));
}

TEST_F (DolbyRendererTest, AnswersToWritesAndActiveLayoutsOutsideTheListChangeOnlyWhatTheyMay)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));

    // Items pushed with 1 or 2 as second argument give no notice: the list with "2.0" alone must
    // not appear. The third item counts, but its active position 5 lies outside its three layouts,
    // so only its list is announced.
    fake.pushLayout (makeLayout ({ "[1] 2.0" }, 0), 1);
    fake.pushLayout (makeLayout ({ "[1] 2.0" }, 0), 2);
    fake.pushLayout (makeLayout ({ "[1] 2.0", "[2] 5.1", "[3] 7.1" }, 5));
    ASSERT_TRUE (notices.waitFor (3));
    // The condition is never met, so this pumps for the full 100 ms and lets a surplus notice
    // arrive before the exact comparison.
    pumpMessagesUntil ([] { return false; }, 100);

    EXPECT_EQ (notices.lines, juce::StringArray ({ "layouts [5.1]", "active [1] 5.1", "layouts [2.0|5.1|7.1]" }));
    // Still the position from the first item, as 5 was not taken over.
    EXPECT_EQ (renderer.getActiveLayoutIndex(), 0);
}

TEST_F (DolbyRendererTest, ConnectingWhileOpenSendsOneMoreSubscriptionWithoutAFailure)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));
    ASSERT_TRUE (fake.waitForFrames (Dolby::Comms::messages::subscribe, 1));

    renderer.connect ("127.0.0.1");
    ASSERT_TRUE (fake.waitForFrames (Dolby::Comms::messages::subscribe, 2));
    ASSERT_TRUE (notices.waitFor (3));   // the second subscription's answer: the active layout again
    // The second connect() used the open link instead of dialling again.
    EXPECT_EQ (fake.getConnectionCount(), 1);
    EXPECT_FALSE (notices.lines.joinIntoString ("\n").contains ("failed"));
}

TEST_F (DolbyRendererTest, ARendererClosingByItselfLeavesNoLayoutsAndSaysSoOnce)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));
    fake.closeConnection();
    ASSERT_TRUE (notices.waitFor (3));
    // A repeated notice of the same close would arrive in this time and make the count below four.
    pumpMessagesUntil ([] { return false; }, 100);

    EXPECT_EQ (notices.lines[2], "layouts []");
    EXPECT_EQ (notices.lines.size(), 3);
}

TEST_F (DolbyRendererTest, AFailedConnectionIsHeardLaterWhileTheMessageThreadRuns)
{
    fake.answerHelloWith (FakeRenderer::HelloAnswer::nothing);
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    renderer.connect ("127.0.0.1");

    // connect() returns at once; the renderer's silence is heard when the wait for its answer ends.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 100.0);
    ASSERT_TRUE (notices.waitFor (1));
    EXPECT_EQ (notices.lines[0], "failed 127.0.0.1");

    // The next attempt goes through.
    fake.answerHelloWith (FakeRenderer::HelloAnswer::clientId);
    // Three in total: the failure already heard, then the list and the active layout.
    connectWith (makeLayout ({ "[1] 5.1" }, 0), 3);
}

TEST_F (DolbyRendererTest, DisconnectingAnnouncesTheEmptyListAtOnce)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));
    EXPECT_TRUE (renderer.disconnect());
    // Nothing is pumped after disconnect(), so the notice must have been given within the call;
    // one merely posted would leave this index empty.
    EXPECT_EQ (notices.lines[2], "layouts []");
    ASSERT_TRUE (fake.waitForClose());
}

TEST_F (DolbyRendererTest, AnotherTargetChosenRightAfterADisconnectIsDialledOnceTheOldLinkHasClosed)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));

    // A renderer slow to let go keeps the old link closing for a while.
    fake.closeOnGoodbye (false);
    ASSERT_TRUE (renderer.disconnect());
    // Asked for without pumping in between, while the fake still holds the old link open.
    renderer.connect ("127.0.0.1");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return fake.getConnectionCount() == 2; }));
    ASSERT_TRUE (notices.waitFor (5));
    // Index 2 is the empty list of the disconnect. Since that emptied the list, the same "5.1"
    // counts as a change and is announced again.
    EXPECT_EQ (notices.lines[3], "layouts [5.1]");
}

TEST_F (DolbyRendererTest, AFloodOfUpdatesReachesTheListenersCoalescedEndingWithTheLastWhileTheLinkStays)
{
    const std::vector<std::string> two { "[1] 5.1", "[2] 7.1.4" };
    connectWith (makeLayout (two, 0));
    // Only the flood's own notices may count in the ratio below.
    notices.lines.clear();

    FakeRenderer::Flood flood;
    // These two differ only in their active layout; the last frame has another list as well, so
    // its notices cannot be mistaken for theirs.
    flood.frames = { FakeRenderer::layoutUpdate (makeLayout (two, 1)), FakeRenderer::layoutUpdate (makeLayout (two, 0)) };
    flood.last = FakeRenderer::layoutUpdate (makeLayout ({ "[1] 2.0", "[2] 5.1", "[3] 7.1.4" }, 2));
    flood.duration = std::chrono::milliseconds (500);
    fake.startFlood (flood);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! fake.isFlooding() && notices.lines.contains ("active [3] 7.1.4"); }));
    const auto written = fake.waitForFloodEnd();
    // Delivers what is still posted, so that the last two lines are final.
    ASSERT_TRUE (pumpPostedMessages());

    // Each notice stands for many updates; the last update's list comes before its active layout.
    EXPECT_LT ((std::size_t) notices.lines.size() * 10, written) << notices.lines.size() << " notices for " << written << " updates";
    // Fewer than one notice for ten updates: 40 notices need more than 400 written.
    ASSERT_GE (notices.lines.size(), 2);
    EXPECT_EQ (notices.lines[notices.lines.size() - 2], "layouts [2.0|5.1|7.1.4]");
    EXPECT_EQ (notices.lines[notices.lines.size() - 1], "active [3] 7.1.4");
    EXPECT_EQ (renderer.getActiveLayoutIndex(), 2);
    EXPECT_EQ (renderer.getClient().getConnectionState(), Dolby::Comms::Client::ConnectionState::connected);
}

TEST_F (BoundedDolbyRendererTest, ARendererThatSendsMoreThanTheBoundInASecondIsClosedWithALineInTheLog)
{
    connectWith (makeLayout ({ "[1] 5.1" }, 0));
    tavra::test::LogCapture log;

    // Answers to writes: nothing the server uses, so nothing holds the reads back.
    FakeRenderer::Flood flood;
    flood.frames = { FakeRenderer::layoutUpdate (makeLayout ({ "[1] 5.1" }, 0), 1) };
    // As long as the tests' wait limit, so that the link is closed by the bound and not after the
    // flood has run out.
    flood.duration = std::chrono::milliseconds (tavra::test::waitLimitMs);
    fake.startFlood (flood);

    ASSERT_TRUE (fake.waitForClose());
    EXPECT_TRUE (notices.waitFor (3));
    EXPECT_EQ (notices.lines[2], "layouts []");
    EXPECT_EQ (log.count ("Renderer: closing the link to 127.0.0.1: more than 65536 bytes in a second"), 1) << log.getLines().joinIntoString ("\n");
}
