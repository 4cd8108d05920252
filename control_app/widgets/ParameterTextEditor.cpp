#include "control_app/widgets/ParameterTextEditor.h"

#include "shared/model/tree/TreeIds.h"

ParameterTextEditor::ParameterTextEditor()
    : juce::TextEditor (juce::String(), 0)
{
}

ParameterTextEditor::ParameterTextEditor (const juce::ValueTree& node, shared::ValueModelServicePtr service)
    : ParameterTextEditor()
{
    setParameter (node, std::move (service));
}

void ParameterTextEditor::setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service)
{
    clearParameter();

    binding.bind (node, std::move (service), [this] (const juce::var& value)
    {
        setText (value.toString(), juce::dontSendNotification);
    });

    if (binding.getValueModel() == nullptr)
        return;

    onTextChange = [this]
    {
        binding.write (getText(), ParameterBinding::Echo::heard, ParameterBinding::StoreAs::text);
    };
}

void ParameterTextEditor::clearParameter()
{
    // The callback goes first, and the text is cleared quietly: clearing is no edit of the node.
    onTextChange = nullptr;
    binding.clear();
    setText ({}, juce::dontSendNotification);
}

void ParameterTextEditor::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();

    // The framework keeps the colour that text was typed in: all of it takes the scheme's anew.
    applyColourToAllText (findColour (juce::TextEditor::textColourId), false);
}
