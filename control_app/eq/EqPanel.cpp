/*
 * Shows and edits the equaliser of one output at a time, with a curve, three knobs for the
 * selected band and toggles for the whole channel. setDevice() fills the output list and calls
 * setOutput(), which finds the output's nodes and has bindSelectedBand() attach the controls,
 * listeners and parameter models to them. Selecting another band on the curve runs the same
 * binding again, so every control follows selectedBandIndex and the current output. Two flags,
 * coefficientMode and eqControlsAvailable, decide whether the band controls or a banner appear,
 * and a change to either lays the panel out anew. Sliders, paste and reset work with the undo
 * manager fetched for the output, while toggles and the added-band counter do not use it.
 */
#include "control_app/eq/EqPanel.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <cmath>

namespace
{
    namespace ids = shared::treeIds;
    namespace names = parameterNames;
    using shared::ui::FontStyles;

    // getAllCommands(), getCommandInfo(), perform() and the target registration all use these ids,
    // and they must stay unique among the commands of the same command manager.
    constexpr juce::CommandID nextBandCommand = 5, previousBandCommand = 6;

    const juce::Colour lightText { 0xfff2f2f2 };
    // Used by the constructor before any output is known; colourChanged() later restyles the
    // toggles with the output's accent colour.
    const juce::Colour initialToggleColour { 0xff2d82d7 };
    const juce::String calibratedText { "SONARWORKS CALIBRATED EQ" };
    const juce::String notAvailableText { "SONARWORKS PROFILE - EQ NOT AVAILABLE" };

    // The icons, drawn white so that the buttons can recolour them.
    const char* const copyIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <rect x="8" y="8" width="12" height="13" rx="2" fill="none" stroke="#ffffff" stroke-width="1.6"/>
        <path d="M5 16 V5 a2 2 0 0 1 2 -2 H15" fill="none" stroke="#ffffff" stroke-width="1.6"/></svg>)";

    const char* const pasteIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <rect x="5" y="4" width="14" height="17" rx="2" fill="none" stroke="#ffffff" stroke-width="1.6"/>
        <rect x="9" y="2.5" width="6" height="3.5" rx="1" fill="#ffffff"/>
        <path d="M8.5 11 H15.5 M8.5 14.5 H15.5 M8.5 18 H13" fill="none" stroke="#ffffff" stroke-width="1.4"/></svg>)";

    const char* const resetIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M5.5 12 a6.5 6.5 0 1 0 2 -4.7" fill="none" stroke="#ffffff" stroke-width="1.8"/>
        <path d="M4 3.5 L4.5 9 L10 8.2 Z" fill="#ffffff"/></svg>)";

    const char* const undoIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M8 9 H15 a5 5 0 0 1 0 10 H9" fill="none" stroke="#ffffff" stroke-width="1.8"/>
        <path d="M3 9 L9 4 V14 Z" fill="#ffffff"/></svg>)";

    const char* const redoIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M16 9 H9 a5 5 0 0 0 0 10 H15" fill="none" stroke="#ffffff" stroke-width="1.8"/>
        <path d="M21 9 L15 4 V14 Z" fill="#ffffff"/></svg>)";

    const char* const lockIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M7 10 V7 a5 5 0 0 1 10 0 V10" fill="none" stroke="#ffffff" stroke-width="2"/>
        <rect x="4" y="10" width="16" height="12" rx="2" fill="#ffffff"/></svg>)";

    std::unique_ptr<ExtendedDrawableButton> makeIconButton (const juce::String& name, const char* svg, const juce::String& title)
    {
        auto button = std::make_unique<ExtendedDrawableButton> (name, juce::DrawableButton::ImageFitted, juce::String (svg),
                                                                juce::Colours::white, juce::String());
        button->setTitle (title);
        return button;
    }

    // Returns null when the text does not parse as XML, so the result has to be checked before
    // use.
    std::unique_ptr<juce::Drawable> makeDrawable (const char* svg)
    {
        const auto xml = juce::parseXML (juce::String (svg));
        return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    }

    // Accepts an invalid holder and answers with an invalid tree, so callers can pass a channel,
    // band or output that was not found and test only the result.
    juce::ValueTree findLast (const juce::ValueTree& holder, const juce::String& name)
    {
        return holder.isValid() ? shared::tree::findParameter (holder, name, shared::tree::Match::last) : juce::ValueTree();
    }

    // Attaches the button to the named parameter, or detaches it when the node or the service is
    // missing. Without the detaching, a button would stay tied to the output shown before. No undo
    // manager is passed here, unlike in bindSlider().
    void bindToggle (ParameterTextButton& button, const juce::ValueTree& holder, const juce::String& name,
                     const shared::ValueModelServicePtr& service, const juce::String& text)
    {
        if (auto node = findLast (holder, name); node.isValid() && service != nullptr)
            button.setParameter (node, service, text, text);
        else
            button.clearParameter();
    }

    // The two states swap their colours: off is light text on the given colour, on is text of that
    // colour on a light fill. The outline stays light in both, so the button keeps its edge on a
    // header of the same colour.
    void styleToggleButton (juce::Button& button, shared::ui::ButtonStyle style, juce::Colour colour)
    {
        shared::ui::setStyle (button, style);
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setColour (juce::TextButton::buttonOnColourId, lightText);
        button.setColour (juce::TextButton::textColourOffId, lightText);
        button.setColour (juce::TextButton::textColourOnId, colour);
        button.setColour (shared::ui::outlineColourId, lightText);
    }

    void makeNavigationButton (juce::ShapeButton& button, const juce::Path& shape)
    {
        button.setShape (shape, false, true, false);
        // The border leaves a click area larger than the arrow. layOutControls() relies on it: a
        // button of 22 by 29 leaves 6 by 13 for the arrow, which matches the 13 pixel height of
        // the band label.
        button.setBorderSize (juce::BorderSize<int> (8));
    }

    // Draws a circle with a minus in it, or a plus when the vertical stroke is added. The buttons
    // are created with fully transparent fill colours, so only the white outline set at the end is
    // visible.
    void makeBandCountButton (juce::ShapeButton& button, bool withVerticalStroke)
    {
        juce::Path shape;
        shape.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        shape.startNewSubPath (2.5f, 5.0f);
        shape.lineTo (7.5f, 5.0f);

        if (withVerticalStroke)
        {
            shape.startNewSubPath (5.0f, 2.5f);
            shape.lineTo (5.0f, 7.5f);
        }

        button.setShape (shape, false, true, false);
        button.setOutline (juce::Colours::white, 1.2f);
    }

    /** Writes a value the user asked for that no undo should take back, through the parameter's model. */
    void writeWithoutUndo (juce::ValueTree node, const shared::ValueModelServicePtr& service, const juce::var& value)
    {
        if (node.isValid() && service != nullptr)
            writeConstrained (node, service->getValueModel ((int) node[ids::key]), value, nullptr);
    }
}

// Creates every control whatever the options are, so handlers and layout code can use the icon
// buttons without null checks. Without copyPasteReset, the copy, paste, reset and bypass buttons
// exist but are never added as children. No device is attached yet; that takes a call to
// setDevice().
EqPanel::EqPanel (bool curveLabels, bool withCopyPasteReset, CommandHost host, bool isStandalone)
    : copyPasteReset (withCopyPasteReset),
      standalone (isStandalone),
      commandHost (std::move (host)),
      curve (curveLabels),
      copyButton (makeIconButton ("CopyButton", copyIcon, "Copy")),
      pasteButton (makeIconButton ("PasteButton", pasteIcon, "Paste")),
      resetButton (makeIconButton ("ResetButton", resetIcon, "Reset")),
      undoButton (makeIconButton ("UndoButton", undoIcon, "Undo")),
      redoButton (makeIconButton ("RedoButton", redoIcon, "Redo")),
      nextBandButton ("Next Band", juce::Colours::white, juce::Colours::white.contrasting (0.1f), juce::Colours::white.contrasting (0.2f)),
      previousBandButton ("Previous Band", juce::Colours::white, juce::Colours::white.contrasting (0.1f), juce::Colours::white.contrasting (0.2f)),
      removeBandButton ("Remove Band", juce::Colour (0x00ffffffu), juce::Colour (0x00ffffffu), juce::Colour (0x00ffffffu)),
      addBandButton ("Add Band", juce::Colour (0x00ffffffu), juce::Colour (0x00ffffffu), juce::Colour (0x00ffffffu))
{
    setTitle ("EQ Panel");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    if (standalone)
    {
        // The bar is created without a menu model, and it exists in standalone use only, so later
        // code tests the pointer.
        menuBar = std::make_unique<juce::MenuBarComponent>();
        addAndMakeVisible (*menuBar);
    }

    addAndMakeVisible (curve);
    curve.setAccessible (false);
    // Selecting the band that is already selected must not rebind, since bindSelectedBand()
    // replaces the listeners and both parameter models.
    curve.onBandSelected = [this] (int index)
    {
        if (index == selectedBandIndex)
            return;

        selectedBandIndex = index;
        bindSelectedBand();
    };

    // Toggles
    if (copyPasteReset)
        addAndMakeVisible (bypassButton);

    for (auto* toggle : { &eqBypassButton, &muteButton, &soloButton })
        addAndMakeVisible (toggle);

    bypassButton.setTitle ("Bypass");
    eqBypassButton.setTitle ("EQ Bypass");
    muteButton.setTitle ("Mute");
    soloButton.setTitle ("Solo");
    styleToggles (initialToggleColour);

    // Knobs and their captions
    for (auto* slider : { &frequencySlider, &gainSlider, &qualitySlider })
    {
        addAndMakeVisible (slider);
        shared::ui::setStyle (*slider, shared::ui::KnobStyle::whiteTicks);
        slider->setColour (juce::Slider::trackColourId, juce::Colours::white);
        slider->setColour (shared::ui::whiteTickKnobTickColourId, juce::Colours::white);
        slider->setColour (juce::Slider::thumbColourId, juce::Colours::white);

        // The knobs sit on the output's colour in both schemes, so their texts and value arcs are light in both.
        slider->setColour (shared::ui::whiteTickKnobValueColourId, lightText);
        slider->setColour (shared::ui::whiteTickKnobCaptionColourId, lightText);
        slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white);
    }

    shared::ui::setArcMode (qualitySlider, shared::ui::KnobArcMode::narrowing);
    // A cut or a boost grows from 0 dB at the top, not from the deepest cut.
    shared::ui::setArcMode (gainSlider, shared::ui::KnobArcMode::fromTop);
    frequencySlider.setAbbreviateThousands (true);
    frequencySlider.setTitle ("Frequency");
    gainSlider.setTitle ("Gain");
    qualitySlider.setTitle ("Quality");

    for (auto [label, slider] : { std::pair { &frequencyLabel, &frequencySlider }, std::pair { &gainLabel, &gainSlider },
                                  std::pair { &qualityLabel, &qualitySlider } })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, lightText);
        // The slider has its own title for screen readers, so the caption is kept out of the
        // accessibility tree.
        label->setAccessible (false);
        label->attachTo (*slider);
    }

    // Icon buttons
    if (copyPasteReset)
        for (auto* button : { copyButton.get(), pasteButton.get(), resetButton.get() })
            addAndMakeVisible (button);

    addAndMakeVisible (*undoButton);
    addAndMakeVisible (*redoButton);

    copyButton->onClick = [this] { copy(); };
    // Paste needs the modifier keys of the click, because they decide between pasting everything
    // at once and opening the menu.
    pasteButton->onClickWithModifiers = [this] (const juce::ModifierKeys& modifiers) { showPasteMenu (modifiers); };
    resetButton->onClick = [this] { reset(); };
    undoButton->onClick = [this] { undo(); };
    redoButton->onClick = [this] { redo(); };

    // Band navigation
    juce::Path next, previous;
    next.addTriangle (0.0f, 0.0f, 5.0f, 5.0f, 0.0f, 10.0f);
    previous.addTriangle (0.0f, 5.0f, 5.0f, 0.0f, 5.0f, 10.0f);
    makeNavigationButton (nextBandButton, next);
    makeNavigationButton (previousBandButton, previous);
    makeBandCountButton (removeBandButton, false);
    makeBandCountButton (addBandButton, true);

    for (auto* button : { &nextBandButton, &previousBandButton, &removeBandButton, &addBandButton })
    {
        addAndMakeVisible (button);
        // The arrows and circles carry no text, so the component name doubles as the title that
        // screen readers announce.
        button->setTitle (button->getName());
    }

    // The four band buttons leave selectedBandIndex alone; it changes only when the curve reports
    // a selection through onBandSelected.
    nextBandButton.onClick = [this] { curve.selectNextBand(); };
    previousBandButton.onClick = [this] { curve.selectPreviousBand(); };
    removeBandButton.onClick = [this] { curve.removeSelectedBand(); };
    addBandButton.onClick = [this] { addBand(); };

    addAndMakeVisible (bandLabel);
    bandLabel.setJustificationType (juce::Justification::centred);
    bandLabel.setFont (FontStyles::withStyle (13.0f, FontStyles::regular).withExtraKerningFactor (0.1f));
    bandLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    bandLabel.setAccessible (false);

    // Output selector
    addAndMakeVisible (outputCombo);
    shared::ui::setStyle (outputCombo, shared::ui::ComboBoxStyle::large);
    outputCombo.setJustificationType (juce::Justification::centredLeft);
    outputCombo.setColour (juce::ComboBox::textColourId, lightText);
    outputCombo.setColour (juce::ComboBox::buttonColourId, lightText);   // its arrow, on the same colour
    // Embedded in another view, the box only displays the output that setOutput() was given; the
    // user can switch outputs here in standalone use only.
    outputCombo.setEnabled (standalone);
    // Runs for a choice by the user. setOutput() and setDevice() change the box without
    // notification, so they do not come back through here, and setDevice() has to update the width
    // itself.
    outputCombo.onChange = [this]
    {
        setOutput (outputCombo.getSelectedId());
        updateComboWidth();
    };

    // Banner, shown in place of the controls
    addChildComponent (banner);
    banner.setText (calibratedText);
    if (auto lock = makeDrawable (lockIcon))
        banner.setIcon (lock.get(), BannerComponent::iconLeftOfText);

    // Numbering starts at 1 because JUCE takes an explicit focus order of 0 as not set. The output
    // box gets 1, mute 2, solo 3, and so on through the list, so the list's order is the tab
    // order.
    int order = 0;
    for (auto* component : std::initializer_list<juce::Component*> {
             &outputCombo, &muteButton, &soloButton, copyButton.get(), pasteButton.get(), resetButton.get(), &bypassButton,
             &previousBandButton, &nextBandButton, &removeBandButton, &addBandButton, &frequencySlider, &gainSlider,
             &qualitySlider, undoButton.get(), redoButton.get(), &eqBypassButton })
        component->setExplicitFocusOrder (++order);

    muteButton.addShortcut (juce::KeyPress ('m'));
    soloButton.addShortcut (juce::KeyPress ('s'));

    // The panel also works without a command host; the band commands are then simply not
    // registered.
    if (commandHost.setCommandTarget)
    {
        commandHost.setCommandTarget (nextBandCommand, this);
        commandHost.setCommandTarget (previousBandCommand, this);
    }

    // Focus has to be watched for the whole desktop, because the text editors that matter may lie
    // outside this panel. globalFocusChanged() receives the changes.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EqPanel::~EqPanel()
{
    // The desktop outlives the panel and would otherwise call a deleted listener on the next
    // change of focus.
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (commandHost.setCommandTarget)
    {
        // Withdraws both targets that the constructor registered, so a key press cannot reach a
        // panel that is gone.
        commandHost.setCommandTarget (nextBandCommand, nullptr);
        commandHost.setCommandTarget (previousBandCommand, nullptr);
    }

    if (menuBar != nullptr)
        menuBar->setModel (nullptr);

    // The curve's bands report to the sliders' handlers; let go of them before the members go.
    curve.onBandSelected = nullptr;
    curve.setChannel ({}, nullptr, nullptr);
}

//==============================================================================
void EqPanel::setDevice (const juce::ValueTree& newState, const juce::ValueTree& newOutputZero, int newOutputIndex,
                         shared::ValueModelServicePtr newService, EqClipboard* newClipboard)
{
    // Takes over a device and shows one of its outputs. An invalid state means that there is no
    // device, and the panel is emptied instead. The state, service and clipboard have to be stored
    // before setOutput(), which looks up its nodes in the state and hands the service to all
    // bindings.
    if (! newState.isValid())
    {
        clear();
        return;
    }

    state = newState;
    outputZero = newOutputZero;
    service = std::move (newService);
    clipboard = newClipboard;

    // Clearing without notification keeps the box's onChange from calling setOutput() while the
    // list is being rebuilt.
    outputCombo.clear (juce::dontSendNotification);

    for (const auto& child : state.getChildWithName (ids::RoomCorrection))
    {
        const auto name = child[ids::name].toString();
        const auto id = (int) child[ids::index];

        // A combo box takes neither an empty text nor the id 0.
        if (child.hasType (ids::Channel) && name.isNotEmpty() && id != 0)
            outputCombo.addItem (name, id);
    }

    setOutput (newOutputIndex);
    updateComboWidth();
}

// Lets go of everything that belongs to a device: nodes, service, models, listeners and the
// parameters bound to the controls. The flags return to their defaults, which brings the band
// controls back if the banner was showing. onOutputChanged is not called from here, and the accent
// colour stays as it was.
void EqPanel::clear()
{
    state = outputZero = channel = output = addNode = {};
    service = nullptr;
    clipboard = nullptr;
    undoManager = nullptr;
    outputIndex = -1;
    channelModel.reset();
    outputModel.reset();
    coefficientModeListener.reset();
    eqControlsListener.reset();
    coefficientModeNode = eqControlsNode = {};

    outputCombo.clear (juce::dontSendNotification);
    curve.setChannel ({}, nullptr, nullptr);

    for (auto* slider : { &frequencySlider, &gainSlider, &qualitySlider })
    {
        slider->clearParameter();
        // The handler holds a way to write values, so it goes together with the parameter it wrote
        // to.
        slider->onValueChange = nullptr;
    }

    for (auto* toggle : { &bypassButton, &eqBypassButton, &muteButton, &soloButton })
        toggle->clearParameter();

    // This handler captures a node of the old device and would keep it alive and writable.
    soloButton.onModifierClick = nullptr;
    // Comes last, as it may lay out and repaint the panel, which should then see the emptied
    // state.
    setCoefficientMode (false, true);
}

// Switches the panel to another output. An index that matches nothing gives invalid trees, and the
// bindings below then detach their controls. The channel, output and undo manager must be in place
// before bindSelectedBand(), which passes all three on.
void EqPanel::setOutput (int newOutputIndex)
{
    outputIndex = newOutputIndex;
    channel = state.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, newOutputIndex);
    output = state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, newOutputIndex);
    // The manager is fetched by output index, so after a switch undo and redo work on the history
    // of the new output.
    undoManager = UndoManagerRegistry::getSharedUndoManager (newOutputIndex);

    bindSelectedBand();

    // bindSelectedBand() has just looked up both nodes, so they can be read only now. A missing
    // node falls back to the normal case: no coefficient mode, and controls available.
    const auto coefficientModeOn = coefficientModeNode.isValid() && (bool) coefficientModeNode[ids::value];
    const auto controlsAvailable = ! eqControlsNode.isValid() || (bool) eqControlsNode[ids::value];

    curve.setChannel (channel, service, undoManager);
    setCoefficientMode (coefficientModeOn, controlsAvailable);
    // Without notification, since onChange would call this method again.
    outputCombo.setSelectedId (newOutputIndex, juce::dontSendNotification);

    const auto groupId = getGroupId (output[ids::groupIndex]);
    // Setting the colour on the panel makes JUCE call colourChanged() if the value differs, and
    // that method passes the accent on to knobs, toggles and banner.
    setColour (shared::ui::accentColourId, speakerGroups::getColour (groupId));

    // Reported last, so a listener finds the panel already bound to the new output.
    if (onOutputChanged)
        onOutputChanged (newOutputIndex, groupId);
}

// An output can carry one group number or a list of them, and the first entry of a list decides. A
// list of 3 and 5 gives 3, a plain 2 gives 2, and an empty list counts as the fronts group.
int EqPanel::getGroupId (const juce::var& groupIndex)
{
    if (const auto* list = groupIndex.getArray())
        return list->isEmpty() ? (int) speakerGroups::fronts : (int) list->getFirst();

    return (int) groupIndex;
}

// Points every control at the current channel, output and band, replacing what was bound before.
// It runs both for a new output and for a newly selected band, and it copes with missing nodes by
// detaching the control concerned.
void EqPanel::bindSelectedBand()
{
    const auto band = channel.getChildWithProperty (ids::index, selectedBandIndex);

    // Each lambda shows a knob's value on the curve's band while the knob turns. The frequency is
    // cut to whole hertz there, so 99.7 is drawn at 99, while the value sent on keeps its
    // fraction.
    bindSlider (frequencySlider, band, names::frequency, [] (FilterBand& b, double v) { b.setFrequency ((int) v); });
    bindSlider (gainSlider, band, names::gain, [] (FilterBand& b, double v) { b.setGain ((float) v); });
    bindSlider (qualitySlider, band, names::quality, [] (FilterBand& b, double v) { b.setQ (v); });

    bindToggle (bypassButton, channel, names::bypass, service, "BYPASS");
    bindToggle (eqBypassButton, channel, names::eqBypass, service, "BYPASS EQ");

    coefficientModeNode = findLast (channel, names::coefficientMode);
    // The old listener goes first, so nothing stays subscribed to the previous channel when the
    // new one has no such node. Each of the two listeners changes its own flag and passes the
    // other on unchanged.
    coefficientModeListener.reset();
    if (coefficientModeNode.isValid())
        coefficientModeListener = std::make_unique<shared::PropertyListener> (coefficientModeNode, ids::value,
            [this] (const juce::var& value) { setCoefficientMode ((bool) value, eqControlsAvailable); }, true);

    eqControlsNode = findLast (channel, names::eqControls);
    eqControlsListener.reset();
    if (eqControlsNode.isValid())
        eqControlsListener = std::make_unique<shared::PropertyListener> (eqControlsNode, ids::value,
            [this] (const juce::var& value) { setCoefficientMode (coefficientMode, (bool) value); }, true);

    addNode = findLast (channel, names::addedBands);

    bindToggle (muteButton, output, names::mute, service, "M");

    const auto solo = findLast (output, names::solo);
    // An output without a solo parameter shows no solo button. layOutHeader() still reserves its
    // place, so mute does not move.
    soloButton.setVisible (solo.isValid());
    bindToggle (soloButton, output, names::solo, service, "S");

    // Cleared before the lookup, because the old handler captured a node that may belong to
    // another device.
    soloButton.onModifierClick = nullptr;
    if (auto soloActive = findLast (outputZero, names::soloActive); soloActive.isValid())
    {
        // Alt-click ends every solo at once; the output's own solo is left as it is.
        soloButton.onModifierClick = [this, soloActive] (const juce::ModifierKeys& modifiers)
        {
            if (! modifiers.isAltDown())
                return true;

            writeWithoutUndo (soloActive, service, 0);
            return false;
        };
    }

    // Models of nodes that are gone would write to a device no longer shown.
    channelModel = channel.isValid() ? std::make_shared<DspParameterModel> (channel, service, undoManager) : nullptr;
    // Both models are null when their node is missing; reset() checks for that before it uses
    // them.
    outputModel = output.isValid() ? std::make_shared<OutputParameterModel> (output, service, undoManager) : nullptr;
}

// Ties a knob to one parameter of the band. The undo manager goes along with the node, which is
// what allows knob edits to be taken back.
void EqPanel::bindSlider (ParameterSlider& slider, const juce::ValueTree& band, const juce::String& name,
                          std::function<void (FilterBand&, double)> showLive)
{
    const auto node = findLast (band, name);

    if (! node.isValid() || service == nullptr)
    {
        slider.clearParameter();
        return;
    }

    slider.setParameter (node, service, undoManager.get());

    // The curve follows the knob at once rather than after the device's answer.
    slider.onValueChange = [this, &slider, showLive = std::move (showLive)]
    {
        // The curve may have no selected band. The value is still written to the parameter in that
        // case.
        if (auto* selected = curve.getSelectedBand())
            showLive (*selected, slider.getValue());

        slider.setParameterValue (slider.getValue());
    };
}

//==============================================================================
void EqPanel::setCoefficientMode (bool coefficientModeOn, bool controlsAvailable)
{
    // Both listeners and setOutput() end up here, often with nothing new, and a full layout is
    // worth doing only on a real change.
    if (coefficientModeOn == coefficientMode && controlsAvailable == eqControlsAvailable)
        return;

    // JUCE only schedules the command update here. The commands are asked for their state later,
    // when the flags below already hold the new values.
    if (commandHost.manager != nullptr)
        commandHost.manager->commandStatusChanged();

    // Both flags must be set before resized(), because the layout and the visibility of the
    // controls are worked out from them.
    coefficientMode = coefficientModeOn;
    eqControlsAvailable = controlsAvailable;
    banner.setText (eqControlsAvailable ? calibratedText : notAvailableText);

    // Called directly, since the division between curve and controls changes although the panel's
    // own size does not.
    resized();
    repaint();
}

// Swaps the band controls for the banner or back. Mute, solo, copy, paste and reset stay visible
// in both cases, as they also act on settings outside the bands.
void EqPanel::updateControlVisibility()
{
    const auto shown = areControlsShown();

    for (auto* component : std::initializer_list<juce::Component*> {
             &frequencySlider, &gainSlider, &qualitySlider, undoButton.get(), redoButton.get(), &eqBypassButton,
             &bandLabel, &nextBandButton, &previousBandButton, &removeBandButton, &addBandButton, &bypassButton })
        component->setVisible (shown);

    banner.setVisible (! shown);
    // The curve follows a different condition from the knobs: it stays enabled in coefficient mode
    // as long as the EQ controls are available.
    curve.setEnabled (eqControlsAvailable);
}

//==============================================================================
void EqPanel::copy()
{
    // Copies the channel and the output together or not at all, so the clipboard never gets one
    // half from this panel without the other.
    if (channel.isValid() && output.isValid() && clipboard != nullptr)
    {
        clipboard->copyChannel (channel);
        clipboard->copyOutput (output);
    }
}

// Applies the clipboard to the current output. The type says which part to paste, using the values
// of EqClipboard::PasteType.
void EqPanel::paste (int pasteType)
{
    if (clipboard == nullptr || ! channel.isValid() || ! output.isValid())
        return;

    // A new transaction makes the whole paste a single undo step, apart from the edit before it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // In coefficient mode, or with the EQ controls unavailable, the clipboard is told that the
    // bands may not be changed.
    const auto bandsEditable = ! coefficientMode && eqControlsAvailable;
    // These copies share ownership of the models. If a change made by the paste leads back to
    // bindSelectedBand(), the members are replaced, but the models in use live on until the paste
    // returns.
    const auto pastingChannel = channelModel;
    const auto pastingOutput = outputModel;
    clipboard->paste (pasteType, { pastingOutput.get(), pastingChannel.get(), EqClipboard::allBandParameters, bandsEditable });
}

// Returns the output to its defaults as one undo step. Trim, delay and crossover are always reset;
// the bands are reset only while their controls are shown, so values that the user cannot edit are
// left alone.
void EqPanel::reset()
{
    if (! channel.isValid() || outputModel == nullptr || channelModel == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    for (const auto& name : { names::trim, names::delay, names::delayOn })
        outputModel->resetToDefault (name);

    for (const auto& name : { names::crossover, names::crossoverOn })
        channelModel->resetToDefault (name);

    if (! areControlsShown())
        return;

    // The band types stay: a reset levels the bands, it does not free them.
    for (int i = 0; i < channelModel->getNumBands(); ++i)
        for (const auto& name : { names::gain, names::frequency, names::quality })
            channelModel->getBand (i)->resetToDefault (name);
}

void EqPanel::undo()
{
    if (undoManager != nullptr)
        undoManager->undo();
}

void EqPanel::redo()
{
    if (undoManager != nullptr)
        undoManager->redo();
}

// Adds the band through the curve and then raises the channel's counter by one, for example from 2
// to 3. The counter is written without undo, so undoing an edit does not lower it again.
void EqPanel::addBand()
{
    curve.addBand();

    if (addNode.isValid())
        writeWithoutUndo (addNode, service, (int) addNode[ids::value] + 1);
}

// A plain click pastes everything; a Ctrl-click or right-click offers the single parts in a menu.
void EqPanel::showPasteMenu (const juce::ModifierKeys& modifiers)
{
    if (! modifiers.isCtrlDown() && ! modifiers.isRightButtonDown())
    {
        paste ((int) EqClipboard::PasteType::all);
        return;
    }

    juce::PopupMenu menu;

    for (auto type : { EqClipboard::PasteType::eq, EqClipboard::PasteType::trim, EqClipboard::PasteType::delay,
                       EqClipboard::PasteType::crossover })
        menu.addItem ((int) type, EqClipboard::getPasteTypeText ((int) type));

    // The menu answers later, when the panel may have been deleted, hence the safe pointer. JUCE
    // reports 0 when the menu is dismissed, so a paste type in the menu must not have the value 0.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (pasteButton.get()),
                        [safe = juce::Component::SafePointer<EqPanel> (this)] (int chosen)
                        {
                            if (safe != nullptr && chosen != 0)
                                safe->paste (chosen);
                        });
}

//==============================================================================
void EqPanel::setShortcutsSuppressed (bool shouldBeSuppressed)
{
    if (shouldBeSuppressed == shortcutsSuppressed)
        return;

    // Suppression has two sources, this flag and a focused text editor. Comparing the combined
    // answer before and after rebuilds the shortcuts only when the outcome really changes.
    const auto wasSuppressed = areShortcutsSuppressed();
    shortcutsSuppressed = shouldBeSuppressed;

    if (areShortcutsSuppressed() != wasSuppressed)
        updateShortcuts();
}

// Turns the shortcuts off while a text editor in this window has the focus, so that typing an m or
// s there does not mute or solo the output. An editor in another window does not count, and
// neither does losing the focus altogether, when the pointer is null.
void EqPanel::globalFocusChanged (juce::Component* focused)
{
    auto* top = getTopLevelComponent();
    const auto editorFocused = dynamic_cast<juce::TextEditor*> (focused) != nullptr && top != nullptr
                               && (top == focused || top->isParentOf (focused));

    if (editorFocused == editorHasFocus)
        return;

    const auto wasSuppressed = areShortcutsSuppressed();
    editorHasFocus = editorFocused;

    if (areShortcutsSuppressed() != wasSuppressed)
        updateShortcuts();
}

// Brings key shortcuts and commands in line with the current suppression. All shortcuts are
// cleared first and then added again, so repeated calls leave no duplicates.
void EqPanel::updateShortcuts()
{
    // The active state that getCommandInfo() reports depends on the suppression, so the manager
    // has to ask again.
    if (commandHost.manager != nullptr)
        commandHost.manager->commandStatusChanged();

    for (auto* button : std::initializer_list<juce::Button*> { &muteButton, &soloButton, copyButton.get(), pasteButton.get(),
                                                               undoButton.get(), redoButton.get() })
        button->clearShortcuts();

    if (areShortcutsSuppressed())
        return;

    // JUCE maps this to the Command key on macOS and to Ctrl on other systems.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    muteButton.addShortcut (juce::KeyPress ('m'));
    soloButton.addShortcut (juce::KeyPress ('s'));
    undoButton->addShortcut (juce::KeyPress ('z', ctrl, 0));
    redoButton->addShortcut (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0));

    // Without a clipboard there is nothing to copy to or paste from.
    if (copyPasteReset)
    {
        copyButton->addShortcut (juce::KeyPress ('c', ctrl, 0));
        pasteButton->addShortcut (juce::KeyPress ('v', ctrl, 0));
    }
}

//==============================================================================
juce::ApplicationCommandTarget* EqPanel::getNextCommandTarget()
{
    // Commands that this panel does not handle travel on to the nearest parent that is a command
    // target.
    return findFirstTargetParentComponent();
}

void EqPanel::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ nextBandCommand, previousBandCommand });
}

// Describes the two band commands and gives them Ctrl or Command with the right and left arrow
// keys. An unknown id leaves the result untouched.
void EqPanel::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;

    if (commandId == nextBandCommand)
    {
        result.setInfo ("Next EQ band", "Move to next EQ band", "Gui", 0);
        result.addDefaultKeypress (juce::KeyPress::rightKey, ctrl);
    }
    else if (commandId == previousBandCommand)
    {
        result.setInfo ("Previous EQ band", "Move to previous EQ band", "Gui", 0);
        result.addDefaultKeypress (juce::KeyPress::leftKey, ctrl);
    }
    else
    {
        return;
    }

    // Stepping through bands makes no sense while the knobs are hidden, and the arrow keys belong
    // to a focused text editor. Whatever changes either condition must call
    // commandStatusChanged(), as setCoefficientMode() and updateShortcuts() do.
    result.setActive (! areShortcutsSuppressed() && areControlsShown());
}

// The curve's own answer is passed on; false tells the command system that the command was not
// carried out.
bool EqPanel::perform (const InvocationInfo& info)
{
    if (info.commandID == nextBandCommand)
        return curve.selectNextBand();

    if (info.commandID == previousBandCommand)
        return curve.selectPreviousBand();

    return false;
}

//==============================================================================
void EqPanel::computeAreas()
{
    // Divides the panel from top to bottom into menu bar, header, curve and a bottom strip. Each
    // height is limited to the space that is left, so a very small window gives empty areas rather
    // than negative ones.
    auto area = getLocalBounds();
    areas = {};

    if (standalone)
        areas.menuBar = area.removeFromTop (juce::jmin (menuBarHeight, area.getHeight()));

    // Measured before the header is cut off, so the share for the controls includes it. With 600
    // pixels here, the controls ask for 180, limited by their maximum and by the space under the
    // header.
    const auto heightBelowMenu = area.getHeight();
    areas.header = area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));

    const auto below = area.getHeight();
    areas.controls = area.withTop (area.getBottom() - juce::jmin (below, juce::jmin ((int) (0.3 * heightBelowMenu), maximumControlsHeight)));
    // Banner and controls are both measured from the bottom edge and overlap, as only one of them
    // is shown. The curve gets whatever lies above the one in use.
    areas.banner = area.withTop (area.getBottom() - juce::jmin (below, bannerHeight));
    areas.curve = area.withHeight (area.getHeight() - (areControlsShown() ? areas.controls.getHeight() : areas.banner.getHeight()));
}

// The order matters: the areas come first, because everything is placed in them, and visibility
// comes before layOutHeader(), which closes the gap of a hidden bypass button.
void EqPanel::resized()
{
    computeAreas();
    updateControlVisibility();

    if (menuBar != nullptr)
        menuBar->setBounds (areas.menuBar);

    curve.setBounds (areas.curve);
    layOutControls();
    banner.setBounds (areas.banner);
    layOutHeader();
}

// Places the gain knob in the centre with a smaller knob on each side, the band navigation to
// their left, and bypass, undo and redo to their right. The side margins are what the knobs leave
// over, so the knobs have to be placed first.
void EqPanel::layOutControls()
{
    const auto width = getWidth();
    const auto c = areas.controls;

    // Knobs: the gap grows with the width, and below the narrowest width the knobs shrink instead.
    const auto gap = juce::jlimit (20, 80, (width - 492) / 11);
    // At the smallest gap of 20 the row needs 8 * 20 + 492 = 652 pixels. A panel 326 wide gives a
    // scale of 0.5, so the gain knob shrinks from 112 to 56 and the side knobs from 94 to 47,
    // unless the height limits them further.
    const auto scale = juce::jmin (1.0, (double) width / (8.0 * gap + 492.0));
    const auto gainSize = juce::jmin ((int) (0.8 * c.getHeight()), juce::roundToInt (112.0 * scale));
    const auto gainX = c.getX() + (c.getWidth() - gainSize) / 2;
    const auto gainY = c.getY() + (c.getHeight() - gainSize) / 2 + 5;
    const auto sideSize = juce::jmin ((int) (0.72 * c.getHeight()), juce::roundToInt (94.0 * scale));
    // Each side knob is centred in a square of the gain knob's size. At 112 and 94 that moves it
    // in by 9 pixels, and all three centres stay on one line.
    const auto offset = (gainSize - sideSize) / 2;

    gainSlider.setBounds (gainX, gainY, gainSize, gainSize);
    frequencySlider.setBounds (gainX - gap - gainSize + offset, gainY + offset, sideSize, sideSize);
    qualitySlider.setBounds (gainX + gainSize + gap + offset, gainY + offset, sideSize, sideSize);

    // Band navigation in the left margin
    const auto leftMargin = juce::jmax (0, frequencySlider.getX() - c.getX());
    const auto left = juce::jmin (frequencySlider.getX(), c.getX());
    // The label and the buttons under it form a block 41 pixels high, 23 down to the buttons plus
    // their 18, and this block is centred in the strip.
    bandLabel.setBounds (left + (leftMargin - 65) / 2, c.getY() + (c.getHeight() - 41) / 2, 65, 13);
    const auto labelX = bandLabel.getX(), labelY = bandLabel.getY();
    // The arrows overlap the label by 8 pixels, which is just their invisible border, so the drawn
    // arrows stand right at its ends.
    previousBandButton.setBounds (labelX - 14, labelY - 8, 22, 29);
    nextBandButton.setBounds (labelX + 65 - 8, labelY - 8, 22, 29);

    // The minus and plus buttons sit on either side of the margin's middle. With a margin of 200,
    // minus covers 74 to 97 and plus 103 to 126, leaving 6 pixels between them.
    const auto half = juce::jmin (leftMargin, (int) (0.5 * leftMargin));
    const auto removeWidth = juce::jmin (half, 26);
    removeBandButton.setBounds (left + half - removeWidth, labelY + 23, juce::jmax (0, removeWidth - 3), 18);
    addBandButton.setBounds (left + half + 3, labelY + 23, juce::jmax (0, juce::jmin (leftMargin - half, 26) - 3), 18);

    // BYPASS EQ, Undo and Redo in the right margin
    const auto rightMargin = juce::jmin (c.getWidth(), c.getWidth() - qualitySlider.getRight());
    // With a right margin of 200 the inset is 26, the row 148 and the lead 37. The remaining 111
    // pixels end 26 short of the edge, and the lead keeps the buttons away from the quality knob.
    const auto inset = (int) (0.13 * rightMargin);
    auto rowWidth = juce::jmax (0, rightMargin - 2 * inset);
    const auto lead = juce::jmin (rowWidth, (int) (0.25 * rowWidth));
    const auto x0 = c.getX() + c.getWidth() - rightMargin + inset + lead;
    rowWidth -= lead;
    const auto verticalInset = (int) (0.28 * c.getHeight());
    const auto y0 = c.getY() + verticalInset;
    const auto rowHeight = juce::jmax (0, c.getHeight() - 2 * verticalInset);

    // The button never gets narrower than 90. In a smaller row the centring makes it stick out
    // equally on both sides.
    const auto bypassWidth = juce::jlimit (90, 120, rowWidth);
    const auto bypassX = x0 + (rowWidth - bypassWidth) / 2;
    // The column needs at least 58 pixels and is centred when the strip offers less. At 58, the
    // bypass button takes the lower 26 and the icons share the rest above it.
    const auto extent = juce::jmax (rowHeight, 58);
    const auto bypassHeight = juce::jmin (extent, (int) (0.45 * extent));
    const auto rowTop = y0 + (rowHeight - extent) / 2;
    eqBypassButton.setBounds (bypassX, rowTop + extent - bypassHeight, bypassWidth, bypassHeight);

    auto iconHeight = extent - bypassHeight;
    iconHeight = juce::jmin (26, iconHeight - juce::jmin (iconHeight, (int) (0.05 * iconHeight)));
    // Undo and redo stand around the middle of the bypass button with 10 pixels between them. At a
    // width of 111, redo starts at 61 and undo ends at 51.
    const auto redoOffset = juce::jmin (bypassWidth, bypassWidth / 2 - 5);
    redoButton->setBounds (bypassX + bypassWidth - redoOffset, rowTop, juce::jmin (redoOffset, 27), iconHeight);
    const auto undoRight = bypassWidth - redoOffset - juce::jmin (bypassWidth - redoOffset, 10);
    undoButton->setBounds (bypassX + undoRight - juce::jmin (undoRight, 27), rowTop, juce::jmin (undoRight, 27), iconHeight);
}

// Fills the header from both ends: the output box at the left, then the buttons from the right
// edge inwards, with right marking the edge of the space still free. For a rest of 400 in the full
// version, p is 30 if the height allows: bypass covers 295 to 400, reset 235 to 265, paste 191 to
// 221, copy 147 to 177, solo 87 to 117 and mute 43 to 73.
void EqPanel::layOutHeader()
{
    const auto h = areas.header;
    const auto content = juce::Rectangle<int> (h.getX() + 27, h.getY() + 20, juce::jmax (0, h.getWidth() - 54),
                                               juce::jmax (0, h.getHeight() - 40));
    const auto comboSpace = juce::jmin (content.getWidth(), initialComboWidth);
    areas.combo = content.withWidth (comboSpace);
    // The box is as wide as its text needs, which can differ from the space reserved for it in the
    // layout.
    outputCombo.setBounds (content.getX(), content.getY(), juce::jmax (0, comboWidth), content.getHeight());

    const auto restX = content.getX() + comboSpace;
    const auto restWidth = content.getWidth() - comboSpace;
    const auto p = juce::jmin (content.getHeight(), (int) (restWidth * (copyPasteReset ? 0.075 : 0.13)));
    const auto smallGap = (int) (0.49 * p);
    auto right = restX + restWidth;

    // The free edge can pass the left limit after a gap is subtracted. Counting that as 0 gives
    // the remaining icons no width instead of a negative one.
    const auto spaceLeft = [&] { return juce::jmax (0, right - restX); };
    const auto placeIcon = [&] (juce::Component& component, int gapAfter)
    {
        const auto w = juce::jmin (p, spaceLeft());
        component.setBounds (right - w, content.getY(), w, content.getHeight());
        right -= w + gapAfter;
    };

    // A hidden bypass button takes no room, so the icons move up to the right edge. When it is
    // wider than the free space, it is centred over that space.
    if (copyPasteReset && bypassButton.isVisible())
    {
        const auto w = (int) (3.5 * p);
        const auto x = spaceLeft() < w ? restX + (spaceLeft() - w) / 2 : right - w;
        bypassButton.setBounds (x, content.getY() + (content.getHeight() - p) / 2, w, p);
        right = x;
    }

    right -= p;

    if (copyPasteReset)
    {
        placeIcon (*resetButton, smallGap);
        placeIcon (*pasteButton, smallGap);
        placeIcon (*copyButton, p);
    }

    placeIcon (soloButton, smallGap);
    placeIcon (muteButton, 0);
}

// Fits the output box to its current text and needs the position from the last layout. A text
// 100.3 pixels wide gives 101 + 32 = 133. The width is kept in a member, so resized() can use it
// again without measuring.
void EqPanel::updateComboWidth()
{
    const auto font = getLookAndFeel().getComboBoxFont (outputCombo);
    // Rounded up: a text a fraction wider than its box would be cut short.
    comboWidth = (int) std::ceil (font.getStringWidthFloat (outputCombo.getText())) + 32;
    outputCombo.setBounds (areas.combo.getX(), areas.combo.getY(), juce::jmax (0, comboWidth), areas.combo.getHeight());
}

//==============================================================================
void EqPanel::paint (juce::Graphics& g)
{
    const auto accent = findColour (shared::ui::accentColourId);
    g.setColour (accent);
    g.fillRect (areas.header);

    // The strip under the curve carries the knobs, so it takes the output's colour too; the notice that the
    // EQ cannot be edited keeps the plain background.
    if (! (coefficientMode && ! eqControlsAvailable))
        g.fillRect (juce::Rectangle<int>::leftTopRightBottom (areas.controls.getX(), areas.curve.getBottom(),
                                                              areas.controls.getRight(), areas.controls.getBottom()));
}

// Hands the accent colour to the children that keep a copy of it. JUCE calls this after
// setOutput() has set a different accent on the panel, so no other code needs to update them.
void EqPanel::colourChanged()
{
    const auto accent = findColour (shared::ui::accentColourId);

    for (auto* slider : { &frequencySlider, &gainSlider, &qualitySlider })
        slider->setColour (juce::Slider::backgroundColourId, accent);

    styleToggles (accent);
    banner.setBackgroundColour (accent);
    repaint();
}

// Used for the first styling and for each new accent, so both give the same shapes: pills for the
// two bypass buttons, circles for mute and solo.
void EqPanel::styleToggles (juce::Colour colour)
{
    styleToggleButton (bypassButton, shared::ui::ButtonStyle::outlinedPill, colour);
    styleToggleButton (eqBypassButton, shared::ui::ButtonStyle::outlinedPill, colour);
    styleToggleButton (muteButton, shared::ui::ButtonStyle::outlinedCircle, colour);
    styleToggleButton (soloButton, shared::ui::ButtonStyle::outlinedCircle, colour);
}
