/*
 * Shows the name of a device's current profile in a header strip and, where the device has one, a
 * trim knob below it. setDevice finds the profiles and watches the current index;
 * currentProfileChanged then ties the label and the knob to the matching parameters through
 * attachments. These attachments are replaced on every profile change, while the label and knob
 * themselves live as long as the component.
 */
#include "control_app/eq/ProfileSetup.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;
using shared::tree::Match;
using shared::ui::FontStyles;

namespace
{
    const juce::Colour headerColour { 0xfff2f2f2 };
    const juce::Colour nameColour { 0xff0c0c0c };

    constexpr float nameHeight = 20.0f, captionHeight = 22.0f, kerning = 0.1f;
    constexpr int nameInset = 24;
    // The block is as high as the knob's offset and the knob together: 70 + 150 = 220. The caption
    // takes the first 60, which leaves a gap of 10 above the knob.
    constexpr int blockWidth = 200, captionBlockHeight = 60, knobHeight = 150, knobOffset = 70, blockHeight = 220;
}

ProfileSetup::ProfileSetup()
{
    setName ("ProfileSetup");

    nameLabel.setEditable (false, false, false);
    nameLabel.setFont (FontStyles::withStyle (nameHeight, FontStyles::bold).withExtraKerningFactor (kerning));
    nameLabel.setColour (juce::Label::textColourId, nameColour);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    shared::ui::setStyle (trimSlider, shared::ui::KnobStyle::plain);
    shared::ui::setArcMode (trimSlider, shared::ui::KnobArcMode::fromTop);
    trimSlider.setTitle ("Speaker Profile Trim");
    // Added hidden, like its caption; currentProfileChanged shows both once a trim parameter is
    // found.
    addChildComponent (trimSlider);

    // Two lines: laid out above the knob here, since an attached caption is one line high.
    trimLabel.setFont (FontStyles::withStyle (captionHeight, FontStyles::semiBold).withExtraKerningFactor (kerning));
    trimLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (trimLabel);
    lookAndFeelChanged();
}

void ProfileSetup::lookAndFeelChanged()
{
    // The scheme's knob-caption grey, which reads on its background where a fixed mid grey does not.
    trimLabel.setColour (juce::Label::textColourId, findColour (shared::ui::knobCaptionColourId));
}

ProfileSetup::~ProfileSetup()
{
    // Goes first, so no index change can build new attachments during the teardown. The
    // attachments follow while the label and slider they were made for still exist.
    currentProfile.reset();
    nameAttachment.reset();
    trimAttachment.reset();
}

// An invalid state gives an invalid profiles tree, so it ends in the clearing branch below, as
// does a null service.
void ProfileSetup::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr newService)
{
    profiles = state.getChildWithName (ids::Profiles);
    service = std::move (newService);
    currentProfile.reset();

    const auto current = shared::tree::findChildParameter (profiles, parameterNames::currentProfile);

    if (! current.isValid() || service == nullptr)
    {
        // Nothing of a device that is gone, or that has no current profile, stays shown.
        nameAttachment.reset();
        trimAttachment.reset();
        trimSlider.setVisible (false);
        trimLabel.setVisible (false);
        return;
    }

    currentProfile = shared::makeIntParameterModel (profiles, parameterNames::currentProfile, service);
    currentProfile->onValueChanged = [this] (int index) { currentProfileChanged (index); };
    // The handler only hears later changes, so the first profile is shown by hand, from the value
    // in the tree.
    currentProfileChanged (shared::ParameterModel<int>::fromVar (current[ids::value]));
}

void ProfileSetup::currentProfileChanged (int index)
{
    // Reset before the new one is made: plain assignment would build the new attachment while the
    // old one was still tied to the slider.
    trimAttachment.reset();

    // Searched below all the profiles, not just the current one. The attachment uses the same
    // Match::last, so it binds the very parameter that was tested for.
    const auto hasTrim = shared::tree::findParameter (profiles, parameterNames::trim, Match::last).isValid();
    trimSlider.setVisible (hasTrim);
    trimLabel.setVisible (hasTrim);

    if (hasTrim)
        trimAttachment = std::make_unique<ParameterSliderAttachment> (trimSlider, profiles, parameterNames::trim, service, nullptr, Match::last);

    // If no profile has this index, the label stays without an attachment.
    nameAttachment.reset();

    for (const auto& profile : profiles)
    {
        // The test for the property matters because a missing index would convert to 0 and pass
        // for profile 0.
        if (profile.hasType (ids::Profile) && profile.hasProperty (ids::index) && (int) profile[ids::index] == index)
        {
            nameAttachment = std::make_unique<ParameterLabelAttachment> (nameLabel, profile, parameterNames::profileName, service, Match::last);
            break;
        }
    }
}

void ProfileSetup::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (headerColour);
    // The same height as in resized, so the strip always lies behind the name.
    g.fillRect (getLocalBounds().removeFromTop (juce::jmin (getHeight(), headerHeight)));
}

void ProfileSetup::resized()
{
    auto area = getLocalBounds();
    const auto header = area.removeFromTop (juce::jmin (area.getHeight(), headerHeight));
    nameLabel.setBounds (header.reduced (nameInset));

    // Centres the block in the space below the header. With 400 px there, the caption starts (400
    // - 220) / 2 = 90 px down and the knob at 90 + 70 = 160, ending at 310.
    const auto captionTop = area.getY() + (area.getHeight() - blockHeight) / 2;
    const auto x = area.getCentreX() - blockWidth / 2;
    trimLabel.setBounds (x, captionTop, blockWidth, captionBlockHeight);
    trimSlider.setBounds (x, captionTop + knobOffset, blockWidth, knobHeight);
}
