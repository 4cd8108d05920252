#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/app/NetworkDeviceFilter.h"
#include "device_server/control_surface/ControlSurfaceAdapter.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <array>
#include <optional>
#include <random>

using namespace tavra::test;

namespace
{
    /** The device server over the simulated driver, with the control-surface adapter on its published
        devices as the program builds it.
    */
    class SurfaceOverTheDeviceServer : public SurfaceTest
    {
    protected:
        void SetUp() override
        {
            SurfaceTest::SetUp();

            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            // The simulated devices need no time to settle after a plug.
            UsbDeviceManager::Settings settings { &simulator.getDeviceList(), false };
            settings.arrivalDelayMs = 100;
            server = std::make_unique<UsbDeviceServer> (makeUniqueServiceType(), settings);
        }

        void TearDown() override
        {
            adapter.reset();
            server.reset();
            UacLib::ClockManager::deleteInstance();
            SurfaceTest::TearDown();
        }

        void startAdapter()
        {
            adapter = std::make_unique<ControlSurfaceAdapter> (&server->commands, server->server.getDevicesTree(),
                [] (const juce::ValueTree& tree, std::vector<int> ids, ControlSurfaceAdapter::DeviceCallback added, ControlSurfaceAdapter::DeviceCallback removed)
                {
                    return std::make_shared<NetworkDeviceFilter> (tree, std::move (ids), std::move (added), std::move (removed));
                });
        }

        static bool nodeRegistered()
        {
            const auto node = fake::findNode ("14_MDM_EUCON");
            return node != nullptr && fake::object (node).registered;
        }

        juce::ValueTree publishedDevice (const std::string& id) const
        {
            return server->server.getDevicesTree().getChildWithProperty ("uid", juce::String (id));
        }

        void unplug (const std::string& id)
        {
            simulator.execute ("unplug " + juce::String (id));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! publishedDevice (id).isValid(); }));
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        const std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        SimulatedUsbAudio simulator;
        std::unique_ptr<UsbDeviceServer> server;
        std::unique_ptr<ControlSurfaceAdapter> adapter;
    };
}

TEST_F (SurfaceOverTheDeviceServer, ATavraIsOfferedAsOneNodeWithItsProcessorsAndStrips)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    const auto node = fake::object (fake::findNode ("14_MDM_EUCON"));
    EXPECT_EQ (node.visibleName, "TAVRA - MDM");
    EXPECT_EQ (node.friendlyName, "TAVRA - MDM");
    EXPECT_EQ (node.application, "TAVRA Control");
    EXPECT_EQ (node.frozen, 0);
    EXPECT_EQ (fake::countCalls ("EuConManagerInitializeV21"), 1);

    // The monitor and key-command processors, then a strip per input of the main mix and per cue mix.
    const auto mixer = publishedDevice (id).getChildWithName ("State").getChildWithName ("Mixer");
    juce::ValueTree mainMix;
    shared::tree::findDescendantWithProperty (mixer, "Mix", "index", 0, mainMix);
    int inputs = 0, cueMixes = 0;

    for (const auto& pair : mainMix)
        inputs += pair.hasType ("Pair") ? pair.getNumChildren() - (int) (findParam (pair, "StereoLink", false).isValid() ? 1 : 0) : 0;

    for (const auto& mix : mixer)
        cueMixes += mix.hasType ("Mix") && (int) mix["index"] != 0 ? 1 : 0;

    ASSERT_EQ ((int) node.processors.size(), 2 + inputs + cueMixes);
    EXPECT_EQ (fake::object (node.processors[1]).persistenceId, "Key Commands");
    EXPECT_EQ (fake::object (node.processors[2]).persistenceId, "channel_0");
    const auto firstCue = fake::object (node.processors[(size_t) (2 + inputs)]);
    EXPECT_EQ (firstCue.persistenceId, "channel_" + std::to_string (inputs));
    EXPECT_EQ (firstCue.attributes.at ("44"), "Mix");
    EXPECT_EQ (fake::object (fake::primitiveAt (fake::findControl ("name", node.processors[(size_t) (2 + inputs)]), 0)).texts[0], "CUE A");

    // Every later change of the tree reports the device again; the node is never built twice.
    server->server.getDevicesTree().getChildWithName ("Device").appendChild (juce::ValueTree ("Extra"), nullptr);
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 1);
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 1);
}

TEST_F (SurfaceOverTheDeviceServer, AFaderOnAnInputStripReachesTheDevice)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    const auto strip = fake::findProcessor ("channel_0");
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (fake::findControl ("fader", strip), 0), -10.0f));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4 data=00f6ffff") == 1; }))
        << simulator.requestLines (id).joinIntoString ("\n");
}

TEST_F (SurfaceOverTheDeviceServer, UnpluggingTakesTheNodeDownAndReplugginBuildsItOnce)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    // Gone while its knobs' tables may still be loading: nothing is left to load.
    unplug (id);
    EXPECT_TRUE (KnobTableQueue::getInstance().isEmpty());
    EXPECT_EQ (fake::findNode ("14_MDM_EUCON"), nullptr);
    EXPECT_EQ (fake::countCalls ("EuConUnregisterNode"), 1);
    EXPECT_EQ (fake::countCalls ("EuNodeUnregisterAllProcessors"), 1);
    EXPECT_EQ (fake::countLive (fake::ObjectType::processor), 0);
    EXPECT_EQ (fake::countLive (fake::ObjectType::control), 0);

    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 2);
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 2);
}

TEST_F (SurfaceOverTheDeviceServer, OnlyTheMainProductGetsANodeAndOnlyOneUnitOfIt)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("lumo", id + "-LUMO"), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id + "-LUMO").getChildWithName ("State").isValid(); }));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 0);

    // A TAVRA Mini reported to the adapter gets no node either.
    juce::ValueTree mini ("Device");
    mini.setProperty ("name", "TAVRA Mini", nullptr).setProperty ("pid", 0x0013, nullptr).appendChild (juce::ValueTree ("State"), nullptr);
    adapter->deviceAdded (mini);
    EXPECT_EQ (fake::countLive (fake::ObjectType::node), 0);
    EXPECT_EQ (fake::countCalls ("EuNodeRegisterProcessor"), 0);

    // A second TAVRA is not offered (one node per product), said once; its going leaves the first one's node.
    LogCapture log;
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_NE (simulator.plug ("tavra", id + "-2"), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("EuCon: another TAVRA") == 1; }));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (log.countStartingWith ("EuCon: another TAVRA"), 1);
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 1);
    EXPECT_EQ (fake::countLive (fake::ObjectType::node), 1);

    unplug (id + "-2");
    EXPECT_TRUE (nodeRegistered());
    unplug (id);
    EXPECT_FALSE (nodeRegistered());
}

TEST_F (SurfaceOverTheDeviceServer, WithoutTheLibraryTheServerRunsAndTheMappingSaysOnceItIsOff)
{
    LogCapture log;
    tavra::platform::EuConLibrary::bind ({});
    startAdapter();
    EXPECT_TRUE (adapter->getNodeManager().hasFailedToInitialise());
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id).getChildWithName ("State").isValid(); }));
    unplug (id);

    EXPECT_EQ (log.countStartingWith ("EuCon:"), 1);
    EXPECT_EQ (fake::countAllCalls(), 0);
}

TEST_F (SurfaceOverTheDeviceServer, AManagerThatFailsToInitialiseBuildsNothingAndDestroysNothing)
{
    fake::setInitializeResult (3);
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id).getChildWithName ("State").isValid(); }));
    adapter.reset();

    ASSERT_EQ (fake::countAllCalls(), 1);
    EXPECT_EQ (fake::calls()[0].name, "EuConManagerInitializeV21");
}

TEST_F (SurfaceOverTheDeviceServer, ASurfaceFloodReachesTheDeviceAsOneWriteOfItsLastValue)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_TRUE (loadKnobTables());
    ASSERT_TRUE (pumpPostedMessages());
    const auto fader = fake::primitiveAt (fake::findControl ("fader", fake::findProcessor ("channel_0")), 0);
    simulator.execute ("clear-log " + juce::String (id));

    // Every event reaches the strip on the library's thread while the message thread is held up here.
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE (fake::surfaceSetsFloat (fader, -20.0f - (float) (i % 40)));

    ASSERT_TRUE (fake::surfaceSetsFloat (fader, -10.0f));
    ASSERT_TRUE (deliverSurfaceEvents());

    EXPECT_EQ (simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4"), 1);
    EXPECT_EQ (simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4 data=00f6ffff"), 1)
        << simulator.requestLines (id).joinIntoString ("\n");
}

namespace
{
    /** A level as the device holds it: dB × 256, four bytes little-endian, in hex. */
    juce::String levelBytes (float dB)
    {
        const auto raw = (juce::uint32) (juce::int32) std::lround (dB * 256.0f);
        return juce::String::toHexString (&raw, 4, 0);
    }

    /** Makes every write of a parameter last as long as a TAVRA's USB control transfer does (about a
        millisecond; the simulated device answers in microseconds). Made before the surface binds, so that
        it runs inside the write, as the device model's own USB write does.
    */
    class DeviceWriteTime : private juce::ValueTree::Listener
    {
    public:
        explicit DeviceWriteTime (juce::ValueTree p) : parameter (std::move (p))   { parameter.addListener (this); }
        ~DeviceWriteTime() override                                                 { parameter.removeListener (this); }

    private:
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (tree != parameter || property != juce::Identifier ("value"))
                return;

            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1);

            while (std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
        }

        juce::ValueTree parameter;
    };

    /** A control the surface moves, and the parameter and device control behind it. */
    struct MovedControl
    {
        const char* persistenceId;
        const char* processor;       // null: any
        std::function<juce::ValueTree (const juce::ValueTree& state)> parameter;
        const char* deviceControl;   // entity, selector, channel
    };

    const MovedControl movedControls[] {
        { "master_volume", nullptr,
          [] (const juce::ValueTree& state) { return findParam (state.getChildWithName ("Outputs").getChildWithProperty ("index", 0), "Vol", true); },
          "15 2 0" },
        { "fader", "channel_0",
          [] (const juce::ValueTree& state)
          {
              juce::ValueTree mainMix;
              shared::tree::findDescendantWithProperty (state.getChildWithName ("Mixer"), "Mix", "index", 0, mainMix);
              return findParam (mainMix.getChildWithName ("Pair").getChildWithName ("Channel"), "Vol", false);
          },
          "71 6 0" },
    };
}

namespace
{
    /** A TAVRA offered to the surface whose moved controls' writes last as long as USB writes do. */
    class SurfaceMovesOverTheDeviceServer : public SurfaceOverTheDeviceServer
    {
    protected:
        void SetUp() override
        {
            SurfaceOverTheDeviceServer::SetUp();

            if (IsSkipped())
                return;

            ASSERT_NE (simulator.plug ("tavra", id), nullptr);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id).getChildWithName ("State").isValid(); }));
            state = publishedDevice (id).getChildWithName ("State");

            for (const auto& control : movedControls)
            {
                ASSERT_TRUE (control.parameter (state).isValid()) << control.persistenceId;
                writeTimes.push_back (std::make_unique<DeviceWriteTime> (control.parameter (state)));
            }

            // Offered as the watcher would offer it, now that the stand-ins listen.
            startAdapter();
            adapter->deviceAdded (publishedDevice (id));
            ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
            ASSERT_TRUE (loadKnobTables());
            ASSERT_TRUE (pumpPostedMessages());
        }

        void TearDown() override
        {
            writeTimes.clear();
            SurfaceOverTheDeviceServer::TearDown();
        }

        static EuHandle primitiveOf (const MovedControl& control)
        {
            return fake::primitiveAt (fake::findControl (control.persistenceId,
                                                         control.processor != nullptr ? fake::findProcessor (control.processor) : nullptr), 0);
        }

        /** Makes the moves while the message thread runs, as the device server's does, until all is done. */
        static void move (EuHandle primitive, std::vector<fake::TimedMove> moves)
        {
            ASSERT_TRUE (fake::surfaceMovesFloat (primitive, std::move (moves)));
            ASSERT_TRUE (pumpMessagesUntil ([] { return fake::waitUntilDelivered (0); }));
            ASSERT_TRUE (pumpPostedMessages());
        }

        /** Empty when the surface, the tree and the device all hold the value, else what each holds. */
        std::string whereItEnded (const MovedControl& control, EuHandle primitive, float value) const
        {
            const auto onSurface = fake::object (primitive).currentFloat;
            const auto inTree = (float) (double) control.parameter (state)["value"];
            const auto onDevice = juce::String (simulator.execute ("get " + juce::String (id) + " " + control.deviceControl).text).trim();

            if (onSurface == value && inTree == value && onDevice == levelBytes (value))
                return {};

            return "the surface shows " + std::to_string (onSurface) + ", the tree holds " + std::to_string (inTree)
                   + ", the device " + onDevice.toStdString() + " (" + levelBytes (value).toStdString() + " is " + std::to_string (value) + ")";
        }

        juce::ValueTree state;
        std::vector<std::unique_ptr<DeviceWriteTime>> writeTimes;
    };
}

TEST_F (SurfaceMovesOverTheDeviceServer, OfTwoMovesCloseTogetherTheSecondIsWhereSurfaceAndDeviceEnd)
{
    for (const auto& control : movedControls)
    {
        SCOPED_TRACE (control.persistenceId);
        const auto primitive = primitiveOf (control);
        ASSERT_NE (primitive, nullptr);
        int wrong = 0;

        for (int trial = 0; trial < 40; ++trial)
        {
            // The first move leaves the value the last trial ended on, so that the device is written.
            const auto first = -12.0f - 2.0f * (float) (trial % 10), second = first - 25.0f;
            move (primitive, { { std::chrono::microseconds (0), first }, { std::chrono::microseconds (400), second } });
            const auto ended = whereItEnded (control, primitive, second);
            wrong += ended.empty() ? 0 : 1;
            EXPECT_EQ (ended, "") << "trial " << trial << ": moved to " << first << " then " << second;
        }

        EXPECT_EQ (wrong, 0) << "trials of 40 that ended elsewhere";
    }
}

TEST_F (SurfaceMovesOverTheDeviceServer, InClumpedTrafficTheLastMoveIsWhereSurfaceAndDeviceEnd)
{
    // Runs of 50 moves at 100 a second, in clumps of 5 to 10 that come 0.4 ms a move, as a surface's
    // batches do; each run's clumps start elsewhere in the sizes.
    constexpr int clumpSizes[] { 5, 9, 7, 10, 6, 8 };
    constexpr size_t movesPerRun = 50;

    for (const auto& control : movedControls)
    {
        const auto primitive = primitiveOf (control);
        ASSERT_NE (primitive, nullptr);

        for (int run = 0; run < 4; ++run)
        {
            SCOPED_TRACE (std::string (control.persistenceId) + ", run " + std::to_string (run));
            std::vector<fake::TimedMove> moves;
            std::chrono::microseconds clumpStart {};

            for (int clump = run; moves.size() < movesPerRun; ++clump)
            {
                const auto size = clumpSizes[(size_t) clump % std::size (clumpSizes)];

                for (int i = 0; i < size && moves.size() < movesPerRun; ++i)
                    moves.push_back ({ clumpStart + i * std::chrono::microseconds (400), -58.0f + (float) ((moves.size() * 37 + (size_t) run) % 55) });

                clumpStart += size * std::chrono::milliseconds (10);
            }

            move (primitive, moves);
            EXPECT_EQ (whereItEnded (control, primitive, moves.back().value), "");
        }
    }
}

namespace
{
    /** Where the value comes from that the server sends to the surface just before the user's move. */
    enum class ChangeFrom { frontPanel, client };
}

TEST_F (SurfaceMovesOverTheDeviceServer, AMoveThatCrossesAValueOnItsWayToASlowSurfaceIsWhereSurfaceTreeAndDeviceEnd)
{
    using std::chrono::microseconds;

    // A networked surface takes the server's values this much later; the user's move comes this long
    // after the server sent its value (before, around and after the value arrives).
    const microseconds delays[] { microseconds (2000), microseconds (400) };
    const microseconds gaps[] { microseconds (0), microseconds (200), microseconds (500), microseconds (800), microseconds (1500),
                                microseconds (3000), microseconds (6000), microseconds (10000), microseconds (15000) };
    int trial = 0;

    for (const auto delay : delays)
    {
        fake::setSurfaceDelay (delay);

        for (const auto& control : movedControls)
        {
            const auto primitive = primitiveOf (control);
            ASSERT_NE (primitive, nullptr);

            for (const auto from : { ChangeFrom::frontPanel, ChangeFrom::client })
            {
                for (const auto gap : gaps)
                {
                    const auto trace = std::string (control.persistenceId) + (from == ChangeFrom::frontPanel ? ", front panel" : ", client")
                                       + ", surface " + std::to_string (delay.count()) + " us late, move " + std::to_string (gap.count()) + " us after";
                    SCOPED_TRACE (trace);

                    // Neither the value sent nor the move is where the last trial ended.
                    const auto sent = -14.0f - 2.0f * (float) (trial++ % 9), moved = sent - 21.0f;
                    ASSERT_TRUE (fake::surfaceMovesAfterNextSet (primitive, gap, moved));

                    if (from == ChangeFrom::frontPanel)
                        ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " " + control.deviceControl + " " + levelBytes (sent)).ok);
                    else
                        control.parameter (state).setProperty ("value", (double) sent, nullptr);

                    // Ended once the surface has nothing more on its way and all three agree.
                    const auto settled = pumpMessagesUntil ([&] { return fake::waitUntilDelivered (0) && whereItEnded (control, primitive, moved).empty(); });
                    ASSERT_TRUE (settled) << whereItEnded (control, primitive, moved) << " after the server sent " << sent;
                }
            }
        }
    }
}

namespace
{
    using std::chrono::milliseconds;

    /** How late a networked surface takes the server's values. */
    struct SlowSurface
    {
        milliseconds delay, jitter;
    };

    std::string describe (const SlowSurface& surface)
    {
        return std::to_string (surface.delay.count()) + " ms late" + (surface.jitter.count() > 0 ? " plus up to " + std::to_string (surface.jitter.count()) + " ms" : "");
    }

    /** What one control gets in a round: a change from elsewhere and, in a pair, the user's move that
        long after the server sent it.
    */
    struct Trial
    {
        ChangeFrom from;
        std::optional<milliseconds> moveAfter;
    };

    /** A TAVRA on a surface whose link the test sets, with both moved controls in play at once. */
    class SlowSurfaceOverTheDeviceServer : public SurfaceMovesOverTheDeviceServer
    {
    protected:
        void change (const MovedControl& control, ChangeFrom from, float value)
        {
            if (from == ChangeFrom::frontPanel)
                ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " " + control.deviceControl + " " + levelBytes (value)).ok);
            else
                control.parameter (state).setProperty ("value", (double) value, nullptr);
        }

        /** Runs one trial on each moved control at once; true once surface, tree and device agree on each
            control's expected end with nothing more on its way, which took `took`.
        */
        bool runRound (const Trial (&trials)[std::size (movedControls)], int& round, milliseconds& took, std::string& ended)
        {
            float sent[std::size (movedControls)] {}, expected[std::size (movedControls)] {};
            EuHandle primitives[std::size (movedControls)] {};

            for (size_t i = 0; i < std::size (movedControls); ++i)
            {
                primitives[i] = primitiveOf (movedControls[i]);

                // Neither the value sent nor the move is where the last round ended.
                sent[i] = -14.0f - 2.0f * (float) ((round * 2 + (int) i) % 9);
                const auto moved = sent[i] - 21.0f;
                expected[i] = trials[i].moveAfter ? moved : sent[i];

                if (trials[i].moveAfter && ! fake::surfaceMovesAfterSetTo (primitives[i], sent[i], *trials[i].moveAfter, moved))
                    return false;
            }

            ++round;
            const auto start = std::chrono::steady_clock::now();

            for (size_t i = 0; i < std::size (movedControls); ++i)
                change (movedControls[i], trials[i].from, sent[i]);

            const auto allAgree = [&]
            {
                for (size_t i = 0; i < std::size (movedControls); ++i)
                    if (! whereItEnded (movedControls[i], primitives[i], expected[i]).empty())
                        return false;

                return true;
            };

            const auto settled = pumpMessagesUntil ([&] { return fake::waitUntilDelivered (0) && allAgree(); }, 15000);
            took = std::chrono::duration_cast<milliseconds> (std::chrono::steady_clock::now() - start);
            ended.clear();

            for (size_t i = 0; i < std::size (movedControls); ++i)
                if (const auto where = whereItEnded (movedControls[i], primitives[i], expected[i]); ! where.empty())
                    ended += std::string (movedControls[i].persistenceId) + ": " + where + "; ";

            return settled;
        }
    };

    std::string describe (const Trial& trial)
    {
        return std::string (trial.from == ChangeFrom::frontPanel ? "front panel" : "client")
               + (trial.moveAfter ? ", moved " + std::to_string (trial.moveAfter->count()) + " ms after" : "");
    }
}

TEST_F (SlowSurfaceOverTheDeviceServer, SurfaceTreeAndDeviceAgreeWithinTwoSecondsPlusTheSurfacesLatenessWhateverItIs)
{
    const SlowSurface surfaces[] { { milliseconds (2), {} }, { milliseconds (20), {} }, { milliseconds (100), {} },
                                   { milliseconds (600), {} }, { milliseconds (1500), {} }, { milliseconds (50), milliseconds (600) } };

    // Each round gives each control its own trial: a change alone, or a pair with the user's move.
    const Trial rounds[][std::size (movedControls)] {
        { { ChangeFrom::frontPanel, {} }, { ChangeFrom::client, {} } },
        { { ChangeFrom::frontPanel, milliseconds (0) }, { ChangeFrom::client, milliseconds (15) } },
        { { ChangeFrom::client, milliseconds (7) }, { ChangeFrom::frontPanel, milliseconds (3) } },
    };
    int round = 0;

    for (const auto& surface : surfaces)
    {
        fake::setSurfaceLink ({ std::chrono::duration_cast<std::chrono::microseconds> (surface.delay),
                                std::chrono::duration_cast<std::chrono::microseconds> (surface.jitter), 0, (unsigned) round + 1 });

        for (const auto& trials : rounds)
        {
            SCOPED_TRACE ("surface " + describe (surface) + "; " + movedControls[0].persistenceId + ": " + describe (trials[0])
                          + "; " + movedControls[1].persistenceId + ": " + describe (trials[1]));
            milliseconds took {};
            std::string ended;
            EXPECT_TRUE (runRound (trials, round, took, ended)) << ended;
            EXPECT_LE (took, milliseconds (2000) + surface.delay + surface.jitter) << ended;
        }
    }
}

TEST_F (SlowSurfaceOverTheDeviceServer, ASurfaceThatLosesOneValueInFiveStillEndsOnTheDevicesValue)
{
    fake::setSurfaceLink ({ std::chrono::milliseconds (20), {}, 5, 7 });
    const Trial rounds[][std::size (movedControls)] {
        { { ChangeFrom::frontPanel, {} }, { ChangeFrom::client, {} } },
        { { ChangeFrom::client, {} }, { ChangeFrom::frontPanel, {} } },
        { { ChangeFrom::frontPanel, milliseconds (2) }, { ChangeFrom::client, milliseconds (10) } },
    };
    int round = 0;

    for (int repeat = 0; repeat < 4; ++repeat)
    {
        for (const auto& trials : rounds)
        {
            SCOPED_TRACE ("round " + std::to_string (round) + "; " + movedControls[0].persistenceId + ": " + describe (trials[0])
                          + "; " + movedControls[1].persistenceId + ": " + describe (trials[1]));
            milliseconds took {};
            std::string ended;
            EXPECT_TRUE (runRound (trials, round, took, ended)) << ended;
        }
    }

    long long dropped = 0;

    for (const auto& control : movedControls)
        dropped += fake::object (primitiveOf (control)).valuesDropped;

    EXPECT_GT (dropped, 0) << "the surface lost no value";
}

TEST_F (SlowSurfaceOverTheDeviceServer, WhileTheUserHoldsAControlNoServerValueLandsAStepOrMoreFromTheUsersLatestMove)
{
    // A front-panel change, then the user takes hold of the control 0-15 ms later and moves it a dB a
    // step: every 40, 70 or 300 ms, or at human gaps of 40-300 ms. A value sent meanwhile may be the
    // tree's answer to the latest move (within half a step of it), never an older move's.
    constexpr int steps = 8;
    std::mt19937 random (11);
    const auto holdWith = [&] (int everyMs, milliseconds first, float from)
    {
        std::vector<fake::TimedMove> moves;
        auto at = std::chrono::duration_cast<std::chrono::microseconds> (first);

        for (int i = 0; i < steps; ++i)
        {
            moves.push_back ({ at, from - (float) i });
            at += milliseconds (everyMs > 0 ? everyMs : 40 + (int) (random() % 261));
        }

        return moves;
    };

    const std::array<int, std::size (movedControls)> patterns[] { { 40, 300 }, { 0, 70 } };
    const milliseconds delays[] { milliseconds (5), milliseconds (20), milliseconds (100) };
    const auto frontPanelValue = [] (int hold) { return -8.0f - (float) (hold % 4); };
    int hold = 0;

    for (const auto delay : delays)
    {
        fake::setSurfaceDelay (std::chrono::duration_cast<std::chrono::microseconds> (delay));

        for (auto pattern : patterns)
        {
            // Each control gets each pattern over the delays.
            if (hold % 4 >= 2)
                std::swap (pattern[0], pattern[1]);

            EuHandle primitives[std::size (movedControls)] {};
            int before[std::size (movedControls)] {};
            float last[std::size (movedControls)] {};

            for (size_t i = 0; i < std::size (movedControls); ++i)
            {
                primitives[i] = primitiveOf (movedControls[i]);
                before[i] = fake::object (primitives[i]).landedInHand;
                const auto from = -30.0f - (float) (hold % 3);
                const auto moves = holdWith (pattern[i], milliseconds ((hold * 7 + (int) i * 5) % 16), from);
                last[i] = moves.back().value;
                ASSERT_TRUE (fake::surfaceHoldsAfterSetTo (primitives[i], frontPanelValue (hold), moves, 0.5f));
            }

            for (size_t i = 0; i < std::size (movedControls); ++i)
                change (movedControls[i], ChangeFrom::frontPanel, frontPanelValue (hold));

            ++hold;
            const auto settled = pumpMessagesUntil ([&]
            {
                if (! fake::waitUntilDelivered (0))
                    return false;

                for (size_t i = 0; i < std::size (movedControls); ++i)
                    if (! whereItEnded (movedControls[i], primitives[i], last[i]).empty())
                        return false;

                return true;
            }, 15000);

            for (size_t i = 0; i < std::size (movedControls); ++i)
            {
                SCOPED_TRACE (std::string (movedControls[i].persistenceId) + ", surface " + std::to_string (delay.count()) + " ms late, "
                              + (pattern[i] > 0 ? "a step every " + std::to_string (pattern[i]) + " ms" : std::string ("steps at 40-300 ms")));
                EXPECT_TRUE (settled) << whereItEnded (movedControls[i], primitives[i], last[i]);
                EXPECT_EQ (fake::object (primitives[i]).landedInHand - before[i], 0) << "server values that landed a step or more from the user's hand";
            }
        }
    }
}
