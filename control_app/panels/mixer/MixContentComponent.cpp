/*
 * Shows one mix at full size: title, mute, volume, a meter for each side and a band of level
 * history. The constructor reads the name, the index and the mix's own mute and volume parameters
 * from the tree, binds the controls through the service and settles whether a knob or a note
 * stands beside the meters. Levels then arrive through setMeterLevels. Positions are worked out in
 * resized and text colours in lookAndFeelChanged, which the constructor calls last, once the
 * labels are set up.
 */
#include "control_app/panels/mixer/MixContentComponent.h"

#include "control_app/panels/mixer/MixFace.h"
#include "control_app/panels/mixer/TabAccessibilityHandler.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

using shared::ui::FontStyles;

namespace
{
    const juce::Colour captionColour { 0xff757575 };
}

// The text of typeLabel depends on mixIndex, so mixIndex has to stay declared before the labels:
// members are initialised in the order of the class, not of this list.
MixContentComponent::MixContentComponent (const juce::ValueTree& mix, shared::ValueModelServicePtr service)
    : mixIndex ((int) mix[shared::treeIds::index]),
      nameLabel ("MIX LABEL", mix[shared::treeIds::name].toString()),
      typeLabel ("MIX TYPE", mixIndex == 0 ? "MIX MASTER" : "CUE MASTER")
{
    mixFace::nameAfterMix (*this, mix);

    // Kept from screen readers: the name is already this component's title, and the knob and the
    // history meter have titles of their own. noVolumeNote is not in the list and stays readable,
    // as no control speaks for it.
    for (auto* label : { &nameLabel, &typeLabel, &volumeCaption, &historyCaption })
        label->setAccessible (false);

    historyMeter.setTitle ("Level history");

    volumeKnob.setTitle ("Volume");

    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);
    addAndMakeVisible (historyMeter);

    historyCaption.setName ("HISTORY CAPTION");
    historyCaption.setText ("LEVEL HISTORY", juce::dontSendNotification);
    historyCaption.setJustificationType (juce::Justification::bottomLeft);
    historyCaption.setFont (FontStyles::withStyle (14.0f, FontStyles::semiBold).withExtraKerningFactor (0.04f));
    historyCaption.setBorderSize ({});
    addAndMakeVisible (historyCaption);

    nameLabel.setFont (mixFace::nameFont());
    addAndMakeVisible (nameLabel);

    typeLabel.setFont (FontStyles::withStyle (20.0f, FontStyles::semiBold).withExtraKerningFactor (0.04f));
    addAndMakeVisible (typeLabel);

    // Added hidden; bindMute shows it only when the mix has a mute. The service is copied here
    // because the knob below takes the original.
    addChildComponent (muteButton);
    mixFace::bindMute (muteButton, mix, service);

    if (const auto volume = shared::tree::findChildParameter (mix, parameterNames::volume); volume.isValid())
    {
        volumeKnob.setParameter (volume, std::move (service), nullptr);
        volumeKnob.setUnitsLabelVisible (false);
        volumeKnob.setRangeLabels ({}, {});
        addAndMakeVisible (volumeKnob);

        // The unit is read back from the knob, so this has to follow setParameter.
        volumeCaption.setText ("VOLUME (" + volumeKnob.getTextValueSuffix() + ")", juce::dontSendNotification);
        volumeCaption.setJustificationType (juce::Justification::centred);
        volumeCaption.setFont (FontStyles::withStyle (20.0f, FontStyles::regular));
        addAndMakeVisible (volumeCaption);
    }
    else
    {
        // Either the knob or this note becomes a child, never both; resized sets the bounds of
        // both all the same.
        noVolumeNote.setName ("NO VOLUME NOTE");
        noVolumeNote.setText ("No volume of its own: the faders of its channels set this mix, and SPEAKER VOLUME "
                              "sets what the speakers play.", juce::dontSendNotification);
        noVolumeNote.setJustificationType (juce::Justification::centredLeft);
        noVolumeNote.setFont (FontStyles::withStyle (16.0f, FontStyles::regular));
        addAndMakeVisible (noVolumeNote);
    }

    lookAndFeelChanged();
}

MixContentComponent::~MixContentComponent() = default;

void MixContentComponent::setMeterLevels (const juce::var& left, const juce::var& right)
{
    leftMeter.setTargetDb (BaseMeterComponent::meterValueToDb (left));
    rightMeter.setTargetDb (BaseMeterComponent::meterValueToDb (right));
    // The mean is taken of the raw words, before any conversion to dB: 20000 and 40000 give 30000.
    historyMeter.addValue (((float) left + (float) right) * 0.5f);
}

juce::Colour MixContentComponent::nameColour() const
{
    using namespace shared::ui;
    return findColour (mixIndex == 1 ? cueMixAColourId : mixIndex == 2 ? cueMixBColourId : mainMixColourId);
}

void MixContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::meterHistoryBackgroundColourId));
    mixFace::drawOpenFrame (g, findColour (shared::ui::mixerLineColourId), getWidth(), getHeight(), 0.5f);
}

void MixContentComponent::resized()
{
    using namespace mixFace;
    auto area = getLocalBounds();
    const auto x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();

    // With a height of 600 the band starts at 550 and the meter at 551; the caption then spans 532
    // to 549, ending 2 px above the meter.
    historyMeter.setBounds (area.removeFromBottom (juce::jmin (50, area.getHeight())).reduced (2, 1));
    historyCaption.setBounds (juce::Rectangle<int> (historyMeter.getX() + 4, historyMeter.getY() - 19, 160, 17).getIntersection (getLocalBounds()));

    const auto column = x0 + w - meterColumnWidth - rightMargin;
    const auto titleTop = y0 + 40;
    // 205 is nameX + meterColumnWidth + rightMargin, so the title ends where the meter column
    // begins: at a width of 385 it runs from 90 to 270.
    auto titleRow = juce::Rectangle<int> (x0 + nameX, titleTop, w - 205, 50);
    typeLabel.setBounds (titleRow.removeFromBottom (12));
    nameLabel.setBounds (titleRow);

    muteButton.setBounds (column + (meterColumnWidth - muteSize) / 2 + 5, titleTop - 5 + (50 - muteSize) / 2, muteSize, muteSize);

    // The meters start at 115 and end 85 px above the bottom, which keeps them clear of the
    // history and its caption. Below a height of 200 they have no height.
    const auto meterHeight = juce::jmax (0, h - 200);
    const auto meterWidth = (int) (meterColumnWidth * 0.5);
    leftMeter.setBounds (column, titleTop + 75, meterWidth, meterHeight);
    rightMeter.setBounds (column + meterColumnWidth - meterWidth, titleTop + 75, meterWidth, meterHeight);

    // The knob stays centred 73 px right of the region's left edge, whatever the region's width.
    const juce::Rectangle<int> region (x0 + 65, y0 + 90, w - 200, h - 140);
    volumeKnob.setBounds (region.getX() + (knobSize - region.getWidth()) / 2, region.getY() + (region.getHeight() - knobSize) / 2 - 10,
                          region.getWidth(), knobSize);
    volumeCaption.setBounds (volumeKnob.getX(), volumeKnob.getBottom() - 5, volumeKnob.getWidth(), 18);

    // Where the knob would be, beside the meters.
    noVolumeNote.setBounds (juce::Rectangle<int> (x0 + nameX, volumeKnob.getY(), column - 20 - x0 - nameX, knobSize)
                                .getIntersection (getLocalBounds()));
}

void MixContentComponent::lookAndFeelChanged()
{
    // The same colour id that paint fills with; the two have to change together, or the text is
    // matched to a background that is not there.
    const auto background = findColour (shared::ui::meterHistoryBackgroundColourId);
    nameLabel.setColour (juce::Label::textColourId, shared::ui::legibleTextColour (nameColour(), background));

    for (auto* label : { &typeLabel, &volumeCaption, &noVolumeNote, &historyCaption })
        label->setColour (juce::Label::textColourId, shared::ui::legibleTextColour (captionColour, background));
}

std::unique_ptr<juce::AccessibilityHandler> MixContentComponent::createAccessibilityHandler()
{
    // True for the expanded face; MixHeaderComponent passes false for the collapsed one.
    return std::make_unique<TabAccessibilityHandler> (*this, true);
}
