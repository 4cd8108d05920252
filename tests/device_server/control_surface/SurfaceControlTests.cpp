/*
 * Drives the fader, knob array, LED and soft key controls against a fake of the surface library
 * and reads back, by handle, what they told it. A control built with a processor joins that
 * processor, and values then run both ways. A change in the parameter tree shows on the primitive
 * at once, while a surface change arrives as an event, passes through the callback given to
 * receive and ends in a control's onPrimitive. Writes caused by the surface need the message loop,
 * so those tests pump messages before they look at the tree.
 */
#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/control_surface/ControlFader.h"
#include "device_server/control_surface/ControlKnobSet.h"
#include "device_server/control_surface/ControlLed.h"
#include "device_server/control_surface/IndexedSoftKeyContainer.h"

using namespace tavra::test;

namespace
{
    juce::ValueTree rangeVm (double min, double max, double interval)
    {
        return makeRangeVm ({ { "min", min }, { "max", max }, { "defaultValue", min }, { "interval", interval } });
    }

    bool contains (const std::vector<EuHandle>& handles, EuHandle handle)
    {
        return std::find (handles.begin(), handles.end(), handle) != handles.end();
    }
}

TEST_F (SurfaceTest, AControlIsNamedAddedToItsProcessorUnderItsIdAndRoleAndRemovedWithItsPrimitives)
{
    TestProcessor processor (service);
    auto volume = addParameter (root, "Vol", 0.0, rangeVm (-60, 12, 0.5), 1);
    auto fader = std::make_unique<ControlFader> ("fader", "Fader", &processor);
    fader->bindSlider (volume);
    fader->addToProcessor (5, 6);
    // Both handles are read while the fader lives: after the reset below there is no control left
    // to ask, yet the fake can still tell whether the objects behind them are alive.
    const auto handle = fader->getHandle();
    const auto slider = fake::primitiveAt (handle, 0);

    const auto control = fake::object (handle);
    EXPECT_EQ (control.kind, "Fader");
    EXPECT_EQ (control.persistenceId, "fader");
    EXPECT_EQ (control.visibleName, "Fader");
    EXPECT_EQ (control.friendlyName, "Fader");
    EXPECT_EQ (control.attributes.at ("35"), "6");
    EXPECT_EQ (control.controlId, 5);
    EXPECT_TRUE (contains (fake::object (processor.getHandle()).controls, handle));

    fader.reset();
    EXPECT_FALSE (fake::object (handle).alive);
    EXPECT_FALSE (fake::object (slider).alive);
    EXPECT_FALSE (contains (fake::object (processor.getHandle()).controls, handle));
}

TEST_F (SurfaceTest, AControlWithoutProcessorIsNeverAddedToOneNorRemovedFromOne)
{
    {
        // The inner scope makes the destructors run before the counts below, so a removal from a
        // processor during destruction would be counted too.
        auto mute = addParameter (root, "Mute", 0, rangeVm (0, 1, 1), 1);
        ControlSwitch key ("solo", "Solo", nullptr);
        key.setup (6, 9, mute, true);
        SoftKeyContainer page ("Profiles", "Profiles", nullptr);
        page.setId (0);
        // Without a processor no key or cell is handed out: addKey and getOrCreateCell return
        // null, and callers have to check.
        EXPECT_EQ (page.addKey ("Profile 1"), nullptr);
        ControlKnobSet cells ("top", "Top", nullptr);
        cells.addToProcessor (9, 21);
        EXPECT_EQ (cells.getOrCreateCell (0, "Inserts", 0), nullptr);
        EXPECT_EQ (fake::object (key.getHandle()).controlId, 6);
    }

    EXPECT_EQ (fake::countCalls ("EuProcessorAddControl"), 0);
    EXPECT_EQ (fake::countCalls ("EuProcessorRemoveControl"), 0);
    EXPECT_EQ (fake::countCalls ("EuControlSwitchArrayPushBackV21"), 0);
    EXPECT_EQ (fake::countCalls ("EuControlKnobCellArrayPushBackV21"), 0);
}

TEST_F (SurfaceTest, AKnobCellArrayGivesTheCellItHasForAnIndexBelowItsCount)
{
    TestProcessor processor (service);
    ControlKnobSet cells ("top", "Top", &processor);
    cells.addToProcessor (9, 21);
    auto* first = cells.getOrCreateCell (0, "Inserts", 1);
    auto* second = cells.getOrCreateCell (1, "Input", 0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Index 0 is below the count of 2, so the existing cell comes back and the 5 is ignored; the
    // ring mode stays at the 1 given when the cell was made.
    EXPECT_EQ (cells.getOrCreateCell (0, "Again", 5), first);
    EXPECT_EQ (fake::countCalls ("EuControlKnobCellArrayPushBackV21"), 2);
    EXPECT_EQ (fake::object (fake::primitiveAt (first->getHandle(), 0)).ringMode, 1);
    EXPECT_EQ (fake::object (cells.getHandle()).members.size(), 2u);

    const auto set = fake::object (cells.getHandle());
    EXPECT_EQ (set.attributes.at ("56"), "1");
    EXPECT_EQ (set.attributes.at ("35"), "21");
    EXPECT_EQ (set.frozen, 1);
}

TEST_F (SurfaceTest, SurfaceEventsOnSubArrayCellsReachTheirParameters)
{
    TestProcessor processor (service);
    auto gain = addParameter (root, "G", 0.0, rangeVm (0, 60, 1), 1);
    auto phantom = addParameter (root, "48V", 0, rangeVm (0, 1, 1), 2);

    ControlKnobSet top ("top", "Top", &processor);
    ControlKnobSet input ("input", "Input", &processor);
    top.addToProcessor (9, 21);
    top.addSectionCell (0, "Avid.Chan.Inserts", " ");
    input.addSubset (10, 25, "Avid.Chan.Input");
    auto* gainCell = input.getOrCreateCell (0, "Gain", 1);
    gainCell->bindKnob (gain);
    gainCell->setLabels ("Gain", "Gain", "Gain");
    auto* phantomCell = input.getOrCreateCell (1, "Phantom Power", 0);
    phantomCell->bindSwitch (phantom);
    // The section cell already took index 0, so index 1 makes a new cell; the child array is then
    // hung on that same index.
    auto* inputCell = top.getOrCreateCell (1, "Input", 0);
    top.addChild (1, input);
    // The outer array is called even for events that carry the inner one's control id, and passes
    // them down to the cell concerned. Its argument order differs from the callback's: primitive
    // first, then control and member.
    processor.receive ([&] (int controlId, int memberId, int primitiveIndex, uint16_t) { top.onPrimitive (primitiveIndex, controlId, memberId); });

    EXPECT_EQ (fake::object (input.getHandle()).attributes.at ("88"), "Avid.Chan.Input");
    EXPECT_EQ (fake::object (top.getHandle()).children.size(), 1u);
    EXPECT_EQ (fake::object (inputCell->getHandle()).frozen, 1);
    EXPECT_EQ (fake::object (fake::primitiveAt (gainCell->getHandle(), 3)).longTexts[0], "Gain");

    // With steps of 1 from 0, 24.2 is rounded to 24.0 before it is written. Within a cell,
    // primitive 0 is the knob, 3 a text and 8 the switch, whose state 9 follows.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (gainCell->getHandle(), 0), 24.2f));
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (phantomCell->getHandle(), 8), 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) gain["value"] == 24.0 && (int) phantom["value"] == 1; }));
    EXPECT_EQ (fake::object (fake::primitiveAt (phantomCell->getHandle(), 9)).currentIndex, 1);

    // The section cell of the top array reaches nothing: it has no binding.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (top.getOrCreateCell (0, {}, 0)->getHandle(), 0), 1.0f));
    // Nothing is expected to change, so there is no condition to wait for; the pending events are
    // delivered first, and then the old value is checked.
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) gain["value"], 24.0);
}

TEST_F (SurfaceTest, AKeysNameFollowsItsNameInTheTreeAtTheSameMember)
{
    TestProcessor processor (service);
    SoftKeyContainer page ("Profiles", "Profiles", &processor);
    page.setId (0);
    auto name = addParameter (root, "name", "VOCAL BOOTH");
    auto* key = page.addKey ("Profile 1");
    ASSERT_NE (key, nullptr);
    key->configureKey (2, 2, 0, 1, true);
    key->addDynamicNameParam (name);
    // Noted before the rename, to show that a new name leaves the key at its member instead of
    // moving it to another, which would break lookups through getKey.
    const auto memberId = fake::object (key->getHandle()).memberId;
    const auto switchPrimitive = fake::primitiveAt (key->getHandle(), 0);

    EXPECT_EQ (fake::object (key->getHandle()).attributes.at ("59"), "1");
    EXPECT_EQ (fake::object (key->getHandle()).attributes.at ("5"), "VOCAL BOOTH");
    EXPECT_EQ (fake::object (switchPrimitive).attributes.at ("5"), "VOCAL BOOTH");

    // No messages are pumped here: tree listeners run inside setProperty, so the new name has to
    // be in place when it returns.
    name.setProperty ("value", "MIX ROOM", nullptr);
    EXPECT_EQ (fake::object (key->getHandle()).attributes.at ("5"), "MIX ROOM");
    EXPECT_EQ (fake::object (switchPrimitive).attributes.at ("5"), "MIX ROOM");
    EXPECT_EQ (fake::object (key->getHandle()).memberId, memberId);
    EXPECT_EQ (page.getKey (memberId), key);
    EXPECT_EQ (fake::object (key->getHandle()).frozen, 0);
}

TEST_F (SurfaceTest, ASoftKeyRunsItsActionOnEverySurfaceChange)
{
    TestProcessor processor (service);
    SoftKeyContainer page ("Monitoring", "Monitoring", &processor);
    page.setId (1);
    auto* key = page.addKey ("Mono");
    key->configureKey (2, 1, 0, 1, true);
    int runs = 0;
    bool onMessageThread = true;
    // Plain variables are enough as long as the action runs on the message thread, which the test
    // itself pumps. The flag can only go from true to false, so a single run elsewhere is
    // remembered.
    key->setCallback ([&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++runs;
    });
    processor.receive ([&] (int controlId, int memberId, int primitiveIndex, uint16_t) { if (controlId == 1) page.onPrimitive (primitiveIndex, memberId); });

    const auto primitive = fake::primitiveAt (key->getHandle(), 0);
    EXPECT_EQ (fake::object (primitive).values.size(), 1u);
    EXPECT_EQ (fake::object (primitive).switchMode, 2);
    EXPECT_EQ (fake::object (key->getHandle()).ledOverride, 1);

    // The same value 1 is sent each time and must run the action each time, although nothing
    // differs from the press before. Waiting for the run before pressing again ties one run to one
    // press.
    for (int press = 1; press <= 3; ++press)
    {
        ASSERT_TRUE (fake::surfaceSetsInt (primitive, 1));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return runs == press; }));
    }

    // The LED (primitive 1) is not a key's trigger.
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (key->getHandle(), 1), 1));
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ (runs, 3);
    EXPECT_TRUE (onMessageThread);
}

TEST_F (SurfaceTest, IndexedKeysStandForTheirValuesAndLightBySetState)
{
    TestProcessor processor (service);
    IndexedSoftKeyContainer keys ("input_source", "Input", &processor);
    keys.addToProcessor (1, 3);
    auto* usb = keys.addIndexedKey ("USB", 3);
    auto* adat = keys.addIndexedKey ("ADAT", 7);
    const auto usbMember = fake::object (usb->getHandle()).memberId;
    const auto adatMember = fake::object (adat->getHandle()).memberId;

    EXPECT_NE (usbMember, adatMember);
    EXPECT_EQ (keys.getMemberIdFor (3), usbMember);
    EXPECT_EQ (keys.getMemberIdFor (7), adatMember);
    EXPECT_EQ (keys.getMemberIdFor (5), 0);
    EXPECT_EQ (fake::object (keys.getHandle()).attributes.at ("56"), "1");

    const auto adatSwitch = fake::object (fake::primitiveAt (adat->getHandle(), 0));
    // Two entries, unlike the single one of an action key, so the switch can show a state: index 1
    // once the key is set.
    EXPECT_EQ (adatSwitch.values, (std::vector<float> { 0, 1 }));
    EXPECT_EQ (adatSwitch.switchMode, 2);
    EXPECT_EQ (fake::object (fake::primitiveAt (adat->getHandle(), 1)).values, (std::vector<float> { 0, 1 }));

    keys.setKeyState (1, adatMember);
    // Member 999 does not exist; the call must change nothing, neither the lit key nor the other
    // one.
    keys.setKeyState (1, 999);
    EXPECT_EQ (fake::object (fake::primitiveAt (adat->getHandle(), 0)).currentIndex, 1);
    EXPECT_EQ (fake::object (fake::primitiveAt (adat->getHandle(), 1)).currentIndex, 1);
    EXPECT_NE (fake::object (fake::primitiveAt (usb->getHandle(), 0)).currentIndex, 1);
}

TEST_F (SurfaceTest, AnLedShowsItsParameter)
{
    TestProcessor processor (service);
    auto link = addParameter (root, "StereoLink", 1, rangeVm (0, 1, 1), 1);
    ControlLed led ("link", "Link", &processor);
    led.setup (7, 20, link);
    const auto primitive = fake::primitiveAt (led.getHandle(), 0);
    EXPECT_EQ (fake::object (primitive).currentIndex, 1);
    // The primitive takes its name from the parameter, not from the "Link" the control was given.
    EXPECT_EQ (fake::object (primitive).visibleName, "StereoLink");
    link.setProperty ("value", 0, nullptr);
    EXPECT_EQ (fake::object (primitive).currentIndex, 0);
    EXPECT_EQ (fake::object (led.getHandle()).controlId, 7);
}
