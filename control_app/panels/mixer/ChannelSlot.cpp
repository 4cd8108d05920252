/*
 * Shows an input pair as mono or stereo strips and swaps them when the link parameter changes.
 * setPair() binds the button and a listener to the parameter, then has buildStrips() fill the slot
 * at once; later changes reach buildStrips() through the listener and are animated. During a slide
 * the old strips live on in outgoingStrips until the timer removes them. The input nodes gathered
 * in the constructor supply the input controls of each new set of strips.
 */
#include "control_app/panels/mixer/ChannelSlot.h"

#include "control_app/panels/mixer/AlwaysVisibleAccessibilityHandler.h"
#include "control_app/panels/mixer/MonoChannelStrip.h"
#include "control_app/panels/mixer/StereoChannelStrip.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

ChannelSlot::ChannelSlot (const juce::ValueTree& pair, const juce::ValueTree& inputs, shared::ValueModelServicePtr valueModels, int mixIndex)
    : service (std::move (valueModels))
{
    setFocusContainerType (FocusContainerType::focusContainer);
    stereoLinkButton.setTitle ("Stereo Link");
    shared::ui::setStyle (stereoLinkButton, shared::ui::ButtonStyle::pill);
    applySchemeColours();

    // A missing first input moves the second to the first place.
    const auto firstChannel = pair.getChildWithName (ids::Channel);

    // A first channel with index 4 looks up inputs 4 and 5. Without an index the list stays empty
    // and the strips get no input controls.
    if (firstChannel.hasProperty (ids::index))
    {
        const auto first = (int) firstChannel[ids::index];

        for (int k = 0; k < 2; ++k)
            if (auto input = inputs.getChildWithProperty (ids::index, first + k); input.isValid())
                inputNodes.add (input);
    }

    // This must come after the inputs are gathered, because it builds the strips and their input
    // controls from inputNodes.
    setPair (pair, service, mixIndex);
}

ChannelSlot::~ChannelSlot()
{
    animator.cancelAllAnimations (false);
    // The listener goes first, so that no change of the parameter can start a rebuild while the
    // slot is being taken down.
    stereoLinkListener.reset();
    stereoLinkAttachment.reset();
}

void ChannelSlot::setPair (const juce::ValueTree& pair, shared::ValueModelServicePtr newService, int mixIndex)
{
    service = std::move (newService);

    if (pair.hasProperty (ids::name))
        setTitle (pair[ids::name].toString());

    // The old listener and attachment belong to the former pair's parameter and must be gone
    // before stereoLink is looked up again.
    stereoLinkListener.reset();
    stereoLinkAttachment.reset();
    stereoLink = shared::tree::findParameter (pair, parameterNames::stereoLink, shared::tree::Match::last);

    if (stereoLink.isValid())
    {
        stereoLinkAttachment = std::make_unique<ParameterButtonAttachment> (stereoLinkButton, pair, parameterNames::stereoLink, service,
                                                                            "STEREO", "MONO", shared::tree::Match::last);
        // The callback calls buildStrips() and not setPair(), which would destroy this listener
        // while it is running. The captured tree shares its node with the caller's, so the rebuild
        // reads the channels as they are at that moment.
        stereoLinkListener = std::make_unique<shared::PropertyListener> (stereoLink, ids::value, [this, pair, mixIndex] (const juce::var&)
        {
            buildStrips (pair, service, mixIndex, true);
        });
    }

    groupIndex = pair.hasProperty (ids::groupIndex) ? (int) pair[ids::groupIndex] : -1;
    buildStrips (pair, service, mixIndex, false);
}

// The link value is read afresh on each call. A pair without the parameter counts as unlinked and
// gets one mono strip for each Channel child, in tree order.
juce::OwnedArray<ChannelStripComponentBuilder> ChannelSlot::makeStrips (const juce::ValueTree& pair, int mixIndex) const
{
    juce::OwnedArray<ChannelStripComponentBuilder> made;

    if (stereoLink.isValid() && (bool) stereoLink[ids::value])
    {
        made.add (buildStereoStrip (pair, service, mixIndex));
        return made;
    }

    for (const auto& channel : pair)
        if (channel.hasType (ids::Channel))
            made.add (buildMonoStrip (channel, service, mixIndex));

    return made;
}

void ChannelSlot::buildStrips (const juce::ValueTree& pair, shared::ValueModelServicePtr newService, int mixIndex, bool animate)
{
    service = std::move (newService);

    if (! animate)
    {
        stopTimer();
        animator.cancelAllAnimations (false);
        // This takes the Stereo Link button out as well, which is why the path without animation
        // adds it again below.
        removeAllChildren();
        outgoingStrips.clear();
        strips.clear();
    }
    else
    {
        // A change during the slide of an earlier one: that one's outgoing strips go at once.
        outgoingStrips.clear();
        // The strips only change lists here: they remain child components and stay on screen,
        // while strips is left empty for the new ones.
        outgoingStrips.swapWith (strips);
    }

    auto made = makeStrips (pair, mixIndex);
    strips.swapWith (made);
    // The controls must exist before setInputControlsShown() is called below, since it sets alpha
    // and visibility on those already present.
    createInputControls();

    for (auto* strip : strips)
    {
        strip->setInputControlsShown (inputControlsShown, false);
        addAndMakeVisible (strip);
    }

    if (! animate)
    {
        addAndMakeVisible (stereoLinkButton);
        resized();
        return;
    }

    // The new strips need their final bounds first, because slideOutgoingStrips() reads them as
    // destinations. The slide also changes the stacking order, so the button is raised after it.
    resized();
    slideOutgoingStrips();
    stereoLinkButton.toFront (false);
    startTimer (slideEndMs);
}

void ChannelSlot::slideOutgoingStrips()
{
    const auto slide = [this] (juce::Component& component, juce::Rectangle<int> to)
    {
        animator.animateComponent (&component, to, 1.0f, slideMs, false, 0.0, 0.0);
    };

    // Mono to stereo: the new strip lies at the back and the old pair parts over it. In a slot 240
    // wide the old strips move from x 0 and 120 to -120 and 240.
    if (outgoingStrips.size() == 2)
    {
        for (auto* strip : strips)
            strip->toBack();

        for (int i = 0; i < 2; ++i)
        {
            auto* outgoing = outgoingStrips.getUnchecked (i);
            slide (*outgoing, outgoing->getBounds().translated (i == 0 ? -outgoing->getWidth() : outgoing->getWidth(), 0));
        }
    }
    else if (outgoingStrips.size() == 1)
    {
        // Stereo to mono: the old strip stays put and the new ones close over it. In a slot 240
        // wide they start at x -120 and 240 and end at 0 and 120. The destination is saved before
        // the start bounds overwrite it.
        const auto half = juce::jmin (proportionOfWidth (0.5f), getWidth());

        for (int i = 0; i < strips.size(); ++i)
        {
            auto* strip = strips.getUnchecked (i);
            const auto destination = strip->getBounds();
            strip->toFront (false);
            strip->setBounds (i == 0 ? -half : getWidth(), 0, half, getHeight());
            slide (*strip, destination);
        }
    }
}

void ChannelSlot::timerCallback()
{
    stopTimer();
    // The slides have ended by now; a late tick must not leave a strip half way.
    animator.cancelAllAnimations (true);

    for (auto* strip : outgoingStrips)
        removeChildComponent (strip);

    outgoingStrips.clear();
}

void ChannelSlot::createInputControls()
{
    // k counts on across the strips while c restarts in each: two one-channel strips take inputs 0
    // and 1 as their channel 0, one two-channel strip takes them as channels 0 and 1.
    int k = 0;

    for (auto* strip : strips)
    {
        for (int c = 0; c < strip->getNumChannels(); ++c, ++k)
            if (k < inputNodes.size())
                strip->addInputControls (inputNodes.getReference (k), service, c);
    }
}

void ChannelSlot::setInputControlsShown (bool shown, bool animate)
{
    if (shown == inputControlsShown)
        return;

    inputControlsShown = shown;

    for (auto* strip : strips)
        strip->setInputControlsShown (shown, animate);
}

void ChannelSlot::setMeterLevels (const juce::var& left, const juce::var& right)
{
    // The flag lives outside both loops, so left and right are shared out alike over two strips
    // with one meter each or one strip with two.
    auto first = true;

    for (auto* strip : strips)
    {
        for (int i = 0; i < strip->getNumMeters(); ++i)
        {
            strip->getMeter (i)->setTargetDb (BaseMeterComponent::meterValueToDb (first ? left : right));
            first = false;
        }
    }
}

void ChannelSlot::resized()
{
    auto x = 0;

    for (auto* strip : strips)
    {
        // The limit keeps rounding from pushing the last strip over the edge: a slot 103 wide
        // gives 52 and then 51, not 52 twice.
        const auto width = juce::jmin (proportionOfWidth ((float) strip->getNumChannels() * 0.5f), getWidth() - x);
        strip->setBounds (x, 0, width, getHeight());
        x += width;
    }

    // Between the pan row and the solo and mute buttons, over the strips' line.
    const auto a = proportionOfWidth (0.38f);
    // In a slot 200 wide the margin is 76 on both sides, which leaves a button 48 wide.
    stereoLinkButton.setBounds (a, 279, juce::jmax (0, getWidth() - 2 * a), 32);
}

void ChannelSlot::lookAndFeelChanged()
{
    applySchemeColours();
}

void ChannelSlot::applySchemeColours()
{
    const auto background = findColour (shared::ui::stereoLinkColourId);
    const auto text = shared::ui::legibleTextColour (juce::Colour (0xfff1f1f1), background);

    // On and off look the same, so the button's wording alone tells the state.
    stereoLinkButton.setColour (juce::TextButton::buttonColourId, background);
    stereoLinkButton.setColour (juce::TextButton::buttonOnColourId, background);
    stereoLinkButton.setColour (juce::TextButton::textColourOffId, text);
    stereoLinkButton.setColour (juce::TextButton::textColourOnId, text);
}

std::unique_ptr<juce::AccessibilityHandler> ChannelSlot::createAccessibilityHandler()
{
    // The handler looks for its viewport while it is constructed, so the slot must already have
    // its place among the viewport's children by then.
    return std::make_unique<AlwaysVisibleAccessibilityHandler> (*this);
}
