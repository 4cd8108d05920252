#pragma once

#include "control_app/widgets/ParameterLabel.h"
#include "control_app/widgets/ParameterLabelAttachment.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterSliderAttachment.h"
#include "control_app/widgets/SliderLabel.h"
#include "shared/model/values/ParameterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The profile set-up: the active profile's name in a header band, and below it the trim of the speaker
    profile on devices that keep one ("Trim" below "Profiles"; the TAVRA has none, so only the name shows).

        ProfileSetup profile;
        profile.setDevice (state, service);   // follows "CurProfile" from then on

    An invalid tree lets go of everything. Message thread only.
*/
class ProfileSetup : public juce::Component
{
public:
    ProfileSetup();
    ~ProfileSetup() override;

    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Rebinds the name to the profile of that "index" and the trim to the device's profile trim. */
    void currentProfileChanged (int index);

    ParameterLabel& getNameLabel() noexcept       { return nameLabel; }
    ParameterSlider& getTrimSlider() noexcept     { return trimSlider; }
    SliderLabel& getTrimLabel() noexcept          { return trimLabel; }

    static constexpr int headerHeight = 65;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    juce::ValueTree profiles;
    shared::ValueModelServicePtr service;

    ParameterLabel nameLabel { false };
    ParameterSlider trimSlider;
    SliderLabel trimLabel { "ProfileTrim", "SPEAKER PROFILE\nTRIM" };

    // After the widgets they bind: they go first.
    std::unique_ptr<ParameterLabelAttachment> nameAttachment;
    std::unique_ptr<ParameterSliderAttachment> trimAttachment;
    std::unique_ptr<shared::ParameterModel<int>> currentProfile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileSetup)
};
