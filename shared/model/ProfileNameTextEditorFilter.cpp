/*
 * Limits what can be typed into a text editor by the value model of a profile's name parameter.
 * Construction finds that model once by searching the profiles tree; each input is then cut to the
 * room left, upper-cased and passed through the model's constrain. Without a model, input goes
 * through unchanged.
 */
#include "shared/model/ProfileNameTextEditorFilter.h"

namespace shared::ui
{
    namespace
    {
        const juce::Identifier profilesType ("Profiles"), profileType ("Profile"), paramType ("param"),
                               nameId ("name"), keyId ("key");

        /** Depth first; when several match, the last one found wins. */
        void findNameParam (const juce::ValueTree& tree, juce::ValueTree& found)
        {
            for (const auto& child : tree)
            {
                if (child.hasType (paramType) && child[nameId].toString() == "name")
                    found = child;

                findNameParam (child, found);
            }
        }
    }

    ProfileNameTextEditorFilter::ProfileNameTextEditorFilter (const juce::ValueTree& profiles,
                                                              const std::shared_ptr<ValueModelService>& service)
    {
        if (service == nullptr || ! profiles.hasType (profilesType))
            return;

        for (const auto& profile : profiles)
        {
            if (! profile.hasType (profileType))
                continue;

            // The first profile with a keyed name param settles the model; profiles without one
            // are passed over.
            juce::ValueTree nameParam;
            findNameParam (profile, nameParam);

            if (nameParam.isValid() && ! nameParam[keyId].isVoid())
            {
                valueModel = service->getValueModel ((int) nameParam[keyId]);
                return;
            }
        }
    }

    juce::String ProfileNameTextEditorFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
    {
        if (valueModel == nullptr)
            return newInput;

        const auto maxLength = juce::jmax (0, (int) valueModel->getRange().getEnd());
        const auto current = editor.getText().toUpperCase();

        // Text already too long is rewritten whole in the editor, and the empty result keeps the
        // new input out.
        if (current.length() > maxLength)
        {
            editor.setText (valueModel->constrain (current).toString(), true);
            return {};
        }

        // With a maximum of 16 and 14 characters present, at most 2 of the new ones are kept; at
        // 16, none.
        return valueModel->constrain (newInput.substring (0, maxLength - current.length()).toUpperCase()).toString();
    }
}
