#pragma once

#include "control_app/eq/BannerComponent.h"
#include "control_app/eq/EqCurve.h"
#include "control_app/widgets/CommandHost.h"
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterTextButton.h"
#include "control_app/widgets/SliderLabel.h"
#include "control_app/widgets/dsp/DspParameterModel.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"
#include "shared/model/devices/PropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EqClipboard;

/** The editor of one output's room-correction EQ: the channel's response curve, FREQ, GAIN and Q knobs of
    the selected band, BYPASS EQ (and BYPASS), the output's M and S, band navigation, undo and redo through
    the output's own history, and a banner in place of the controls while the output plays calibrated
    coefficients.

        EqPanel panel (false, true, { &commandManager, [&window] (auto id, auto* t) { window.setCommandTarget (id, t); } }, false);
        panel.setDevice (state, outputZero, 3, service, &clipboard);

    Two hosts: the speaker set-up (Copy, Paste, Reset and BYPASS; shortcuts suppressed while hidden) and the
    EQ window (curve labels, its own menu bar, an output selector). The panel owns the band navigation
    commands (next and previous band) through the window it is in. Its single-key shortcuts stand down
    while a text editor of its window has the keyboard focus. Message thread only.
*/
class EqPanel : public juce::Component,
                public juce::ApplicationCommandTarget,
                private juce::FocusChangeListener
{
public:
    /** How the panel reaches its window's command routing without knowing the window. */
    using CommandHost = ::CommandHost;

    /** The rectangles of the layout, in the panel's coordinates. */
    struct Areas
    {
        juce::Rectangle<int> menuBar, header, combo, controls, banner, curve;
    };

    EqPanel (bool curveLabels, bool copyPasteReset, CommandHost commandHost, bool standalone);
    ~EqPanel() override;

    /** Binds the device's "State", its output 0 (which carries "SoloAct") and one output; an invalid state
        clears the panel. The clipboard is not owned and may be null (no paste then). */
    void setDevice (const juce::ValueTree& state, const juce::ValueTree& outputZero, int outputIndex,
                    shared::ValueModelServicePtr service, EqClipboard* clipboard);

    /** Lets go of the device: nothing shown is bound any more. */
    void clear();

    /** Edits the output (and the room-correction channel) of that "index". */
    void setOutput (int outputIndex);

    /** Takes the key shortcuts away (true) or gives them back; the speaker set-up does so while hidden. */
    void setShortcutsSuppressed (bool shouldBeSuppressed);

    /** The panel's own menu bar; null unless standalone. */
    juce::MenuBarComponent* getMenuBarComponent() const noexcept   { return menuBar.get(); }

    /** Called at the end of every setOutput with the output's index and its speaker group. */
    std::function<void (int outputIndex, int groupId)> onOutputChanged;

    // What the buttons do.
    void copy();
    void paste (int pasteType);
    void reset();
    void undo();
    void redo();
    void addBand();

    /** Ctrl or the right button offers the paste types in a menu; a plain click pastes everything. */
    void showPasteMenu (const juce::ModifierKeys& modifiers);

    /** The speaker group of an output's "groupIndex": the first of a list, 2 for an empty list. */
    static int getGroupId (const juce::var& groupIndex);

    int getOutputIndex() const noexcept             { return outputIndex; }
    int getSelectedBandIndex() const noexcept       { return selectedBandIndex; }
    bool isCoefficientMode() const noexcept         { return coefficientMode; }
    bool areEqControlsAvailable() const noexcept    { return eqControlsAvailable; }
    bool areShortcutsSuppressed() const noexcept    { return shortcutsSuppressed || editorHasFocus; }
    juce::UndoManager* getUndoManager() const noexcept   { return undoManager.get(); }
    DspParameterModel* getChannelModel() const noexcept  { return channelModel.get(); }
    OutputParameterModel* getOutputModel() const noexcept { return outputModel.get(); }
    const Areas& getAreas() const noexcept          { return areas; }

    EqCurve& getCurve() noexcept                    { return curve; }
    BannerComponent& getBanner() noexcept           { return banner; }
    juce::ComboBox& getOutputCombo() noexcept       { return outputCombo; }
    ParameterSlider& getFrequencySlider() noexcept  { return frequencySlider; }
    ParameterSlider& getGainSlider() noexcept       { return gainSlider; }
    ParameterSlider& getQualitySlider() noexcept    { return qualitySlider; }
    ParameterTextButton& getBypassButton() noexcept     { return bypassButton; }
    ParameterTextButton& getEqBypassButton() noexcept   { return eqBypassButton; }
    ParameterTextButton& getMuteButton() noexcept       { return muteButton; }
    ParameterTextButton& getSoloButton() noexcept       { return soloButton; }
    ExtendedDrawableButton& getCopyButton() noexcept    { return *copyButton; }
    ExtendedDrawableButton& getPasteButton() noexcept   { return *pasteButton; }
    ExtendedDrawableButton& getResetButton() noexcept   { return *resetButton; }
    ExtendedDrawableButton& getUndoButton() noexcept    { return *undoButton; }
    ExtendedDrawableButton& getRedoButton() noexcept    { return *redoButton; }
    juce::ShapeButton& getNextBandButton() noexcept     { return nextBandButton; }
    juce::ShapeButton& getPreviousBandButton() noexcept { return previousBandButton; }
    juce::ShapeButton& getRemoveBandButton() noexcept   { return removeBandButton; }
    juce::ShapeButton& getAddBandButton() noexcept      { return addBandButton; }
    juce::Label& getBandLabel() noexcept                { return bandLabel; }

    static constexpr int initialComboWidth = 280;
    static constexpr int menuBarHeight = 23, headerHeight = 65, bannerHeight = 65, maximumControlsHeight = 120;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // juce::FocusChangeListener: single keys belong to a text editor while it has the focus.
    void globalFocusChanged (juce::Component* focusedComponent) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

private:
    void bindSelectedBand();
    void bindSlider (ParameterSlider& slider, const juce::ValueTree& band, const juce::String& name,
                     std::function<void (FilterBand&, double)> showLive);
    void setCoefficientMode (bool coefficientModeOn, bool controlsAvailable);
    bool areControlsShown() const noexcept   { return eqControlsAvailable && ! coefficientMode; }
    void updateControlVisibility();
    void computeAreas();
    void layOutControls();
    void layOutHeader();
    void updateComboWidth();
    void updateShortcuts();
    void styleToggles (juce::Colour colour);

    const bool copyPasteReset, standalone;
    CommandHost commandHost;

    juce::ValueTree state, outputZero, channel, output, addNode;
    shared::ValueModelServicePtr service;
    EqClipboard* clipboard = nullptr;
    std::shared_ptr<juce::UndoManager> undoManager;

    int outputIndex = -1;
    int selectedBandIndex = 0;
    bool coefficientMode = false, eqControlsAvailable = true;
    bool shortcutsSuppressed = false, editorHasFocus = false;

    // Shared so that a paste keeps writing through the models it began with while a band it turns into
    // another shelf type rebuilds the curve and rebinds the panel.
    std::shared_ptr<DspParameterModel> channelModel;
    std::shared_ptr<OutputParameterModel> outputModel;
    juce::ValueTree coefficientModeNode, eqControlsNode;
    std::unique_ptr<shared::PropertyListener> coefficientModeListener, eqControlsListener;

    int comboWidth = initialComboWidth;
    Areas areas;

    EqCurve curve;
    ParameterTextButton bypassButton { "BYPASS" }, eqBypassButton { "BYPASS EQ" }, muteButton { "M" }, soloButton { "S" };
    ParameterSlider frequencySlider, gainSlider, qualitySlider;
    SliderLabel frequencyLabel { "FreqLabel", "FREQ" }, gainLabel { "GainLabel", "GAIN" }, qualityLabel { "QualityLabel", "Q" };
    std::unique_ptr<ExtendedDrawableButton> copyButton, pasteButton, resetButton, undoButton, redoButton;
    juce::ShapeButton nextBandButton, previousBandButton, removeBandButton, addBandButton;
    juce::Label bandLabel { "Band Navigation", "BAND" };
    juce::ComboBox outputCombo;
    BannerComponent banner;
    std::unique_ptr<juce::MenuBarComponent> menuBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
