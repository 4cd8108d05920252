#include "control_app/widgets/ParameterLabel.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/LookupTableValueModel.h"

namespace ids = shared::treeIds;

ParameterLabel::ParameterLabel (bool shouldShowNames)
    : juce::Label ("ParameterLabel", {}), showNames (shouldShowNames)
{
    setEditable (false, true, false);
}

ParameterLabel::ParameterLabel (const juce::ValueTree& node, shared::ValueModelServicePtr service, bool shouldShowNames)
    : ParameterLabel (shouldShowNames)
{
    setParameter (node, std::move (service));
}

void ParameterLabel::setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service)
{
    if (! node.isValid())
    {
        setText ("Invalid", juce::dontSendNotification);
        return;
    }

    // The earlier binding's write-back must not hear the text this binding shows.
    onTextChange = nullptr;
    parameter = node;
    model = service != nullptr && node.hasProperty (ids::key) ? service->getValueModel ((int) node[ids::key]) : nullptr;
    valueListener = std::make_unique<shared::PropertyListener> (node, ids::value, [this] (const juce::var& v) { showParameterValue (v); }, true);

    if (const auto value = node[ids::value]; value.isString())
    {
        const auto text = value.toString();

        // Listeners hear it now, before the write-back is in place: showing a value never writes it.
        setText (text.isEmpty() ? "empty" : text, juce::sendNotificationSync);
    }

    onTextChange = [this] { writeEditedText(); };
}

void ParameterLabel::clearParameter()
{
    onTextChange = nullptr;
    valueListener.reset();
    model.reset();
    parameter = {};
    parameterText = {};
    setText ({}, juce::dontSendNotification);
    setTitle ({});
}

void ParameterLabel::showParameterValue (const juce::var& value)
{
    auto text = value.toString();

    if (showNames)
    {
        text = placeholder;

        if (const auto* lookup = dynamic_cast<const shared::LookupTableValueModel*> (model.get()))
            if (const auto* names = lookup->names.getArray(); names != nullptr && ! names->isEmpty())
                text = juce::isPositiveAndBelow ((int) value, names->size()) ? names->getReference ((int) value).toString()
                                                                            : juce::String();
    }

    parameterText = text;

    if (onParameterTextChanged != nullptr)
        onParameterTextChanged (text);

    setText (text, juce::dontSendNotification);
    setTitle (text);
}

void ParameterLabel::writeEditedText()
{
    setParameterValue (getText());

    // A text the model trims back to the value already stored changes nothing, so the node reports nothing:
    // show what it holds all the same.
    if (parameter.isValid() && getText() != parameterText)
        showParameterValue (parameter[ids::value]);

    // After the write: the label now shows what the model made of the text, and that is what is read out.
    setTitle (getText());
}

void ParameterLabel::setParameterValue (const juce::var& value)
{
    writeConstrained (parameter, model, value, nullptr);
}

std::unique_ptr<juce::AccessibilityHandler> ParameterLabel::createAccessibilityHandler()
{
    auto press = [this]
    {
        if (! isEditable())
            return;

        if (isBeingEdited())
            hideEditor (false);
        else
            showEditor();
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::editableText,
                                                         juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, std::move (press)));
}
