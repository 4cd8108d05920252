/*
 * Builds a button for each output with a place in the room grid, lays the buttons out, and keeps
 * selection, solo dimming, clear buttons and waves in step with them. setOutputs() starts a
 * watcher that calls rebuild() when outputs come or go and clear() when the whole tree leaves.
 * Buttons report mute and solo changes to refreshSoloMuteState(), which recounts and lays out
 * again, so a layout can run in the middle of a rebuild. Waves are matched to buttons by position
 * and survive a rebuild. Grid items and buttons hold bare pointers to what the panel owns, which
 * fixes the order in which things are taken down.
 */
#include "control_app/panels/room/RoomPanel.h"

#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/tree/TreeIds.h"

#include <array>

namespace
{
    namespace ids = shared::treeIds;

    // Property names in the window state. The first two are written as a pair, so that the stored
    // group belongs to the stored output; the third only receives its default here.
    const juce::Identifier outputSelected { "OutputSelected" };
    const juce::Identifier outputGroupSelected { "OutputGroupSelected" };
    const juce::Identifier outputTypeSelected { "OutputTypeSelected" };

    // Stored selections count from 1, whereas positions in outputButtons count from 0, hence the
    // "selected - 1" in rebuild().
    constexpr int firstOutput = 1, noGroupSelected = 4, defaultOutputType = 4;
    constexpr int outputRadioGroup = 1;
    constexpr int columns = 5;
    constexpr int normalCellSize = 60, sparseCellSize = 75;   // fewer than four outputs get larger cells
    constexpr int clearButtonWidth = 100, clearButtonHeight = 32, clearButtonGap = 20, clearButtonsAboveBottom = 30;

    // By output id - 1; output 4, the subwoofer, spans two rows below the centre.
    constexpr std::array<RoomPanel::Cell, 16> roomGrid { {
        { 0, 0, 1 }, { 4, 0, 1 }, { 2, 0, 1 }, { 2, 1, 2 }, { 0, 4, 1 }, { 4, 4, 1 }, { 0, 6, 1 }, { 4, 6, 1 },
        { 0, 2, 1 }, { 4, 2, 1 }, { 1, 1, 1 }, { 3, 1, 1 }, { 1, 3, 1 }, { 3, 3, 1 }, { 1, 5, 1 }, { 3, 5, 1 }
    } };

    // A circled cross, drawn white so that the icon button can recolour it.
    const char* const clearIconSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
        "<circle cx=\"12\" cy=\"12\" r=\"10\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\"/>"
        "<path d=\"M8 8 L16 16 M16 8 L8 16\" stroke=\"#ffffff\" stroke-width=\"2\" stroke-linecap=\"round\"/>"
        "</svg>";

    // A colour id with its ARGB value for the dark and for the light theme.
    struct SchemeColour
    {
        int colourId;
        juce::uint32 dark, light;
    };

    constexpr std::array<SchemeColour, 4> setupButtonColours { {
        { juce::TextButton::buttonColourId,   0xff3c3c3b, 0xff757575 },
        { juce::TextButton::buttonOnColourId, 0xfff2f2f2, 0xff262626 },
        { juce::TextButton::textColourOffId,  0xfff2f2f2, 0xffffffff },   // light: 0xfff2f2f2 reads at only 4.1:1
        { juce::TextButton::textColourOnId,   0xff0c0c0c, 0xfff2f2f2 }
    } };

    // The "on" colour is left out on purpose: it is the speaker group's colour, set for each
    // button in rebuild(), and a theme change must not overwrite it.
    constexpr std::array<SchemeColour, 3> outputButtonColours { {
        { juce::TextButton::buttonColourId,   0xff343434, 0xffdadada },
        { juce::TextButton::textColourOffId,  0xffffffff, 0xff4d4d4c },
        { juce::TextButton::textColourOnId,   0xffffffff, 0xff4d4d4c }
    } };

    template <size_t size>
    void applySchemeColours (juce::Component& component, const std::array<SchemeColour, size>& colours, bool light)
    {
        for (const auto& c : colours)
            component.setColour (c.colourId, juce::Colour (light ? c.light : c.dark));
    }

    /** The first of several groups, 0 for none listed. */
    int readGroupIndex (const juce::var& groupIndex)
    {
        // A list of 2 and 5 gives 2. A missing property is a void var, which converts to 0 below.
        if (const auto* list = groupIndex.getArray())
            return list->isEmpty() ? 0 : (int) list->getFirst();

        return (int) groupIndex;
    }

    juce::GridItem::StartAndEndProperty span (int first, int count)
    {
        return { juce::GridItem::Property (first + 1), juce::GridItem::Property (first + 1 + count) };
    }

    juce::GridItem placedAt (juce::GridItem item, const RoomPanel::Cell& cell)
    {
        item.row = span (cell.row, cell.rowSpan);
        item.column = span (cell.column, 1);
        return item;
    }
}

// Id 4 gives column 2, row 1 and a span of two rows. Ids outside the table give nothing, and
// rebuild() then makes no button for them.
std::optional<RoomPanel::Cell> RoomPanel::getRoomGridCell (int outputId)
{
    if (outputId < 1 || outputId > (int) roomGrid.size())
        return std::nullopt;

    return roomGrid[(size_t) outputId - 1];
}

RoomPanel::RoomPanel (const juce::ValueTree& state, bool title, int sideMargin, int topMargin)
    : windowState (state), showTitle (title), sideMarginSetting (sideMargin), topMarginSetting (topMargin)
{
    setText (showTitle ? "ROOM" : "");
    setName ("RoomPanel");
    setTitle ("Room");
    setFocusContainerType (FocusContainerType::focusContainer);
    // Can be replaced by the owner; post() falls back to JUCE's own announcement if it is set to
    // null.
    announce = [] (const juce::String& text) { AccessibilityModelAnnouncer::getInstance().announce (text); };

    grid.justifyItems = juce::Grid::JustifyItems::center;
    grid.alignItems = juce::Grid::AlignItems::center;

    shared::ui::setStyle (setupButton, shared::ui::ButtonStyle::pill);
    setupButton.setTitle ("Setup");
    addChildComponent (setupButton);
    setupButton.setVisible (showTitle);

    const auto setUpClearButton = [this] (ParameterIconButton& button, const char* accessibleTitle, std::function<void()> action)
    {
        shared::ui::setStyle (button, shared::ui::ButtonStyle::pill);
        button.setIcon (clearIconSvg, juce::Colours::white, 1.0f);
        button.setTitle (accessibleTitle);
        button.onClick = std::move (action);
        // Added hidden; refreshSoloMuteState() shows the button once there is something to clear.
        addChildComponent (button);
    };

    setUpClearButton (clearSoloButton, "Clear All Solo", [this] { clearAllSolos(); });
    setUpClearButton (clearMuteButton, "Clear All Mute", [this] { clearAllMutes(); });

    // The tree refers to data shared with the caller, so these defaults land in the caller's
    // window state, without undo. A selection already stored there is kept.
    if (windowState.isValid())
    {
        if (! windowState.hasProperty (outputSelected))
        {
            windowState.setProperty (outputSelected, firstOutput, nullptr);
            windowState.setProperty (outputGroupSelected, noGroupSelected, nullptr);
        }

        if (! windowState.hasProperty (outputTypeSelected))
            windowState.setProperty (outputTypeSelected, defaultOutputType, nullptr);
    }

    applyColours();
}

// The take-down is done here, while every member is still alive, because a button whose mute or
// solo was on calls refreshSoloMuteState() as its parameters are let go of. The watcher is stopped
// before the buttons go, so it cannot call back into a panel being destroyed.
RoomPanel::~RoomPanel()
{
    removeWaves();
    outputsWatcher.stop();
    removeButtons();
}

void RoomPanel::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr valueModels)
{
    // A state without outputs yields an invalid tree, which clears the panel.
    setOutputs (state.getChildWithName (ids::Outputs), std::move (valueModels));
}

void RoomPanel::setOutputs (const juce::ValueTree& newOutputs, shared::ValueModelServicePtr valueModels)
{
    if (! newOutputs.isValid() || valueModels == nullptr)
    {
        clear();
        return;
    }

    outputs = newOutputs;
    service = std::move (valueModels);

    // An output that goes takes its button with it; the outputs or the device going clears everything.
    outputsWatcher.watch (outputs, [this] { clear(); }, [this] (const juce::ValueTree& parent)
    {
        // Only outputs added to or removed from the list itself call for new buttons; changes
        // deeper down are left to each button's parameter links.
        if (parent == outputs)
            rebuild();
    });

    rebuild();
}

void RoomPanel::clear()
{
    outputsWatcher.stop();
    outputs = {};
    service = nullptr;
    // Before the buttons, since it goes through them to take the waves off.
    removeWaves();
    removeButtons();
    // The items hold bare pointers to the buttons just deleted, so they must go before the next
    // layout, which refreshSoloMuteState() below sets off.
    grid.items.clear();
    listeningPositionArea = {};
    refreshSoloMuteState();
}

void RoomPanel::removeButtons()
{
    // Their parameters are let go of first, so no button reports to a panel half emptied.
    for (auto* button : outputButtons)
    {
        // An invalid tree binds nothing, so a flag that was on turns off and the panel recounts
        // while all its buttons still exist.
        button->bindMute ({}, nullptr);
        button->bindSolo ({}, nullptr);
    }

    outputButtons.clear();
}

// Works from the user to the used: the registration refers to the manager, and the buttons point
// to the indicators, so both let go before those are deleted.
void RoomPanel::removeWaves()
{
    waveRegistration.reset();

    for (auto* button : outputButtons)
        button->setWaveIndicator (nullptr);

    waveIndicators.clear();
    waveManager.reset();
}

// Replaces all buttons and restores the stored selection. Existing waves are kept: deleting a
// button only detaches its child indicator, which is hung on the new button at the same position
// further down.
void RoomPanel::rebuild()
{
    removeButtons();
    cellSize = normalCellSize;
    grid.justifyContent = juce::Grid::JustifyContent::spaceAround;
    grid.alignContent = juce::Grid::AlignContent::spaceAround;
    grid.items.clear();

    for (const auto& child : outputs)
    {
        const auto index = (int) child[ids::index];
        // Outputs without an id of their own are placed by their index.
        const auto outputId = child.hasProperty (ids::outputId) ? (int) child[ids::outputId] : index;
        const auto cell = getRoomGridCell (outputId);

        if (! cell.has_value())
            continue;

        const auto groupIndex = readGroupIndex (child[ids::groupIndex]);
        auto* button = outputButtons.add (std::make_unique<RoomOutputButton> (*this, groupIndex, outputId, child[ids::name].toString()));
        button->setRadioGroupId (outputRadioGroup, juce::dontSendNotification);
        button->setDisplayState (RoomOutputButton::plain);
        // Runs after clicked(), and does nothing outside set-up mode. The selection stores the
        // output's index, not the id that decides its place in the grid.
        button->onClick = [this, button, index, groupIndex] { select (*button, index, groupIndex); };
        button->setSetupMode (setupMode);
        // Binding reads the value at once and may call refreshSoloMuteState(), so the button has
        // to be in outputButtons already to be counted.
        button->bindMute (child, service);
        button->bindSolo (child, service);
        button->setColour (juce::TextButton::buttonOnColourId, speakerGroups::getColour (groupIndex));
        shared::ui::setStyle (*button, shared::ui::ButtonStyle::roomOutput);
        addAndMakeVisible (button);
        grid.items.add (placedAt (juce::GridItem (*button), *cell));
    }

    refreshSoloMuteState();

    auto selected = windowState.isValid() ? (int) windowState.getProperty (outputSelected, firstOutput) : firstOutput;

    // A stored 8 on a device with two outputs falls back to output 1, in the window state too.
    // With no buttons at all the stored choice is left alone.
    if (! outputButtons.isEmpty() && selected > outputButtons.size())
    {
        if (windowState.isValid())
        {
            windowState.setProperty (outputSelected, firstOutput, nullptr);
            windowState.setProperty (outputGroupSelected, noGroupSelected, nullptr);
        }

        selected = firstOutput;
    }

    // The stored number is taken as position + 1 among the buttons; OwnedArray gives nullptr for a
    // position out of range. The callback runs on each rebuild that finds a button, in set-up mode
    // or not, with the group of the new button and not the stored one.
    if (auto* button = outputButtons[selected - 1])
    {
        button->setSelected (true, juce::dontSendNotification);

        if (onOutputSelected != nullptr)
            onOutputSelected (selected, button->getGroupIndex());
    }

    applyColours();

    for (int i = 0; i < waveIndicators.size(); ++i)
    {
        // Indicators beyond the number of buttons stay in the array without a parent, ready for a
        // later rebuild.
        if (auto* button = outputButtons[i])
        {
            button->setWaveIndicator (waveIndicators[i]);
            waveIndicators[i]->setColourIndex (button->getWaveColourIndex());
        }
    }

    // Must be the last item, because resized() reads the listening position from the end of the
    // list.
    grid.items.add (placedAt (juce::GridItem(), listeningPositionCell));

    if (outputButtons.size() < 4)
    {
        grid.justifyContent = juce::Grid::JustifyContent::center;
        grid.alignContent = juce::Grid::AlignContent::center;
        cellSize = sparseCellSize;
    }

    // Layouts set off while the buttons were being bound used an incomplete grid and the normal
    // cell size; this one replaces their result.
    resized();
    repaint();
}

void RoomPanel::select (RoomOutputButton& button, int index, int groupIndex)
{
    if (! setupMode)
        return;

    if (windowState.isValid())
    {
        // The group is written first, so a listener reacting to the new output already finds its
        // group beside it.
        windowState.setProperty (outputGroupSelected, groupIndex, nullptr);
        windowState.setProperty (outputSelected, index, nullptr);
    }

    if (onOutputSelected != nullptr)
        onOutputSelected (index, groupIndex);

    // Every button is visited, since the radio group alone would leave the selected display state
    // on the previous one.
    for (auto* other : outputButtons)
        other->setSelected (other == &button, juce::dontSendNotification);
}

void RoomPanel::setSetupMode (bool shouldBeInSetupMode)
{
    if (shouldBeInSetupMode == setupMode)
        return;

    setupMode = shouldBeInSetupMode;

    for (auto* button : outputButtons)
        button->setSetupMode (setupMode);
}

// Answers false and leaves both results untouched when there is no button at the position; the
// cell also stays as it was for positions past the sixteenth.
bool RoomPanel::getButtonBounds (int position, juce::Rectangle<int>& bounds, Cell& cell) const
{
    const auto* button = outputButtons[position];

    if (button == nullptr)
        return false;

    bounds = button->getBounds();

    if (const auto entry = getRoomGridCell (position + 1))
        cell = *entry;

    return true;
}

void RoomPanel::clearAllMutes()
{
    for (auto* button : outputButtons)
        if (button->isMuted())
            button->toggleMute();

    post ("All outputs unmuted");
}

void RoomPanel::clearAllSolos()
{
    for (auto* button : outputButtons)
        if (button->isSoloed())
            button->toggleSolo();

    post ("All outputs unsoloed");
}

void RoomPanel::post (const juce::String& text)
{
    if (announce != nullptr)
        announce (text);
    else
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

// Takes two passes, as no output can be dimmed before it is known whether any is soloed. With
// output 1 soloed and output 2 plain, 2 is dimmed and 1 is not; with no solo, none is. An
// unselected output both muted and soloed counts as muted only, following its display state.
void RoomPanel::refreshSoloMuteState()
{
    auto anySoloed = false, anyMuted = false;

    for (const auto* button : outputButtons)
    {
        anySoloed = anySoloed || RoomOutputButton::isSoloState (button->getDisplayState());
        anyMuted = anyMuted || RoomOutputButton::isMuteState (button->getDisplayState());
    }

    for (auto* button : outputButtons)
        button->setSoloDimmed (anySoloed && ! RoomOutputButton::isSoloState (button->getDisplayState()));

    clearSoloButton.setVisible (anySoloed);
    clearMuteButton.setVisible (anyMuted);
    // Comes after the visibility changes, because the row of clear buttons is laid out for those
    // visible.
    resized();
    repaint();
}

void RoomPanel::createOutputWaves (const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid, juce::int32 deviceKey,
                                   shared::MeterClient& client)
{
    // The earlier registration refers to the manager about to be replaced, so it has to go first.
    removeWaves();

    // The same 0.3 of a cell that resized() gives an indicator: 18 pixels for a cell of 60, 22 for
    // one of 75.
    const auto side = (int) ((float) cellSize * 0.3f);
    waveManager = std::make_unique<OutputWaveManager> (meterSet.key, nodeUid, deviceKey, juce::Rectangle<int> (side, side),
                                                       25, 0.25f, scalingWatcher);
    waveRegistration = std::make_unique<ShownMeterRegistration> (*this, client, *waveManager);

    for (int i = 0; i < meterSet.count; ++i)
    {
        auto* indicator = waveIndicators.add (waveManager->createIndicator());

        if (auto* button = outputButtons[i])
        {
            indicator->setColourIndex (button->getWaveColourIndex());
            button->setWaveIndicator (indicator);
        }
    }

    // New indicators have no bounds until a layout centres them in their buttons.
    resized();
}

void RoomPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    setupButton.setBounds (w - 120, 8, 100, 32);

    // In a panel of 800 by 600 with automatic margins, 5% of the width is only 40, so 55 applies;
    // the top takes 78 and the bottom 48, which leaves a grid area of 690 by 474.
    const auto sideMargin = sideMarginSetting > 0 ? sideMarginSetting : juce::jmax (55, (int) (w * 0.05));
    const auto topMargin = topMarginSetting > 0 ? topMarginSetting : juce::jmax (55, (int) (h * 0.13));
    const auto bottomMargin = juce::jmax (15, (int) (h * 0.08));
    const juce::Rectangle<int> gridArea (sideMargin, topMargin, juce::jmax (0, w - 2 * sideMargin),
                                         juce::jmax (0, juce::jmax (0, h - topMargin) - bottomMargin));

    // Cells shrink to fit five columns but never grow: a grid area 240 wide gives 60 * 240 / 300 =
    // 48. The height plays no part.
    const auto u = (float) cellSize * juce::jmin (1.0f, (float) gridArea.getWidth() / (float) (columns * cellSize));
    grid.autoRows = grid.autoColumns = juce::Grid::TrackInfo (juce::Grid::Px (u));

    for (auto& item : grid.items)
    {
        item.width = u;
        // A button is taller than its row by the caption; the listening position has no component
        // and stays square. Items are centred in their cells, so the excess is shared above and
        // below.
        item.height = item.associatedComponent != nullptr ? u + (float) captionHeight : u;
    }

    if (! grid.items.isEmpty())
    {
        // Sets the bounds of the buttons themselves, so the indicators inside them can only be
        // placed afterwards.
        grid.performLayout (gridArea);
        listeningPositionArea = grid.items.getLast().currentBounds.toNearestInt();
    }

    const auto t = (int) (u * 0.3f);

    for (auto* button : outputButtons)
    {
        auto* indicator = button->getWaveIndicator();

        if (indicator == nullptr)
            continue;

        // Centred on the output's circle, within the button that holds it.
        const auto b = button->getLocalBounds();
        // The caption's height is taken off first, to centre on the dot and not on the whole
        // button: a button of 60 by 72 with a wave of 18 gives x = 21 and y = 21.
        const auto y = juce::jmax (0, (b.getHeight() - captionHeight - t) / 2);
        indicator->setBounds ((b.getWidth() - t) / 2, y, t, t);
    }

    if (waveManager != nullptr)
        waveManager->surroundingsChanged();

    layOutClearButtons();
}

// Centres whichever clear buttons are visible in one row near the bottom. In a panel of 800 by
// 600, two make a row of 220 at x = 290, y = 538, with mute at 290 and solo at 410; a single one
// stands at x = 350.
void RoomPanel::layOutClearButtons()
{
    const auto muteShown = clearMuteButton.isVisible(), soloShown = clearSoloButton.isVisible();
    const auto shown = (muteShown ? 1 : 0) + (soloShown ? 1 : 0);

    if (shown == 0)
        return;

    const auto rowWidth = clearButtonWidth * shown + (shown == 2 ? clearButtonGap : 0);
    juce::Rectangle<int> row ((getWidth() - rowWidth) / 2, juce::jmax (0, getHeight() - clearButtonsAboveBottom - clearButtonHeight),
                              rowWidth, clearButtonHeight);

    if (shown == 2)
    {
        clearMuteButton.setBounds (row.removeFromLeft (clearButtonWidth));
        clearSoloButton.setBounds (row.removeFromRight (clearButtonWidth));
    }
    else
    {
        (muteShown ? clearMuteButton : clearSoloButton).setBounds (row);
    }
}

void RoomPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (shared::ui::panelBackgroundColourId));
    juce::GroupComponent::paint (g);

    // The listening position is drawn only with the look-and-feel that has the icon, and only
    // while there are outputs around it. A cell of 60 gives the icon a box about 42 wide and 72
    // high.
    if (auto* lf = dynamic_cast<shared::ui::TeskLookAndFeel*> (&getLookAndFeel()); lf != nullptr && ! outputButtons.isEmpty())
    {
        const auto cell = listeningPositionArea.toFloat();
        lf->drawUserIcon (g, cell.withSizeKeepingCentre (cell.getWidth() * 0.7f, cell.getHeight() * 1.2f), 0);
    }
}

void RoomPanel::lookAndFeelChanged()
{
    juce::GroupComponent::lookAndFeelChanged();
    applyColours();
}

// Called again by rebuild(), since new buttons start without these colours. Any look-and-feel
// other than TeskLookAndFeel counts as dark. A changed colour reaches each output button's
// colourChanged(), which also brings its wave colour up to date.
void RoomPanel::applyColours()
{
    const auto* lf = dynamic_cast<shared::ui::TeskLookAndFeel*> (&getLookAndFeel());
    const auto light = lf != nullptr && lf->isLightTheme();

    applySchemeColours (setupButton, setupButtonColours, light);

    for (auto* button : outputButtons)
        applySchemeColours (*button, outputButtonColours, light);
}
