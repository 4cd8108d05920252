/*
 * Checks how PollingTimer spreads work between its own thread and the message thread. Some tests
 * stop the timer and call timerCallback() by hand to get exact tick counts; the others let it run
 * and pump the message loop until a condition holds. On a tick the poll or the change records come
 * first, then the listeners, which are called on the first tick and every second one after it.
 * Listeners can also say how many calls remain until they have work, which lets the message thread
 * sleep in between.
 */
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "tests/device_server/usb/FakeUsbAudioDevice.h"
#include "tests/device_server/usb/UacDescriptorBuilder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace UacLib;

namespace
{
    // Notes the tick count at each call; timer has to be set before the listener is called, since
    // the callback reads through it.
    struct CountingListener : public PollingTimer::Listener
    {
        std::vector<uint32_t> ticks;
        PollingTimer* timer = nullptr;
        void pollingTimerCallback() override { ticks.push_back (timer->getTickCount()); }
    };
}

TEST (PollingTimer, PollsOnEveryTickAndCallsListenersOnTheFirstAndEverySecondTick)
{
    PollingTimer timer;
    CountingListener listener;
    listener.timer = &timer;
    int polls = 0;
    timer.setPollCallback ([&] { ++polls; });
    timer.addListener (&listener);
    // addListener has started the timer, so it is stopped to make the six calls below the only
    // ticks.
    timer.stop();

    for (int i = 0; i < 6; ++i)
        timer.timerCallback();

    EXPECT_EQ (polls, 6);
    EXPECT_EQ (listener.ticks, (std::vector<uint32_t> { 1, 3, 5 }));
}

TEST (PollingTimer, StartsWithItsFirstListenerUnlessStopped)
{
    PollingTimer timer;
    CountingListener first, second;

    timer.addListener (&first);
    EXPECT_TRUE (timer.isTimerRunning());

    // An explicit stop outlasts the listeners: a new one added to the emptied list does not start
    // the timer again, start() does.
    timer.stop();
    timer.removeListener (&first);
    timer.addListener (&second);
    EXPECT_FALSE (timer.isTimerRunning());

    timer.start();
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 5);
}

TEST (PollingTimer, LetsAListenerRemoveItselfDuringATick)
{
    struct SelfRemoving : public PollingTimer::Listener
    {
        PollingTimer* timer = nullptr;
        int calls = 0;
        void pollingTimerCallback() override { ++calls; timer->removeListener (this); }
    };

    PollingTimer timer;
    SelfRemoving a;
    CountingListener b;
    a.timer = &timer;
    b.timer = &timer;
    timer.addListener (&a);
    timer.addListener (&b);
    timer.stop();

    timer.timerCallback();
    timer.timerCallback();
    timer.timerCallback();
    EXPECT_EQ (a.calls, 1);
    // b is called on ticks 1 and 3. Had a's removal on tick 1 made the loop skip its neighbour,
    // there would be just one call.
    EXPECT_EQ (b.ticks.size(), 2u);
}

TEST (PollingTimer, BringsADeviceSideChangeToItsHandlerWithinAFewTicks)
{
    tavra::test::UacDescriptorBuilder builder;
    builder.header (0).extensionUnit (60, 0, {}, 1).closeHeader();
    tavra::test::FakeUsbAudioDevice device (builder.get());
    device.setChangeQueue (60, 13);
    auto audio = device.parse();

    UacStateSynchroniser synchroniser (*audio->findUnit (60), 13);
    PollingTimer timer;
    std::vector<UacUnitControlId> seen;
    std::vector<uint32_t> ticksBefore;
    synchroniser.addHandler (58, 0, {}, [&] (UacUnitControlId id)
    {
        seen.push_back (id);
        // Reads 0 on the first tick, where a listener would read 1: the count goes up after the
        // poll and before the listeners.
        ticksBefore.push_back (timer.getTickCount());
    });

    timer.setPollCallback ([&] { synchroniser.poll(); });
    timer.start();

    device.queueChange (58, 1, 7);
    device.queueChange (58, 0, 6);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return seen.size() == 2; }));
    EXPECT_EQ (ticksBefore, (std::vector<uint32_t> { 0, 1 }));   // the first two ticks, one record each
    EXPECT_EQ (seen[0], (UacUnitControlId { 58, 1, 7 }));
    EXPECT_EQ (seen[1], (UacUnitControlId { 58, 0, 6 }));
    timer.stop();
}

TEST (PollingTimer, ReadsTheQueueOnItsThreadAndDeliversEachRecordBeforeTheListenersOnTheMessageThread)
{
    struct Recorder : public PollingTimer::Listener
    {
        std::vector<juce::String>* events = nullptr;
        void pollingTimerCallback() override
        {
            // Runs of listener calls collapse into one entry, so the list does not depend on how
            // many ticks pass.
            if (events->empty() || events->back() != "listener")
                events->push_back ("listener");
        }
    } listener;

    std::vector<juce::String> events;
    // Atomic because the queue is read on the timer's thread; events needs no lock, as it is
    // touched on the message thread alone.
    std::atomic<int> queued { 2 };
    std::atomic<bool> readOnMessageThread { false };
    listener.events = &events;

    PollingTimer timer;
    timer.setChangeQueue ([&]() -> std::optional<UacUnitControlId>
                          {
                              readOnMessageThread = readOnMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
                              if (queued.load() == 0)
                                  return std::nullopt;
                              // The count doubles as the channel: the first read gives channel 2,
                              // the second channel 1, and later ones find the queue empty.
                              return UacUnitControlId { 58, (uint16_t) queued--, 7 };
                          },
                          [&] (UacUnitControlId id)
                          {
                              EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                              events.push_back ("record " + juce::String (id.channel));
                          });
    timer.addListener (&listener);

    // Three entries are enough to include both records: listener entries do not stand side by
    // side, so after "record 2" the second or third must be "record 1".
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return events.size() >= 3; }));
    timer.stop();

    EXPECT_FALSE (readOnMessageThread.load());
    EXPECT_EQ (events[0], "record 2");
    EXPECT_EQ (juce::StringArray (events.data(), (int) events.size()).indexOf ("record 1") >= 1, true);
}

TEST (PollingTimer, AnIdleTimerWakesTheMessageThreadOnlyWhenAListenerHasWorkDue)
{
    struct EveryNinth : public PollingTimer::Listener
    {
        int calls = 0, sends = 0;
        void pollingTimerCallback() override       { if (++calls % 9 == 0) ++sends; }
        // Counts down to the call that sends: 9 before the first call, 1 after the eighth, and 9
        // again after the ninth.
        int getCallsUntilDue() const override      { return 9 - calls % 9; }
    } listener;

    PollingTimer timer;
    timer.setChangeQueue ([] { return std::optional<UacUnitControlId>(); }, [] (UacUnitControlId) {});
    timer.addListener (&listener);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return listener.sends >= 4; }));
    timer.stop();

    // The listener still gets its call on the first and every second tick; the message thread wakes
    // about once per send rather than on every tick.
    EXPECT_EQ (listener.calls, listener.sends * 9);
    // The nth call falls on tick 2n - 1, so 4 sends mean 36 calls and tick 71.
    EXPECT_EQ (timer.getTickCount(), (uint32_t) listener.calls * 2 - 1);
    // With 4 sends this allows 6 wakes for those 71 ticks.
    EXPECT_LE (timer.getWakeCount(), (uint32_t) listener.sends + 2);
    EXPECT_GE (timer.getThreadTickCount(), timer.getTickCount());
}

TEST (PollingTimer, NeverCallsAListenerThatIsNotDueUntilItSaysItIsDueAgain)
{
    struct Switchable : public PollingTimer::Listener
    {
        bool due = false;
        int calls = 0;
        void pollingTimerCallback() override       { ++calls; }
        int getCallsUntilDue() const override      { return due ? 1 : notDue; }
        // The timer may be leaving the message thread asleep, so dueChanged() tells it that
        // getCallsUntilDue() now has a new answer.
        void becomeDue()                           { due = true; dueChanged(); }
    } listener;

    std::atomic<int> recordsToGive { 0 };
    int recordsHandled = 0;
    PollingTimer timer;
    timer.setChangeQueue ([&]() -> std::optional<UacUnitControlId>
                          {
                              if (recordsToGive.load() == 0)
                                  return std::nullopt;

                              --recordsToGive;
                              return UacUnitControlId { 1, 0, 1 };
                          },
                          [&] (UacUnitControlId) { ++recordsHandled; });
    timer.addListener (&listener);

    // The timer's thread keeps ticking, but nothing is due: the message thread is left alone.
    const auto ticksBefore = timer.getThreadTickCount();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return timer.getThreadTickCount() >= ticksBefore + 20; }));
    EXPECT_EQ (timer.getWakeCount(), 0u);

    // A record wakes it, and is delivered, without the rest's listener calls made up in a burst.
    recordsToGive = 1;
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return recordsHandled == 1; }));
    // The wake for the record must not call a listener that still reports notDue.
    EXPECT_EQ (listener.calls, 0);

    listener.becomeDue();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return listener.calls >= 3; }));
    timer.stop();
}

TEST (PollingTimer, CallsAListenerPolledOnItsThreadOnlyAfterAPollAskedForItInItsPlaceAmongTheListeners)
{
    struct Ordered : public PollingTimer::Listener
    {
        std::vector<char>* order = nullptr;
        char name = 0;
        void pollingTimerCallback() override { order->push_back (name); }
    };

    struct PolledOnThread : public Ordered
    {
        std::atomic<int> polls { 0 };
        std::atomic<bool> onMessageThread { false };
        bool pollsOnTimerThread() const override { return true; }

        bool pollOnTimerThread() override
        {
            onMessageThread = onMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
            // True on the tenth poll alone, which asks for a single call on the message thread.
            return ++polls == 10;
        }
    };

    std::vector<char> order;
    Ordered first, last;
    PolledOnThread polled;
    first.order = polled.order = last.order = &order;
    first.name = 'a'; polled.name = 'b'; last.name = 'c';

    PollingTimer timer;
    timer.addListener (&first);
    timer.addListener (&polled);
    timer.addListener (&last);

    // Waiting past 14 polls leaves time for a wrong second call to show up after the tenth.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return std::count (order.begin(), order.end(), 'b') == 1 && polled.polls > 14; }));
    timer.stop();

    const auto at = std::find (order.begin(), order.end(), 'b') - order.begin();
    ASSERT_GE (at, 1);
    EXPECT_EQ (order[size_t (at) - 1], 'a');
    EXPECT_EQ (order[size_t (at) + 1], 'c');
    EXPECT_EQ (std::count (order.begin(), order.end(), 'b'), 1);
    EXPECT_FALSE (polled.onMessageThread);

    // timerCallback still calls every listener (on one of two ticks).
    order.clear();
    // The count may be odd or even when the timer stops, so two ticks are needed to be sure of one
    // round of listener calls. 'b' gets its call here although its polls have long passed the
    // tenth.
    timer.timerCallback();
    timer.timerCallback();
    EXPECT_EQ (order, (std::vector<char> { 'a', 'b', 'c' }));
}
