/*
 * These tests drive the control-surface processors from both ends over a fake EuCon library. A
 * fixture device supplies the value tree, build() puts the monitor and command processors on it,
 * and a test then either acts as the surface and reads the tree, or writes the tree and reads the
 * keys. Surface input arrives on the library's thread and reaches the tree through posted
 * messages, so it has to be delivered and pumped before anything is checked. Tree writes are
 * checked on the keys straight away, with no pumping between. Each test on the device calls
 * build() itself, which leaves room to change the tree before the processors see it.
 */
#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/control_surface/TavraProcessorCommand.h"

#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <optional>

using namespace tavra::test;

namespace
{
    /** The simulated TAVRA's published tree with the monitor and key-command processors on it. */
    class TavraSurfaceTest : public SurfaceTest
    {
    protected:
        void SetUp() override
        {
            // The base goes first because it creates a fresh value-model service; the fixture's
            // own service then replaces that one, so the processors look up models where the
            // fixture registered them. In the other order the base would overwrite it.
            SurfaceTest::SetUp();
            fixture = loadFixtureDevice();
            service = fixture.service;
        }

        void TearDown() override
        {
            // The base delivers outstanding events and runs posted messages, which has to happen
            // while the processors still exist. The command processor is then released before the
            // monitor, whose raw pointer it was given.
            SurfaceTest::TearDown();
            command.reset();
            monitor.reset();
        }

        // The monitor comes first because the command processor takes a pointer to it. Surface
        // events are switched on only when both exist, so neither handles input while the other is
        // still being built.
        void build()
        {
            const auto& state = fixture.state;
            monitor = std::make_unique<TavraProcessorMonitor> (state.getChildWithName ("Outputs"), state.getChildWithName ("Routers"), state, service);
            command = std::make_unique<TavraProcessorCommand> (fixture.device, state, service, nullptr, monitor.get());
            monitor->setReceivingSurfaceEvents (true);
            command->setReceivingSurfaceEvents (true);
        }

        juce::ValueTree output (int index) const    { return outputOf (fixture, index); }
        juce::ValueTree param (const juce::ValueTree& holder, const juce::String& name) const   { return findParam (holder, name, true); }

        /** The surface presses a key (its switch goes to the value) and the key's work is done. */
        void press (EuHandle key, int value = 1)
        {
            // A failed ASSERT returns from press() alone, and the calling test carries on with its
            // next line. The null check keeps a key that was not found from being passed on to the
            // fake library.
            ASSERT_NE (key, nullptr);
            ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (key, 0), value));
            ASSERT_TRUE (deliverSurfaceEvents());
        }

        /** The input-source keys by their names, and the parameter they select. */
        static std::map<std::string, EuHandle> inputSourceKeys()
        {
            std::map<std::string, EuHandle> keys;

            // Keyed by visible name, so two keys with the same name would collapse into one entry.
            // A test that depends on the full set should check the size of the map as well.
            for (const auto& [memberId, key] : fake::object (fake::findControl ("input_source")).members)
                keys[fake::object (key).visibleName] = key;

            return keys;
        }

        juce::ValueTree inputSource() const
        {
            return param (fixture.state.getChildWithName ("Routers").getChildWithProperty ("name", "DSP Router"), "Src");
        }

        // A key has two primitives that can disagree: index 0 is the switch the surface sets,
        // index 1 is the light. A press moves the switch by itself, so only the light tells that
        // the processor answered.
        static int shown (EuHandle key)   { return fake::object (fake::primitiveAt (key, 0)).currentIndex; }
        static int lit (EuHandle key)     { return fake::object (fake::primitiveAt (key, 1)).currentIndex; }

        // Checks the dark keys as well as the lit one. A name that is not in the map makes it
        // expect every light off.
        static void expectOnlyLit (const std::map<std::string, EuHandle>& keys, const std::string& litName)
        {
            for (const auto& [name, key] : keys)
                EXPECT_EQ (lit (key), name == litName ? 1 : 0) << name;
        }

        // Names keep the order in which the page yields its keys, so comparing the vectors checks
        // the order as well as the content.
        static std::vector<std::string> keyNames (const SoftKeyContainer& page)
        {
            std::vector<std::string> names;

            for (const auto& [memberId, key] : page.getKeys())
                names.push_back (fake::object (key->getHandle()).visibleName);

            return names;
        }

        // Takes a position on the page, not a profile's slot: the position gives a member id, and
        // the member id gives the key. The two numbers differ once profiles are reordered.
        EuHandle profileKey (int position) const
        {
            return command->getPage (TavraProcessorCommand::profilesPage).getKey (command->getProfileKeyMembers()[(size_t) position])->getHandle();
        }

        // Members are destroyed in reverse order, so the command processor goes before the monitor
        // it points to, and both go before the tree and service they were built on.
        FixtureDevice fixture;
        std::unique_ptr<TavraProcessorMonitor> monitor;
        std::unique_ptr<TavraProcessorCommand> command;
    };
}

TEST_F (SurfaceTest, SpeakerGroupsComeFromEachOutputsGroupIndex)
{
    juce::ValueTree outputs ("Outputs");

    // The values cover a plain number, an array and no value. In the expected map the array { 2, 4
    // } puts output 1 into two groups, and { 0, 5 } does the same for output 3. The plain 0 of
    // output 5 counts as group 0, while the plain 2 and 5 of outputs 0 and 2 place them in no
    // group.
    for (const auto& [index, groupIndex] : std::initializer_list<std::pair<int, juce::var>> {
             { 0, 2 }, { 1, juce::Array<juce::var> { 2, 4 } }, { 2, 5 }, { 3, juce::Array<juce::var> { 0, 5 } }, { 4, {} }, { 5, 0 } })
    {
        juce::ValueTree output ("Channel");
        output.setProperty ("index", index, nullptr);

        // Output 4 has a void value and so gets no property at all, which covers a channel that
        // lacks "groupIndex" rather than one that holds an empty value.
        if (! groupIndex.isVoid())
            output.setProperty ("groupIndex", groupIndex, nullptr);

        outputs.appendChild (output, nullptr);
    }

    const SpeakerGroupHelper groups (outputs);
    EXPECT_EQ (groups.getGroups(), (std::map<int, std::vector<int>> { { 0, { 3, 5 } }, { 2, { 1 } }, { 4, { 1 } }, { 5, { 3 } } }));
    EXPECT_EQ (SpeakerGroupHelper::getGroupName (2), "FRONT");
    EXPECT_EQ (SpeakerGroupHelper::getGroupName (5), "");
}

TEST_F (TavraSurfaceTest, AGroupKeyLightsOnlyWhenAllItsOutputsAreOn)
{
    build();
    const auto front = fake::findControl ("FRONT");
    ASSERT_NE (front, nullptr);
    // The monitor's map goes from group index to member id, so group 2 has to lead to the same key
    // that the surface knows as FRONT.
    EXPECT_EQ (monitor->getGroupKeyMembers().at (2), fake::object (front).memberId);

    struct Case { const char* what; std::vector<int> mutedOutputs; int light; };

    // FRONT covers outputs 1 to 3. With 1 and 3 on, output 2 is missing and the key stays dark; in
    // the last case output 4 is on as well, which must not matter because it lies outside the
    // group.
    for (const auto& c : { Case { "all on", { 1, 2, 3 }, 1 }, Case { "some on", { 1, 3 }, 0 }, Case { "none on", {}, 0 },
                           Case { "all on again", { 1, 2, 3, 4 }, 1 } })
    {
        SCOPED_TRACE (c.what);

        // The cases share one tree, so all four outputs are written each time, to 0 as well as to
        // 1. Otherwise a case would inherit what the one before it left on.
        for (const auto index : { 1, 2, 3, 4 })
            param (output (index), "Mute").setProperty ("value", std::find (c.mutedOutputs.begin(), c.mutedOutputs.end(), index) != c.mutedOutputs.end() ? 1 : 0, nullptr);

        EXPECT_EQ (shown (front), c.light);
        EXPECT_EQ (lit (front), c.light);
    }
}

TEST_F (TavraSurfaceTest, PressingAGroupKeyWritesEveryOutputOfTheGroup)
{
    build();
    // Starts from a partly muted group, so the press has to set outputs 2 and 3 while leaving
    // output 1 on. A key that toggled each output would turn output 1 off here.
    param (output (1), "Mute").setProperty ("value", 1, nullptr);
    press (fake::findControl ("FRONT"), 1);

    for (const auto index : { 1, 2, 3 })
        EXPECT_EQ ((int) param (output (index), "Mute")["value"], 1) << "output " << index;

    EXPECT_EQ ((int) param (output (4), "Mute")["value"], 0);
    EXPECT_EQ (shown (fake::findControl ("FRONT")), 1);

    // The command processor's solo keys of the same groups write "Solo".
    press (fake::findControl ("SUBS SOLO"), 1);
    EXPECT_EQ ((int) param (output (4), "Solo")["value"], 1);
    // The value of the press decides what is written: 0 switches the group's outputs off again,
    // just as 1 switched them on.
    press (fake::findControl ("FRONT"), 0);
    EXPECT_EQ ((int) param (output (2), "Mute")["value"], 0);
}

TEST_F (TavraSurfaceTest, InputSourceKeysFollowTheDspRoutersTableAndSelectOneSource)
{
    build();
    const auto combo = fake::findControl ("input_source");
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (fake::object (combo).controlId, 1);
    // Attribute "35" holds the control's role as text; the test of the master and headphone
    // controls compares the same attribute with its role numbers.
    EXPECT_EQ (fake::object (combo).attributes.at ("35"), "3");

    std::map<std::string, EuHandle> keys;

    for (const auto& [memberId, key] : fake::object (combo).members)
        keys[fake::object (key).visibleName] = key;

    // Both checks are fatal because the lines below use operator[], which would insert a null
    // handle for a missing name and hide the real cause.
    ASSERT_EQ (keys.size(), 6u);
    for (const auto* name : { "USB", "ADAT", "DANTE", "MIXER - MAIN", "MIXER - CUE A", "MIXER - CUE B" })
        ASSERT_TRUE (keys.count (name)) << name;

    EXPECT_EQ (shown (keys["USB"]), 1);
    EXPECT_EQ (shown (keys["ADAT"]), 0);

    auto source = param (fixture.state.getChildWithName ("Routers").getChildWithProperty ("name", "DSP Router"), "Src");
    press (keys["ADAT"]);
    EXPECT_EQ ((int) source["value"], 26);
    EXPECT_EQ (shown (keys["ADAT"]), 1);
    EXPECT_EQ (shown (keys["USB"]), 0);

    // Writes the tree directly, as a change that did not come from the surface. 42 is DANTE's
    // value in the router's table, so the light has to leave ADAT without any key being pressed.
    source.setProperty ("value", 42, nullptr);
    expectOnlyLit (keys, "DANTE");

    // The library's event value 0 selects nothing.
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (keys["USB"], 0), 1, 0));
    ASSERT_TRUE (deliverSurfaceEvents());
    // The USB switch itself went to 1, but the event carried 0, and the event's value is what
    // counts: the source stays on DANTE's 42.
    EXPECT_EQ ((int) source["value"], 42);
}

TEST_F (TavraSurfaceTest, AnInputSourcePressOfAMemberWithoutAKeyDarkensTheKeysAndSelectsTheTablesFormOfZero)
{
    build();
    auto keys = inputSourceKeys();
    auto source = inputSource();
    const auto lowest = source["value"];   // USB, the table's first and lowest value, which 0 is constrained to
    press (keys["DANTE"]);
    ASSERT_EQ ((int) source["value"], 42);

    const auto library = fake::object (monitor->getHandle());
    // The event is posted straight to the callback the monitor registered, since no key exists
    // through which to send it. Control 1 is the input-source control, and member 99 matches none
    // of its keys.
    fake::postEvent (library.callback, library.context, 43, 1, 99, 0, 1);
    ASSERT_TRUE (deliverSurfaceEvents());

    EXPECT_EQ (source["value"], lowest);
    // The light has to follow the value that was really written, so it moves from DANTE to USB
    // although no USB key took part.
    expectOnlyLit (keys, "USB");
}

TEST_F (TavraSurfaceTest, APressThatLeavesTheInputSourceAsItWasLeavesItsKeyLit)
{
    // The selected key pressed again, and a member without a key while the table's form of 0 (USB, its
    // lowest value) is selected: the write changes nothing, and the selected key is lit again.
    struct Case { const char* selected; std::optional<const char*> pressed; const char* name; };
    const Case cases[] { { "DANTE", "DANTE", "the selected key again" }, { "USB", std::nullopt, "a member without a key" } };

    build();
    auto keys = inputSourceKeys();
    auto source = inputSource();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        press (keys[c.selected]);
        const auto selected = source["value"];
        expectOnlyLit (keys, c.selected);

        // Without a key to press, the event is posted to the monitor's own callback for member 99
        // of the input-source control.
        if (c.pressed)
        {
            press (keys[*c.pressed]);
        }
        else
        {
            const auto library = fake::object (monitor->getHandle());
            fake::postEvent (library.callback, library.context, 43, 1, 99, 0, 1);
            ASSERT_TRUE (deliverSurfaceEvents());
        }

        // A ValueTree does not notify its listeners when a property is set to the value it already
        // has. The light therefore cannot rely on a property change to come back on after such a
        // press.
        EXPECT_EQ (source["value"], selected);
        expectOnlyLit (keys, c.selected);
        EXPECT_EQ (shown (keys[c.selected]), 1);
    }
}

TEST_F (TavraSurfaceTest, AnInputSourceKeyPressedWhileTheTreeShowsAnOlderSourceIsWrittenAndLit)
{
    build();
    auto keys = inputSourceKeys();
    auto source = inputSource();
    const auto usb = source["value"];
    press (keys["DANTE"]);

    // The press is read on the library's thread; before its write runs, the tree shows the source the
    // last write left (its echo comes while the device is being written).
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (keys["USB"], 0), 1));
    // Only the delivery is awaited here. deliverSurfaceEvents() would also run the posted write,
    // and the older source would then arrive after it instead of before it.
    ASSERT_TRUE (fake::waitUntilDelivered (waitLimitMs));
    // 26 is ADAT, neither the source last selected nor the one just pressed. The pending write
    // must still put USB over it, and the light must not stay on ADAT.
    source.setProperty ("value", 26, nullptr);
    ASSERT_TRUE (pumpPostedMessages());

    EXPECT_EQ (source["value"], usb);
    expectOnlyLit (keys, "USB");
}

TEST_F (TavraSurfaceTest, MasterAndHeadphoneControlsAreBoundUnderTheirIdsAndRoles)
{
    build();
    struct Case { const char* persistenceId; int id; int role; int output; const char* parameter; };

    // Each row gives the persistence id, control id, role, output index and parameter name.
    // Control ids run on from 3 to 9, while the roles follow no sequence and have to be listed one
    // by one.
    for (const auto& c : { Case { "master_volume", 3, 1, 0, "Vol" }, Case { "mute", 4, 4, 0, "Mute" }, Case { "dim", 5, 5, 0, "Dim" },
                           Case { "headphone_1_volume", 6, 10, 17, "Vol" }, Case { "headphone_1_mute", 7, 28, 17, "Mute" },
                           Case { "headphone_2_volume", 8, 11, 18, "Vol" }, Case { "headphone_2_mute", 9, 30, 18, "Mute" } })
    {
        SCOPED_TRACE (c.persistenceId);
        const auto control = fake::object (fake::findControl (c.persistenceId, monitor->getHandle()));
        EXPECT_EQ (control.controlId, c.id);
        EXPECT_EQ (control.attributes.at ("35"), std::to_string (c.role));
        EXPECT_EQ (fake::object (control.primitives.at (0)).visibleName, c.parameter);
    }

    const auto masterVolume = fake::findControl ("master_volume");
    EXPECT_EQ (fake::object (fake::primitiveAt (masterVolume, 1)).longTexts[0], "Master Volume");
    // The surface sends -12.4, but the tree is expected to hold exactly -12.0: the raw float is
    // fitted to the parameter's values before it is written.
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (masterVolume, 0), -12.4f));
    // Output 18 must change while 17 stays at 0, which shows that the two headphone controls with
    // the same parameter name are not bound to each other's output. Both events go through one
    // delivery.
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (fake::findControl ("headphone_2_mute"), 0), 1));
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((double) param (output (0), "Vol")["value"], -12.0);
    EXPECT_EQ ((int) param (output (18), "Mute")["value"], 1);
    EXPECT_EQ ((int) param (output (17), "Mute")["value"], 0);
}

TEST_F (TavraSurfaceTest, TheFiveSoftKeyPagesHoldTheirKeys)
{
    build();
    using P = TavraProcessorCommand;
    EXPECT_EQ (keyNames (command->getPage (P::profilesPage)),
               (std::vector<std::string> { "Profile 1", "Profile 2", "Profile 3", "Profile 4", "Load Next Profile", "Load Previous Profile" }));
    EXPECT_EQ (keyNames (command->getPage (P::monitoringPage)), (std::vector<std::string> { "Global Bypass", "Mono", "Polarity", "Reference Volume" }));
    EXPECT_EQ (keyNames (command->getPage (P::visibilityPage)), (std::vector<std::string> { "Show Monitor Window", "Show Mixer Window" }));
    EXPECT_EQ (keyNames (command->getPage (P::speakerGroupsPage)),
               (std::vector<std::string> { "HEIGHTS SOLO", "SIDES SOLO", "FRONT SOLO", "SUBS SOLO", "STEREO SOLO", "CLEAR ALL MUTE", "CLEAR ALL SOLO" }));

    const auto speakers = keyNames (command->getPage (P::speakersPage));
    // 16 speakers with a MUTE and a SOLO key each make 32, and two further keys bring the page to
    // 34. The first pair shows that MUTE comes before SOLO.
    EXPECT_EQ (speakers.size(), 16u * 2 + 2);
    EXPECT_EQ (speakers.front(), "L MUTE");
    EXPECT_EQ (speakers[1], "L SOLO");
    EXPECT_EQ (speakers.back(), "HP2 MUTE");

    // A page's enum value doubles as its control id, so reordering the enum also changes the ids
    // that the surface sees.
    for (int page = 0; page < P::numPages; ++page)
        EXPECT_EQ (fake::object (command->getPage ((P::Page) page).getHandle()).controlId, page);

    // The profile keys show the profiles' names.
    EXPECT_EQ (fake::object (profileKey (0)).attributes.at ("5"), "STUDIO A");
    EXPECT_EQ (fake::object (profileKey (2)).attributes.at ("5"), "ATMOS 7.1.4");
    EXPECT_EQ (fake::object (command->getHandle()).persistenceId, "Key Commands");
}

TEST_F (TavraSurfaceTest, MonitoringAndVisibilityKeysWriteTheirParameters)
{
    build();
    const auto state = fixture.state;
    const auto roomCorrection = state.getChildWithName ("RoomCorrection");

    press (fake::findControl ("Global Bypass"));
    EXPECT_EQ ((int) shared::tree::findChildParameter (roomCorrection, "byps")["value"], 1);
    press (fake::findControl ("Mono"));
    EXPECT_EQ ((int) param (roomCorrection.getChildWithName ("MasterInput"), "mono")["value"], 1);

    // The volume is moved to -3 first, so the -17 found after the press can only have come from
    // "RefVol".
    param (output (0), "Vol").setProperty ("value", -3.0, nullptr);
    param (state.getChildWithName ("System"), "RefVol").setProperty ("value", -17.0, nullptr);
    press (fake::findControl ("Reference Volume"));
    EXPECT_EQ ((double) param (output (0), "Vol")["value"], -17.0);

    const auto focus = param (state.getChildWithName ("ApplicationSync"), "curFocusWindow");
    // The mixer key goes first and sets 1, which makes the 0 written by the monitor key a visible
    // change.
    press (fake::findControl ("Show Mixer Window"));
    EXPECT_EQ ((int) focus["value"], 1);
    press (fake::findControl ("Show Monitor Window"));
    EXPECT_EQ ((int) focus["value"], 0);
}

TEST_F (TavraSurfaceTest, ProfileKeysStepThroughTheValidProfilesAndWrapAtBothEnds)
{
    build();
    auto curProfile = param (fixture.state.getChildWithName ("Profiles"), "CurProfile");
    const auto next = fake::findControl ("Load Next Profile");
    const auto previous = fake::findControl ("Load Previous Profile");
    // Fatal, because the steps below are counted from slot 0.
    ASSERT_EQ ((int) curProfile["value"], 0);
    EXPECT_EQ (lit (profileKey (0)), 1);

    // Valid profiles stand at positions 0, 1 and 2 (slots 0, 1, 2).
    struct Step { EuHandle key; int slot; };

    // Slots run 0, 1, 2 and back to 0 going forward, which covers the wrap at the end. Going back
    // from 0 leads to 2, which covers the wrap at the start, and the last step repeats that after
    // a full round.
    for (const auto& step : { Step { next, 1 }, Step { next, 2 }, Step { next, 0 }, Step { previous, 2 }, Step { previous, 1 },
                              Step { previous, 0 }, Step { previous, 2 } })
    {
        press (step.key);
        EXPECT_EQ ((int) curProfile["value"], step.slot);
        // Position and slot are the same number here only because the fixture's valid profiles
        // stand in slot order; they part when "profileIndex" changes.
        EXPECT_EQ (command->getCurrentPosition(), step.slot);

        for (int position = 0; position < 3; ++position)
            EXPECT_EQ (lit (profileKey (position)) == 1, position == step.slot) << "after slot " << step.slot;
    }

    // A key whose position holds no valid profile selects the next valid one after it.
    press (profileKey (1));
    EXPECT_EQ ((int) curProfile["value"], 1);
    press (fake::findControl ("Profile 4"));
    // Key 4 stands for position 3, which holds no valid profile. The search goes past the end and
    // wraps to position 0.
    EXPECT_EQ ((int) curProfile["value"], 0);

    // Another client's choice moves the light.
    curProfile.setProperty ("value", 2, nullptr);
    EXPECT_EQ (lit (profileKey (2)), 1);
    EXPECT_NE (lit (profileKey (0)), 1);
}

TEST_F (TavraSurfaceTest, WithoutAValidProfileSteppingChangesNothing)
{
    // The flags are cleared before build(), so the processors start out without a valid profile
    // instead of losing one later. The type check skips children of "Profiles" that are not
    // profiles.
    for (const auto& profile : fixture.state.getChildWithName ("Profiles"))
        if (profile.hasType ("Profile"))
            param (profile, "profileValid").setProperty ("value", 0, nullptr);

    build();
    const auto curProfile = param (fixture.state.getChildWithName ("Profiles"), "CurProfile");
    press (fake::findControl ("Load Next Profile"));
    press (fake::findControl ("Load Previous Profile"));
    EXPECT_EQ ((int) curProfile["value"], 0);
}

TEST_F (TavraSurfaceTest, ClearAllCoversEveryOutputButTheMaster)
{
    build();

    // Switches on the master's parameters too, so that the clear keys have something to leave
    // alone. Outputs that lack one of the two parameters are passed over.
    for (const auto& out : fixture.state.getChildWithName ("Outputs"))
        for (const auto* name : { "Mute", "Solo" })
            if (auto parameter = param (out, name); parameter.isValid())
                parameter.setProperty ("value", 1, nullptr);

    press (fake::findControl ("CLEAR ALL SOLO"));
    press (fake::findControl ("CLEAR ALL MUTE"));

    for (const auto& out : fixture.state.getChildWithName ("Outputs"))
    {
        const auto index = (int) out["index"];

        for (const auto* name : { "Mute", "Solo" })
        {
            if (const auto parameter = param (out, name); parameter.isValid())
            {
                // The master, index 0, must still show the 1 it was given, and any other output
                // must be back at 0. Checking after both presses also shows that neither clear
                // undoes the other.
                EXPECT_EQ ((int) parameter["value"], index == 0 ? 1 : 0) << "output " << index << " " << name;
            }
        }
    }

    // Outputs without a speaker group (the headphones) are cleared too.
    EXPECT_EQ ((int) param (output (17), "Mute")["value"], 0);
}

TEST_F (TavraSurfaceTest, ProcessorsGoneWithTheirDeviceLeaveNoLiveSurfaceObjects)
{
    build();
    const auto key = fake::findControl ("FRONT");
    // Copied while the monitor is alive, because its handle, callback and context are needed after
    // it has gone.
    const auto library = fake::object (monitor->getHandle());
    command.reset();
    monitor.reset();
    EXPECT_EQ (fake::countLive (fake::ObjectType::control), 0);
    EXPECT_EQ (fake::countLive (fake::ObjectType::primitive), 0);
    EXPECT_EQ (fake::countLive (fake::ObjectType::processor), 0);

    // Plays an event that the library sends late, to a callback whose processor no longer exists.
    // It has to be dropped: output 1 belongs to FRONT and would be muted if the press still got
    // through.
    fake::postEvent (library.callback, library.context, 43, 2, fake::object (key).memberId, 0, 1);
    ASSERT_TRUE (deliverSurfaceEvents());
    EXPECT_EQ ((int) param (output (1), "Mute")["value"], 0);
}

TEST_F (TavraSurfaceTest, ProfileKeysFollowRenamesAndReordering)
{
    build();
    const auto profiles = fixture.state.getChildWithName ("Profiles");
    // "index" is a profile's fixed slot, while "profileIndex" is its position among the keys.
    // Looking profiles up by slot keeps these variables on the same profiles through the swap
    // below.
    auto slot0 = profiles.getChildWithProperty ("index", 0);
    auto slot1 = profiles.getChildWithProperty ("index", 1);

    param (fixture.state.getChildWithName ("Profiles").getChildWithProperty ("index", 2), "name").setProperty ("value", "DOLBY ROOM", nullptr);
    EXPECT_EQ (fake::object (profileKey (2)).attributes.at ("5"), "DOLBY ROOM");

    // The current profile (slot 0) and the next one change places.
    param (slot0, "profileIndex").setProperty ("value", 1, nullptr);
    param (slot1, "profileIndex").setProperty ("value", 0, nullptr);
    EXPECT_EQ (fake::object (profileKey (0)).attributes.at ("5"), "MIX ROOM");
    EXPECT_EQ (fake::object (profileKey (1)).attributes.at ("5"), "STUDIO A");
    // "CurProfile" was not written and still names slot 0. Its position moves from 0 to 1 with the
    // swap, and the light has to move along with it.
    EXPECT_EQ (command->getCurrentPosition(), 1);
    EXPECT_EQ (lit (profileKey (1)), 1);
    EXPECT_NE (lit (profileKey (0)), 1);

    // Renaming now reaches the key of the profile's new position only.
    param (slot0, "name").setProperty ("value", "STUDIO B", nullptr);
    EXPECT_EQ (fake::object (profileKey (1)).attributes.at ("5"), "STUDIO B");
    EXPECT_EQ (fake::object (profileKey (0)).attributes.at ("5"), "MIX ROOM");
}

TEST_F (TavraSurfaceTest, SpeakerKeysSwitchTheirOutputsParameter)
{
    build();
    press (fake::findControl ("LS MUTE"));
    press (fake::findControl ("SUB SOLO"));
    // LS is output 5 and SUB is output 4. Output 6 is checked as a neighbour that must stay
    // untouched.
    EXPECT_EQ ((int) param (output (5), "Mute")["value"], 1);
    EXPECT_EQ ((int) param (output (4), "Solo")["value"], 1);
    EXPECT_EQ ((int) param (output (6), "Mute")["value"], 0);

    // Clears the mute in the tree rather than on the surface, so the light has to go out from the
    // property change alone.
    param (output (5), "Mute").setProperty ("value", 0, nullptr);
    EXPECT_EQ (lit (fake::findControl ("LS MUTE")), 0);
}
