#pragma once

#include "control_app/panels/profiles/ProfileNameLabel.h"
#include "control_app/panels/profiles/ProfileSaveButton.h"
#include "control_app/widgets/ParameterLabelAttachment.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ProfilesPanel;

/** One row of the profiles panel: the name of one profile slot, renamed in place, with its badge (the
    first four positions), its SoundID mark and, on the current profile while it has unsaved changes, its
    save button.

        auto tile = std::make_unique<ProfileComponent> (profileNode, service, panel, sendCommand, mainWindowState);

    A click, Return or an assistive press recalls the profile through the panel (after a warning for a slot
    the device reports as not valid); Ctrl+click, Ctrl+Return and a right click open its menu; Shift+Up and
    Shift+Down move it. The slot ("index") never changes; the position ("profileIndex") follows the device.
    Message thread only.
*/
class ProfileComponent : public juce::Component,
                         public juce::DragAndDropTarget
{
public:
    using CommandFunction = std::function<void (int commandId, const juce::var& value)>;

    enum MenuItem { renameItem = 1, deleteItem, duplicateItem, exportItem, readDataItem };

    static constexpr double dragDelaySeconds = 0.11;
    static constexpr int badgedPositions = 4;
    static constexpr int badgeWidth = 24, iconBoxWidth = 25, saveButtonWidth = 12;
    static constexpr float fontHeight = 12.0f;

    ProfileComponent (const juce::ValueTree& profile, shared::ValueModelServicePtr models, ProfilesPanel& panel,
                      CommandFunction sendCommand, const juce::ValueTree& mainWindowState);
    ~ProfileComponent() override;

    /** What a click, Return and an assistive press do, with the modifier keys held. A menu opened by the
        press before (a right click, also with Ctrl) is not opened again by its release.
    */
    void activate (juce::ModifierKeys mods);

    bool isSelected() const noexcept        { return selected; }
    bool isUnsaved() const noexcept         { return unsaved; }
    bool isValid() const noexcept           { return valid; }
    bool isSoundIdProfile() const noexcept  { return soundId; }
    int getIndex() const noexcept           { return slotIndex; }
    int getPosition() const noexcept        { return position; }
    juce::String getName() const            { return nameLabel.getText(); }
    bool isNamed() const                    { return nameLabel.getParameterText().isNotEmpty(); }

    void setSelected (bool shouldBeSelected);
    void setUnsaved (bool shouldShowSave);

    /** Moves the profile: writes its "profileIndex", without undo. */
    void setPosition (int newPosition);

    /** Renames the profile as an edit of the name would. */
    void setNameText (const juce::String& text);

    void startSaveAnimation()                { saveButton.startAnimation(); }

    /** The menu as it opens; "Read data" only when asked for. */
    juce::PopupMenu createMenu (bool withReadData) const;
    void performMenuItem (int itemId);

    /** Set while the menu opened; the next activation only clears it. */
    bool isMenuOpen() const noexcept         { return menuFlag; }

    ParameterLabel& getNameLabel() noexcept            { return nameLabel; }
    ProfileSaveButton& getSaveButton() noexcept        { return saveButton; }
    juce::Colour getBaseTextColour() const noexcept    { return baseColour; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void nameChanged (const juce::String& text);
    void nameEdited();
    void refreshAppearance();
    void showTextColour (juce::Colour colour);
    void openMenu (bool withReadData);
    void confirmDelete();
    void warnBeforeRecall();
    bool isListFull() const;

    juce::ValueTree profile;
    ProfilesPanel& panel;
    juce::ValueTree mainWindowState;

    ProfileNameLabel nameLabel;
    std::unique_ptr<ParameterLabelAttachment> nameAttachment;
    shared::ui::ProfileNameTextEditorFilter nameFilter;
    ProfileSaveButton saveButton;
    std::unique_ptr<juce::Drawable> soundIdIcon;
    juce::Colour iconColour { juce::Colours::white }, baseColour;
    juce::Rectangle<float> iconBox;

    int slotIndex = 0;
    int position = 0;
    bool selected = false, unsaved = false, valid = false, soundId = false;
    bool menuFlag = false, constructed = false, dragStarted = false, named = false;
    juce::Time pressTime;

    std::unique_ptr<shared::PropertyListener> positionListener, validListener, soundIdListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileComponent)
};
