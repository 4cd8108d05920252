/*
 * Edits trim, delay and crossover of the selected output and hosts its EQ editor above them.
 * setDevice stores device, service and clipboard and then has the base class read the selection,
 * which comes back through selectedOutputChanged and rebinds knobs, ON buttons and EQ editor; a
 * later change of the selection takes the same path. Binding also decides two things the layout
 * depends on: whether there is a crossover and whether the lock button shows. The lock button's
 * toggle state is the one record of the lock, and updateLockState carries it over to the controls.
 */
#include "control_app/eq/SpeakerSetup.h"

#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;
namespace names = parameterNames;
using shared::tree::Match;

namespace
{
    const juce::Colour lightText { 0xfff2f2f2 };
    const juce::Colour darkText { 0xff0c0c0c };

    // Drawn white, so that the buttons can recolour them.
    const char* const openInWindowIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M13 3 H21 V11 M21 3 L11 13" fill="none" stroke="#ffffff" stroke-width="2"/>
        <path d="M18 14 V19 a2 2 0 0 1 -2 2 H5 a2 2 0 0 1 -2 -2 V8 a2 2 0 0 1 2 -2 H10" fill="none" stroke="#ffffff" stroke-width="2"/></svg>)";

    const char* const closedPadlockIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M7 10 V7 a5 5 0 0 1 10 0 V10" fill="none" stroke="#ffffff" stroke-width="2"/>
        <rect x="4" y="10" width="16" height="12" rx="2" fill="#ffffff"/></svg>)";

    const char* const openPadlockIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M7 10 V7 a5 5 0 0 1 9.6 -2" fill="none" stroke="#ffffff" stroke-width="2"/>
        <rect x="4" y="10" width="16" height="12" rx="2" fill="#ffffff"/></svg>)";

    constexpr int maximumStripHeight = 120;
    constexpr double stripShare = 0.3;
    constexpr int stripPadding = 6;
    constexpr int maximumLockWidth = 120;
    constexpr double lockShare = 0.21, lockMarginShare = 0.39;
    constexpr int lockInset = 15;
    constexpr int openButtonSize = 25, openButtonInset = 13, headerHeight = 65;
    constexpr int fixedKnobRowWidth = 492, minimumKnobGap = 20, maximumKnobGap = 80;
    constexpr double maximumKnobSize = 112.0, knobShareOfStrip = 0.91;
    constexpr int knobDrop = 5, pairShift = 19;
    constexpr int maximumOnButtonSize = 25, onButtonRightOverhang = 15, onButtonLift = 13;
}

SpeakerSetup::SpeakerSetup (const juce::ValueTree& windowState, EqPanel::CommandHost commandHost)
    : SelectedOutputPanel ("SpeakerSetup", windowState),
      openWindowButton ("ExtendedButton", juce::DrawableButton::ImageFitted, openInWindowIcon, juce::Colours::white, {}),
      eqPanel (false, true, std::move (commandHost), false)
{
    openWindowButton.setTitle ("Open EQ Window");
    openWindowButton.onClick = [this]
    {
        if (onOpenEqWindow != nullptr)
            onOpenEqWindow();
    };

    addAndMakeVisible (eqPanel);
    addAndMakeVisible (openWindowButton);

    for (auto* slider : { &trimSlider, &delaySlider, &crossoverSlider })
    {
        shared::ui::setStyle (*slider, shared::ui::KnobStyle::plain);
        addAndMakeVisible (*slider);
    }

    shared::ui::setArcMode (trimSlider, shared::ui::KnobArcMode::fromTop);
    crossoverSlider.setAbbreviateThousands (true);
    trimSlider.setTitle ("Trim");
    delaySlider.setTitle ("Delay");
    crossoverSlider.setTitle ("Crossover");

    for (auto [label, slider] : { std::pair { &trimLabel, &trimSlider }, { &delayLabel, &delaySlider }, { &crossoverLabel, &crossoverSlider } })
    {
        label->setJustificationType (juce::Justification::centred);
        label->attachTo (*slider);
    }

    for (auto* button : { &delayOnButton, &crossoverOnButton })
    {
        shared::ui::setStyle (*button, shared::ui::ButtonStyle::invertingCircle);
        addAndMakeVisible (*button);
    }

    delayOnButton.setTitle ("Delay On");
    crossoverOnButton.setTitle ("Crossover On");

    shared::ui::setStyle (lockButton, shared::ui::ButtonStyle::outlinedPill);
    lockButton.setClickingTogglesState (true);
    lockButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // The button toggles itself before onClick runs, so updateLockState already reads the new
    // state.
    lockButton.onClick = [this] { updateLockState(); };
    addChildComponent (lockButton);

    applyContentColours();
    updateLockState();
}

SpeakerSetup::~SpeakerSetup()
{
    // The listener's callback and the attachments work on this object's widgets, so they are
    // dropped while all of those still exist.
    coefficientModeListener.reset();
    releaseOutputControls();
}

void SpeakerSetup::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr newService, EqClipboard* newClipboard)
{
    setDeviceState (state);
    service = std::move (newService);
    clipboard = newClipboard;
    outputZero = state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, 0);

    // Without a device nothing stays bound, whatever the window state selects.
    if (! state.isValid())
    {
        releaseOutputControls();
        showCoefficientMode (false);
        eqPanel.clear();
        return;
    }

    updateSelection();
}

void SpeakerSetup::setHidden (bool shouldBeHidden)
{
    if (shouldBeHidden == hidden)
        return;

    hidden = shouldBeHidden;
    eqPanel.setShortcutsSuppressed (hidden);
}

void SpeakerSetup::selectedOutputChanged()
{
    bindOutputControls();
    eqPanel.setDevice (getDeviceState(), outputZero, getSelectedIndex(), service, clipboard);
}

void SpeakerSetup::releaseOutputControls()
{
    trimAttachment.reset();
    delayAttachment.reset();
    crossoverAttachment.reset();
    delayOnAttachment.reset();
    crossoverOnAttachment.reset();
    // Goes last: the slider attachments were given its raw pointer, and this shared pointer keeps
    // the history alive for them.
    undoManager.reset();
}

void SpeakerSetup::bindOutputControls()
{
    // A parameter the new output lacks must not stay bound to the previous output's.
    releaseOutputControls();

    const auto& channel = getRoomCorrectionChannel();
    const auto& output = getOutputChannel();

    if (! getDeviceState().isValid() || service == nullptr)
    {
        showCoefficientMode (false);
        return;
    }

    // Must be fetched before the slider attachments, which take its raw pointer; the ON button
    // attachments are given none.
    undoManager = UndoManagerRegistry::getSharedUndoManager (getSelectedIndex());

    crossoverAttachment = std::make_unique<ParameterSliderAttachment> (crossoverSlider, channel, names::crossover, service,
                                                                       undoManager.get(), Match::last);
    // Whether the attachment found its parameter is the test for a crossover; resized reads this
    // flag to place the other two knobs.
    crossover = crossoverAttachment->isBound();

    for (auto* component : std::initializer_list<juce::Component*> { &crossoverSlider, &crossoverLabel, &crossoverOnButton })
        component->setVisible (crossover);

    crossoverOnAttachment = std::make_unique<ParameterButtonAttachment> (crossoverOnButton, channel, names::crossoverOn, service,
                                                                         "ON", "OFF", Match::last);
    trimAttachment = std::make_unique<ParameterSliderAttachment> (trimSlider, output, names::trim, service, undoManager.get(), Match::last);
    delayAttachment = std::make_unique<ParameterSliderAttachment> (delaySlider, output, names::delay, service, undoManager.get(), Match::last);
    delayOnAttachment = std::make_unique<ParameterButtonAttachment> (delayOnButton, output, names::delayOn, service,
                                                                     "ON", "OFF", Match::last);

    // The old listener goes before the new channel is searched, so that the previous output's mode
    // can no longer change the lock.
    coefficientModeListener.reset();

    if (const auto mode = shared::tree::findParameter (channel, names::coefficientMode, Match::last); mode.isValid())
        coefficientModeListener = std::make_unique<shared::PropertyListener> (mode, ids::value,
                                                                              [this] (const juce::var& v) { showCoefficientMode ((bool) v); }, true);
    else
        showCoefficientMode (false);   // a channel without the mode has nothing to lock

    // The crossover flag may have changed while the panel's size has not, and JUCE would then not
    // lay it out again by itself.
    resized();
}

// Each report of the mode sets the lock anew: on shows the button and locks, off hides it and
// unlocks, whatever the user had clicked before.
void SpeakerSetup::showCoefficientMode (bool coefficientModeOn)
{
    lockButton.setVisible (coefficientModeOn);
    lockButton.setToggleState (coefficientModeOn, juce::dontSendNotification);
    // Setting the toggle without notification does not run onClick, so the controls have to be
    // updated here.
    updateLockState();
    // resized places the lock button only while it is visible, so one that has just appeared needs
    // a layout pass.
    resized();
}

void SpeakerSetup::updateLockState()
{
    const auto locked = lockButton.getToggleState();
    lockButton.setButtonText (locked ? "LOCKED" : "UNLOCKED");
    lockButton.setIcon (locked ? closedPadlockIcon : openPadlockIcon, juce::Colours::white, ParameterIconButton::defaultIconScale);

    // The lock button itself is left out, or a locked panel could not be unlocked; the EQ editor
    // is not touched here either.
    for (auto* component : std::initializer_list<juce::Component*> { &trimSlider, &delaySlider, &crossoverSlider,
                                                                      &delayOnButton, &crossoverOnButton })
        component->setEnabled (! locked);
}

void SpeakerSetup::colourChanged()
{
    // Reached when updateSelection sets a new accent colour, which is how the group's colour gets
    // to the EQ editor.
    applyContentColours();
}

void SpeakerSetup::lookAndFeelChanged()
{
    SelectedOutputPanel::lookAndFeelChanged();
    applyContentColours();
}

void SpeakerSetup::applyContentColours()
{
    eqPanel.setColour (shared::ui::accentColourId, findColour (shared::ui::accentColourId));

    // The scheme's knob-caption grey, which reads on its background where a fixed mid grey does not.
    for (auto* label : { &trimLabel, &delayLabel, &crossoverLabel })
        label->setColour (juce::Label::textColourId, findColour (shared::ui::knobCaptionColourId));

    const auto text = findColour (juce::Label::textColourId);
    openWindowButton.setIconColour (text);

    lockButton.setColour (juce::TextButton::buttonOnColourId, text);
    lockButton.setColour (juce::TextButton::textColourOffId, text);
    lockButton.setColour (shared::ui::outlineColourId, text);
    // The on state is filled with the text colour, so its caption needs the opposite: an amount of
    // 1 gives plain black or white, whichever stands out.
    lockButton.setColour (juce::TextButton::textColourOnId, text.contrasting (1.0f));
}

void SpeakerSetup::resized()
{
    auto area = getLocalBounds();
    const auto width = area.getWidth(), height = area.getHeight();

    // The strip takes 30 percent of the height but at most 120: a height of 300 gives 90, one of
    // 500 gives 120. The EQ editor gets the rest.
    const auto stripHeight = juce::jmin (maximumStripHeight, (int) (stripShare * height), height);
    const auto strip = area.removeFromBottom (stripHeight);
    eqPanel.setBounds (area);

    const auto usable = juce::jmax (0, stripHeight - 2 * stripPadding);
    const auto top = strip.getY() + stripPadding;

    if (lockButton.isVisible())
    {
        // For a width of 600 and a strip of 120, f is 120 and usable 108, so margin is 42 and the
        // button becomes 90 by 24, ending 15 before the right edge.
        const auto f = juce::jmin (width, maximumLockWidth, (int) (lockShare * width));
        const auto margin = (int) (lockMarginShare * usable);
        lockButton.setBounds (strip.getRight() - f + lockInset, top + margin, juce::jmax (0, f - 2 * lockInset),
                              juce::jmax (0, usable - 2 * margin));
    }

    const auto header = juce::jmin (area.getHeight(), headerHeight);
    // Lies over the EQ editor's top right corner, 13 below the space kept for a header, so at y =
    // 78 unless the editor is lower than 65.
    openWindowButton.setBounds (width - openButtonInset - openButtonSize, header + openButtonInset, openButtonSize, openButtonSize);

    // The gap grows from 20 to 80 with the width, and the knobs shrink once the row would no
    // longer fit: at width 932 the gap is 40 and fitted 112, at 326 the gap is 20 and fitted 56.
    // The strip limits the knob too, to 98 when it is 120 high.
    const auto gap = juce::jlimit (minimumKnobGap, maximumKnobGap, (width - fixedKnobRowWidth) / 11);
    const auto fitted = juce::roundToInt (maximumKnobSize * juce::jmin (1.0, (double) width / (8 * gap + fixedKnobRowWidth)));
    const auto knob = juce::jmin ((int) (knobShareOfStrip * usable), fitted);

    auto delayX = (width - knob) / 2;

    // Without a crossover the pair of trim and delay moves to the middle: at width 932 with knob
    // 98 and gap 40, delayX goes from 417 to 485 and the pair spans 347 to 583.
    if (! crossover)
        delayX += knob / 2 + pairShift;

    const auto knobTop = top + (usable - knob) / 2 + knobDrop;
    delaySlider.setBounds (delayX, knobTop, knob, knob);
    trimSlider.setBounds (delayX - gap - knob, knobTop, knob, knob);
    crossoverSlider.setBounds (delayX + knob + gap, knobTop, knob, knob);

    const auto onSize = juce::jmin (knob, maximumOnButtonSize);

    // Each ON button reaches 15 past its knob's right edge and ends 13 above its bottom; the
    // crossover's is placed even while hidden.
    for (auto [button, slider] : { std::pair { &delayOnButton, &delaySlider }, { &crossoverOnButton, &crossoverSlider } })
        button->setBounds (slider->getRight() - onSize + onButtonRightOverhang, slider->getBottom() - onSize - onButtonLift, onSize, onSize);
}
