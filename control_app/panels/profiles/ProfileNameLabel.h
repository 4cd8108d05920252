#pragma once

#include "control_app/widgets/ParameterLabel.h"

/** A profile tile's name: the slot's "name" parameter as the tile shows it, upper case and cleaned as
    names from peers are (no control or direction marks, one line, cut), whatever the tree holds; screen
    readers read the same text.

        ProfileNameLabel name;
        ParameterLabelAttachment attachment (name, profile, "name", service);
*/
class ProfileNameLabel : public ParameterLabel
{
public:
    ProfileNameLabel();

    /** The text shown for a name. */
    static juce::String showable (const juce::String& name);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void textWasChanged() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileNameLabel)
};
