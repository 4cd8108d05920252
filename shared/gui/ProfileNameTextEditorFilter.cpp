/*
 * Limits text typed into an editor to what a value model accepts. The constructor looks the model
 * up once, so profiles added later don't change it, and filterNewText then applies it to each
 * insertion.
 */
#include "shared/gui/ProfileNameTextEditorFilter.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace shared::ui
{
    ProfileNameTextEditorFilter::ProfileNameTextEditorFilter (const juce::ValueTree& profiles,
                                                              const std::shared_ptr<ValueModelService>& service)
    {
        if (service == nullptr || ! profiles.hasType (treeIds::Profiles))
            return;

        for (const auto& profile : profiles)
        {
            if (! profile.hasType (treeIds::Profile))
                continue;

            const auto nameParam = shared::tree::findParameter (profile, "name", shared::tree::Match::last);

            // A profile whose name parameter is absent or has no key is passed over, and the
            // search goes on with the next one.
            if (nameParam.isValid() && ! nameParam[treeIds::key].isVoid())
            {
                valueModel = service->getValueModel ((int) nameParam[treeIds::key]);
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

        if (current.length() > maxLength)
        {
            // Text already too long is itself cut to fit, with a change notification, and the new
            // input is dropped.
            editor.setText (valueModel->constrain (current).toString(), true);
            return {};
        }

        // Typed text replaces the selection, so the selected characters leave room for it.
        const auto kept = current.length() - editor.getHighlightedRegion().getLength();
        // With a maximum of 12 and 10 characters of which 3 are selected, 7 are kept, so "abcdefg"
        // is cut to 5 and goes on as "ABCDE".
        return valueModel->constrain (newInput.substring (0, juce::jmax (0, maxLength - kept)).toUpperCase()).toString();
    }
}
