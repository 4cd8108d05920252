#pragma once

#include "control_app/widgets/ParameterTextButton.h"

/** The collapsed face of one mix in the mix master section: its name and its mute button. A click on the
    header (not on the button) expands the mix; the name label lets such clicks through.

        auto header = std::make_unique<MixHeaderComponent> (mixer.getChild (1), service);

    Message thread only.
*/
class MixHeaderComponent : public juce::Component
{
public:
    MixHeaderComponent (const juce::ValueTree& mix, shared::ValueModelServicePtr service);
    ~MixHeaderComponent() override;

    int getMixIndex() const noexcept                  { return mixIndex; }
    juce::Label& getNameLabel() noexcept              { return nameLabel; }
    ParameterTextButton& getMuteButton() noexcept     { return muteButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int mixIndex;
    juce::Label nameLabel;
    ParameterTextButton muteButton { "M" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixHeaderComponent)
};
