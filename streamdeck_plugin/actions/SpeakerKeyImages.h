#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace streamdeck
{
    /** The speaker mute or solo key's icon for a state, its "button" coloured: mute fills it with the
        group colour (state 0) or red (state 1); solo fills (state 0) or strokes (state 1) it with the
        group colour.
    */
    std::unique_ptr<juce::XmlElement> makeSpeakerIcon (const juce::File& packageFolder, int parameterChoice, int state,
                                                       const juce::String& groupColour);

    inline const juce::StringArray speakerParameterNames { "Mute", "Solo" };
}
