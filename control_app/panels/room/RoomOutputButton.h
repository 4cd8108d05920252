#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterBinding.h"
#include "shared/gui/IRoomOutputButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class RoomPanel;
class OutputWaveIndicator;

/** One speaker output in the room panel: a dot captioned with the output's name that mutes or solos the
    output, or, in set-up mode, is selected by the panel's click function.

        auto button = std::make_unique<RoomOutputButton> (panel, groupIndex, outputId, "LS");
        button->bindMute (output, service);   // the output's "Mute" and "Solo" parameters
        button->bindSolo (output, service);

    The display state mirrors both parameters and the selection: 0 plain, 1 soloed, 2 muted, 3 selected,
    4 selected and muted, 5 selected and soloed. Muted wins over soloed for an unselected output, soloed
    for a selected one. A parameter that leaves the tree reads as off from then on, so the button never
    shows the state of a device that is gone. Message thread only.
*/
class RoomOutputButton : public juce::TextButton,
                         public shared::ui::IRoomOutputButton
{
public:
    RoomOutputButton (RoomPanel& panel, int groupIndex, int outputId, const juce::String& caption);
    ~RoomOutputButton() override;

    /** Follows the "value" of the output's "Mute" (or "Solo") parameter, reading it at once; a missing
        parameter or a null service leaves the button unbound and off.
    */
    void bindMute (const juce::ValueTree& output, shared::ValueModelServicePtr service);
    void bindSolo (const juce::ValueTree& output, shared::ValueModelServicePtr service);

    /** Outside set-up mode: plain click mutes, Shift solos, Alt on a muted (soloed) output clears every
        mute (solo) of the room; Ctrl does nothing. Then the framework runs the click function.
    */
    void clicked (const juce::ModifierKeys& modifiers) override;

    /** Writes the inverse of the flag shown, through the parameter's value model, without undo. */
    void toggleMute();
    void toggleSolo();

    void setSelected (bool shouldBeSelected, juce::NotificationType notification);
    void setDisplayState (int newState);
    void setSetupMode (bool shouldBeInSetupMode);
    void setSoloDimmed (bool shouldBeDimmed);
    void setWaveIndicator (OutputWaveIndicator* indicator);

    bool isSetupMode() const noexcept             { return setupMode; }
    bool isMuted() const noexcept                 { return mutedFlag; }
    bool isSoloed() const noexcept                { return soloedFlag; }
    bool isSelected() const noexcept              { return selectedFlag; }
    bool isSelectedInSetupMode() const noexcept   { return setupMode && selectedFlag; }
    int getDisplayState() const noexcept          { return displayState; }
    int getGroupIndex() const noexcept            { return groupIndex; }
    int getOutputId() const noexcept              { return outputId; }
    OutputWaveIndicator* getWaveIndicator() const noexcept  { return waveIndicator; }

    /** The colour index a wave indicator takes for the display state and scheme (OutputWaveIndicator). */
    int getWaveColourIndex() const;

    static bool isSoloState (int state) noexcept   { return state == State::soloed || state == State::selectedSoloed; }
    static bool isMuteState (int state) noexcept   { return state == State::muted || state == State::selectedMuted; }

    // What the look-and-feel draws by.
    int getOutputState() const override     { return displayState; }
    bool isInSetupMode() const override     { return setupMode; }
    bool isSoloDimmed() const override      { return soloDimmed; }

protected:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

private:
    class ParameterLink;

    void updateWaveColour();

    void link (std::unique_ptr<ParameterLink>& parameterLink, bool& flag, const char* parameterName,
               const juce::ValueTree& output, shared::ValueModelServicePtr service);
    void showFlag (bool& flag, const juce::var& value);
    void updateDisplayState();
    static void toggle (ParameterLink* link, bool shown);

    RoomPanel& panel;
    const int groupIndex, outputId;
    int displayState = plain;
    bool mutedFlag = false, soloedFlag = false, selectedFlag = false, setupMode = false, soloDimmed = false;
    OutputWaveIndicator* waveIndicator = nullptr;
    std::unique_ptr<ParameterLink> muteLink, soloLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomOutputButton)
};
