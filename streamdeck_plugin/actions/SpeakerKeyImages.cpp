/*
 * Loads the mute or solo picture for a state and recolours its "button" element, so the same files
 * serve every group colour.
 */
#include "streamdeck_plugin/actions/SpeakerKeyImages.h"

#include "streamdeck_plugin/render/StreamDeckRendering.h"

namespace streamdeck
{
    std::unique_ptr<juce::XmlElement> makeSpeakerIcon (const juce::File& packageFolder, int parameterChoice, int state,
                                                       const juce::String& groupColour)
    {
        const auto solo = parameterChoice == 1;
        auto icon = loadSvgIcon (packageFolder, (solo ? "/imgs/key_icons/speaker_solo_" : "/imgs/key_icons/speaker_mute_") + juce::String (state));

        // Without a picture the result is null, and without a direct child "button" it stays
        // uncoloured; callers have to allow for both.
        if (icon != nullptr)
            if (auto* button = icon->getChildByAttribute ("id", "button"))
            {
                if (solo)
                    button->setAttribute (state == 0 ? "fill" : "stroke", groupColour);
                else
                    button->setAttribute ("fill", state == 0 ? groupColour : juce::String ("#bc283d"));
            }

        return icon;
    }
}
