/*
 * Combines an output's mute and solo parameters with its selection into one display state, and
 * turns clicks into parameter writes. A click leaves the flags alone: toggle() writes through a
 * ParameterLink, and the value comes back through showFlag(), which sets the flag, then the
 * display state, then has the panel recount its solos and mutes. The wave's colour is derived from
 * the same flags and state, so each change to them ends in updateWaveColour(). The button only
 * points to its wave indicator; the panel owns it.
 */
#include "control_app/panels/room/RoomOutputButton.h"

#include "control_app/panels/room/OutputWaveIndicator.h"
#include "control_app/panels/room/RoomOutputAccessibilityHandler.h"
#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/room/OutputWaveManager.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/gui/colours/TextContrast.h"

/** One of the button's two parameters, let go of when it leaves the tree. */
class RoomOutputButton::ParameterLink : public ParameterAttachment
{
public:
    using Callback = std::function<void (const juce::var&)>;

    ParameterLink (const juce::ValueTree& output, const juce::String& parameterName,
                   shared::ValueModelServicePtr service, Callback callback)
        : ParameterAttachment (output, parameterName, std::move (service)), onValue (std::move (callback))
    {
        // Attached here and not by the base class, because a virtual call made while the base is
        // being constructed would not reach the overrides below or find binding and onValue alive.
        attach();
    }

    ~ParameterLink() override
    {
        // The button is going: it must not hear the parameter read as off.
        onValue = nullptr;
        detach();
    }

    void write (const juce::var& value)   { binding.write (value); }

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override
    {
        binding.bind (node, service, [this] (const juce::var& value)
        {
            if (onValue != nullptr)
                onValue (value);
        });
    }

    void unbind() override
    {
        // The binding is cleared first, so the off reported next is the last value the button
        // hears from this parameter.
        binding.clear();

        if (onValue != nullptr)
            onValue (false);
    }

    ParameterBinding binding;
    Callback onValue;
};

RoomOutputButton::RoomOutputButton (RoomPanel& owner, int group, int id, const juce::String& caption)
    : juce::TextButton (caption), panel (owner), groupIndex (group), outputId (id)
{
}

RoomOutputButton::~RoomOutputButton() = default;

void RoomOutputButton::bindMute (const juce::ValueTree& output, shared::ValueModelServicePtr service)
{
    link (muteLink, mutedFlag, "Mute", output, std::move (service));
}

void RoomOutputButton::bindSolo (const juce::ValueTree& output, shared::ValueModelServicePtr service)
{
    link (soloLink, soloedFlag, "Solo", output, std::move (service));
}

void RoomOutputButton::link (std::unique_ptr<ParameterLink>& parameterLink, bool& flag, const char* parameterName,
                             const juce::ValueTree& output, shared::ValueModelServicePtr service)
{
    // The old link goes without reporting, so the flag keeps its former value until the new link
    // delivers one or the check below turns it off. The callback may run while the new link is
    // still being constructed, so showFlag() must not use muteLink or soloLink.
    parameterLink.reset();
    parameterLink = std::make_unique<ParameterLink> (output, parameterName, std::move (service),
                                                     [this, &flag] (const juce::var& v) { showFlag (flag, v); });

    if (! parameterLink->isBound())
        showFlag (flag, false);
}

void RoomOutputButton::showFlag (bool& flag, const juce::var& value)
{
    const auto on = static_cast<bool> (value);

    // Without a change there is nothing to redraw, and the panel is spared a recount and a new
    // layout.
    if (on == flag)
        return;

    flag = on;
    // Must come before the panel's refresh, which counts solos and mutes by each button's display
    // state and not by its flags.
    updateDisplayState();
    panel.refreshSoloMuteState();
}

void RoomOutputButton::clicked (const juce::ModifierKeys& modifiers)
{
    if (panel.isSetupMode() || modifiers.isCtrlDown())
        return;

    const auto shift = modifiers.isShiftDown(), alt = modifiers.isAltDown();
    auto toggled = false;

    if (! shift && ! alt)
    {
        toggleMute();
        toggled = true;
    }
    else if (shift && ! alt)
    {
        toggleSolo();
        toggled = true;
    }

    // Alt alone on an output both muted and soloed clears both kinds. With Shift and Alt together
    // only the solos are cleared, and neither parameter is toggled above.
    if (mutedFlag && alt && ! shift)
        panel.clearAllMutes();

    if (soloedFlag && alt)
        panel.clearAllSolos();

    // Mute and solo are part of the accessible title, so a toggle makes it stale. The clear-all
    // calls are announced by the panel instead.
    if (toggled)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

// Inverts the flag on show and does not set it: the flag follows when the binding reports the
// written value. An output without the parameter ignores the click.
void RoomOutputButton::toggle (ParameterLink* link, bool shown)
{
    if (link != nullptr && link->isBound())
        link->write (! shown);
}

void RoomOutputButton::toggleMute()   { toggle (muteLink.get(), mutedFlag); }
void RoomOutputButton::toggleSolo()   { toggle (soloLink.get(), soloedFlag); }

void RoomOutputButton::setSelected (bool shouldBeSelected, juce::NotificationType notification)
{
    if (shouldBeSelected == selectedFlag)
        return;

    selectedFlag = shouldBeSelected;
    updateDisplayState();
    // The toggle state changes last, so whatever it notifies finds the flag and display state up
    // to date. The radio group switches off only the toggle state of the other buttons; their
    // selectedFlag is cleared by RoomPanel::select().
    setToggleState (shouldBeSelected, notification);
}

// An output both muted and soloed shows 2 while unselected and 5 once selected, so selecting it
// also changes whether the panel counts it as muted or as soloed.
void RoomOutputButton::updateDisplayState()
{
    if (selectedFlag)
        setDisplayState (soloedFlag ? State::selectedSoloed : (mutedFlag ? State::selectedMuted : State::selected));
    else
        setDisplayState (mutedFlag ? State::muted : (soloedFlag ? State::soloed : State::plain));
}

void RoomOutputButton::setDisplayState (int newState)
{
    if (newState == displayState)
        return;

    displayState = newState;
    updateWaveColour();
    repaint();
}

int RoomOutputButton::getWaveColourIndex() const
{
    // The wave stands out on what it is drawn over: a soloed output's, inside its ring on the panel, in its
    // group's colour where that stands out there; any other over the dot, lit or not.
    if (isSoloState (displayState))
    {
        const auto panelColour = findColour (juce::ResizableWindow::backgroundColourId, true);

        // A group index serves directly as a wave colour index, but only from 0 up to just below
        // noGroup; others fall through to a colour chosen by contrast alone.
        if (juce::isPositiveAndBelow (groupIndex, (int) speakerGroups::noGroup)
            && shared::ui::contrastRatio (OutputWaveManager::getColour (groupIndex), panelColour) >= shared::ui::chosenMarkContrast)
            return groupIndex;

        return OutputWaveManager::colourIndexStandingOutOn (panelColour);
    }

    // Muted or dimmed by another output's solo means the dot is drawn in its off colour, so the
    // wave is contrasted with that one.
    const auto lit = ! mutedFlag && ! soloDimmed;   // a selected output's dot is lit too
    return OutputWaveManager::colourIndexStandingOutOn (findColour (lit ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
}

void RoomOutputButton::updateWaveColour()
{
    if (waveIndicator != nullptr)
        waveIndicator->setColourIndex (getWaveColourIndex());
}

void RoomOutputButton::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    updateWaveColour();
}

void RoomOutputButton::colourChanged()
{
    juce::TextButton::colourChanged();
    updateWaveColour();
}

void RoomOutputButton::setSetupMode (bool shouldBeInSetupMode)
{
    if (shouldBeInSetupMode == setupMode)
        return;

    setupMode = shouldBeInSetupMode;
    repaint();
}

void RoomOutputButton::setSoloDimmed (bool shouldBeDimmed)
{
    soloDimmed = shouldBeDimmed;
    // Dimming changes whether the dot is lit, and with it the colour the wave has to stand out on,
    // though the display state stays the same.
    updateWaveColour();
    repaint();
}

// Takes the indicator as a child without owning it; nullptr lets go of the present one, which must
// happen before it is deleted. The colour is not set here, so the caller sets it from
// getWaveColourIndex().
void RoomOutputButton::setWaveIndicator (OutputWaveIndicator* indicator)
{
    // An indicator that has since moved to another parent is left where it is.
    if (waveIndicator != nullptr && waveIndicator != indicator && waveIndicator->getParentComponent() == this)
        removeChildComponent (waveIndicator);

    waveIndicator = indicator;

    // Its wave is its own child, above it: repainting a wave then leaves this button out at once, where
    // as a sibling each wave would be cut out of the clip of every component before it on every frame.
    if (indicator != nullptr)
        addAndMakeVisible (indicator);
}

std::unique_ptr<juce::AccessibilityHandler> RoomOutputButton::createAccessibilityHandler()
{
    return std::make_unique<RoomOutputAccessibilityHandler> (*this);
}
