/*
 * Builds the mixer strips for a control surface from the tree of a simulated TAVRA and checks them
 * on a fake of the surface's library. A test first changes the fixture's tree if it needs to, then
 * calls build(), then finds controls by name from a strip's handle and reads them through
 * fake::object(). Moves made on the fake surface reach the tree's parameters once
 * deliverSurfaceEvents() has run; changes of the tree go back to the controls. The last test needs
 * no strips and checks where layout files are looked for.
 */
#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/control_surface/SurfaceNodeManager.h"
#include "shared/model/tree/TreeQuery.h"

#include "tests/support/control_app/FixtureDeviceTree.h"

using namespace tavra::test;

namespace
{
    /** The strips of the simulated TAVRA's mixer, built from its published tree. */
    class ChannelStripTest : public SurfaceTest
    {
    protected:
        void SetUp() override
        {
            SurfaceTest::SetUp();
            fixture = loadFixtureDevice();
            service = fixture.service;
            // A ValueTree is a handle to shared data, so what a test removes through mixer or
            // fixture.state is also gone from the tree that build() reads.
            mixer = fixture.state.getChildWithName ("Mixer");
        }

        void TearDown() override
        {
            // The strips were made after the base class had set up the surface, so they are
            // destroyed before it is torn down.
            strips.clear();
            SurfaceTest::TearDown();
        }

        // To be called after a test's changes to the tree, since the set of strips and their cells
        // is made here from what the tree holds.
        void build()
        {
            strips = SurfaceNodeManager::createInputChannels (SurfaceNodeManager::mainProductId, fixture.device, service);

            for (auto& strip : strips)
                strip->setReceivingSurfaceEvents (true);
        }

        // Both numbers are matched with the "index" property and not with the place among the
        // children. Mix 0 is the main mix and mix 1 is CUE A, so mixChannel (1, 0) is what the
        // first input sends to CUE A.
        juce::ValueTree mixChannel (int mixIndex, int channelIndex) const
        {
            juce::ValueTree mix, channel;
            shared::tree::findDescendantWithProperty (mixer, "Mix", "index", mixIndex, mix);
            shared::tree::findDescendantWithProperty (mix, "Channel", "index", channelIndex, channel);
            return channel;
        }

        /** The cells of a strip's knob-cell array, by member order: (visible name, texts of the display). */
        static std::vector<std::string> cellNames (EuHandle array)
        {
            std::vector<std::string> names;

            for (const auto& [memberId, cell] : fake::object (array).members)
                names.push_back (fake::object (cell).visibleName);

            return names;
        }

        // Gives the first cell of that name, or a null handle if there is none.
        static EuHandle cellNamed (EuHandle array, const std::string& name)
        {
            for (const auto& [memberId, cell] : fake::object (array).members)
                if (fake::object (cell).visibleName == name)
                    return cell;

            return nullptr;
        }

        FixtureDevice fixture;
        juce::ValueTree mixer;
        std::vector<std::unique_ptr<ExChannel>> strips;
    };
}

TEST_F (ChannelStripTest, EveryInputOfTheMainMixAndEveryCueMixIsAStrip)
{
    build();
    // The 24 inputs of the main mix come first, as strips 0 to 23, and the two cue mixes follow as
    // 24 and 25.
    ASSERT_EQ (strips.size(), 24u + 2u);

    struct Case { size_t strip; const char* name; const char* format; const char* group; int type; const char* colour; };

    for (const auto& c : { Case { 0, "Mic 1", "Mono", "Microphone", 4, "-12961222" }, Case { 2, "OPT 1", "Mono", "Optical", 4, "-14935015" },
                           Case { 24, "CUE A", "Stereo", "Mix", 6, "-15951217" }, Case { 25, "CUE B", "Stereo", "Mix", 6, "-9811783" } })
    {
        SCOPED_TRACE (c.name);
        const auto& strip = *strips[c.strip];
        const auto processor = fake::object (strip.getHandle());
        EXPECT_EQ (processor.persistenceId, "channel_" + std::to_string (c.strip));
        EXPECT_EQ (strip.getName(), c.name);
        EXPECT_EQ (processor.attributes.at ("43"), c.format);
        EXPECT_EQ (processor.attributes.at ("44"), c.group);
        EXPECT_EQ (processor.attributes.at ("79"), std::to_string (c.type));
        EXPECT_EQ (processor.attributes.at ("45"), c.colour);
        // The number shown counts from 1, the persistence id from 0: CUE A is "channel_24" and
        // shows "25".
        EXPECT_EQ (fake::object (fake::primitiveAt (fake::findControl ("number", strip.getHandle()), 0)).texts[0], std::to_string (c.strip + 1));
    }
}

TEST_F (ChannelStripTest, AnInputStripsCellsFollowItsInputStageSendsPansAndLink)
{
    // Without "boost" the remaining input cells are numbered from 0.
    auto input = fixture.state.getChildWithName ("Inputs").getChildWithProperty ("index", 1);
    // Only the input with index 1 loses its "boost", so strips[0] keeps five input cells and
    // strips[1] has four, without a gap where the missing one was.
    input.removeChild (findParam (input, "boost", false), nullptr);
    build();

    const auto first = strips[0]->getHandle();
    EXPECT_EQ (cellNames (fake::findControl ("input", first)),
               (std::vector<std::string> { "Gain Boost", "Polarity", "Gain", "Phantom Power", "Instrument Select" }));
    EXPECT_EQ (cellNames (fake::findControl ("input", strips[1]->getHandle())),
               (std::vector<std::string> { "Polarity", "Gain", "Phantom Power", "Instrument Select" }));
    EXPECT_EQ (cellNames (fake::findControl ("aux_sends", first)), (std::vector<std::string> { "Master Send", "CUE A Send", "CUE B Send" }));
    EXPECT_EQ (cellNames (fake::findControl ("pan", first)), (std::vector<std::string> { "Master Pan", "CUE A Pan", "CUE B Pan" }));
    EXPECT_EQ (cellNames (fake::findControl ("group", first)), (std::vector<std::string> { "Stereo Link" }));
    EXPECT_EQ (fake::object (fake::findControl ("top", first)).members.size(), 10u);

    const auto cueSend = cellNamed (fake::findControl ("aux_sends", first), "CUE A Send");
    const auto labels = fake::object (fake::primitiveAt (cueSend, 3));
    EXPECT_EQ (labels.longTexts[0], "CUE A");
    EXPECT_EQ (labels.texts[0], "CUEA|CUEA");
    EXPECT_EQ (fake::object (fake::primitiveAt (cueSend, 0)).ringMode, 1);
    EXPECT_EQ (fake::object (fake::primitiveAt (cellNamed (fake::findControl ("pan", first), "CUE B Pan"), 0)).ringMode, 5);
    // A light bound to a parameter has a control id of its own; an unbound one has -1, as the test
    // without input stage and link shows.
    EXPECT_EQ (fake::object (fake::findControl ("phase", first)).controlId, 8);
    EXPECT_EQ (fake::object (fake::findControl ("link", first)).controlId, 7);
}

TEST_F (ChannelStripTest, SurfaceMovesOnAStripReachItsParameters)
{
    build();
    const auto first = strips[0]->getHandle();
    // The parameters are looked up before the moves. As handles to shared data they show the new
    // values afterwards without another look.
    auto sendVolume = findParam (mixChannel (1, 0), "Vol", true);
    auto gain = findParam (fixture.state.getChildWithName ("Inputs").getChildWithProperty ("index", 0), "G", true);
    auto solo = findParam (mixChannel (0, 0), "Solo", true);
    auto cueMute = findParam (mixer.getChildWithProperty ("index", 1), "Mute", false);

    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (cellNamed (fake::findControl ("aux_sends", first), "CUE A Send"), 0), -12.0f));
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (cellNamed (fake::findControl ("input", first), "Gain"), 0), 30.0f));
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (fake::findControl ("solo", first), 0), 1));
    // Strip 24 is CUE A, so its mute has to arrive at the mix with index 1 and not at a channel of
    // the main mix.
    ASSERT_TRUE (fake::surfaceSetsInt (fake::primitiveAt (fake::findControl ("fader", strips[24]->getHandle()), 7), 1));
    ASSERT_TRUE (deliverSurfaceEvents());

    EXPECT_EQ ((double) sendVolume["value"], -12.0);
    EXPECT_EQ ((double) gain["value"], 30.0);
    EXPECT_TRUE ((bool) solo["value"]);
    EXPECT_TRUE ((bool) cueMute["value"]);

    // And the other way.
    sendVolume.setProperty ("value", -3.0, nullptr);
    // Read without delivering events first: a change of the tree reaches the control within
    // setProperty(). -3 is exact as a float, so comparing for equality is sound.
    EXPECT_EQ (fake::object (fake::primitiveAt (cellNamed (fake::findControl ("aux_sends", first), "CUE A Send"), 0)).currentFloat, -3.0f);
}

TEST_F (ChannelStripTest, EveryFaderAndKnobOfEveryStripGetsItsWholeTableAndEachLayoutsTextsAreAskedOnce)
{
    build();
    ASSERT_TRUE (loadKnobTables());

    // Entries of equal values are one layout, and must read alike (a slider's first entry reads "∞").
    std::map<std::vector<float>, std::vector<std::string>> layouts;
    int tables = 0;

    const auto check = [&] (EuHandle primitive)
    {
        // A copy, so that moving its values and texts into the map below leaves the fake's own
        // object whole.
        auto p = fake::object (primitive);

        // A control without such a table is passed over here, and is missed in the count of tables
        // further down.
        if (p.tableKind != 1)
            return;

        ++tables;
        EXPECT_EQ (p.frozen, 0) << p.number;
        // An ASSERT in a lambda leaves only the lambda, so the other tables are still checked. It
        // must come before std::equal, which takes the sizes to be the same.
        ASSERT_EQ (p.texts.size(), p.values.size()) << p.number;
        const auto layout = layouts.find (p.values);

        if (layout == layouts.end())
            layouts.emplace (std::move (p.values), std::move (p.texts));
        else
            EXPECT_TRUE (std::equal (p.texts.begin() + 1, p.texts.end(), layout->second.begin() + 1)) << p.number;
    };

    for (const auto& strip : strips)
    {
        check (fake::primitiveAt (fake::findControl ("fader", strip->getHandle()), 0));

        for (const auto* array : { "input", "aux_sends", "pan" })
            for (const auto& [memberId, cell] : fake::object (fake::findControl (array, strip->getHandle())).members)
                check (fake::primitiveAt (cell, 0));
    }

    // A fader, three sends and three pans on each input, a gain on each microphone; a fader on each cue mix.
    EXPECT_EQ (tables, 24 * 7 + 2 + 2);
    size_t entries = 0;

    for (const auto& [values, texts] : layouts)
        entries += values.size();

    // One call for each entry of each different layout, however many controls share it: two faders
    // with the same 100 values would cost 100 calls, not 200.
    EXPECT_EQ (fake::countCalls ("EuPrimitiveControlGetValueAtString"), (int) entries);
}

TEST_F (ChannelStripTest, AnInputWithoutInputStageOrLinkGetsPlainSectionsAndUnboundLights)
{
    auto inputs = fixture.state.getChildWithName ("Inputs");
    // Strip 0 loses its whole input stage here and its stereo link below, both before build(),
    // while the channel itself stays in the mix and so still gets a strip.
    inputs.removeChild (inputs.getChildWithProperty ("index", 0), nullptr);
    juce::ValueTree mainMix;
    shared::tree::findDescendantWithProperty (mixer, "Mix", "index", 0, mainMix);
    auto pair = mainMix.getChild (0);
    pair.removeChild (findParam (pair, "StereoLink", false), nullptr);
    build();

    const auto first = strips[0]->getHandle();
    // The section must still exist, only without attribute 88. The null check comes first, so a
    // missing section fails the test instead of being looked up.
    EXPECT_EQ (fake::findControl ("input", first) != nullptr && ! fake::object (fake::findControl ("input", first)).attributes.count ("88"), true);
    const auto topCell1 = fake::object (fake::object (fake::findControl ("top", first)).members.at (2));
    EXPECT_EQ (topCell1.attributes.at ("88"), "Avid.Chan.Input");
    EXPECT_EQ (fake::object (fake::findControl ("phase", first)).controlId, -1);
    EXPECT_EQ (fake::object (fake::findControl ("link", first)).controlId, -1);
    // "Stereo Link" was the only cell of this section, so without the link it stays empty.
    EXPECT_TRUE (fake::object (fake::findControl ("group", first)).members.empty());
}

TEST_F (SurfaceTest, TheLayoutFileOfADeviceNameStaysInTheResourcesFolder)
{
    // The folder lies beside the one that holds the program: for /x/bin/tests it is /x/resources.
    const auto resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile ("resources");
    EXPECT_EQ (SurfaceNodeManager::findLayoutFile ("TAVRA"), resources.getChildFile ("TAVRA.xml"));
    // Only the folder is compared: whatever file name is made of such a device name, the path must
    // not climb out through "..".
    EXPECT_EQ (SurfaceNodeManager::findLayoutFile ("../../etc/passwd").getParentDirectory(), resources);
}
