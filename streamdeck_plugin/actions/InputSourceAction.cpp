/*
 * Binds a key to a source parameter whose values come from a named table. The settings choose
 * either a fixed entry, which the key writes and lights for while it is current, or stepping,
 * where each press moves by a signed amount. A listener on the source's value keeps the key in
 * line with changes made elsewhere. Writes go through the value model, and rendered pictures are
 * kept by label for reuse.
 */
#include "streamdeck_plugin/actions/InputSourceAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"

InputSourceAction::InputSourceAction (ESDConnection& connection, juce::String actionId, juce::String context,
                                      const ActionEnvironment& environment, juce::ValueTree src,
                                      std::shared_ptr<shared::ValueModelService> s)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), source (std::move (src)), service (std::move (s))
{
    // Reads the members because src and s have already been moved from. The cast gives null when
    // the parameter has no model or one that is not a table, and hasTables tests for that before
    // the table is used.
    sourceModel = std::dynamic_pointer_cast<shared::LookupTableValueModel> (streamdeck::getParameterModel (source, service.get()));
}

bool InputSourceAction::hasTables() const
{
    return sourceModel != nullptr && sourceModel->getNumEntries() > 0 && ! sourceModel->getNameAt (0).isVoid();
}

void InputSourceAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, { { "get_item", [this]
    {
        juce::Array<juce::var> items;

        if (hasTables())
            for (int i = 0; i < sourceModel->getNumEntries(); ++i)
                items.add (makeItem (sourceModel->getNameAt (i).toString(), i + 1));

        return items;
    } } });
}

void InputSourceAction::applySettings (const juce::var& newSettings)
{
    itemIndex = -1;

    if (! hasTables() || ! newSettings["action"].isString())
        return;

    const auto action = newSettings["action"].toString();

    if (action == "set")
    {
        if (const auto item = readNumber (newSettings, "item"))
        {
            itemIndex = *item - 1;
            setParam (itemIndex);
        }
    }
    else if (action == "step")
    {
        if (const auto step = readNumber (newSettings, "step"))
        {
            const auto positionOf = [this] (const juce::var& value)
            {
                for (int i = 0; i < sourceModel->getNumEntries(); ++i)
                    if (sourceModel->getValueAt (i) == value)
                        return i;

                return -1;
            };

            itemIndex = source.hasProperty ("value") ? positionOf (source["value"]) : -1;
            // Assigning the new listener destroys the one from earlier settings, so a single
            // listener follows the source.
            sourceListener = std::make_unique<shared::PropertyListener> (source, "value", [this, positionOf] (const juce::var& value)
            {
                itemIndex = positionOf (value);
                drawKey();
            });

            key.setCallback ([this, s = *step]
            {
                const auto last = sourceModel->getNumEntries() - 1;
                // An overshoot lands on the far end instead of counting on: with 4 entries, index
                // 3 and step 2 give 5, which becomes 0. From the unknown position -1, step 1 gives
                // 0, and step -1 gives -2, which becomes the last entry.
                itemIndex += s;

                if (itemIndex < 0)
                    itemIndex = last;
                else if (itemIndex > last)
                    itemIndex = 0;

                writeSource (itemIndex);
                drawKey();
            });
        }
    }

    if (itemIndex >= 0)
        drawKey();
}

void InputSourceAction::setParam (int index)
{
    // Item "0" arrives here as -1 and is refused, as is an item beyond the table; neither binds
    // anything.
    if (index < 0 || index >= sourceModel->getNumEntries())
        return;

    key.setCallback ([this, index] { writeSource (index); });
    const auto selected = sourceModel->getValueAt (index);
    sourceListener = std::make_unique<shared::PropertyListener> (source, "value", [this, selected] (const juce::var& value)
    {
        key.setValue (value == selected);
    }, true);
    drawKey();
}

void InputSourceAction::writeSource (int index)
{
    streamdeck::writeParameterValue (source, sourceModel->getValueAt (index), service.get());
}

void InputSourceAction::drawKey()
{
    if (itemIndex < 0 || itemIndex >= sourceModel->getNumEntries())
        return;

    // The label without dashes is both the drawn text and the cache key, so names that differ only
    // in dashes share their pictures.
    const auto label = sourceModel->getNameAt (itemIndex).toString().removeCharacters ("-");
    auto pictures = picturesByLabel.find (label);

    // Drawing and encoding both pictures takes milliseconds; a source switched back shows at once.
    if (pictures == picturesByLabel.end())
        pictures = picturesByLabel.emplace (label, renderKeyImages ([&] (int state)
        {
            return loadIcon ("/imgs/key_icons/input-source_" + juce::String (state));
        }, {}, label, true)).first;

    showKeyImages (pictures->second);
}
