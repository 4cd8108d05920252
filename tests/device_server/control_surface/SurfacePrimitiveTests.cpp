/*
 * Tests what primitives do with the parameter bound to them, on a fake library that logs its calls
 * and delivers events on a thread of its own. Binding gives a primitive a value table made from
 * the parameter's range; a knob stays frozen until loadKnobTables has worked off its queued load.
 * A surface move is read on the library's thread and written to the tree on the message thread,
 * through the value model, while tree changes go out to the surface at once. The tests of crossing
 * moves use the gap between reading and writing: they let an event be delivered, change something,
 * and only then pump messages.
 */
#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/control_surface/ControlFader.h"
#include "device_server/control_surface/ControlKnob.h"
#include "device_server/control_surface/ControlTextDisplay.h"
#include "device_server/control_surface/SurfaceValueTable.h"

#include "tests/support/LogCapture.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace tavra::test;

namespace
{
    const juce::String infinity = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    // One row of the table test: limits go into the value model, entries is the size expected of
    // the table, and an empty sliderTexts means that no text is checked. The limits are an
    // initializer_list, which does not own its elements; they last because the rows are built in a
    // static array.
    struct TableCase
    {
        const char* what;
        std::initializer_list<Property> limits;
        int entries;
        std::vector<std::pair<int, juce::String>> sliderTexts;   // entry -> text on a slider
    };

    // The count is (max - min) / interval + 1, and entry i stands for min + i * interval: -12 to
    // 12 by 0.5 gives 24 / 0.5 + 1 = 49, with entry 24 at 0 and 25 at +0.50. In hertz, entry 980
    // is 20 + 980 = 1000 and is written out, while 1480 is 1500 and becomes 1.5k. Values above
    // zero get a plus sign in the ranges that start below zero. Texts built with juce::String
    // follow JUCE's own formatting of a float.
    const TableCase tableCases[] = {
        { "half-decibel steps", { { "min", -12 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }, 49,
          { { 0, infinity }, { 1, "-11.50" }, { 24, "0.00" }, { 25, "+0.50" }, { 48, "+12.00" } } },
        { "whole steps below zero", { { "min", -3 }, { "max", 3 }, { "defaultValue", 0 }, { "interval", 1 } }, 7,
          { { 0, infinity }, { 1, juce::String (-2.0f) }, { 3, juce::String (0.0f) }, { 4, "+" + juce::String (1.0f) } } },
        { "frequencies in hertz", { { "min", 20 }, { "max", 20000 }, { "defaultValue", 1000 }, { "interval", 1 }, { "displayUnit", "Hz" } }, 19981,
          { { 1, juce::String (21.0f) + " Hz" }, { 980, juce::String (1000.0f) + " Hz" }, { 1480, "1.5k Hz" }, { 19980, juce::String (20.0f) + "k Hz" } } },
        // Guarded: a step of 0 gives the most entries 16 bits count, spread over the range.
        { "a step of zero", { { "min", 0 }, { "max", 10 }, { "defaultValue", 0 }, { "interval", 0 } }, 65535, {} },
        // Guarded: an empty range is one entry, its minimum.
        { "an empty range", { { "min", 5 }, { "max", 5 }, { "defaultValue", 5 }, { "interval", 1 } }, 1, { { 0, infinity } } },
        // Guarded: more steps than 16 bits count are clamped, the step widened.
        { "more steps than 16 bits count", { { "min", 0 }, { "max", 100000 }, { "defaultValue", 0 }, { "interval", 1 } }, 65535, {} },
    };

    // A pan's range: tens of thousands of entries.
    constexpr int panEntries = 25401;

    juce::ValueTree panVm()
    {
        // 254 / 0.01 + 1 = 25401 entries, so entry 1 reads -126.99 and the last one +127.00.
        return makeRangeVm ({ { "min", -127 }, { "max", 127 }, { "defaultValue", 0 }, { "interval", 0.01 } });
    }

    juce::Range<double> rangeOf (const TableCase& c)
    {
        double min = 0, max = 0;

        for (const auto& [name, value] : c.limits)
        {
            if (juce::String (name) == "min") min = value;
            if (juce::String (name) == "max") max = value;
        }

        return { min, max };
    }
}

TEST_F (SurfaceTest, SlidersAndKnobsLoadTheirValueTableFromTheParametersRange)
{
    TestProcessor processor (service);
    int vmId = 1;

    for (const auto& c : tableCases)
    {
        SCOPED_TRACE (c.what);
        const auto parameter = addParameter (root, "Vol", 0, makeRangeVm (c.limits), vmId++);
        ControlFader fader ("fader", "Fader", &processor);
        fader.bindSlider (parameter);
        ControlKnob knob ("knob", "Knob", &processor);
        knob.bindKnob (parameter);
        // bindKnob does not fill the knob's table; read before the queue is worked off, it would
        // be unfinished.
        ASSERT_TRUE (loadKnobTables());

        const auto slider = fake::object (fake::primitiveAt (fader.getHandle(), 0));
        const auto knobPrimitive = fake::object (fake::primitiveAt (knob.getHandle(), 0));
        EXPECT_EQ ((int) knobPrimitive.values.size(), c.entries);

        // An ASSERT would leave the whole test and skip the rows after this one. The continue ends
        // only this row, and keeps the checks below from indexing past a short table.
        if ((int) slider.values.size() != c.entries)
        {
            ADD_FAILURE() << slider.values.size() << " entries, not " << c.entries;
            continue;
        }

        EXPECT_EQ (slider.tableKind, 1);
        EXPECT_EQ (slider.visibleName, "Vol");

        for (const auto& [entry, text] : c.sliderTexts)
            EXPECT_EQ (juce::String (slider.texts[(size_t) entry]), text) << "entry " << entry;

        // Every entry is a number inside the range, rising from its minimum to its maximum.
        const auto range = rangeOf (c);
        EXPECT_FLOAT_EQ (slider.values.front(), (float) range.getStart());
        EXPECT_FLOAT_EQ (slider.values.back(), (float) range.getEnd());

        // Strictly rising, so two neighbours may not end up as the same float when a range is
        // split into 65535 entries. A table of one entry has no neighbours and passes, with 5 as
        // both its minimum and its maximum.
        for (size_t i = 1; i < slider.values.size(); ++i)
            if (! (std::isfinite (slider.values[i]) && slider.values[i] > slider.values[i - 1]))
                ADD_FAILURE() << "entry " << i << " is " << slider.values[i];

        // The knob keeps the first entry's own text and is frozen only while its table loads.
        EXPECT_NE (juce::String (knobPrimitive.texts.front()), infinity);
        EXPECT_EQ (knobPrimitive.frozen, 0);
        // One reset and one refresh serve the whole table, even one of 65535 entries, not one for
        // each run of entries.
        EXPECT_EQ (knobPrimitive.resets, 1);
        EXPECT_EQ (knobPrimitive.refreshes, 1);
    }
}

// A device gives each of its pans a value model of its own, all of one range.
TEST_F (SurfaceTest, KnobsAndSlidersOfOneLayoutGetOneTableWhoseTextsTheLibraryIsAskedForOnce)
{
    TestProcessor processor (service);
    ControlKnob firstPan ("pan_1", "Pan 1", &processor), secondPan ("pan_2", "Pan 2", &processor), level ("level", "Level", &processor);
    ControlFader fader ("fader", "Fader", &processor);
    firstPan.bindKnob (addParameter (root, "Pan", 0.0, panVm(), 1));
    fader.bindSlider (addParameter (root, "Pan", 0.0, panVm(), 2));
    secondPan.bindKnob (addParameter (root, "Pan", 0.0, panVm(), 3));
    // A second layout: 72 / 0.5 + 1 = 145 entries, whose texts have to be asked for separately and
    // make up the 145 in the counts below.
    level.bindKnob (addParameter (root, "Vol", 0.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 4));
    ASSERT_TRUE (loadKnobTables());

    const auto first = fake::object (fake::primitiveAt (firstPan.getHandle(), 0));
    const auto second = fake::object (fake::primitiveAt (secondPan.getHandle(), 0));
    const auto slider = fake::object (fake::primitiveAt (fader.getHandle(), 0));
    ASSERT_EQ (first.values.size(), (size_t) panEntries);
    EXPECT_EQ (second.values, first.values);
    EXPECT_EQ (second.precisions, first.precisions);
    EXPECT_EQ (second.texts, first.texts);
    EXPECT_EQ (slider.values, first.values);
    // Entry 0 is left out because a slider shows infinity there, while a knob keeps the minimum's
    // own text.
    EXPECT_EQ (std::vector (slider.texts.begin() + 1, slider.texts.end()), std::vector (first.texts.begin() + 1, first.texts.end()));
    EXPECT_EQ (first.texts[1], "-126.99");
    EXPECT_EQ (first.texts[(size_t) panEntries - 1], "+127.00");

    // Every entry's own text (and stored value) asked once per layout, of whichever primitive had it first.
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlGetValueAtString"), panEntries + 145);
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlGetValueAtFloatV21"), panEntries + 145);
    // Loading is not shared the way the texts are: the two pan knobs and the fader each take the
    // full table, so 3 * 25401 + 145 = 76348 loads stand against 25546 texts asked for.
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlLoadValueAtFloatV21"), 3 * panEntries + 145);
}

TEST_F (SurfaceTest, AKnobIsFrozenFromItsBindingUntilItsWholeTableIsInThenShowsItsValueOnIt)
{
    TestProcessor processor (service);
    ControlKnob knob ("pan", "Pan", &processor);
    knob.bindKnob (addParameter (root, "Pan", 25.0, panVm(), 1));
    const auto primitive = fake::primitiveAt (knob.getHandle(), 0);
    EXPECT_EQ (fake::object (primitive).frozen, 1);
    EXPECT_EQ (fake::object (primitive).resets, 1);
    EXPECT_EQ (fake::object (primitive).visibleName, "Pan");
    ASSERT_TRUE (loadKnobTables());

    const auto loaded = fake::object (primitive);
    EXPECT_EQ (loaded.frozen, 0);
    EXPECT_EQ (loaded.refreshes, 1);
    EXPECT_EQ (loaded.values.size(), (size_t) panEntries);
    EXPECT_FLOAT_EQ (loaded.currentFloat, 25.0f);

    const auto calls = fake::calls();
    // Walks the log backwards to the latest call of that name whose first argument is this object,
    // written as # and its number. The index is tested before it is lowered, so entry 0 is still
    // looked at and the unsigned counter can end the loop. No match gives -1, below any real
    // position.
    const auto lastOnKnob = [&] (const std::string& name)
    {
        for (auto i = calls.size(); i-- > 0;)
            if (calls[i].name == name && calls[i].arguments[0] == "#" + std::to_string (loaded.number))
                return (int) i;

        return -1;
    };

    // The value has to be sent after the thaw: this fails if its last send came earlier, or if
    // there was none and the position is -1.
    EXPECT_GT (lastOnKnob ("EuPrimitiveControlSetCurrentValueFloat"), lastOnKnob ("EuPrimitiveControlThaw"));
}

TEST_F (SurfaceTest, AKnobThatGoesWhileItsTableLoadsLeavesNothingBehind)
{
    TestProcessor processor (service);
    auto going = std::make_unique<ControlKnob> ("pan_1", "Pan 1", &processor);
    going->bindKnob (addParameter (root, "Pan", 0.0, panVm(), 1));
    ControlKnob staying ("pan_2", "Pan 2", &processor);
    staying.bindKnob (addParameter (root, "Pan", 0.0, panVm(), 2));

    // One run of entries (the time is up at once), then the knob goes with the rest still to load.
    EXPECT_FALSE (going->getKnob().loadTableUntil (0.0));
    const auto goingPrimitive = fake::primitiveAt (going->getHandle(), 0);
    // Even with no time left one run of entries goes in, so the call made progress; the text at
    // entry 1 proves it.
    EXPECT_GT (fake::object (goingPrimitive).texts[1].size(), 0u);
    going.reset();
    EXPECT_FALSE (fake::object (goingPrimitive).alive);

    ASSERT_TRUE (loadKnobTables());
    const auto kept = fake::object (fake::primitiveAt (staying.getHandle(), 0));
    EXPECT_EQ (kept.frozen, 0);
    EXPECT_EQ (kept.texts[1], "-126.99");
    EXPECT_EQ (kept.texts[(size_t) panEntries - 1], "+127.00");
    // 25401 and not more, although two knobs took part: texts asked for before the first knob went
    // are used for the second, so the shared table must outlive the knob that began it.
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlGetValueAtString"), panEntries);
    EXPECT_EQ (fake::countCallsOnDestroyedObjects(), 0);
}

TEST_F (SurfaceTest, ASkewBelowOnePacksEntriesNearTheMinimum)
{
    TestProcessor processor (service);

    // 101 entries put number 50 halfway, at proportion 0.5. JUCE's skew maps that to 0.5 ^ (1 /
    // skew) of the range: 50 for skew 1, and 0.5 ^ 2 = 0.25, so 25, for skew 0.5. Ten times the
    // skew, 10 or 5, serves as the value model's id and keeps the two apart.
    for (const auto& [skew, middle] : { std::pair { 1.0, 50.0f }, std::pair { 0.5, 25.0f } })
    {
        const auto parameter = addParameter (root, "Vol", 0,
                                             makeRangeVm ({ { "min", 0 }, { "max", 100 }, { "defaultValue", 0 }, { "interval", 1 }, { "skew", skew } }),
                                             (int) (skew * 10));
        ControlKnob knob ("knob", "Knob", &processor);
        knob.bindKnob (parameter);
        ASSERT_TRUE (loadKnobTables());
        EXPECT_FLOAT_EQ (fake::object (fake::primitiveAt (knob.getHandle(), 0)).values[50], middle) << "skew " << skew;
    }
}

TEST_F (SurfaceTest, ASurfaceMoveFromTheLibrarysThreadReachesTheParameterOnTheMessageThroughItsValueModel)
{
    TestProcessor processor (service);
    auto volume = addParameter (root, "Vol", -20.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 3);
    auto mute = addParameter (root, "Mute", false, makeRangeVm ({ { "min", 0 }, { "max", 1 }, { "defaultValue", 0 }, { "interval", 1 } }, {}, "bool"), 4);
    ControlFader fader ("fader", "Fader", &processor);
    fader.bindSlider (volume);
    fader.bindMute (mute);
    fader.addToProcessor (3, 6);
    processor.receive ([&] (int controlId, int, int primitiveIndex, uint16_t) { if (controlId == 3) fader.onPrimitive (primitiveIndex); });

    // Listens at the root, where a ValueTree also reports changes in its children, so one listener
    // sees the writes to both parameters. The flag stays false after a single write from the wrong
    // thread.
    struct WriteWatch : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++writes;
        }

        bool onMessageThread = true;
        int writes = 0;
    } watch;
    root.addListener (&watch);

    // 3.3 lies 63.3 above the minimum, or 126.6 steps of 0.5; rounding to 127 steps gives 3.5.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (fader.getHandle(), 0), 3.3f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) volume["value"] == 3.5; }));
    EXPECT_EQ (processor.lastEventThread.load(), fake::eventThread());

    // Out of range is held to the model's range; a value past the ends never reaches the parameter.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (fader.getHandle(), 0), 100.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) volume["value"] == 12.0; }));
    // NaN compares false with both ends of a range, so a plain comparison would not hold it back;
    // it must be dropped, leaving the 12.0 of the move before. With no change to wait for, the
    // events are delivered before the value is checked.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (fader.getHandle(), 0), std::nanf ("")));
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) volume["value"], 12.0);

    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (fader.getHandle(), 7), 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) mute["value"]; }));
    EXPECT_TRUE (watch.onMessageThread);
    EXPECT_GE (watch.writes, 3);
    root.removeListener (&watch);
}

namespace
{
    /** Holds the fake library's thread, as a library busy elsewhere does: events posted meanwhile wait. */
    class HeldLibraryThread
    {
    public:
        HeldLibraryThread()
        {
            fake::postEvent ([] (void* context, int, int, int, int, uint16_t) { static_cast<HeldLibraryThread*> (context)->waitForRelease(); },
                             this, 0, 0, 0, 0, 0);
        }

        // Lets the thread go also when a failed ASSERT leaves the test early; a second release
        // does no harm, as it just sets the flag again.
        ~HeldLibraryThread()   { release(); }

        void release()
        {
            {
                const std::lock_guard l (lock);
                released = true;
            }
            wake.notify_all();
        }

    private:
        void waitForRelease()
        {
            std::unique_lock l (lock);
            // The flag decides, not the notification: a release that comes before the wait begins
            // ends it at once, and a spurious wake-up does not. The time limit keeps the library's
            // thread from being blocked for good.
            wake.wait_for (l, std::chrono::milliseconds (waitLimitMs), [this] { return released; });
        }

        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
    };

    /** A fader bound to a level and a mute, its events routed to it. */
    class BoundFaderTest : public SurfaceTest
    {
    protected:
        void SetUp() override
        {
            SurfaceTest::SetUp();
            processor = std::make_unique<TestProcessor> (service);
            volume = addParameter (root, "Vol", -20.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 3);
            mute = addParameter (root, "Mute", 0, makeRangeVm ({ { "min", 0 }, { "max", 1 }, { "defaultValue", 0 }, { "interval", 1 } }, {}, "int"), 4);
            fader = std::make_unique<ControlFader> ("fader", "Fader", processor.get());
            fader->bindSlider (volume);
            fader->bindMute (mute);
            fader->addToProcessor (3, 6);
            // Captures this and looks the fader up at each event, so the member must be set
            // whenever events can come in.
            processor->receive ([this] (int controlId, int, int primitiveIndex, uint16_t) { if (controlId == 3) fader->onPrimitive (primitiveIndex); });
        }

        void TearDown() override
        {
            SurfaceTest::TearDown();
            // The callback uses the fader, so events are shut off before it is destroyed, and the
            // fader goes before the processor it was built on. The base TearDown runs while both
            // still exist.
            processor->setReceivingSurfaceEvents (false);
            fader.reset();
            processor.reset();
        }

        EuHandle slider() const      { return fake::primitiveAt (fader->getHandle(), 0); }
        EuHandle muteSwitch() const  { return fake::primitiveAt (fader->getHandle(), 7); }

        std::unique_ptr<TestProcessor> processor;
        std::unique_ptr<ControlFader> fader;
        juce::ValueTree volume, mute;
    };
}

TEST_F (BoundFaderTest, AValueFromTheTreeNeitherReplacesNorHidesASurfaceMoveStillToBeWritten)
{
    // Each move is read on the library's thread; before its write runs, the tree shows an older value
    // (the echo of an earlier write, which comes while the device is being written).
    ASSERT_TRUE (fake::surfaceSetsFloat (slider(), -30.0f));
    ASSERT_TRUE (fake::surfaceSetsInt (muteSwitch(), 1));
    // This waits for the library's thread only. The writes it posted stay pending, because the
    // test has not pumped messages yet, and that opens the gap the next two changes fall into.
    ASSERT_TRUE (fake::waitUntilDelivered (waitLimitMs));
    volume.setProperty ("value", -25.0, nullptr);
    mute.setProperty ("value", 0, nullptr);
    EXPECT_EQ (fake::object (slider()).currentFloat, -30.0f);
    EXPECT_EQ (fake::object (muteSwitch()).currentIndex, 1);

    // Now the pending writes run. They carry the surface's values, so -30 and 1 win over the -25
    // and 0 put into the tree meanwhile.
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ ((double) volume["value"], -30.0);
    EXPECT_EQ ((int) mute["value"], 1);
    EXPECT_EQ (fake::object (slider()).currentFloat, -30.0f);
    EXPECT_EQ (fake::object (muteSwitch()).currentIndex, 1);
}

TEST_F (BoundFaderTest, TheEchoOfAMoveIsNotSentBackOverANewerMoveWhoseEventIsStillOnItsWay)
{
    ASSERT_TRUE (fake::surfaceSetsFloat (slider(), -30.0f));
    ASSERT_TRUE (fake::waitUntilDelivered (waitLimitMs));

    // The library takes the next move, but its event waits; meanwhile the first is written and echoed.
    HeldLibraryThread held;
    ASSERT_TRUE (fake::surfaceSetsFloat (slider(), -40.0f));
    // Writing -30 changes the tree, and a tree change is normally shown. Sent out now it would
    // pull the fader back from -40, so a change that merely repeats the surface's own move must
    // not be sent.
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ ((double) volume["value"], -30.0);
    EXPECT_EQ (fake::object (slider()).currentFloat, -40.0f);

    held.release();
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) volume["value"], -40.0);
    EXPECT_EQ (fake::object (slider()).currentFloat, -40.0f);

    // A value the model changes is shown, and so is one from elsewhere.
    ASSERT_TRUE (fake::surfaceSetsFloat (slider(), -33.2f));
    // -33.2 is 53.6 steps above -60, rounded to 54, so -33.0 is written. That differs from what
    // the surface sent, and so it does go back out.
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ (fake::object (slider()).currentFloat, -33.0f);
    volume.setProperty ("value", -10.0, nullptr);
    EXPECT_EQ (fake::object (slider()).currentFloat, -10.0f);
}

TEST_F (SurfaceTest, DeviceChangesReachThePrimitives)
{
    TestProcessor processor (service);
    auto volume = addParameter (root, "Vol", -20.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 3);
    auto mode = addParameter (root, "Mode", 0, makeRangeVm ({ { "min", 0 }, { "max", 3 }, { "defaultValue", 0 }, { "interval", 1 } }, {}, "int"), 4);
    auto name = addParameter (root, "name", "PIANO");
    ControlFader fader ("fader", "Fader", &processor);
    fader.bindSlider (volume);
    // A range of 0 to 3 on a mute switch covers values above 1: the table gets four entries, yet
    // the value 2 is shown as index 1, not 2.
    fader.bindMute (mode);
    ControlTextDisplay display ("name", "Channel Name", &processor);
    display.getDisplay().initialiseWithVT (name);

    const auto slider = fake::primitiveAt (fader.getHandle(), 0);
    const auto muteSwitch = fake::primitiveAt (fader.getHandle(), 7);
    const auto led = fake::primitiveAt (fader.getHandle(), 8);
    EXPECT_FLOAT_EQ (fake::object (slider).currentFloat, -20.0f);
    EXPECT_EQ (fake::object (muteSwitch).switchMode, 1);
    EXPECT_EQ (fake::object (muteSwitch).values, (std::vector<float> { 0, 1, 2, 3 }));
    EXPECT_EQ (fake::object (fake::primitiveAt (display.getHandle(), 0)).currentText, "PIANO");

    volume.setProperty ("value", -6.5, nullptr);
    mode.setProperty ("value", 2, nullptr);
    name.setProperty ("value", "DRUMS", nullptr);
    EXPECT_FLOAT_EQ (fake::object (slider).currentFloat, -6.5f);
    EXPECT_EQ (fake::object (muteSwitch).currentIndex, 1);   // a switch shows on for any value but 0
    EXPECT_EQ (fake::object (led).currentIndex, 1);
    EXPECT_EQ (fake::object (fake::primitiveAt (display.getHandle(), 0)).currentText, "DRUMS");

    mode.setProperty ("value", 0, nullptr);
    EXPECT_EQ (fake::object (muteSwitch).currentIndex, 0);
}

TEST_F (SurfaceTest, AParameterWithoutAValueModelGetsNoTableAndNoWritesButStillDrivesTheSurface)
{
    TestProcessor processor (service);
    auto volume = addParameter (root, "Vol", -20.0);
    ControlFader fader ("fader", "Fader", &processor);
    fader.bindSlider (volume);
    fader.addToProcessor (3, 6);
    processor.receive ([&] (int, int, int primitiveIndex, uint16_t) { fader.onPrimitive (primitiveIndex); });
    const auto slider = fake::primitiveAt (fader.getHandle(), 0);
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlInitializeV21"), 0);

    ASSERT_TRUE (fake::surfaceSetsFloat (slider, 3.0f));
    ASSERT_TRUE (deliverSurfaceEvents());
    // Shows that the event did arrive, so the unchanged level means that the move was dropped for
    // want of a value model and not lost on the way.
    EXPECT_EQ (processor.events.load(), 1);
    EXPECT_EQ ((double) volume["value"], -20.0);

    volume.setProperty ("value", -3.0, nullptr);
    EXPECT_FLOAT_EQ (fake::object (slider).currentFloat, -3.0f);
}

TEST_F (SurfaceTest, BindingAgainToAnotherParameterLetsGoOfTheFirst)
{
    TestProcessor processor (service);
    const auto vm = makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } });
    // A ValueTree can have only one parent, so each parameter gets a copy of the model. Name and
    // id are the same for both, which leaves the value to show which of them the knob follows.
    auto first = addParameter (root, "Vol", -20.0, vm.createCopy(), 3);
    auto second = addParameter (root, "Vol", -10.0, vm.createCopy(), 3);
    ControlKnob knob ("knob", "Knob", &processor);
    knob.bindKnob (first);
    knob.bindKnob (second);
    const auto primitive = fake::primitiveAt (knob.getHandle(), 0);
    EXPECT_FLOAT_EQ (fake::object (primitive).currentFloat, -10.0f);

    // A listener left on the first parameter would move the knob to -30 here.
    first.setProperty ("value", -30.0, nullptr);
    EXPECT_FLOAT_EQ (fake::object (primitive).currentFloat, -10.0f);
    second.setProperty ("value", -1.0, nullptr);
    EXPECT_FLOAT_EQ (fake::object (primitive).currentFloat, -1.0f);
}

TEST_F (SurfaceTest, AKnobBoundAgainWhileItsTableLoadsEndsThawedWithTheTableOfItsLastBinding)
{
    TestProcessor processor (service);
    ControlKnob knob ("pan", "Pan", &processor);
    knob.bindKnob (addParameter (root, "Pan", 0.0, panVm(), 1));
    // This binding comes while the first table is still loading. 200 / 0.01 + 1 = 20001 entries,
    // against 25401, so the size tells which table went in, and the single refresh shows that the
    // first was not finished as well.
    knob.bindKnob (addParameter (root, "Width", 0.0, makeRangeVm ({ { "min", 0 }, { "max", 200 }, { "defaultValue", 0 }, { "interval", 0.01 } }), 2));
    const auto primitive = fake::primitiveAt (knob.getHandle(), 0);
    EXPECT_EQ (fake::object (primitive).frozen, 1);
    ASSERT_TRUE (loadKnobTables());

    const auto loaded = fake::object (primitive);
    EXPECT_EQ (loaded.frozen, 0);
    EXPECT_EQ (loaded.refreshes, 1);
    EXPECT_EQ (loaded.values.size(), 20001u);
    EXPECT_EQ (loaded.texts.back(), "200.00");

    // Bound again to a parameter without a value model: no table, and not left frozen.
    knob.bindKnob (addParameter (root, "Pan", 0.0, panVm(), 1));
    // The binding just before froze the knob and queued a load. With no table to come, nothing
    // later would thaw it, so this binding has to take the load off the queue and thaw the knob
    // itself.
    knob.bindKnob (addParameter (root, "Pan", 0.0));
    EXPECT_TRUE (KnobTableQueue::getInstance().isEmpty());
    EXPECT_EQ (fake::object (primitive).frozen, 0);
}

// The library may still call a processor whose device went; the event finds nothing and frees nothing.
TEST_F (SurfaceTest, EventsForAProcessorOrMemberThatIsGoneAreIgnored)
{
    auto volume = addParameter (root, "Vol", -20.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 3);
    auto processor = std::make_unique<TestProcessor> (service);
    auto fader = std::make_unique<ControlFader> ("fader", "Fader", processor.get());
    fader->bindSlider (volume);
    fader->addToProcessor (3, 6);
    processor->receive ([&] (int controlId, int, int primitiveIndex, uint16_t) { if (controlId == 3) fader->onPrimitive (primitiveIndex); });

    // Callback and context are copied now, so events can still be sent with them once the
    // processor is gone.
    const auto library = fake::object (processor->getHandle());
    const auto slider = fake::primitiveAt (fader->getHandle(), 0);

    // A live processor: unknown controls and primitives are dropped.
    fake::postEvent (library.callback, library.context, 43, 99, 0, 0, 1);
    fake::postEvent (library.callback, library.context, 43, 3, 0, 5, 1);
    fake::postEvent (library.callback, library.context, 44, 3, 0, 0, 1);
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) volume["value"], -20.0);

    // The device went: a late event for its processor reaches nothing.
    fader.reset();
    processor.reset();
    // The context stems from the processor just destroyed, so the callback has to notice that its
    // target is gone instead of using it. For a move on the dead slider itself the fake returns
    // false.
    fake::postEvent (library.callback, library.context, 43, 3, 0, 0, 1);
    EXPECT_FALSE (fake::surfaceSetsFloat (slider, 6.0f));
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) volume["value"], -20.0);
}

TEST_F (SurfaceTest, WithoutTheLibraryEverythingStaysInertAfterTheOneLine)
{
    LogCapture log;
    // Binding an empty set of functions stands for a machine without the library. The log capture
    // starts first, so a line logged at any later step is counted.
    tavra::platform::EuConLibrary::bind ({});
    auto volume = addParameter (root, "Vol", -20.0, makeRangeVm ({ { "min", -60 }, { "max", 12 }, { "defaultValue", 0 }, { "interval", 0.5 } }), 3);

    {
        // The scope ends before the counts are taken, so destroying the fader and the processor is
        // covered as well.
        TestProcessor processor (service);
        ControlFader fader ("fader", "Fader", &processor);
        fader.bindSlider (volume);
        fader.bindMute (volume);
        fader.addToProcessor (3, 6);
        processor.receive ([&] (int, int, int primitiveIndex, uint16_t) { fader.onPrimitive (primitiveIndex); });
        // Called by hand, as there is no library to deliver an event. It must not leave a write
        // behind that would replace the -6 set next once messages are pumped.
        fader.onPrimitive (0);
        volume.setProperty ("value", -6.0, nullptr);
        ASSERT_TRUE (pumpPostedMessages());
    }

    EXPECT_EQ ((double) volume["value"], -6.0);
    EXPECT_EQ (fake::countAllCalls(), 0);
    EXPECT_EQ (log.getLines().size(), 1);
}
