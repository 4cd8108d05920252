#include "streamdeck_plugin/widgets/ESDButton.h"
#include "tests/support/models/ValueModelTrees.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include <gtest/gtest.h>

using tavra::test::makeLookupVm;
using tavra::test::makeRangeVm;

namespace
{
    struct KeyFixture : ::testing::Test
    {
        KeyFixture()
        {
            service->addValueModel (makeLookupVm ({ { { "value", 0 } }, { { "value", 1 } } }, 7));
            param.setProperty ("key", 7, nullptr);
            param.setProperty ("value", 0, nullptr);
            param.addListener (&writes);
        }

        /** Runs the pending asynchronous write, as the message loop would. */
        void flush (ESDWidget& widget)  { widget.handleUpdateNowIfNeeded(); }

        struct WriteCounter : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override  { count += id == juce::Identifier ("value") ? 1 : 0; }
            int count = 0;
        };

        tavra::test::RecordingHostConnection host;
        ESDAction action { host, "com.maronel.tavra.mute", "key-1" };
        tavra::test::ManualWidgetTimers timers;
        std::shared_ptr<shared::ValueModelService> service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree param { "param" };
        WriteCounter writes;
    };
}

TEST_F (KeyFixture, ABoundKeyTogglesItsParameterAndShowsTheEcho)
{
    ESDButton key (action, timers.factory());
    key.setParameter (param, service);
    EXPECT_TRUE (key.isAvailable());
    EXPECT_EQ (key.mode, ESDButton::toggle);
    host.clear();

    key.press();
    key.release();
    EXPECT_EQ ((int) param["value"], 0); // never inside the host event
    flush (key);
    EXPECT_EQ ((int) param["value"], 1);
    EXPECT_EQ (host.states().back(), 1);

    key.press();
    key.release();
    flush (key);
    EXPECT_EQ ((int) param["value"], 0);
    EXPECT_EQ (host.states().back(), 0);

    // A change at the device reaches the key.
    param.setProperty ("value", 1, nullptr);
    EXPECT_EQ (host.states().back(), 1);
}

TEST_F (KeyFixture, AValueFromTheTreeBetweenAPressAndItsWriteDoesNotUndoThePress)
{
    ESDButton key (action, timers.factory());
    key.setParameter (param, service);

    // The mirror applies the server's block (the device at 1 a moment ago) before the press's write runs.
    key.press();
    key.release();
    param.setProperty ("value", 1, nullptr);
    param.setProperty ("value", 0, nullptr);
    flush (key);
    EXPECT_EQ ((int) param["value"], 1);
    EXPECT_EQ (host.states().back(), 1);
}

TEST_F (KeyFixture, SeveralPressesBeforeTheUpdateGiveOneWrite)
{
    ESDButton key (action, timers.factory());
    int calls = 0;
    key.setCallback ([&] { ++calls; });

    key.press();
    key.press();
    key.press();
    flush (key);
    EXPECT_EQ (calls, 1);
}

TEST_F (KeyFixture, AMomentaryKeyWritesOnPressAndOnRelease)
{
    ESDButton key (action, timers.factory());
    key.setParameter (param, service);
    key.mode = ESDButton::momentary;

    key.press();
    flush (key);
    EXPECT_EQ ((int) param["value"], 1);
    key.release();
    flush (key);
    EXPECT_EQ ((int) param["value"], 0);
    EXPECT_EQ (writes.count, 2);
}

TEST_F (KeyFixture, ARepeatingKeyWritesAgainWhileHeldAtTheRepeatTimes)
{
    ESDButton key (action, timers.factory());
    std::vector<int> writeTimes;
    key.setCallback ([&] { writeTimes.push_back (timers.now()); });
    key.setRepeat (true);

    key.press();
    flush (key);
    timers.advanceBy (2350, [&] { flush (key); });
    key.release();
    timers.advanceBy (1000, [&] { flush (key); });

    EXPECT_EQ (writeTimes, (std::vector<int> { 0, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2100, 2200, 2300 }));
}

TEST_F (KeyFixture, RepeatIsOnlyForKeysActingOnPressAndStopsWhenTurnedOff)
{
    ESDButton key (action, timers.factory());
    int calls = 0;
    key.setCallback ([&] { ++calls; });

    key.mode = ESDButton::toggle;
    key.setRepeat (true);
    EXPECT_FALSE (key.isRepeating());

    key.mode = ESDButton::pressOnly;
    key.setRepeat (true);
    key.press();
    flush (key);
    timers.advanceBy (900, [&] { flush (key); });
    EXPECT_EQ (calls, 2);
    key.setRepeat (false);
    timers.advanceBy (2000, [&] { flush (key); });
    EXPECT_EQ (calls, 2);
}

TEST_F (KeyFixture, AnUnavailableKeyShowsTheAlertAndWritesNothing)
{
    ESDButton key (action, timers.factory());
    key.press();
    flush (key);
    EXPECT_EQ (host.count ("showAlert"), 1);
    EXPECT_EQ (host.count ("setState"), 0);

    key.setParameter (param, service);
    param.setProperty ("value", 1, nullptr);   // lit, so that going unavailable shows state 0
    writes.count = 0;
    host.clear();
    key.setAvailable (false);
    EXPECT_EQ (host.states(), std::vector<int> { 0 });
    key.press();
    flush (key);
    EXPECT_EQ (host.count ("showAlert"), 1);
    EXPECT_EQ (writes.count, 0);

    key.setAvailable (true); // shows its value again
    EXPECT_EQ (host.count ("setState"), 2);
    EXPECT_EQ (host.states().back(), 1) << "the press while unavailable changed what the key shows";
}

TEST_F (KeyFixture, BindingToNothingOrToAParamWithoutModelWritesNothing)
{
    ESDButton key (action, timers.factory());
    key.setParameter (juce::ValueTree(), service);
    EXPECT_FALSE (key.isAvailable());
    EXPECT_EQ ((int) key.getValue(), 0);

    key.setParameter (param, nullptr);
    EXPECT_FALSE (key.isAvailable());

    // A param without "key", and one whose key names no model: pressed, but nothing written.
    for (const auto& modelKey : { juce::var(), juce::var (99) })
    {
        juce::ValueTree unbound ("param");
        unbound.setProperty ("value", 0, nullptr);

        if (! modelKey.isVoid())
            unbound.setProperty ("key", modelKey, nullptr);

        unbound.addListener (&writes);
        key.setParameter (unbound, service);
        key.press();
        flush (key);
        EXPECT_EQ (writes.count, 0);
        unbound.removeListener (&writes);
    }
}

TEST_F (KeyFixture, WritesAreConstrainedByTheParametersModel)
{
    service->addValueModel (makeRangeVm ({ { "min", 0 }, { "max", 1 }, { "interval", 1 } }, 8));
    param.setProperty ("key", 8, nullptr);
    ESDButton key (action, timers.factory());
    key.setParameter (param, service);
    key.mode = ESDButton::pressOnly;

    key.forceUpdate (7);
    key.press(); // stores true
    flush (key);
    EXPECT_EQ ((int) param["value"], 1);
}
