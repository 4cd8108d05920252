/*
 * Shows one headphone output and ties its knob and mute button to the output's parameters through
 * attachments. The constructor styles the widgets first and then binds them with setOutput(),
 * which can be called again to move the section to another node. Scheme colours are not followed
 * by the section itself: its owner calls applySchemeColours().
 */
#include "control_app/panels/monitor/HeadphoneSection.h"

#include "control_app/panels/monitor/MonitorButtonColours.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"

HeadphoneSection::HeadphoneSection (const juce::ValueTree& outputNode, shared::ValueModelServicePtr service)
{
    setName ("HeadphoneSection");

    setComponentStyle (muteButton, shared::ui::ButtonStyle::circle);
    muteButton.setTitle ("Mute");

    shared::ui::setStyle (volumeSlider, shared::ui::KnobStyle::gradientArc);
    volumeSlider.sendLookAndFeelChange();
    // The pointer takes the scheme's thumb colour, as the speaker volume's: white, as the knob was drawn, vanished on the light disc.
    volumeSlider.setTitle ("Volume");

    nameLabel.setFont (shared::ui::FontStyles::withStyle (nameFontHeight, shared::ui::FontStyles::semiBold).withExtraKerningFactor (0.11f));
    nameLabel.setJustificationType (juce::Justification::centredBottom);
    nameLabel.setColour (juce::Label::textColourId, findColour (juce::GroupComponent::textColourId));
    // The section's own title speaks the name, so the label would only say it twice.
    nameLabel.setAccessible (false);

    for (auto* child : { (juce::Component*) &nameLabel, (juce::Component*) &volumeSlider, (juce::Component*) &muteButton })
        addAndMakeVisible (child);

    setOutput (outputNode, std::move (service));

    setFocusContainerType (FocusContainerType::focusContainer);
    // Must follow setOutput(), which fills the label; before that its text is empty.
    setTitle (nameLabel.getText());
}

HeadphoneSection::~HeadphoneSection()
{
    // The attachments clear their widgets, so they go before them.
    volumeAttachment.reset();
    muteAttachment.reset();
}

void HeadphoneSection::setOutput (const juce::ValueTree& outputNode, shared::ValueModelServicePtr service)
{
    // An old attachment clears its widget when it goes, which would undo a new binding made before.
    volumeAttachment.reset();
    muteAttachment.reset();

    output = outputNode;
    // An invalid node yields an empty string, so the old name is cleared even when nothing is
    // bound below.
    nameLabel.setText (output[shared::treeIds::name].toString(), juce::dontSendNotification);

    // With a null service the node is still stored and named, but its controls stay unbound.
    if (! output.isValid() || service == nullptr)
        return;

    using shared::tree::Match;
    volumeAttachment = std::make_unique<ParameterSliderAttachment> (volumeSlider, output, parameterNames::volume,
                                                                    service, nullptr, Match::last);
    muteAttachment = std::make_unique<ParameterButtonAttachment> (muteButton, output, parameterNames::mute,
                                                                  service, "M", "M", Match::last);
}

void HeadphoneSection::applySchemeColours()
{
    // These colours are set on the widgets themselves and would otherwise keep the previous
    // scheme's values.
    applyButtonColours (muteButton);
    nameLabel.setColour (juce::Label::textColourId, findColour (juce::GroupComponent::textColourId));
}

void HeadphoneSection::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // A width of 120 gives 20, raised to 25; 160 gives 27; 200 gives 34, cut to 30.
    const auto button = juce::jlimit (25, 30, (int) (width * 0.17));
    // At 200 by 60 the row is 60 + 30 + 55 = 145 wide and starts at 27. Name, knob and button take
    // at most 35 + 60 + 30 = 125, which leaves at least 20 for the gaps.
    const auto rowWidth = juce::jmin (height + button + 55, width);

    juce::FlexBox row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    row.items.add (juce::FlexItem (nameLabel).withWidth (35.0f).withHeight (nameFontHeight));
    row.items.add (juce::FlexItem (volumeSlider).withFlex (0.8f).withHeight ((float) height).withMaxWidth ((float) height));
    row.items.add (juce::FlexItem (muteButton).withWidth ((float) button).withHeight ((float) button));
    row.performLayout (juce::Rectangle<int> ((width - rowWidth) / 2, 0, rowWidth, height));
}
