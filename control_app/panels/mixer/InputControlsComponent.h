#pragma once

#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterSliderAttachment.h"

#include <memory>

/** The input controls at the bottom of a channel strip for one hardware input: phantom power ("48V"),
    instrument input ("INST") and gain with its caption. A control whose parameter the input lacks is not
    made; without any the component is empty but keeps its place in the strip.

        auto controls = std::make_unique<InputControlsComponent> (inputs.getChildWithProperty ("index", 0), service);

    Message thread only.
*/
class InputControlsComponent : public juce::Component
{
public:
    InputControlsComponent (const juce::ValueTree& input, shared::ValueModelServicePtr service);
    ~InputControlsComponent() override;

    /** Each null when the input has no such parameter. */
    ParameterSlider* getGainKnob() const noexcept                   { return gainKnob.get(); }
    ParameterTextButton* getPhantomPowerButton() const noexcept     { return phantomPowerButton.get(); }
    ParameterTextButton* getInstrumentButton() const noexcept       { return instrumentButton.get(); }
    juce::Label& getGainCaption() noexcept                          { return gainCaption; }

    /** Puts the prefix before the titles of the controls it has ("Left ", "Right "). */
    void prefixTitles (const juce::String& prefix);

    void resized() override;
    void lookAndFeelChanged() override;

    static const juce::Colour captionColour;

private:
    std::unique_ptr<ParameterTextButton> makeButton (const juce::ValueTree& input, const juce::String& parameterName,
                                                     const juce::String& text, const juce::String& title,
                                                     const shared::ValueModelServicePtr& service,
                                                     std::unique_ptr<ParameterButtonAttachment>& attachment);
    void applySchemeColours();

    juce::Label gainCaption;
    std::unique_ptr<ParameterSlider> gainKnob;
    std::unique_ptr<ParameterTextButton> phantomPowerButton, instrumentButton;

    // Before the widgets they hold on to go.
    std::unique_ptr<ParameterSliderAttachment> gainAttachment;
    std::unique_ptr<ParameterButtonAttachment> phantomPowerAttachment, instrumentAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputControlsComponent)
};
