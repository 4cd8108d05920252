/*
 * Checks the room panel as a whole: where it places outputs, how it selects one and stores that in
 * the window state, how its clear buttons come and go, and how it lets go of a device. Most tests
 * bind a fixture device's outputs, then change parameters, the tree or the panel's size and read
 * the buttons back. The expected layout is worked out separately here from area, cell size and
 * grid cell, so a change to the panel's layout rules has to be made in these helpers too.
 */
#include "tests/control_app/panels/room/RoomTestSupport.h"

#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::room;

namespace
{
    using Cell = RoomPanel::Cell;

    /** Where a room cell's item lands: tracks of u pixels spread with equal space around them (or centred),
        items u wide and u + 12 high centred in their cells. The grid has as many rows as its lowest
        item needs.
    */
    juce::Rectangle<float> expectedItem (juce::Rectangle<float> area, float u, const Cell& cell, bool centred, int rows = 7)
    {
        // For the 600 x 700 main window the area is 490 x 553 and u is 60: 490 - 300 leaves 190
        // across, 553 - 420 leaves 133 down, so the gaps are 38 and 19. Half a gap lies before the
        // first track, which therefore starts at 55 + 19 = 74 and 91 + 9.5 = 100.5.
        const auto freeX = area.getWidth() - 5.0f * u, freeY = area.getHeight() - (float) rows * u;
        const auto gapX = centred ? 0.0f : freeX / 5.0f, gapY = centred ? 0.0f : freeY / (float) rows;
        const auto startX = area.getX() + (centred ? freeX / 2.0f : gapX / 2.0f);
        const auto startY = area.getY() + (centred ? freeY / 2.0f : gapY / 2.0f);
        const auto cellX = startX + (float) cell.column * (u + gapX);
        const auto cellY = startY + (float) cell.row * (u + gapY);
        // A cell over several rows takes in the gaps between them: output 4 spans two rows, 2 x 60
        // + 19 = 139 high.
        const auto cellHeight = (float) cell.rowSpan * u + (float) (cell.rowSpan - 1) * gapY;
        // An item is 12 higher than one row, so in a single-row cell it reaches 6 beyond it above
        // and below. In the 139 high cell of output 4 it starts (139 - 72) / 2 = 33.5 down.
        return { cellX, cellY + (cellHeight - (u + 12.0f)) / 2.0f, u, u + 12.0f };
    }

    void expectNear (juce::Rectangle<int> actual, juce::Rectangle<float> expected, const juce::String& what)
    {
        // Component bounds are whole pixels while the expected ones can be fractions such as
        // 100.5, hence the tolerance of one pixel.
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0) << what;
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0) << what;
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0) << what;
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0) << what;
    }
}

TEST (RoomPanel, PlacesEachOutputIdAtItsCellOfTheRoomGrid)
{
    // Each cell is column, row and row span, the first two counted from 0. Output 4 alone covers
    // two rows, 1 and 2 of the middle column.
    const std::vector<std::pair<int, Cell>> grid {
        { 1, { 0, 0, 1 } }, { 2, { 4, 0, 1 } }, { 3, { 2, 0, 1 } }, { 4, { 2, 1, 2 } },
        { 5, { 0, 4, 1 } }, { 6, { 4, 4, 1 } }, { 7, { 0, 6, 1 } }, { 8, { 4, 6, 1 } },
        { 9, { 0, 2, 1 } }, { 10, { 4, 2, 1 } }, { 11, { 1, 1, 1 } }, { 12, { 3, 1, 1 } },
        { 13, { 1, 3, 1 } }, { 14, { 3, 3, 1 } }, { 15, { 1, 5, 1 } }, { 16, { 3, 5, 1 } }
    };

    for (const auto& [outputId, cell] : grid)
        EXPECT_EQ (RoomPanel::getRoomGridCell (outputId), std::optional<Cell> (cell)) << "output " << outputId;

    // An id without a place gives an empty optional, so a caller has to check before using the
    // cell.
    for (auto outsider : { 0, -1, 17 })
        EXPECT_FALSE (RoomPanel::getRoomGridCell (outsider).has_value()) << "output " << outsider;
}

TEST (RoomPanel, ShowsTheSixteenSpeakerOutputsButNotTheMasterOrTheHeadphones)
{
    BoundRoomPanel room;
    // The loop below reaches for sixteen buttons, so a wrong count has to end the test here.
    ASSERT_EQ (room.panel.getNumOutputButtons(), 16);

    const juce::StringArray captions { "L", "R", "C", "SUB", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR" };
    const std::vector<int> groups { 2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0 };   // the first of [2, 4] for L and R

    for (int i = 0; i < 16; ++i)
    {
        auto& button = room.button (i);
        EXPECT_EQ (button.getButtonText(), captions[i]);
        EXPECT_EQ (button.getOutputId(), i + 1);
        EXPECT_EQ (button.getGroupIndex(), groups[(size_t) i]) << captions[i];
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), speakerGroups::getColour (groups[(size_t) i])) << captions[i];
        EXPECT_EQ (shared::ui::getStyle (button), shared::ui::ButtonStyle::roomOutput);
        // Sharing one radio group makes JUCE turn the other buttons off when one is turned on,
        // which keeps a single output selected.
        EXPECT_EQ (button.getRadioGroupId(), 1);
    }
}

TEST (RoomPanel, LaysOutTheGridByItsMarginsAndShrinksTracksToANarrowPanel)
{
    // A margin of -1 leaves the margins to the panel's size; other values are taken as they are.
    // For 300 x 400 the sides are 55, the top is max (55, 52) = 55 and the bottom max (15, 32) =
    // 32, which leaves 190 x 313. Tracks shrink once the grid is narrower than 300: 60 x 190 / 300
    // = 38.
    struct Case
    {
        const char* what;
        bool title; int sideMargin, topMargin, width, height;
        juce::Rectangle<float> gridArea;
        float u;
    };

    const std::vector<Case> cases {
        // side max (55, w 5 %), top max (55, h 13 %), bottom max (15, h 8 %)
        { "main window",            true,  -1, -1,  600, 700, { 55, 91, 490, 553 }, 60.0f },
        { "main window, small",     true,  -1, -1,  300, 400, { 55, 55, 190, 313 }, 38.0f },
        { "AES routing",            false, 35, 150, 400, 600, { 35, 150, 330, 402 }, 60.0f },
        { "200 wide grid",          false, 35, 150, 270, 600, { 35, 150, 200, 402 }, 40.0f },
    };

    for (const auto& c : cases)
    {
        auto device = loadFixtureDevice();
        juce::ValueTree state ("MainWindow");
        RoomPanel panel (state, c.title, c.sideMargin, c.topMargin);
        // The size is set before the outputs are bound and not changed after, so binding itself
        // has to lay the new buttons out.
        panel.setSize (c.width, c.height);
        panel.setOutputs (outputsOf (device), device.service);

        EXPECT_EQ (panel.setupButton.isVisible(), c.title) << c.what;
        // The bounds are expected even where the button is hidden: 100 wide and 20 from the right
        // edge.
        EXPECT_EQ (panel.setupButton.getBounds(), juce::Rectangle<int> (c.width - 120, 8, 100, 32)) << c.what;

        for (int position = 0; position < 16; ++position)
        {
            juce::Rectangle<int> bounds;
            Cell cell;
            // With all sixteen outputs bound, position and output number differ by one; the bounds
            // and the cell come back through the arguments.
            ASSERT_TRUE (panel.getButtonBounds (position, bounds, cell));
            EXPECT_EQ (cell, *RoomPanel::getRoomGridCell (position + 1));
            expectNear (bounds, expectedItem (c.gridArea, c.u, cell, false), juce::String (c.what) + ", output " + juce::String (position + 1));
        }

        juce::Rectangle<int> bounds;
        Cell cell;
        // Position 16 is the first one past the last button and has to be refused.
        EXPECT_FALSE (panel.getButtonBounds (16, bounds, cell)) << c.what;

        // The badge is a square of u by u with the centre an item in its cell would have, so the
        // extra 12 of an item's height falls away.
        const auto badge = expectedItem (c.gridArea, c.u, RoomPanel::listeningPositionCell, false);
        expectNear (panel.getListeningPositionArea(), badge.withSizeKeepingCentre (c.u, c.u), juce::String (c.what) + ", badge");
    }
}

TEST (RoomPanel, ThreeOutputsGetCellsOf75CentredInTheGrid)
{
    BoundRoomPanel room;
    auto outputs = outputsOf (room.device);

    // Going from the last child down keeps the indexes still to be visited valid while children
    // are removed. The tree is the device's own, not a copy, so the bound panel sees these outputs
    // go as well.
    for (int i = outputs.getNumChildren(); --i >= 0;)
        if (! juce::Array<int> { 1, 2, 3 }.contains ((int) outputs.getChild (i)[ids::index]))
            outputs.removeChild (i, nullptr);

    room.panel.setOutputs (outputs, room.device.service);
    ASSERT_EQ (room.panel.getNumOutputButtons(), 3);
    EXPECT_EQ (room.panel.getCellSize(), 75);

    // Five tracks of 75 leave 490 - 375 = 115 across and four rows leave 553 - 300 = 253 down.
    // Centred tracks have no gaps, so the grid starts at 55 + 57.5 = 112.5 and 91 + 126.5 = 217.5,
    // and output 1 lies at 112.5, 211.5.
    const juce::Rectangle<float> area { 55, 91, 490, 553 };

    // Rows 0 to 3: the outputs' and the listening position's.
    for (int position = 0; position < 3; ++position)
        expectNear (room.button (position).getBounds(), expectedItem (area, 75.0f, *RoomPanel::getRoomGridCell (position + 1), true, 4),
                    "output " + juce::String (position + 1));
}

TEST (RoomPanel, GivesTheWindowStateItsSelectionDefaults)
{
    juce::ValueTree fresh ("MainWindow");
    // No outputs are bound here: the constructor alone has to fill in the missing properties.
    RoomPanel panel (fresh, true, -1, -1);
    EXPECT_EQ ((int) fresh["OutputSelected"], 1);
    EXPECT_EQ ((int) fresh["OutputGroupSelected"], 4);
    EXPECT_EQ ((int) fresh["OutputTypeSelected"], 4);

    juce::ValueTree kept ("MainWindow");
    kept.setProperty ("OutputSelected", 7, nullptr).setProperty ("OutputGroupSelected", 1, nullptr).setProperty ("OutputTypeSelected", 2, nullptr);
    // Properties that already exist are the user's earlier choice and have to survive the making
    // of a panel.
    RoomPanel other (kept, true, -1, -1);
    EXPECT_EQ ((int) kept["OutputSelected"], 7);
    EXPECT_EQ ((int) kept["OutputGroupSelected"], 1);
    EXPECT_EQ ((int) kept["OutputTypeSelected"], 2);
}

TEST (RoomPanel, SelectsTheStoredOutputAndResetsOneBeyondTheLast)
{
    struct Case { int stored; int selectedPosition; int storedAfter; int groupAfter; };

    // A stored 20 is beyond the sixteen outputs, so output 1 is selected and both properties go
    // back to their defaults, 1 and 4. A valid output keeps the stored group 2, even output 16,
    // whose own group is 0.
    for (const auto& c : std::vector<Case> { { 3, 2, 3, 2 }, { 20, 0, 1, 4 }, { 16, 15, 16, 2 } })
    {
        auto device = loadFixtureDevice();
        juce::ValueTree state ("MainWindow");
        state.setProperty ("OutputSelected", c.stored, nullptr).setProperty ("OutputGroupSelected", 2, nullptr);
        RoomPanel panel (state, true, -1, -1);
        std::vector<std::pair<int, int>> selections;
        // Set before the outputs are bound, because binding is what makes the one call expected
        // below.
        panel.onOutputSelected = [&] (int index, int group) { selections.push_back ({ index, group }); };
        panel.setOutputs (outputsOf (device), device.service);

        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (panel.getOutputButton (i)->isSelected(), i == c.selectedPosition) << "stored " << c.stored << ", position " << i;
            EXPECT_EQ (panel.getOutputButton (i)->getToggleState(), i == c.selectedPosition);
        }

        EXPECT_EQ ((int) state["OutputSelected"], c.storedAfter);
        EXPECT_EQ ((int) state["OutputGroupSelected"], c.groupAfter);
        ASSERT_EQ (selections.size(), 1u);
        EXPECT_EQ (selections[0].first, c.storedAfter);
        // The callback gets the group of the selected button, not the one in the window state:
        // after the reset from 20 the state holds 4, while output 1 reports 2.
        EXPECT_EQ (selections[0].second, panel.getOutputButton (c.selectedPosition)->getGroupIndex());
    }
}

TEST (RoomPanel, InSetupModeAClickSelectsTheOutputAndStoresItOutsideItOnlyMutes)
{
    BoundRoomPanel room;
    // Binding has already reported the initial selection; clearing it lets the counts below stand
    // for clicks alone.
    room.selections.clear();
    auto& ls = room.button (4);   // output 5, index 5, SIDES

    clickWith (ls);
    EXPECT_TRUE (valueOf (room.device, 5, "Mute"));
    EXPECT_EQ ((int) room.windowState["OutputSelected"], 1);
    EXPECT_TRUE (room.selections.empty());
    EXPECT_TRUE (room.button (0).isSelected());

    // Undoing the mute lets the checks below tell that the click in set-up mode adds none, and
    // makes the shown state 3 instead of 4.
    setValue (room.device, 5, "Mute", false);
    room.panel.setSetupMode (true);
    EXPECT_TRUE (ls.isSetupMode());

    clickWith (ls);
    EXPECT_EQ ((int) room.windowState["OutputSelected"], 5);
    EXPECT_EQ ((int) room.windowState["OutputGroupSelected"], 1);
    // Read by index on the next line, so the count has to be right first.
    ASSERT_EQ (room.selections.size(), 1u);
    EXPECT_EQ (room.selections[0], std::make_pair (5, 1));
    EXPECT_FALSE (valueOf (room.device, 5, "Mute"));

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (room.button (i).isSelected(), i == 4) << i;

    EXPECT_TRUE (ls.isSelectedInSetupMode());
    EXPECT_EQ (ls.getDisplayState(), 3);

    room.panel.setSetupMode (false);
    // The output stays the chosen one, but this answer needs set-up mode as well.
    EXPECT_FALSE (ls.isSelectedInSetupMode());
}

TEST (RoomPanel, ShowsTheClearButtonsWhileAnOutputIsMutedOrSoloed)
{
    // The size is given because the bounds below depend on it: a lone button is at (600 - 100) / 2
    // = 250 across and 700 - 30 - 32 = 638 down. Two of them with 20 between take 220, so they
    // start at 190 and 310.
    BoundRoomPanel room (600, 700);
    auto& clearMute = room.panel.getClearMuteButton();
    auto& clearSolo = room.panel.getClearSoloButton();
    EXPECT_FALSE (clearMute.isVisible());
    EXPECT_FALSE (clearSolo.isVisible());
    EXPECT_EQ (clearMute.getTitle(), "Clear All Mute");
    EXPECT_EQ (clearSolo.getTitle(), "Clear All Solo");

    // One muted: the clear-mute button alone, centred, its bottom 30 above the panel's.
    setValue (room.device, 2, "Mute", true);
    EXPECT_TRUE (clearMute.isVisible());
    EXPECT_FALSE (clearSolo.isVisible());
    EXPECT_EQ (clearMute.getBounds(), juce::Rectangle<int> (250, 638, 100, 32));

    // Another muted and a third soloed: both, 220 wide, mute at the left.
    setValue (room.device, 3, "Mute", true);
    setValue (room.device, 6, "Solo", true);
    EXPECT_TRUE (clearMute.isVisible());
    EXPECT_TRUE (clearSolo.isVisible());
    EXPECT_EQ (clearMute.getBounds(), juce::Rectangle<int> (190, 638, 100, 32));
    EXPECT_EQ (clearSolo.getBounds(), juce::Rectangle<int> (310, 638, 100, 32));

    // One solo dims every other output, muted or not; only output 6, at position 5, stays
    // undimmed.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (room.button (i).isSoloDimmed(), i != 5) << i;

    clickWith (clearMute);
    EXPECT_FALSE (valueOf (room.device, 2, "Mute"));
    EXPECT_FALSE (valueOf (room.device, 3, "Mute"));
    EXPECT_TRUE (valueOf (room.device, 6, "Solo"));
    EXPECT_FALSE (clearMute.isVisible());
    // With clear-mute gone the remaining button moves back to the centre.
    EXPECT_EQ (clearSolo.getBounds(), juce::Rectangle<int> (250, 638, 100, 32));

    clickWith (clearSolo);
    EXPECT_FALSE (valueOf (room.device, 6, "Solo"));
    EXPECT_FALSE (clearSolo.isVisible());

    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE (room.button (i).isSoloDimmed()) << i;

    // One announcement for each clear button pressed, although the first press unmuted two
    // outputs.
    EXPECT_EQ (room.announcements, (juce::StringArray { "All outputs unmuted", "All outputs unsoloed" }));
}

TEST (RoomPanel, ClearsEverythingWhenTheOutputsGoOrAnInvalidTreeIsGiven)
{
    // Ways to lose the outputs: three are calls on the panel, two are changes of the tree, which
    // the panel has to notice by listening. Outputs without a service count as none at all.
    const std::vector<std::pair<const char*, std::function<void (BoundRoomPanel&)>>> departures {
        { "invalid outputs",      [] (BoundRoomPanel& r) { r.panel.setOutputs ({}, r.device.service); } },
        { "no service",           [] (BoundRoomPanel& r) { r.panel.setOutputs (outputsOf (r.device), nullptr); } },
        { "outputs removed",      [] (BoundRoomPanel& r) { r.device.state.removeChild (outputsOf (r.device), nullptr); } },
        { "device removed",       [] (BoundRoomPanel& r) { r.device.device.getParent().removeChild (r.device.device, nullptr); } },
        { "clear",                [] (BoundRoomPanel& r) { r.panel.clear(); } },
    };

    for (const auto& [what, depart] : departures)
    {
        BoundRoomPanel room;
        room.createWaves();
        // A mute makes the clear button visible first, so that finding it hidden after the
        // departure means something.
        setValue (room.device, 1, "Mute", true);
        ASSERT_TRUE (room.panel.getClearMuteButton().isVisible());

        depart (room);

        EXPECT_EQ (room.panel.getNumOutputButtons(), 0) << what;
        EXPECT_EQ (room.panel.getNumWaveIndicators(), 0) << what;
        EXPECT_EQ (room.panel.getWaveManager(), nullptr) << what;
        EXPECT_FALSE (room.panel.getClearMuteButton().isVisible()) << what;
        // A meter listener left registered by the wave manager would still be called here, after
        // its manager has gone.
        room.deliverPost (std::vector<int> (16, 65535));   // nothing listens any more

        // Bound again, it shows the device afresh.
        auto again = loadFixtureDevice();
        room.panel.setOutputs (outputsOf (again), again.service);
        EXPECT_EQ (room.panel.getNumOutputButtons(), 16) << what;
    }
}

TEST (RoomPanel, DropsTheButtonOfAnOutputThatLeavesAndForgetsAParameterThatLeaves)
{
    BoundRoomPanel room;
    setValue (room.device, 3, "Mute", true);
    ASSERT_EQ (room.button (2).getDisplayState(), 2);

    // The muted output's parameter goes: it no longer shows as muted.
    auto mute = parameterOf (room.device, 3, "Mute");
    // Only the parameter is taken out of its parent; the output stays, so its button has to remain
    // and fall back to state 0.
    mute.getParent().removeChild (mute, nullptr);
    EXPECT_EQ (room.button (2).getDisplayState(), 0);
    EXPECT_FALSE (room.panel.getClearMuteButton().isVisible());

    // One output leaving drops its own button alone, unlike the removal of the whole outputs tree,
    // which empties the panel.
    outputsOf (room.device).removeChild (outputOf (room.device, 16), nullptr);
    EXPECT_EQ (room.panel.getNumOutputButtons(), 15);
}

TEST (RoomPanel, TakesTheColoursOfTheSchemeItIsDrawnIn)
{
    // The component is fetched through a function for each check, since a reference held from
    // before could outlive a button that the panel rebuilds.
    struct Case { const char* what; std::function<juce::Component& (BoundRoomPanel&)> component; int colourId; juce::uint32 dark, light; };

    const auto setup = [] (BoundRoomPanel& r) -> juce::Component& { return r.panel.setupButton; };
    const auto output = [] (BoundRoomPanel& r) -> juce::Component& { return r.button (6); };
    const std::vector<Case> cases {
        { "SETUP fill",       setup,  juce::TextButton::buttonColourId,   0xff3c3c3b, 0xff757575 },
        { "SETUP on fill",    setup,  juce::TextButton::buttonOnColourId, 0xfff2f2f2, 0xff262626 },
        { "SETUP text",       setup,  juce::TextButton::textColourOffId,  0xfff2f2f2, 0xffffffff },   // legible on the light fill
        { "SETUP on text",    setup,  juce::TextButton::textColourOnId,   0xff0c0c0c, 0xfff2f2f2 },
        { "output fill",      output, juce::TextButton::buttonColourId,   0xff343434, 0xffdadada },
        { "output caption",   output, juce::TextButton::textColourOffId,  0xffffffff, 0xff4d4d4c },
        { "output caption on", output, juce::TextButton::textColourOnId,  0xffffffff, 0xff4d4d4c },
    };

    // Declared before the room and so destroyed after it: a JUCE look-and-feel must outlive the
    // components that use it.
    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;
    BoundRoomPanel room;

    // Going from light to dark on the same panel checks that colours set for one scheme are
    // replaced by the next.
    for (auto* lf : std::vector<juce::LookAndFeel*> { &light, &dark })
    {
        room.panel.setLookAndFeel (lf);
        const auto isLight = lf == &light;

        for (const auto& c : cases)
            EXPECT_EQ (c.component (room).findColour (c.colourId), juce::Colour (isLight ? c.light : c.dark)) << c.what << (isLight ? ", light" : ", dark");
    }

    // A rebuild keeps the scheme's colours.
    room.panel.setLookAndFeel (&light);
    // Binding again makes the buttons anew, and no change of look-and-feel follows to colour them,
    // so they have to take the light scheme as they are made.
    room.panel.setOutputs (outputsOf (room.device), room.device.service);
    EXPECT_EQ (room.button (6).findColour (juce::TextButton::buttonColourId), juce::Colour (0xffdadada));
    room.panel.setLookAndFeel (nullptr);
}
