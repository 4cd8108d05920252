#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** Keeps typed profile names within the device's profile-name value model: upper-case, no longer
        than the model's maximum, only the model's valid characters.

        Bound to the model of the "name" param of the first "Profile" under the given "Profiles" node
        that has one; with no such model the filter passes text unchanged.

            editor.setInputFilter (new ProfileNameTextEditorFilter (profilesNode, service), true);
    */
    class ProfileNameTextEditorFilter : public juce::TextEditor::InputFilter
    {
    public:
        ProfileNameTextEditorFilter (const juce::ValueTree& profiles, const std::shared_ptr<ValueModelService>& service);

        juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

        const ValueModelPtr& getValueModel() const { return valueModel; }

    private:
        ValueModelPtr valueModel;
    };
}
