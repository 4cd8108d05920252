#pragma once

#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterIconButton.h"

#include <memory>

/** The source row of a channel strip for one hardware input: "10dB" boost and polarity, side by side.
    Both buttons are there whether or not the input has their parameters; one without stays unbound.

    Message thread only.
*/
class StripSourceControlComponent : public juce::Component
{
public:
    StripSourceControlComponent (const juce::ValueTree& input, shared::ValueModelServicePtr service);
    ~StripSourceControlComponent() override;

    ParameterTextButton& getBoostButton() noexcept       { return boostButton; }
    ParameterIconButton& getPolarityButton() noexcept    { return polarityButton; }

    /** The controls in their order. */
    juce::Array<juce::Button*> getControls()             { return { &boostButton, &polarityButton }; }

    /** Puts the prefix before the titles of both buttons ("Left ", "Right "). */
    void prefixTitles (const juce::String& prefix);

    void resized() override;
    void lookAndFeelChanged() override;

    static const char* const polarityIcon;

private:
    ParameterTextButton boostButton { "10dB" };
    ParameterIconButton polarityButton { juce::String() };
    std::unique_ptr<ParameterButtonAttachment> boostAttachment, polarityAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripSourceControlComponent)
};
