#pragma once

#include "control_app/panels/room/OutputWaveIndicator.h"
#include "control_app/panels/room/OutputWaveManager.h"
#include "control_app/panels/room/RoomOutputButton.h"
#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "control_app/widgets/ShownMeterRegistration.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "shared/model/devices/MeterGroupInfo.h"

#include <functional>
#include <optional>

/** The device's speaker outputs as buttons laid out like the speakers of a room seen from above, with the
    listening position in the middle, a wave over each output that carries signal, and buttons that clear
    every solo or every mute while there is one.

        RoomPanel room (windowState, true, -1, -1);   // the main window's; the AES-routing tab's: false, 35, 150
        room.onOutputSelected = [] (int index, int groupIndex) { ... };
        room.setOutputs (state.getChildWithName ("Outputs"), service);
        room.createOutputWaves (postMeters, nodeUid, deviceKey, meterClient);

    Outside set-up mode a click mutes or solos an output; in set-up mode it selects it, and the selection
    is kept in the window state ("OutputSelected", its "OutputGroupSelected"). The waves take their meters
    only while the panel can be seen (ShownMeterRegistration). When the outputs leave the tree, or are
    replaced by an invalid tree, every button, wave and meter subscription goes, so nothing of a gone
    device stays on show. Message thread only.
*/
class RoomPanel : public juce::GroupComponent
{
public:
    /** A place in the room grid, counted from 0 at the top left. */
    struct Cell
    {
        int column = 0, row = 0, rowSpan = 1;
        bool operator== (const Cell& other) const   { return column == other.column && row == other.row && rowSpan == other.rowSpan; }
    };

    /** Where an output id (1-16) stands; nothing for any other. */
    static std::optional<Cell> getRoomGridCell (int outputId);

    static constexpr Cell listeningPositionCell { 2, 3, 1 };
    static constexpr int captionHeight = 12;

    /** An invalid window state keeps no selection. Margins of 0 or less are worked out from the size. */
    RoomPanel (const juce::ValueTree& windowState, bool showTitle, int sideMargin, int topMargin);
    ~RoomPanel() override;

    /** Called with the output's "index" and group when an output is selected. */
    std::function<void (int index, int groupIndex)> onOutputSelected;

    /** Says a text to screen readers: through the program's announcer, so that tests can read it too. */
    std::function<void (const juce::String& text)> announce;

    /** Builds one button per speaker output (ids 1-16) of the "Outputs" tree; an invalid tree or a null
        service clears the panel.
    */
    void setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service);

    /** The outputs below a device's "State". */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Removes the buttons and the waves, and leaves the meter client. */
    void clear();

    /** One wave per meter of the set, over the button at the same position; replaces the earlier waves. */
    void createOutputWaves (const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid, juce::int32 deviceKey,
                            shared::MeterClient& meterClient);

    /** The watcher of the window the panel is in, whose scale the waves are rendered at; it must outlive
        the panel, or be taken back with nullptr. Applies to the next createOutputWaves.
    */
    void setScalingWatcher (ScalingWatcher* watcher) noexcept   { scalingWatcher = watcher; }

    void setSetupMode (bool shouldBeInSetupMode);
    bool isSetupMode() const noexcept   { return setupMode; }

    /** The bounds of the button at the position and the grid cell of the output id position + 1. */
    bool getButtonBounds (int position, juce::Rectangle<int>& bounds, Cell& cell) const;

    /** Unmutes (unsolos) every muted (soloed) output and says so. */
    void clearAllMutes();
    void clearAllSolos();

    /** Dims the outputs that a solo elsewhere silences, and shows the clear buttons that apply. */
    void refreshSoloMuteState();

    int getCellSize() const noexcept                   { return cellSize; }
    int getNumOutputButtons() const noexcept           { return outputButtons.size(); }
    RoomOutputButton* getOutputButton (int position) const noexcept   { return outputButtons[position]; }
    int getNumWaveIndicators() const noexcept          { return waveIndicators.size(); }
    OutputWaveIndicator* getWaveIndicator (int position) const noexcept { return waveIndicators[position]; }
    OutputWaveManager* getWaveManager() const noexcept { return waveManager.get(); }
    ParameterIconButton& getClearSoloButton() noexcept { return clearSoloButton; }
    ParameterIconButton& getClearMuteButton() noexcept { return clearMuteButton; }

    /** Where the listening-position badge's cell was laid out. */
    juce::Rectangle<int> getListeningPositionArea() const noexcept   { return listeningPositionArea; }

    /** Given its click action by the main component. */
    AccessibleTextButton setupButton { "SETUP" };

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void rebuild();
    void removeButtons();
    void removeWaves();
    void select (RoomOutputButton& button, int index, int groupIndex);
    void applyColours();
    void layOutClearButtons();
    void post (const juce::String& text);
    juce::ValueTree windowState, outputs;
    TreeDepartureWatcher outputsWatcher;
    shared::ValueModelServicePtr service;
    const bool showTitle;
    const int sideMarginSetting, topMarginSetting;
    int cellSize = 60;
    bool setupMode = false;
    juce::Grid grid;
    juce::Rectangle<int> listeningPositionArea;
    juce::OwnedArray<RoomOutputButton> outputButtons;
    juce::OwnedArray<OutputWaveIndicator> waveIndicators;
    std::unique_ptr<OutputWaveManager> waveManager;
    std::unique_ptr<ShownMeterRegistration> waveRegistration;   // gone before the manager
    ScalingWatcher* scalingWatcher = nullptr;
    ParameterIconButton clearSoloButton { "SOLO" }, clearMuteButton { "MUTE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomPanel)
};
