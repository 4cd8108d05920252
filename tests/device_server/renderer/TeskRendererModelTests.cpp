/*
 * Drives a TeskRendererModel from three sides: a stub renderer, the fixture's device and the value
 * tree that clients write to. A test acts on one side and checks what reaches the others. A chosen
 * layout goes to the renderer as a request, and the renderer's confirmation is what settles it in
 * tree and device. What a test sets on the stub before makeModel() is met by the constructor;
 * clearing the recorded lists afterwards leaves just the traffic of the step under test.
 */
#include "device_server/renderer/TeskRendererModel.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "tests/support/models/TavraModelFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/renderer/StubRenderer.h"

#include <gtest/gtest.h>

namespace
{
    using tavra::test::StubRenderer;
    using tavra::test::pumpMessagesFor;
    using tavra::test::pumpMessagesUntil;

    const juce::String empty8 = "SET CUR entity=60 selector=12 channel=";

    struct TeskRendererModelTest : public tavra::test::TavraModelFixture
    {
        UacLib::UacAudioUnitBase* systemUnit() const { return audio->findExtensionUnitsByCode (0).front(); }

        std::unique_ptr<TeskRendererModel> makeModel (int confirmationWaitMs = TeskRendererModel::defaultConfirmationWaitMs)
        {
            return std::make_unique<TeskRendererModel> (systemUnit(), state, service, synchroniser.get(), confirmationWaitMs);
        }

        juce::ValueTree node() const                { return state.getChildWithName ("Renderers"); }
        juce::ValueTree param (const juce::String& name) const { return parameter (node(), name); }

        // Counts by name to expose duplicates: a rebuild that left the old Trgt beside the new one
        // would give 2.
        int count (const juce::String& name) const
        {
            int n = 0;

            for (const auto& child : node())
                n += child["name"].toString() == name ? 1 : 0;

            return n;
        }

        // Names come in stored order. With no value model under vmId the looked-up tree is
        // invalid, the loop visits nothing and the array stays empty.
        juce::StringArray entries (int vmId) const
        {
            juce::StringArray names;

            for (const auto& key : service.getValueModelsTree().getChildWithProperty ("vmId", vmId))
                names.add (key["name"].toString());

            return names;
        }

        /** The clearing sequence: flag up, eight empty names, flag up. */
        static juce::StringArray clearing()
        {
            // Data is little-endian, so 01000000 is 1. Two flag writes and eight names make ten
            // lines for one clearing.
            juce::StringArray lines { "SET CUR entity=60 selector=10 channel=0 length=4 data=01000000" };

            for (int i = 0; i < 8; ++i)
                lines.add (empty8 + juce::String (i) + " length=1 data=00");

            lines.add ("SET CUR entity=60 selector=10 channel=0 length=4 data=01000000");
            return lines;
        }

        // Declared before dictionary, which takes a reference to it: members are destroyed in
        // reverse order, so the stub outlives the dictionary.
        StubRenderer renderer;
        tavra::test::ScopedRendererDictionary dictionary { renderer };
    };

    juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
    {
        a.addArray (b);
        return a;
    }
}

// Later tests write these lookups by number. In the renderer list 0 is the renderer and 1 is NONE;
// in the target list 0 is NONE, the hosts follow from 1 and MANUAL ADDRESS comes last, so its
// number grows with the hosts.
TEST_F (TeskRendererModelTest, ANewDeviceOffersTheRenderersAndTheTargetsAndClearsTheLayoutsTwice)
{
    // Whatever held the id before gives way to the renderer choice.
    auto earlier = LookupValueModelDescription { "int", { { 5, "OTHER" } } }.toTree();
    earlier.setProperty ("vmId", 2, nullptr);
    service.addValueModel (earlier);
    renderer.targets = { "studio.local" };
    clearRequests();

    auto model = makeModel();

    EXPECT_EQ ((int) node()["key"], 0);
    EXPECT_EQ (node()["name"].toString(), "Renderers");
    EXPECT_EQ ((int) value (node(), "ActRndr"), 0);
    EXPECT_EQ ((int) value (node(), "Trgt"), 0);
    EXPECT_FALSE (param ("MonFrmt").isValid());
    EXPECT_FALSE (param ("CustTrgt").isValid());
    EXPECT_EQ (entries (2), juce::StringArray ({ "DOLBY ATMOS RENDERER", "NONE" }));
    EXPECT_EQ (entries (3), juce::StringArray ({ "NONE", "studio.local", "MANUAL ADDRESS" }));
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 3);   // the switch, 2 and 3
    EXPECT_EQ (model->getRenderer(), &renderer);
    EXPECT_EQ (sets(), clearing() + clearing());
}

TEST_F (TeskRendererModelTest, ChoosingNoneRemovesTargetAndLayoutsAndClearsTheDeviceButDisconnectsNothing)
{
    renderer.layouts = { "5.1" };
    auto model = makeModel();
    ASSERT_TRUE (param ("MonFrmt").isValid());
    clearRequests();

    // Entry 1 is NONE. Value models 3 and 4, which back the target and the format, must both go,
    // and one clearing is expected, not the two of a start.
    write (node(), "ActRndr", 1);

    EXPECT_EQ (model->getRenderer(), &dictionary.none);
    EXPECT_FALSE (param ("Trgt").isValid());
    EXPECT_FALSE (param ("MonFrmt").isValid());
    EXPECT_FALSE (service.getValueModel (3) || service.getValueModel (4));
    EXPECT_EQ (sets(), clearing());
    EXPECT_EQ (renderer.disconnects, 0);

    // The renderer's later notices no longer reach this device.
    clearRequests();
    renderer.report ({ "7.1.4" }, 0);
    EXPECT_TRUE (sets().isEmpty());
}

TEST_F (TeskRendererModelTest, AServerFoundRebuildsTheTargetAtNoneWithOneMoreEntry)
{
    renderer.targets = { "a.local", "b.local" };
    auto model = makeModel();
    // NONE takes 0 and a.local 1, so 2 dials b.local. After the rebuild the choice stands at 0,
    // although b.local is still listed.
    write (node(), "Trgt", 2);
    ASSERT_EQ (renderer.connects, juce::StringArray ({ "b.local" }));

    renderer.find ("c.local");

    EXPECT_EQ ((int) value (node(), "Trgt"), 0);
    EXPECT_EQ (count ("Trgt"), 1);
    EXPECT_EQ (entries (3), juce::StringArray ({ "NONE", "a.local", "b.local", "c.local", "MANUAL ADDRESS" }));
    EXPECT_EQ (renderer.connects.size(), 1);   // a refresh connects nothing
}

TEST_F (TeskRendererModelTest, ManualAddressAddsOneCustomTargetWhoseTextConnectsAndAHostRemovesIt)
{
    renderer.targets = { "a.local" };
    auto model = makeModel();

    // With one host the list is NONE, a.local, MANUAL ADDRESS, so 2 is the manual entry. Finding
    // b.local moves it to 3, hence the next write to Trgt.
    write (node(), "Trgt", 2);
    ASSERT_EQ (count ("CustTrgt"), 1);
    EXPECT_EQ (value (node(), "CustTrgt").toString(), "");
    EXPECT_TRUE (renderer.connects.isEmpty());

    renderer.find ("b.local");
    write (node(), "Trgt", 3);
    EXPECT_EQ (count ("CustTrgt"), 1);
    EXPECT_EQ (renderer.disconnects, 2);
    renderer.disconnects = 0;

    // Typed text is held to 31 characters before it is dialled.
    write (node(), "CustTrgt", "10.0.0.7");
    write (node(), "CustTrgt", juce::String::repeatedString ("x", 40));
    EXPECT_EQ (renderer.connects, juce::StringArray (juce::String ("10.0.0.7"), juce::String::repeatedString ("x", 31)));
    EXPECT_EQ (renderer.disconnects, 2);   // each typed address replaces the last

    // Counts all value models, the custom target's own among them; a fall of one shows that it
    // goes together with its parameter.
    const int anonymousModels = service.getValueModelsTree().getNumChildren();
    write (node(), "Trgt", 1);
    EXPECT_EQ (count ("CustTrgt"), 0);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), anonymousModels - 1);
    EXPECT_EQ (renderer.connects[2], "a.local");
}

// The value of MonFrmt is the renderer's index, not the place in the lookup list: 1 means 7.1.4,
// although NONE in front puts that name third.
TEST_F (TeskRendererModelTest, ReportedLayoutsBecomeTheFormatAndTheDevicesNamesAfterTheClearing)
{
    auto model = makeModel();
    clearRequests();

    renderer.report ({ "5.1", "7.1.4" }, 1);

    EXPECT_EQ ((int) value (node(), "MonFrmt"), 1);
    EXPECT_EQ (entries (4), juce::StringArray ({ "NONE", "5.1", "7.1.4" }));
    // The order matters: names go out while the flag on selector 10 is 1, then the flag drops to 0
    // and the active index follows on selector 11. A name is ASCII with a closing zero, so 5.1
    // becomes 35 2e 31 00 with length 4.
    EXPECT_EQ (writes(), (clearing() + juce::StringArray {
        "SET CUR entity=60 selector=12 channel=0 length=4 data=352e3100",
        "SET CUR entity=60 selector=12 channel=1 length=6 data=372e312e3400",
        "SET CUR entity=60 selector=10 channel=0 length=4 data=00000000",
        "SET CUR entity=60 selector=11 channel=0 length=4 data=01000000",
        // the confirmation that follows the list
        "SET CUR entity=60 selector=11 channel=0 length=4 data=01000000" }).joinIntoString ("\n").toStdString());
    EXPECT_EQ (control (60, 12, 1).substring (0, 12), "372e312e3400");
}

TEST_F (TeskRendererModelTest, TheFrontPanelsChoiceGoesToTheRendererWhoseConfirmationSetsTheFormat)
{
    renderer.report ({ "5.1", "7.1.4" }, 1);
    auto model = makeModel();
    renderer.requests.clear();

    device ("set 60 11 0 00000000");
    pollChanges();
    ASSERT_EQ (renderer.requests, std::vector<int> { 0 });

    // Confirming writes 0 into the tree. Taken for a client's choice, that write would ask the
    // renderer again and make the request count 2.
    renderer.confirm (0);
    EXPECT_EQ ((int) value (node(), "MonFrmt"), 0);
    EXPECT_EQ (renderer.requests.size(), 1u);   // not sent back
}

TEST_F (TeskRendererModelTest, AClientsFormatGoesToTheRendererAndTheDeviceFollowsOnlyItsConfirmation)
{
    renderer.report ({ "5.1", "7.1.4" }, 1);
    auto model = makeModel();
    renderer.requests.clear();
    clearRequests();

    // The write alone asks the renderer and sends the device nothing, so the device does not show
    // a layout the renderer has not taken up.
    write (node(), "MonFrmt", 0);
    EXPECT_EQ (renderer.requests, std::vector<int> { 0 });
    EXPECT_TRUE (sets().isEmpty());

    renderer.confirm (0);
    EXPECT_EQ (sets(), juce::StringArray { "SET CUR entity=60 selector=11 channel=0 length=4 data=00000000" });
}

TEST_F (TeskRendererModelTest, TheConfirmationOfAnEarlierLayoutLeavesTheLaterOneAskedForInPlace)
{
    renderer.report ({ "5.1", "7.1.4", "9.1.6" }, 0);
    auto model = makeModel();

    // The second route builds the little-endian index as text: 0, the index and 000000 give
    // 01000000 for 1, which works for single digits.
    const std::function<void (int)> askers[] = {
        [&] (int index) { write (node(), "MonFrmt", index); },
        [&] (int index) { device ("set 60 11 0 0" + juce::String (index) + "000000"); pollChanges(); },
    };

    for (const auto& ask : askers)
    {
        // Puts tree and device on layout 0 for both rounds; the first round ends on 2, where
        // asking for 2 might be no change.
        renderer.confirm (0);
        renderer.requests.clear();

        // Asked twice before the renderer answers; its answer to the first comes, then to the second.
        ask (1);
        ask (2);
        ASSERT_EQ (renderer.requests, (std::vector<int> { 1, 2 }));
        const auto shownBefore = value (node(), "MonFrmt");
        clearRequests();
        renderer.confirm (1);
        EXPECT_EQ (value (node(), "MonFrmt"), shownBefore);
        EXPECT_TRUE (requests ("selector=11").isEmpty()) << requests ("selector=11").joinIntoString ("\n");

        renderer.confirm (2);
        EXPECT_EQ ((int) value (node(), "MonFrmt"), 2);
        EXPECT_TRUE (control (60, 11, 0).startsWith ("02000000")) << control (60, 11, 0);
        EXPECT_EQ (renderer.requests.size(), 2u);
    }
}

// Two layouts carry the same name, so a search by name would find position 0 for both. The request
// must carry the written number itself.
TEST_F (TeskRendererModelTest, LayoutsThatShareADisplayNameAreChosenByPosition)
{
    renderer.report ({ "", "", "5.1" }, 1);
    auto model = makeModel();
    renderer.requests.clear();
    EXPECT_EQ ((int) value (node(), "MonFrmt"), 1);

    write (node(), "MonFrmt", 1);
    write (node(), "MonFrmt", 0);
    EXPECT_EQ (renderer.requests, (std::vector<int> { 0 }));   // 1 was the value already
    write (node(), "MonFrmt", 1);
    EXPECT_EQ (renderer.requests, (std::vector<int> { 0, 1 }));
}

TEST_F (TeskRendererModelTest, OnlyTheDevicesEightNamesAreWrittenEachCutToItsFieldOnACharacter)
{
    auto model = makeModel();
    juce::StringArray ten;

    for (int i = 0; i < 10; ++i)
        ten.add ("L" + juce::String (i));

    // 30 ASCII bytes and a two-byte character: the character would end past byte 31.
    ten.set (7, juce::String::repeatedString ("a", 30) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    clearRequests();
    renderer.report (ten, 9);

    const auto names = requests ("selector=12");
    // Eight empty names from the clearing and then eight real ones, so names[15] is the real name
    // for channel 7.
    ASSERT_EQ (names.size(), 16);
    // The name has 30 + 2 = 32 bytes. A cut at byte 31 would split the last character, so it goes
    // entirely: 30 bytes and a closing zero make length=31.
    EXPECT_TRUE (names[15].startsWith (empty8 + "7 length=31 data=" + juce::String::repeatedString ("61", 30) + "00"));
    EXPECT_EQ (requests ("selector=12 channel=8").size(), 0);
    EXPECT_EQ (entries (4).size(), 9);   // none first
    EXPECT_EQ (entries (4)[8], juce::String::repeatedString ("a", 30));

    // An active layout the device cannot show is none, at the device and in the tree.
    EXPECT_EQ ((int) value (node(), "MonFrmt"), TeskRendererModel::noLayout);
    // Active index 9 lies beyond the last device channel, 7, so ffffffff goes out instead, once
    // after the list and once as the confirmation.
    EXPECT_EQ (requests ("selector=11"), juce::StringArray ({ "SET CUR entity=60 selector=11 channel=0 length=4 data=ffffffff",
                                                               "SET CUR entity=60 selector=11 channel=0 length=4 data=ffffffff" }));
    renderer.confirm (2);
    EXPECT_EQ ((int) value (node(), "MonFrmt"), 2);
    EXPECT_EQ (control (60, 11, 0).substring (0, 8), "02000000");
}

TEST_F (TeskRendererModelTest, ALayoutAskedForThatTheRendererNeverConfirmsGoesBackWhileAConfirmedOneStays)
{
    constexpr int waitMs = 50;
    renderer.report ({ "5.1", "7.1.4" }, 1);
    auto model = makeModel (waitMs);
    renderer.requests.clear();

    const std::function<void()> askers[] = {
        [&] { write (node(), "MonFrmt", 0); },
        [&] { device ("set 60 11 0 00000000"); pollChanges(); },
    };

    for (const auto& ask : askers)
    {
        ask();
        ASSERT_EQ (renderer.requests, std::vector<int> { 0 });
        // Emptied before the wait, so the next round's check for exactly { 0 } also catches a
        // request sent by the going back itself.
        renderer.requests.clear();

        // The renderer stays at 7.1.4; so do the tree and the device, once the wait is over.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (int) value (node(), "MonFrmt") == 1 && control (60, 11, 0).startsWith ("01000000"); }))
            << (int) value (node(), "MonFrmt") << " " << control (60, 11, 0);
    }

    // Confirmed this time. Pumping for 200 ms, four times the wait, would let a wait that was
    // still running undo the choice.
    write (node(), "MonFrmt", 0);
    renderer.confirm (0);
    pumpMessagesFor (4 * waitMs);
    EXPECT_EQ ((int) value (node(), "MonFrmt"), 0);
    EXPECT_TRUE (control (60, 11, 0).startsWith ("00000000"));
}

TEST_F (TeskRendererModelTest, LayoutsGoneRemoveTheFormatAndLeaveTheDeviceCleared)
{
    renderer.report ({ "5.1" }, 0);
    auto model = makeModel();
    clearRequests();

    renderer.report ({}, -1);

    EXPECT_FALSE (param ("MonFrmt").isValid());
    EXPECT_FALSE (service.getValueModel (4));
    EXPECT_EQ (sets(), clearing());
}

TEST_F (TeskRendererModelTest, WithoutTheSystemUnitTheNodeStandsAndNothingIsAsked)
{
    renderer.layouts = { "5.1" };
    renderer.active = 0;
    clearRequests();
    // A null unit leaves no device to write to, yet the model still builds its node from the
    // stub's layouts.
    TeskRendererModel model (nullptr, state, service, synchroniser.get());

    EXPECT_EQ ((int) value (node(), "MonFrmt"), 0);
    EXPECT_TRUE (requests().isEmpty());
}

TEST_F (TeskRendererModelTest, AReportAfterTheModelIsGoneReachesNothing)
{
    renderer.report ({ "5.1", "7.1.4" }, 0);
    // Builds and destroys the model in one statement. A poll callback that outlived it would turn
    // the device's change into a request.
    makeModel().reset();
    renderer.requests.clear();

    device ("set 60 11 0 01000000");
    pollChanges();
    EXPECT_TRUE (renderer.requests.empty());
}

TEST_F (TeskRendererModelTest, AFailedReadOfTheDevicesLayoutAsksNothing)
{
    renderer.report ({ "5.1", "7.1.4" }, 0);
    auto model = makeModel();
    renderer.requests.clear();
    // Makes the model's read of selector 11 fail. The device's choice is then unknown, and no
    // request may go out on a leftover or default value.
    failNext ("direction=get entity=60 selector=11");

    device ("set 60 11 0 01000000");
    pollChanges();
    EXPECT_TRUE (renderer.requests.empty());
}
