#pragma once

#include "control_app/eq/EqPanel.h"
#include "control_app/eq/SelectedOutputPanel.h"
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterSliderAttachment.h"
#include "control_app/widgets/ParameterTextButton.h"
#include "control_app/widgets/SliderLabel.h"
#include "shared/model/devices/PropertyListener.h"

#include <functional>
#include <memory>

class EqClipboard;

/** The speaker set-up of the output selected in the main window: its room-correction EQ editor above a
    strip with the output's TRIM and DELAY and its channel's CROSSOVER (each with its ON button where the
    device has one). The knobs write through the output's own undo history, the one its EQ editor undoes.

        SpeakerSetup speaker (windowState, commandHost);
        speaker.setDevice (state, service, &clipboard);   // binds the output the window state selects

    While the channel plays calibrated coefficients ("coefMd") the five controls are locked; the LOCKED
    button lets the user unlock them until the device reports the mode again. A channel without "X" has no
    crossover: its knob, caption and ON button are hidden and TRIM and DELAY move to the middle. A control
    whose parameter the selected output lacks is left unbound. Message thread only.
*/
class SpeakerSetup : public SelectedOutputPanel
{
public:
    SpeakerSetup (const juce::ValueTree& windowState, EqPanel::CommandHost commandHost);
    ~SpeakerSetup() override;

    /** Binds the device's "State" (an invalid tree lets go of everything) and the selected output. The
        clipboard is not owned and may be null. */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service, EqClipboard* clipboard);

    /** While hidden the EQ editor gives up its key shortcuts. */
    void setHidden (bool shouldBeHidden);
    bool isHidden() const noexcept                      { return hidden; }

    /** Called by the open-in-window button; the owner opens the EQ window. */
    std::function<void()> onOpenEqWindow;

    bool hasCrossover() const noexcept                  { return crossover; }
    bool isLocked() const noexcept                      { return lockButton.getToggleState(); }

    EqPanel& getEqPanel() noexcept                      { return eqPanel; }
    ParameterSlider& getTrimSlider() noexcept           { return trimSlider; }
    ParameterSlider& getDelaySlider() noexcept          { return delaySlider; }
    ParameterSlider& getCrossoverSlider() noexcept      { return crossoverSlider; }
    ParameterTextButton& getDelayOnButton() noexcept    { return delayOnButton; }
    ParameterTextButton& getCrossoverOnButton() noexcept { return crossoverOnButton; }
    ParameterIconButton& getLockButton() noexcept       { return lockButton; }
    ExtendedDrawableButton& getOpenWindowButton() noexcept { return openWindowButton; }
    SliderLabel& getTrimLabel() noexcept                { return trimLabel; }
    SliderLabel& getDelayLabel() noexcept               { return delayLabel; }
    SliderLabel& getCrossoverLabel() noexcept           { return crossoverLabel; }

    void resized() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

private:
    void selectedOutputChanged() override;
    void bindOutputControls();
    void releaseOutputControls();
    void showCoefficientMode (bool coefficientModeOn);
    void updateLockState();
    void applyContentColours();

    shared::ValueModelServicePtr service;
    juce::ValueTree outputZero;
    EqClipboard* clipboard = nullptr;
    std::shared_ptr<juce::UndoManager> undoManager;
    bool crossover = true, hidden = false;

    ExtendedDrawableButton openWindowButton;
    EqPanel eqPanel;
    ParameterSlider trimSlider, delaySlider, crossoverSlider;
    ParameterTextButton delayOnButton { "ON" }, crossoverOnButton { "ON" };
    SliderLabel trimLabel { "TrimLabel", "TRIM" }, delayLabel { "DelayLabel", "DELAY" }, crossoverLabel { "CrossoverLabel", "CROSSOVER" };
    ParameterIconButton lockButton { "LOCKED" };

    // After the widgets they bind: they go first.
    std::unique_ptr<ParameterSliderAttachment> trimAttachment, delayAttachment, crossoverAttachment;
    std::unique_ptr<ParameterButtonAttachment> delayOnAttachment, crossoverOnAttachment;
    std::unique_ptr<shared::PropertyListener> coefficientModeListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerSetup)
};
