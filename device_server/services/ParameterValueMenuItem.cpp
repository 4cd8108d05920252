#include "device_server/services/ParameterValueMenuItem.h"

#include "shared/model/tree/TreeIds.h"

ParameterValueMenuItem::ParameterValueMenuItem (const juce::String& t, juce::ValueTree p, const juce::var& v,
                                                std::function<bool()> enabled)
    : isEnabled (std::move (enabled)), text (t), value (v), parameter (std::move (p))
{
}

void ParameterValueMenuItem::addItems (juce::PopupMenu& menu)
{
    namespace treeIds = shared::treeIds;

    // var equality compares numbers by value, so 48000 ticks the entry of 48000.0.
    const bool ticked = parameter.isValid() && parameter[treeIds::value] == value;
    const bool enabled = isEnabled == nullptr || isEnabled();

    juce::PopupMenu::Item item (text);
    item.setEnabled (enabled).setTicked (ticked);

    // The tree is shared, so the action holds what it writes and works after this entry is gone.
    item.setAction ([target = parameter, newValue = value]() mutable
    {
        if (target.isValid())
            target.setProperty (treeIds::value, newValue, nullptr);
    });

    menu.addItem (std::move (item));
}
