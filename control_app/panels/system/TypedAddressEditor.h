#pragma once

#include "control_app/widgets/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor over a text parameter that holds a network address, which the device dials whenever it
    changes: what is typed reaches the node only once the user is done typing, so that no partial address
    ("1", "12", "192.168.0.1" on the way to "192.168.0.10") is dialled.

        TypedAddressEditor address (customTargetNode, service);

    Done means Return, leaving the field, or typing resting for restMs. Escape puts the stored address
    back. The text is passed through the parameter's value model before it is stored; the editor shows
    the node's value at once and whenever it changes. Without a model for the node's "key" it shows the
    value and writes nothing. Message thread only.
*/
class TypedAddressEditor : public juce::TextEditor,
                           public juce::Timer,
                           private juce::TextEditor::Listener
{
public:
    /** How long typing rests before what is typed counts as meant. */
    static constexpr int restMs = 1000;

    TypedAddressEditor (const juce::ValueTree& node, shared::ValueModelServicePtr service);
    ~TypedAddressEditor() override;

    juce::ValueTree getParameter() const   { return binding.getNode(); }

    /** Typing has rested: the text is written. */
    void timerCallback() override;

    void focusLost (FocusChangeType cause) override;
    void lookAndFeelChanged() override;

protected:
    void returnPressed() override;
    void escapePressed() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void write();

    ParameterBinding binding;
};
