#pragma once

#include "control_app/widgets/ParameterTextButton.h"

/** What the two faces of a mix (MixHeaderComponent, MixContentComponent) and the mix master section share. */
namespace mixFace
{
    /** The left, right and bottom edges of a face, half a pixel in, from y = top down. */
    void drawOpenFrame (juce::Graphics& g, juce::Colour colour, int width, int height, float top);

    /** Binds the mute button to the mix's own "Mute" and shows it; a mix without one leaves it hidden. */
    void bindMute (ParameterTextButton& button, const juce::ValueTree& mix, shared::ValueModelServicePtr service);

    /** The mix's name in large letters. */
    juce::Font nameFont();

    /** Names the face after the mix and makes it a focus container. */
    void nameAfterMix (juce::Component& face, const juce::ValueTree& mix);

    constexpr int muteSize = 45;
    constexpr int meterColumnWidth = 80;
    constexpr int rightMargin = 35;
    constexpr int nameX = 90;
}
