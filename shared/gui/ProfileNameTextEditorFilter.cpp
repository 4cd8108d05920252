#include "shared/gui/ProfileNameTextEditorFilter.h"


#include "shared/model/tree/TreeIds.h"
namespace shared::ui
{
    namespace
    {
        /** Depth first; when several match, the last one found wins. */
        void findNameParam (const juce::ValueTree& tree, juce::ValueTree& found)
        {
            for (const auto& child : tree)
            {
                if (child.hasType (treeIds::param) && child[treeIds::name].toString() == "name")
                    found = child;

                findNameParam (child, found);
            }
        }
    }

    ProfileNameTextEditorFilter::ProfileNameTextEditorFilter (const juce::ValueTree& profiles,
                                                              const std::shared_ptr<ValueModelService>& service)
    {
        if (service == nullptr || ! profiles.hasType (treeIds::Profiles))
            return;

        for (const auto& profile : profiles)
        {
            if (! profile.hasType (treeIds::Profile))
                continue;

            juce::ValueTree nameParam;
            findNameParam (profile, nameParam);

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
            editor.setText (valueModel->constrain (current).toString(), true);
            return {};
        }

        return valueModel->constrain (newInput.substring (0, maxLength - current.length()).toUpperCase()).toString();
    }
}
