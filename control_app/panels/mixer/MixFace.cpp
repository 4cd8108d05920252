/*
 * Holds what the collapsed and the expanded face of a mix do alike, so that both look and behave
 * the same: frame, mute binding, name font and naming. The functions keep no state; each works on
 * the component or graphics context it is given.
 */
#include "control_app/panels/mixer/MixFace.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace mixFace
{
    void drawOpenFrame (juce::Graphics& g, juce::Colour colour, int width, int height, float top)
    {
        const auto w = (float) width, h = (float) height;
        g.setColour (colour);
        // No line runs along the top, so a face stacked under another adds none to the bottom line
        // above it.
        g.drawLine (0.5f, top, 0.5f, h - 0.5f, 0.5f);
        g.drawLine (w - 0.5f, top, w - 0.5f, h - 0.5f, 0.5f);
        g.drawLine (0.5f, h - 0.5f, w - 0.5f, h - 0.5f, 0.5f);
    }

    void bindMute (ParameterTextButton& button, const juce::ValueTree& mix, shared::ValueModelServicePtr service)
    {
        // The mix's own mute only: every channel of its pairs has one too.
        const auto mute = shared::tree::findChildParameter (mix, parameterNames::mute);
        button.setTitle ("Mute");

        // The caller adds the button hidden, and returning here leaves it so.
        if (! mute.isValid())
            return;

        shared::ui::setStyle (button, shared::ui::ButtonStyle::pill);
        button.setParameter (mute, std::move (service), "M", "M");
        button.setVisible (true);
    }

    juce::Font nameFont()
    {
        return shared::ui::FontStyles::withStyle (28.0f, shared::ui::FontStyles::bold).withExtraKerningFactor (0.12f);
    }

    void nameAfterMix (juce::Component& face, const juce::ValueTree& mix)
    {
        // Copied once: a later change of the name in the tree does not reach the face.
        const auto name = mix[shared::treeIds::name].toString();
        face.setName (name);
        face.setTitle (name);
        face.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    }
}
