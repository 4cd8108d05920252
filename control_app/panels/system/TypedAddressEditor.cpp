#include "control_app/panels/system/TypedAddressEditor.h"

#include "shared/model/tree/TreeIds.h"

TypedAddressEditor::TypedAddressEditor (const juce::ValueTree& node, shared::ValueModelServicePtr service)
    : juce::TextEditor (juce::String(), 0)
{
    binding.bind (node, std::move (service), [this] (const juce::var& value)
    {
        setText (value.toString(), juce::dontSendNotification);
    });

    addListener (this);
}

TypedAddressEditor::~TypedAddressEditor()
{
    removeListener (this);
}

void TypedAddressEditor::textEditorTextChanged (juce::TextEditor&)
{
    startTimer (restMs);
}

void TypedAddressEditor::timerCallback()
{
    write();
}

void TypedAddressEditor::returnPressed()
{
    juce::TextEditor::returnPressed();
    write();
}

void TypedAddressEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    write();
}

void TypedAddressEditor::escapePressed()
{
    juce::TextEditor::escapePressed();
    stopTimer();
    setText (binding.getNode()[shared::treeIds::value].toString(), juce::dontSendNotification);
}

void TypedAddressEditor::write()
{
    stopTimer();

    // A text equal to the stored one sets nothing, so nothing is dialled again.
    binding.write (getText(), ParameterBinding::Echo::heard, ParameterBinding::StoreAs::text);
}

void TypedAddressEditor::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();

    // The framework keeps the colour that text was typed in: all of it takes the scheme's anew.
    applyColourToAllText (findColour (juce::TextEditor::textColourId), false);
}
