/*
 * Builds up to two buttons and a gain knob for one input, each tied to its parameter by an
 * attachment, and lays them out in proportion to the component's size. The constructor decides
 * which controls exist; after that a null pointer means the parameter was not found, and the other
 * methods check for it. Colours are worked out at the end of construction and again when the look
 * and feel changes.
 */
#include "control_app/panels/mixer/InputControlsComponent.h"

#include "control_app/panels/mixer/StripButtonColours.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"

using shared::ui::ComponentProperties;
using shared::tree::Match;

const juce::Colour InputControlsComponent::captionColour { 0xff757575 };

InputControlsComponent::InputControlsComponent (const juce::ValueTree& input, shared::ValueModelServicePtr service)
{
    phantomPowerButton = makeButton (input, parameterNames::phantomPower, "48V", "Phantom Power", service, phantomPowerAttachment);
    instrumentButton = makeButton (input, parameterNames::instrument, "INST", "Instrument Select", service, instrumentAttachment);

    // The check searches with the same name and Match::last as the attachment below, so a knob is
    // made only when there is a parameter to bind.
    if (shared::tree::findParameter (input, parameterNames::gain, Match::last).isValid())
    {
        gainKnob = std::make_unique<ParameterSlider>();
        gainAttachment = std::make_unique<ParameterSliderAttachment> (*gainKnob, input, parameterNames::gain, service, nullptr, Match::last);
        gainKnob->setTitle ("Gain");
        // Both buttons have order 1, so the knob follows them when there is an instrument button.
        // Without one it shares order 1, and JUCE sorts equal orders by position.
        gainKnob->setExplicitFocusOrder (instrumentButton != nullptr ? 2 : 1);
        gainKnob->setUnitsLabelVisible (false);
        gainKnob->setRangeLabels ({}, {});
        addAndMakeVisible (*gainKnob);

        gainCaption.setAccessible (false);
        // The suffix is read once, here, so a later change of the knob's suffix does not reach the
        // caption. A suffix of "dB" gives "GAIN (dB)".
        gainCaption.setText ("GAIN (" + gainKnob->getTextValueSuffix() + ")", juce::dontSendNotification);
        gainCaption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (gainCaption);
    }

    applySchemeColours();
}

InputControlsComponent::~InputControlsComponent() = default;

std::unique_ptr<ParameterTextButton> InputControlsComponent::makeButton (const juce::ValueTree& input, const juce::String& parameterName,
                                                                         const juce::String& text, const juce::String& title,
                                                                         const shared::ValueModelServicePtr& service,
                                                                         std::unique_ptr<ParameterButtonAttachment>& attachment)
{
    // Returning early also leaves the caller's attachment null, so button and attachment exist
    // together or not at all.
    if (! shared::tree::findParameter (input, parameterName, Match::last).isValid())
        return {};

    auto button = std::make_unique<ParameterTextButton> (text);
    // The attachment is given the button by reference. Returning the unique_ptr moves only the
    // ownership, not the button itself, so that reference stays good.
    attachment = std::make_unique<ParameterButtonAttachment> (*button, input, parameterName, service, text, text, Match::last);
    button->setTitle (title);
    button->setExplicitFocusOrder (1);
    shared::ui::setStyle (*button, shared::ui::ButtonStyle::pill);
    button->getProperties().set (ComponentProperties::fontHeight, 13);
    button->getProperties().set (ComponentProperties::kerning, 0.08f);
    addAndMakeVisible (*button);
    return button;
}

void InputControlsComponent::prefixTitles (const juce::String& prefix)
{
    // The prefix is added to the current title, so calling this twice would stack it: "Left Left
    // Gain".
    for (auto* control : { (juce::Component*) gainKnob.get(), (juce::Component*) phantomPowerButton.get(), (juce::Component*) instrumentButton.get() })
        if (control != nullptr)
            control->setTitle (prefix + control->getTitle());
}

void InputControlsComponent::resized()
{
    if (getNumChildComponents() == 0)
        return;

    // At 200 x 130 the margins are 24 and 10, leaving 152 x 110, and the trims below make that 147
    // x 90. The column is then 44 wide with 44 px square buttons, the gap is 11, and the knob gets
    // a 90 px square from the remaining 92 x 90. The jmin calls keep a trim from exceeding what is
    // left in a tiny component.
    auto r = getLocalBounds().reduced (proportionOfWidth (0.12f), proportionOfHeight (0.08f));
    r = r.withTrimmedLeft (juce::jmin (5, r.getWidth())).withTrimmedBottom (juce::jmin (20, r.getHeight()));
    const auto w = r.getWidth();
    const auto h = r.getHeight();

    auto column = r.removeFromLeft ((int) (w * 0.3));
    const auto placeSquare = [] (juce::Component* c, juce::Rectangle<int> part)
    {
        if (c != nullptr)
        {
            const auto side = juce::jmin (part.getWidth(), part.getHeight());
            c->setBounds (part.withSizeKeepingCentre (side, side));
        }
    };

    // The upper half is taken off even when this button is missing, so the instrument button keeps
    // the same place in either case.
    placeSquare (phantomPowerButton.get(), column.removeFromTop ((int) (h * 0.5)));
    placeSquare (instrumentButton.get(), column);

    r.removeFromLeft ((int) (w * 0.08));

    if (gainKnob != nullptr)
    {
        const auto side = juce::jmin (r.getWidth(), r.getHeight());
        gainKnob->setBounds (r.withSizeKeepingCentre (side, side));
        gainCaption.setBounds (gainKnob->getX(), side + 5, gainKnob->getWidth(), 18);
    }
}

void InputControlsComponent::lookAndFeelChanged()
{
    applySchemeColours();
}

void InputControlsComponent::applySchemeColours()
{
    for (auto* button : { phantomPowerButton.get(), instrumentButton.get() })
        if (button != nullptr)
            applyStripButtonColours (*button);

    // Starts from the constant captionColour rather than the label's current colour, so repeated
    // scheme changes do not build on each other.
    gainCaption.setColour (juce::Label::textColourId,
                           shared::ui::legibleTextColour (captionColour, findColour (shared::ui::mixerBackgroundColourId),
                                                          shared::ui::smallTextContrast));
}
