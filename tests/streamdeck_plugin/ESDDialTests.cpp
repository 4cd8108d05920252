#include "streamdeck_plugin/widgets/ESDDialButton.h"
#include "tests/support/models/ValueModelTrees.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/PictureDataUrl.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include <gtest/gtest.h>

using tavra::test::makeRangeVm;

namespace
{
    const juce::File packageFolder (TAVRA_STREAMDECK_PACKAGE_DIR);

    /** The value shown by a "setFeedback" image, read back from its SVG. */
    juce::String shownValue (const juce::var& feedback)
    {
        const auto svg = juce::XmlDocument::parse (tavra::test::svgTextOf (feedback["payload"]["image"]["value"].toString()));
        return svg != nullptr ? svg->getChildByAttribute ("id", "value")->getAllSubText() : juce::String();
    }

    struct DialFixture : ::testing::Test
    {
        DialFixture()
        {
            service->addValueModel (makeRangeVm ({ { "min", -60.0 }, { "max", 0.0 }, { "defaultValue", -20.0 },
                                                   { "interval", 0.5 }, { "displayUnit", "dB" } }, 3));
            param.setProperty ("key", 3, nullptr);
            param.setProperty ("value", -20.0, nullptr);
        }

        void flush()  { dial.handleUpdateNowIfNeeded(); }

        /** A turn, and its write as the message loop runs it. */
        void turn (int ticks)
        {
            dial.rotate (ticks);
            flush();
        }

        std::vector<juce::var> images() const
        {
            std::vector<juce::var> found;

            for (const auto& feedback : host.sent ("setFeedback"))
                if (feedback["payload"].hasProperty ("image"))
                    found.push_back (feedback);

            return found;
        }

        tavra::test::RecordingHostConnection host;
        ESDAction action { host, "com.maronel.tavra.volume", "dial-1" };
        tavra::test::ManualWidgetTimers timers;
        std::shared_ptr<shared::ValueModelService> service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree param { "param" };
        ESDDial dial { action, timers.factory(), packageFolder };
    };
}

TEST_F (DialFixture, BindingTakesTheModelsScaleAndMakesEveryPictureOnce)
{
    dial.setParameter (param, service, "Master");
    EXPECT_TRUE (dial.isAvailable());
    EXPECT_EQ (dial.getScale().minimum, -60.0);
    EXPECT_EQ (dial.getScale().maximum, 0.0);
    EXPECT_EQ (dial.getScale().units, "dB");
    EXPECT_EQ (dial.getImageCache().getStepCount(), 121);
    ASSERT_EQ (host.count ("setFeedback"), 2);
    EXPECT_TRUE (host.sent ("setFeedback")[0]["payload"]["header"]["value"].toString().startsWith ("data:image/png;base64,"));

    // The bound value's picture goes with the binding, not a period later.
    ASSERT_EQ (images().size(), 1u);
    EXPECT_EQ (shownValue (images()[0]), "20");
    timers.advanceBy (100);
    EXPECT_EQ (images().size(), 1u);
}

TEST_F (DialFixture, TurningStepsByTheIntervalWithinTheRangeAndWritesThroughTheModel)
{
    dial.setParameter (param, service);

    EXPECT_TRUE (dial.rotate (3));
    flush();
    EXPECT_DOUBLE_EQ ((double) param["value"], -18.5);

    dial.rotate (-1000);
    flush();
    EXPECT_DOUBLE_EQ ((double) param["value"], -60.0);

    // At the minimum, turning down keeps it there and writes it again.
    param.setProperty ("value", -59.0, nullptr);
    dial.forceUpdate (-60.0);
    dial.rotate (-3);
    flush();
    EXPECT_DOUBLE_EQ ((double) param["value"], -60.0);
}

TEST_F (DialFixture, ABurstOfTurnsSendsOnePicturePerWindowEndingOnTheLastValue)
{
    dial.setParameter (param, service);
    timers.advanceBy (100);
    const auto before = images().size();

    for (int i = 0; i < 10; ++i)
    {
        dial.rotate (1);
        timers.advanceBy (9, [&] { flush(); });
    }

    // The first turn of the still dial at once, the rest in one picture when the period ends.
    timers.advanceBy (100, [&] { flush(); });
    ASSERT_EQ (images().size(), before + 2);
    EXPECT_EQ (shownValue (images()[before]), "19.5");
    EXPECT_EQ (shownValue (images().back()), "15");
    EXPECT_DOUBLE_EQ ((double) param["value"], -15.0);

    // Turning at 60 events a second for a second: at most ten pictures in any second, the last one for
    // the last value.
    std::vector<int> sentAt;
    auto seen = images().size();
    const auto note = [&]
    {
        flush();

        for (; seen < images().size(); ++seen)
            sentAt.push_back (timers.now());
    };

    for (int i = 0; i < 60; ++i)
    {
        dial.rotate (i % 2 == 0 ? -1 : -2);
        timers.advanceBy (i % 3 == 0 ? 17 : 16, note);
    }

    timers.advanceBy (200, note);
    ASSERT_GE (sentAt.size(), 10u);

    for (size_t i = 10; i < sentAt.size(); ++i)
        EXPECT_GE (sentAt[i] - sentAt[i - 10], 1000);

    EXPECT_EQ (shownValue (images().back()), "60");
}

TEST_F (DialFixture, PicturesStayAPeriodApartWhenTheTimerFiresEarly)
{
    dial.setParameter (param, service);
    timers.setEarliness (7);
    std::vector<int> sentAt;
    size_t seen = images().size();

    // A picture may go out from the turn itself or from a timer tick: each is noted at its time.
    const auto note = [&]
    {
        for (; seen < images().size(); ++seen)
            sentAt.push_back (timers.now());
    };

    for (int ms = 0; ms < 1000; ++ms)
    {
        dial.rotate (ms % 2 == 0 ? 1 : -1);
        note();
        timers.advanceBy (1, [&] { flush(); note(); });
    }

    ASSERT_GE (sentAt.size(), 5u);

    for (size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE (sentAt[i] - sentAt[i - 1], ESDDial::feedbackPeriodMs);
}

TEST_F (DialFixture, TheDeviceChangingTheValueMovesTheArcButTheDialsOwnWritesAreNotEchoed)
{
    dial.setParameter (param, service);
    timers.advanceBy (100);
    host.clear();

    param.setProperty ("value", -7.5, nullptr);
    timers.advanceBy (100);
    ASSERT_EQ (images().size(), 1u);
    EXPECT_EQ (shownValue (images()[0]), "7.5");

    int echoes = 0;
    shared::PropertyListener counter (param, "value", [&] (const juce::var&) { ++echoes; });
    dial.rotate (1);
    flush();
    EXPECT_EQ (echoes, 1);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -7.0);
}

TEST_F (DialFixture, AValueFromTheTreeBetweenATurnAndItsWriteDoesNotUndoTheTurn)
{
    dial.setParameter (param, service);

    // The mirror applies the server's block before the turn's write runs.
    dial.rotate (2);
    param.setProperty ("value", -25.0, nullptr);
    flush();
    EXPECT_DOUBLE_EQ ((double) param["value"], -19.0);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -19.0);
}

TEST_F (DialFixture, TheServersEchoesOfEarlierTurnsDoNotSetBackTheTurnsAfterThem)
{
    dial.setParameter (param, service);

    // Turned a tick at a time, faster than the server answers: each answer is of a write or two before.
    // (The mirror applies the server's blocks to the tree the dial wrote.)
    std::vector<double> written;

    for (int tick = 0; tick < 6; ++tick)
    {
        turn (1);
        written.push_back ((double) param["value"]);
        timers.advanceBy (30, [&] { flush(); });

        if (tick >= 1)
            param.setProperty ("value", written[(size_t) tick - 1], nullptr);
    }

    EXPECT_DOUBLE_EQ (written.back(), -17.0);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -17.0);

    // The last answer comes; the dial then follows changes from elsewhere at once again.
    param.setProperty ("value", -17.0, nullptr);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -17.0);
    param.setProperty ("value", -18.0, nullptr);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -18.0);
}

TEST_F (DialFixture, AChangeFromElsewhereWhileTheDialsWritesAreAnsweredIsFollowed)
{
    dial.setParameter (param, service);
    turn (1);
    turn (1);

    // A value the dial never wrote is somebody else's: followed at once.
    param.setProperty ("value", -40.0, nullptr);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -40.0);

    // One it wrote earlier, set from elsewhere, is followed once the server's answers are due.
    turn (1);
    turn (1);
    param.setProperty ("value", -39.5, nullptr);
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -39.0);
    timers.advanceBy (shared::UnansweredWrites::settleMs, [&] { flush(); });
    EXPECT_DOUBLE_EQ ((double) dial.getValue(), -39.5);
    ASSERT_FALSE (images().empty());
    EXPECT_EQ (shownValue (images().back()), "39.5");
}

TEST_F (DialFixture, AnUnboundOrMutedDialDoesNothingWhenTurned)
{
    EXPECT_FALSE (dial.rotate (1));

    dial.setParameter (param, service);
    ESDDialButton press (action, dial, timers.factory());
    press.setMutedImage ("imgs/dial/mute.svg");
    host.clear();

    press.setValue (true);
    EXPECT_FALSE (dial.isAvailable());
    auto feedback = host.sent ("setFeedback").back()["payload"];
    EXPECT_EQ (feedback["background"]["background"].toString(), "#bc283d");
    EXPECT_EQ (feedback["image"]["value"].toString(), "imgs/dial/mute.svg");
    EXPECT_FALSE (dial.rotate (2));
    flush();
    EXPECT_DOUBLE_EQ ((double) param["value"], -20.0);

    press.setValue (false);
    EXPECT_TRUE (dial.isAvailable());
    feedback = host.sent ("setFeedback").back()["payload"];
    EXPECT_EQ (feedback["background"]["background"].toString(), "#141414");
    EXPECT_EQ (shownValue (host.sent ("setFeedback").back()), "20") << "unmuted, the display must show the arc, not an empty picture";
}

TEST_F (DialFixture, ADialWithoutModelStaysUnavailable)
{
    juce::ValueTree withoutKey ("param");
    withoutKey.setProperty ("value", 1.0, nullptr);
    dial.setParameter (withoutKey, service);
    EXPECT_FALSE (dial.isAvailable());

    dial.setParameter (juce::ValueTree(), service);
    EXPECT_EQ ((int) dial.getValue(), 0);
}

TEST (DialImageCache, FindsEveryStepOfLongFineRanges)
{
    // Summing 0.1 in float drifts far enough over 2000 steps that looking steps up by their sum missed.
    auto dialTemplate = std::make_unique<juce::XmlElement> ("svg");
    dialTemplate->createNewChildElement ("text")->setAttribute ("id", "value");
    DialImageCache cache;
    cache.rebuild ({ -100.0, 100.0, 1.0, "dB" }, 0.1f, std::move (dialTemplate));
    EXPECT_EQ (cache.getStepCount(), 2001);

    for (int i = 0; i <= 2000; ++i)
    {
        const auto value = (float) (-100.0 + i * 0.1); // what a turned dial holds
        ASSERT_TRUE (cache.find (value).isNotEmpty()) << value;
    }

    EXPECT_TRUE (cache.find (-99.95).isEmpty()); // between steps
    EXPECT_TRUE (cache.find (100.1).isEmpty());
    EXPECT_TRUE (cache.find (-100.1).isEmpty());
}

TEST (DialImageCache, AnIntervalNotAboveZeroOrARangeWithoutExtentGivesOnePicture)
{
    struct Case { double minimum, maximum, interval; };
    const Case cases[] = { { 0.0, 10.0, 0.0 }, { 0.0, 10.0, -1.0 }, { 5.0, 5.0, 1.0 }, { 0.0, 10.0, std::nan ("") } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.interval);
        auto dialTemplate = std::make_unique<juce::XmlElement> ("svg");
        DialImageCache cache;
        cache.rebuild ({ c.minimum, c.maximum, 1.0, {} }, c.interval, std::move (dialTemplate));
        EXPECT_EQ (cache.getStepCount(), 1);
        EXPECT_TRUE (cache.find (c.minimum).isNotEmpty());
        EXPECT_TRUE (cache.find (c.minimum + 1.0).isEmpty());
    }
}

TEST (DialImageCache, MakesPicturesBeyondThePreparedOnesWhenFirstNeeded)
{
    DialImageCache cache;
    cache.rebuild ({ 0.0, 100000.0, 1.0, {} }, 1.0, std::make_unique<juce::XmlElement> ("svg"));
    EXPECT_EQ (cache.getStepCount(), 100001);
    EXPECT_TRUE (cache.find (99999.0).isNotEmpty());

    cache.rebuild ({ 0.0, 1.0, 1.0, {} }, 1.0, nullptr); // no template in the package
    EXPECT_TRUE (cache.find (1.0).isEmpty());
}
