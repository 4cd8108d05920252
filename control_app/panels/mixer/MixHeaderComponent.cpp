/*
 * Shows a mix as a single row with its name and, if it has one, its mute button. The constructor
 * takes both from the mix's tree through the helpers in mixFace, which the expanded face uses too.
 * Expanding is not handled here: a click that lands on the header itself is left to the panel that
 * holds it.
 */
#include "control_app/panels/mixer/MixHeaderComponent.h"

#include "control_app/panels/mixer/MixFace.h"
#include "control_app/panels/mixer/TabAccessibilityHandler.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/tree/TreeIds.h"

MixHeaderComponent::MixHeaderComponent (const juce::ValueTree& mix, shared::ValueModelServicePtr service)
    : mixIndex ((int) mix[shared::treeIds::index]),
      nameLabel ("Cue Label", mix[shared::treeIds::name].toString())
{
    mixFace::nameAfterMix (*this, mix);

    nameLabel.setFont (mixFace::nameFont());
    // MasterConcertinaPanel expands on clicks on the header itself, not on its children, so a
    // label that took the mouse would leave much of the row dead.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    addChildComponent (muteButton);
    mixFace::bindMute (muteButton, mix, std::move (service));
    lookAndFeelChanged();
}

MixHeaderComponent::~MixHeaderComponent() = default;

void MixHeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::mixHeaderBackgroundColourId));
    mixFace::drawOpenFrame (g, findColour (shared::ui::mixerLineColourId), getWidth(), getHeight(), 0.5f);
}

void MixHeaderComponent::resized()
{
    using namespace mixFace;
    const auto w = getWidth(), h = getHeight();
    const auto column = w - meterColumnWidth - rightMargin;

    nameLabel.setBounds (nameX, 0, w - 205, h);
    // The same horizontal formula as in MixContentComponent, so the button keeps its column when
    // the mix opens: at a width of 385, column is 270 and the button starts at 270 + 17 + 5 = 292.
    muteButton.setBounds (column + (meterColumnWidth - muteSize) / 2 + 5, (h - muteSize) / 2, muteSize, muteSize);
}

void MixHeaderComponent::lookAndFeelChanged()
{
    nameLabel.setColour (juce::Label::textColourId, shared::ui::legibleTextColour (findColour (shared::ui::mixNameTextColourId),
                                                                                   findColour (shared::ui::mixHeaderBackgroundColourId)));
}

std::unique_ptr<juce::AccessibilityHandler> MixHeaderComponent::createAccessibilityHandler()
{
    return std::make_unique<TabAccessibilityHandler> (*this, false);
}
