/*
 * Holds what mono and stereo strips have in common: building controls for the parameters a channel
 * has, laying them out in fixed rows, and showing or hiding the input controls at the bottom.
 * build() fills the strip and leaves the pan, the meters and the placing of the bars to other
 * methods of the class. Showing and hiding with animation runs as a sequence of phases stepped by
 * the timer, sharing inputControlsShown and the animator with resized(). Colours are worked out
 * again from the mix index whenever the look and feel changes.
 */
#include "control_app/panels/mixer/ChannelStripComponentBuilder.h"

#include "control_app/panels/mixer/StripButtonColours.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"

using shared::tree::Match;
using namespace shared::ui;

namespace
{
    // Both margins run from the strip's bottom edge to the lower end of the meters and fader. The
    // slides and resized() must use the same values, or the bars would jump at the next layout.
    constexpr int shownFaderMargin = 143;   // the input controls' band and a gap above it
    constexpr int hiddenFaderMargin = 86;

    bool hasParameter (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findParameter (holder, name, Match::last).isValid();
    }

    void animate (juce::ComponentAnimator& animator, juce::Component& component, juce::Rectangle<int> to, float alpha)
    {
        // The component itself is animated, without a proxy image, and the movement starts and
        // ends at rest.
        animator.animateComponent (&component, to, alpha, ChannelStripComponentBuilder::animationMs, false, 0.0, 0.0);
    }
}

ChannelStripComponentBuilder::ChannelStripComponentBuilder()
{
    setFocusContainerType (FocusContainerType::focusContainer);
    resetStrip();
}

ChannelStripComponentBuilder::~ChannelStripComponentBuilder()
{
    animator.cancelAllAnimations (false);
}

void ChannelStripComponentBuilder::resetStrip()
{
    removeAllChildren();
    clearMeters();
    // Here and for the buttons below, the attachment goes before the control it refers to.
    faderAttachment.reset();
    fader.reset();
    clearPanKnobs();
    soloAttachment.reset();
    muteAttachment.reset();
    soloButton.reset();
    muteButton.reset();
    inputControls.clear();
    sourceControls.clear();

    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setFont (FontStyles::withStyle (26.0f, FontStyles::bold).withExtraKerningFactor (0.1f));
    applySchemeColours();
}

// Index 1 and 2 pick the cue mixes and any other value the main mix. The index is kept so that the
// colour can be looked up again when the scheme changes.
void ChannelStripComponentBuilder::setStripColour (int index)
{
    mixIndex = index;
    stripColourSet = true;
    const auto colourId = index == 1 ? cueMixAColourId : index == 2 ? cueMixBColourId : mainMixColourId;
    stripColour = findColour (colourId);
    topGradient.setColour (0, stripColour.withAlpha (0.25f));

    // The name's colour is chosen against the tint.
    applySchemeColours();
    repaint();
}

// The name, the channel parameters and the pan may come from three different nodes. A parameter
// that is not found leaves its control out, and resized() copes with the gap. An unnamed node also
// leaves the strip's colour and title as they were.
void ChannelStripComponentBuilder::build (const juce::ValueTree& named, const juce::ValueTree& channel, const juce::ValueTree& panHolder,
                                          bool panAlways, const shared::ValueModelServicePtr& service, int index)
{
    if (named.hasProperty (shared::treeIds::name))
    {
        setStripColour (index);
        const auto name = named[shared::treeIds::name].toString();
        setTitle (name);
        nameLabel.setText (name, juce::dontSendNotification);
        nameLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (nameLabel);
    }

    if (hasParameter (channel, parameterNames::volume))
        createFader (channel, service);

    // With panAlways the pan is set up even where the node has no such parameter.
    if (panAlways || hasParameter (panHolder, parameterNames::pan))
        setPan (panHolder, service);

    if (hasParameter (channel, parameterNames::solo))
        createSoloButton (channel, service);

    if (hasParameter (channel, parameterNames::mute))
        createMuteButton (channel, service);

    createMeters();
}

void ChannelStripComponentBuilder::createFader (const juce::ValueTree& holder, shared::ValueModelServicePtr service)
{
    // On a second call the old attachment must let go before the slider it refers to is replaced.
    faderAttachment.reset();
    fader = std::make_unique<ParameterSlider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    fader->setColour (juce::Slider::thumbColourId, juce::Colour (0xffc5c5c5));
    faderAttachment = std::make_unique<ParameterSliderAttachment> (*fader, holder, parameterNames::volume, std::move (service), nullptr, Match::last);
    fader->setTitle ("Fader");
    addAndMakeVisible (*fader);
}

void ChannelStripComponentBuilder::clearPanKnobs()
{
    // Attachments first, since each one refers to a knob in the other list.
    panAttachments.clear();
    panKnobs.clear();
}

void ChannelStripComponentBuilder::addPanKnob (const juce::ValueTree& holder, const shared::ValueModelServicePtr& service,
                                               const juce::String& title)
{
    auto* knob = panKnobs.add (std::make_unique<ParameterSlider>());
    panAttachments.push_back (std::make_unique<ParameterSliderAttachment> (*knob, holder, parameterNames::pan, service, nullptr, Match::last));
    knob->setRangeLabels ("L", "R");
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
    setArcMode (*knob, KnobArcMode::fromTop);
    knob->setTitle (title);
    addAndMakeVisible (knob);
}

std::unique_ptr<ParameterTextButton> ChannelStripComponentBuilder::makeStripButton (const juce::ValueTree& holder, const juce::String& parameterName,
                                                                                    const juce::String& text, const juce::String& title,
                                                                                    const shared::ValueModelServicePtr& service,
                                                                                    std::unique_ptr<ParameterButtonAttachment>& attachment)
{
    // The caller destroys its old button only when it assigns the returned one, so the old
    // attachment is dropped here, ahead of that.
    attachment.reset();
    auto button = std::make_unique<ParameterTextButton> (text);
    // The text is the same for on and off, so the letter does not change with the state.
    attachment = std::make_unique<ParameterButtonAttachment> (*button, holder, parameterName, service, text, text, Match::last);
    setStyle (*button, ButtonStyle::pill);
    applyStripButtonColours (*button);
    button->setTitle (title);
    addAndMakeVisible (*button);
    return button;
}

void ChannelStripComponentBuilder::createSoloButton (const juce::ValueTree& holder, shared::ValueModelServicePtr service)
{
    soloButton = makeStripButton (holder, parameterNames::solo, "S", "Solo", service, soloAttachment);
}

void ChannelStripComponentBuilder::createMuteButton (const juce::ValueTree& holder, shared::ValueModelServicePtr service)
{
    muteButton = makeStripButton (holder, parameterNames::mute, "M", "Mute", service, muteAttachment);
}

void ChannelStripComponentBuilder::clearMeters()
{
    meters.clear();
}

void ChannelStripComponentBuilder::addMeter (const juce::String& name, int index)
{
    addAndMakeVisible (meters.add (std::make_unique<MixerWindowMeterComponent> (name, index)));
}

void ChannelStripComponentBuilder::addInputControls (const juce::ValueTree& input, shared::ValueModelServicePtr service, int channel)
{
    // The prefix tells the two sets of a two-channel strip apart by title: channel 1 gets "Right
    // ", while a one-channel strip gets no prefix.
    const auto prefix = getNumChannels() == 2 ? juce::String (channel == 0 ? "Left " : "Right ") : juce::String();

    auto* controls = inputControls.add (std::make_unique<InputControlsComponent> (input, service));
    controls->prefixTitles (prefix);
    // Hidden controls are invisible, not only transparent, so that neither Tab nor a screen reader reaches them.
    addChildComponent (controls);
    controls->setVisible (inputControlsShown);

    auto* source = sourceControls.add (std::make_unique<StripSourceControlComponent> (input, std::move (service)));
    source->prefixTitles (prefix);
    addAndMakeVisible (source);
}

juce::Array<juce::Component*> ChannelStripComponentBuilder::getMetersAndFader() const
{
    juce::Array<juce::Component*> result;

    for (auto* meter : meters)
        result.add (meter);

    if (fader != nullptr)
        result.add (fader.get());

    return result;
}

void ChannelStripComponentBuilder::slideMetersAndFader (int bottomMargin)
{
    for (auto* component : getMetersAndFader())
    {
        // Only the height changes, so the lower end moves and the top stays. For a bar at y 408 in
        // a strip 800 high, the shown margin of 143 gives 249 and the hidden margin of 86 gives
        // 306.
        const auto height = juce::jmax (0, getHeight() - component->getY() - bottomMargin);
        animate (animator, *component, component->getBounds().withHeight (height), 1.0f);
    }
}

void ChannelStripComponentBuilder::setInputControlsShown (bool shown, bool animated)
{
    // The phases rely on inputControlsShown keeping its value until the last tick, so a call while
    // one is running changes nothing.
    if (shown == inputControlsShown || phase != Phase::none)
        return;

    inputControlsShown = shown;

    if (animated)
    {
        // Showing first shortens the bars to make room and fades the controls in on the next tick.
        // Hiding runs the other way round: fade out, then let the bars grow.
        if (shown)
        {
            phase = Phase::showShrinking;
            slideMetersAndFader (shownFaderMargin);
        }
        else
        {
            phase = Phase::hideFading;

            for (auto* controls : inputControls)
                animate (animator, *controls, controls->getBounds(), 0.0f);
        }

        // The timer repeats: each tick finishes one phase and starts the next, until
        // timerCallback() stops it.
        startTimer (animationStepMs);
        return;
    }

    for (auto* controls : inputControls)
    {
        // Alpha is set along with visibility because an earlier fade may have left the controls
        // transparent.
        controls->setAlpha (shown ? 1.0f : 0.0f);
        controls->setVisible (shown);
    }

    resized();
}

void ChannelStripComponentBuilder::timerCallback()
{
    // A step's slides last 400 ms of the 430: whatever is left of them (a late tick) ends where it was going.
    animator.cancelAllAnimations (true);

    // After a fade-out this takes the controls out of reach. Before a fade-in it makes them
    // visible, and the block below sets them transparent in the same call, before the fade starts.
    for (auto* controls : inputControls)
        controls->setVisible (inputControlsShown);

    // A show goes from showShrinking to showFading to none, so it takes two ticks. With no input
    // controls there is nothing to fade and the first tick already ends it.
    if (phase == Phase::showShrinking && inputControlsShown && ! inputControls.isEmpty())
    {
        phase = Phase::showFading;
        auto band = getLocalBounds().removeFromBottom (inputControlsHeight);
        const auto width = band.getWidth() / inputControls.size();

        for (int i = 0; i < inputControls.size(); ++i)
        {
            auto* controls = inputControls.getUnchecked (i);
            const juce::Rectangle<int> part (band.getX() + i * width, band.getY(), width, band.getHeight());
            controls->setAlpha (0.0f);
            // The controls take their final place before the fade, so only their alpha is
            // animated. The width is a whole-number division: a band 241 wide gives two parts of
            // 120 and leaves one pixel free at the right.
            controls->setBounds (part);
            animate (animator, *controls, part, 1.0f);
        }

        return;
    }

    if (phase == Phase::hideFading && ! inputControlsShown)
    {
        phase = Phase::hideGrowing;
        // The bars may grow only now that the controls have gone from the space they reach into.
        slideMetersAndFader (hiddenFaderMargin);
        return;
    }

    phase = Phase::none;
    stopTimer();
}

void ChannelStripComponentBuilder::placeInputControlsBand()
{
    auto band = getLocalBounds().removeFromBottom (inputControlsHeight);
    // The caller must make sure that there are input controls, as their number is the divisor.
    const auto width = proportionOfWidth (1.0f / (float) inputControls.size());

    for (auto* controls : inputControls)
        controls->setBounds (band.removeFromLeft (width));
}

void ChannelStripComponentBuilder::resized()
{
    const auto width = getWidth();
    auto r = getLocalBounds();

    if (inputControlsShown)
        r.removeFromBottom (inputControlsHeight);

    nameLabel.setBounds (r.removeFromTop (80));

    // The source row is taken off even when nothing is placed in it, and so is the pan row below,
    // so the lower rows keep their height on strips without these controls.
    auto sourceRow = r.removeFromTop (47);

    if (placesSourceControls() && ! sourceControls.isEmpty())
    {
        const auto sourceWidth = width / sourceControls.size();

        for (auto* source : sourceControls)
            source->setBounds (sourceRow.removeFromLeft (sourceWidth));
    }

    r.removeFromTop (22);
    const auto panRow = r.removeFromTop (110);

    if (! panKnobs.isEmpty())
    {
        // Each knob is a square as high as the row, centred in its column. In a strip 240 wide two
        // knobs get columns of 120, while a single 110 pixel knob stands at x 65.
        const auto columnWidth = proportionOfWidth (1.0f / (float) panKnobs.size());

        for (int k = 0; k < panKnobs.size(); ++k)
        {
            const juce::Rectangle<int> column (k * columnWidth, panRow.getY(), columnWidth, panRow.getHeight());
            panKnobs.getUnchecked (k)->setBounds (column.withSizeKeepingCentre (panRow.getHeight(), panRow.getHeight()));
        }
    }

    r.removeFromTop (68);
    const auto buttonRow = r.removeFromTop (51);
    const auto span = getButtonSpan();
    // The half is cut to a whole number and the second column takes the rest: a span of 101 gives
    // 50 and 51. A missing button keeps its column, so the other one does not shift.
    const auto soloWidth = (int) (span.getLength() * 0.5);
    const juce::Range<int> columns[] { { span.getStart(), span.getStart() + soloWidth }, { span.getStart() + soloWidth, span.getEnd() } };
    ParameterTextButton* const buttons[] { soloButton.get(), muteButton.get() };

    for (int i = 0; i < 2; ++i)
    {
        if (buttons[i] == nullptr)
            continue;

        // The button is the largest square that fits the column and the row less 2 pixels above
        // and below. With a row of 51, a column of 60 gives a side of 47, and a column of 40 gives
        // 40, set 5 pixels below the row's top.
        const auto side = juce::jmax (0, juce::jmin (columns[i].getLength(), buttonRow.getHeight() - 4));
        buttons[i]->setBounds (columns[i].getStart() + (columns[i].getLength() - side) / 2,
                               buttonRow.getY() + 2 + (buttonRow.getHeight() - 4 - side) / 2, side, side);
    }

    r.removeFromTop (30);
    // With the controls shown, their band was already taken off at the top of this method, so only
    // the rest of the margin is removed here and the total is the same as in the slides.
    r.removeFromBottom (inputControlsShown ? shownFaderMargin - inputControlsHeight : hiddenFaderMargin);
    placeMetersAndFader (r);

    if (animator.isAnimating())
    {
        // Running slides aim at bounds worked out for the earlier size. They are stopped without
        // jumping to their ends, so the bars keep the bounds just set, and a fade cut short is
        // given its final alpha.
        animator.cancelAllAnimations (false);

        for (auto* controls : inputControls)
            controls->setAlpha (inputControlsShown ? 1.0f : 0.0f);
    }
    else if (inputControlsShown && ! inputControls.isEmpty())
    {
        placeInputControlsBand();
    }
}

void ChannelStripComponentBuilder::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.fillAll (findColour (mixerBackgroundColourId));
    g.setGradientFill (topGradient);
    g.fillAll();

    // The band says which mix the strip shows: it must stand out from the tint below it.
    g.setColour (legibleMarkColour (stripColour, findColour (mixerBackgroundColourId).overlaidWith (topGradient.getColour (0))));
    g.fillRect (0, 0, getWidth(), 5);

    g.setColour (findColour (mixerLineColourId));

    // The label joins the strip only when build() was given a named node; without it there is no
    // line beneath the name either.
    if (nameLabel.isVisible() && nameLabel.getParentComponent() == this)
    {
        const auto y = (float) nameLabel.getBottom();
        g.drawLine (0.5f, y, width - 0.5f, y, 0.5f);
    }

    g.drawLine (0.5f, 0.5f, 0.5f, height - 0.5f, 0.5f);
    g.drawLine (20.0f, linkLineY, width - 20.0f, linkLineY, 0.5f);
}

void ChannelStripComponentBuilder::lookAndFeelChanged()
{
    // stripColour holds a finished colour and not an id, so it has to be looked up again. This
    // also renews the tint, the button colours and the name's colour, and repaints.
    setStripColour (mixIndex);
}

void ChannelStripComponentBuilder::applySchemeColours()
{
    // The buttons are null until they are created, and again after resetStrip().
    for (auto* button : { soloButton.get(), muteButton.get() })
        if (button != nullptr)
            applyStripButtonColours (*button);

    // The name stands on the background and, near the top, on the mix colour's tint: it must read on both.
    const auto background = findColour (mixerBackgroundColourId);
    const auto tinted = background.overlaidWith (topGradient.getColour (0));
    const auto name = findColour (mixNameTextColourId);
    const auto onBackground = legibleTextColour (name, background);
    const auto onTint = legibleTextColour (name, tinted);
    // Each candidate was chosen for one of the two surfaces, so each is judged by its contrast on
    // the other one. If onBackground reaches 3 on the tint and onTint reaches 5 on the background,
    // onTint wins; a tie keeps onBackground.
    nameLabel.setColour (juce::Label::textColourId,
                         contrastRatio (onBackground, tinted) < contrastRatio (onTint, background) ? onTint : onBackground);
}
