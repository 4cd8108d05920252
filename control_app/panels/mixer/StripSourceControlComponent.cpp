/*
 * Binds two buttons to one input's boost and polarity parameters, styles them alike and splits the
 * row evenly between them. The constructor does all the binding, so a component keeps its input
 * for life. Titles, layout and colours all go through getControls(), which fixes the left-to-right
 * order.
 */
#include "control_app/panels/mixer/StripSourceControlComponent.h"

#include "control_app/panels/mixer/StripButtonColours.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"

using shared::tree::Match;

// Drawn white: the button recolours it to its text colour.
const char* const StripSourceControlComponent::polarityIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8.5 8.3\" width=\"8.5\" height=\"8.3\">"
    "<circle cx=\"4.2\" cy=\"4.1\" r=\"3.8\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"0.8\"/>"
    "<line x1=\"8.2\" y1=\"0.4\" x2=\"0.4\" y2=\"8\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"0.8\" stroke-linecap=\"round\"/></svg>";

StripSourceControlComponent::StripSourceControlComponent (const juce::ValueTree& input, shared::ValueModelServicePtr service)
{
    boostAttachment = std::make_unique<ParameterButtonAttachment> (boostButton, input, parameterNames::boost, service,
                                                                   "10dB", "10dB", Match::last);
    // The title is what a screen reader says; the button's face keeps the text "10dB".
    boostButton.setTitle ("+10dB");

    polarityAttachment = std::make_unique<ParameterButtonAttachment> (polarityButton, input, parameterNames::polarity, service,
                                                                      "", "", Match::last);
    // The button has no text, so this title is its only spoken name.
    polarityButton.setTitle ("Polarity");
    polarityButton.setIcon (polarityIcon, juce::Colours::white, 0.65f);

    for (auto* button : { (juce::Button*) &polarityButton, (juce::Button*) &boostButton })
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
        button->getProperties().set (shared::ui::ComponentProperties::outline, 0.5f);
        applySourceButtonColours (*button);
        addAndMakeVisible (*button);
    }
}

// Members are destroyed in reverse order of declaration, so the attachments go before the buttons
// they refer to.
StripSourceControlComponent::~StripSourceControlComponent() = default;

void StripSourceControlComponent::prefixTitles (const juce::String& prefix)
{
    // The prefix goes before the current title, so a second call with "Left " would give "Left
    // Left Polarity".
    for (auto* button : getControls())
        button->setTitle (prefix + button->getTitle());
}

void StripSourceControlComponent::resized()
{
    const auto controls = getControls();
    // Integer division: at a width of 61 both buttons are 30 wide and the last pixel stays empty.
    const auto width = getWidth() / controls.size();

    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setBounds (i * width, 0, width, getHeight());
}

void StripSourceControlComponent::lookAndFeelChanged()
{
    // Colours set on a button outrank the look-and-feel's, so a new scheme shows only once they
    // are set again.
    for (auto* button : getControls())
        applySourceButtonColours (*button);
}
