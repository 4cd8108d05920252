#pragma once

#include "control_app/panels/profiles/ProfilesListModel.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The content of the "OVERWRITE PROFILE?" alert: the name the overwritten profile will carry on the
    left, an arrow, and the device's named profiles to pick from on the right.

        auto dialogue = std::make_unique<ProfileOverwriteDialogueComponent> (profilesNode, service, "ROOM 2");
        dialogue->setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);
        dialogue->onSelectionChanged = [&] (bool complete) { okButton.setEnabled (complete); };

    A selection is complete while the name is not empty and the selected row shows a profile.
*/
class ProfileOverwriteDialogueComponent : public juce::Component
{
public:
    ProfileOverwriteDialogueComponent (const juce::ValueTree& profiles, shared::ValueModelServicePtr models,
                                       const juce::String& proposedName);
    ~ProfileOverwriteDialogueComponent() override;

    static constexpr int defaultWidth = 750, defaultHeight = 500;
    static constexpr int rowHeight = 30;
    static constexpr int marginX = 30, marginY = 20;
    static constexpr float columnProportion = 0.4f;
    static constexpr int editorHeight = 40;
    static constexpr int scrollBarInset = 13;
    static constexpr juce::uint32 editorBackgroundColour = 0xff1c1c1c;
    static constexpr juce::uint32 labelTextColour = 0xff757575; // lightened or darkened where it would not read

    bool hasSelection() const noexcept      { return selection; }

    /** False without a complete selection; else the selected profile's slot (its "index", not its
        position), the text of its row and the typed name.
    */
    bool getSelection (int& slotIndex, juce::String& selectedName, juce::String& newName) const;

    /** Called with the new state whenever a selection becomes complete or stops being so. */
    std::function<void (bool hasSelection)> onSelectionChanged;

    juce::ListBox& getList() noexcept                   { return list; }
    juce::TextEditor& getNameEditor() noexcept          { return nameEditor; }
    const ProfilesListModel& getListModel() const noexcept { return model; }
    juce::Drawable& getArrow() noexcept                 { return *arrow; }

    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void updateSelection();
    void placeScrollBar();
    void colourArrowAndText();

    ProfilesListModel model;
    juce::ListBox list { "Profiles List" };
    std::unique_ptr<shared::ui::ProfileNameTextEditorFilter> nameFilter;
    juce::TextEditor nameEditor;
    juce::Label newNameLabel { "newProfileNameLabel", "NAME NEW PROFILE" };
    juce::Label selectorLabel { "profileSelectorLabel", "SELECT PROFILE TO OVERWRITE" };
    std::unique_ptr<juce::Drawable> arrow;
    juce::Colour arrowColour { juce::Colours::white };
    bool selection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileOverwriteDialogueComponent)
};
