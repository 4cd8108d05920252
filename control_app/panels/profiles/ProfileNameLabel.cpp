/*
 * Turns a profile's name into the text shown and gives screen readers that same text. A change of
 * the label's text passes through textWasChanged(), which swaps in the result of showable(); the
 * accessibility handler asks the label for its text each time instead of keeping a copy.
 */
#include "control_app/panels/profiles/ProfileNameLabel.h"

#include "shared/network/messages/ReceivedText.h"

namespace
{
    // The label's own title is the tree's text; what is read out is what is shown.
    class ShownTextHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ShownTextHandler (ProfileNameLabel& nameLabel)
            : juce::AccessibilityHandler (nameLabel, juce::AccessibilityRole::editableText,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&nameLabel]
                                          {
                                              if (! nameLabel.isEditable())
                                                  return;

                                              // A press while editing closes the editor and keeps
                                              // what was typed: false means that the contents are
                                              // not discarded.
                                              if (nameLabel.isBeingEdited())
                                                  nameLabel.hideEditor (false);
                                              else
                                                  nameLabel.showEditor();
                                          })),
              label (nameLabel)
        {
        }

        juce::String getTitle() const override  { return label.getText(); }

    private:
        ProfileNameLabel& label;
    };
}

ProfileNameLabel::ProfileNameLabel()
    : ParameterLabel (false)
{
}

juce::String ProfileNameLabel::showable (const juce::String& name)
{
    return maronel::network::cleanPeerName (name).toUpperCase();
}

// The inner setText comes back here with the cleaned text and stops there, because showable() has
// nothing left to change: "room 2" becomes "ROOM 2", which is already in its shown form.
void ProfileNameLabel::textWasChanged()
{
    // Runs inside setText, before anyone hears of the change: they hear of the cleaned text only.
    if (const auto shown = showable (getText()); shown != getText())
        setText (shown, juce::dontSendNotification);
}

std::unique_ptr<juce::AccessibilityHandler> ProfileNameLabel::createAccessibilityHandler()
{
    return std::make_unique<ShownTextHandler> (*this);
}
