#include "device_server/app/TrayMenu.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

#include <algorithm>

TrayMenu::TrayMenu() = default;

TrayMenu::~TrayMenu()
{
    devices.removeListener (this);
}

void TrayMenu::addItems (const MenuItems& items)
{
    for (const auto& item : items)
        if (item != nullptr && std::find (entries.begin(), entries.end(), item.get()) == entries.end())
            entries.push_back (item.get());
}

void TrayMenu::removeItems (const MenuItems& items)
{
    for (const auto& item : items)
        std::erase (entries, item.get());
}

void TrayMenu::followDevices (const juce::ValueTree& devicesTree)
{
    devices.removeListener (this);
    devices = devicesTree;
    *refusal = {};
    devices.addListener (this);
}

juce::String TrayMenu::getRefusalLine() const
{
    return refusal->isShown() ? refusal->text : juce::String();
}

void TrayMenu::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A device's own node only: its parameters' changes come through here too.
    if ((property != shared::treeIds::refusal && property != shared::treeIds::refusalNumber) || tree.getParent() != devices)
        return;

    const int run = tree[shared::treeIds::refusalNumber];
    auto& latest = *refusal;

    // A text updated during a run whose line the user took off stays off.
    if (property == shared::treeIds::refusal && latest.takenOff && latest.device == tree && latest.run == run)
        return;

    latest = { tree, run, maronel::network::cleanPeerText (tree[shared::treeIds::refusal].toString()), false };
}

void TrayMenu::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == devices && child == refusal->device)
        *refusal = {};
}

juce::String TrayMenu::describeInaccessible (const juce::String& port, const juce::String& reason, const juce::String& model, bool ruleInstalled)
{
    const auto shownModel = model.isNotEmpty() ? maronel::network::cleanPeerText (model) : juce::String ("TAVRA");
    const auto where = shownModel + " at " + maronel::network::cleanPeerText (port) + ": ";
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

    // With the rule in place the system gives the device to the user at the seat, once udev has seen it.
    if (reason == shared::treeIds::accessDeniedReason)
        return where + "no access" + dash + (ruleInstalled ? "unplug and plug it again, or use the session at this computer's seat"
                                                           : "install the udev rule");

    return where + "cannot be used (" + maronel::network::cleanPeerText (reason) + ")";
}

juce::StringArray TrayMenu::getInaccessibleLines() const
{
    juce::StringArray lines;

    for (const auto& device : devices.getChildWithName (shared::treeIds::InaccessibleDevices))
        if (device.hasType (shared::treeIds::InaccessibleDevice))
            lines.add (describeInaccessible (device[shared::treeIds::port].toString(), device[shared::treeIds::reason].toString(),
                                             device[shared::treeIds::name].toString(), (bool) device[shared::treeIds::ruleInstalled]));

    return lines;
}

juce::PopupMenu TrayMenu::build (std::function<void()> onOpen, std::function<void()> onQuit) const
{
    juce::PopupMenu menu;
    menu.addItem (openText, true, false, std::move (onOpen));

    // Choosing the line says it was read. A menu still open after the tray menu went, or after a later
    // refusal came, takes nothing off.
    if (refusal->isShown())
        menu.addItem (refusal->text, true, false, [weak = std::weak_ptr<LatestRefusal> (refusal), device = refusal->device, run = refusal->run]
        {
            if (const auto latest = weak.lock(); latest != nullptr && latest->device == device && latest->run == run)
                latest->takenOff = true;
        });

    // Said, not chosen: what to do is in the window (Open).
    for (const auto& line : getInaccessibleLines())
        menu.addItem (line, false, false, nullptr);

    for (auto* entry : entries)
        entry->addItems (menu);

    menu.addSeparator();
    menu.addItem (quitText, true, false, std::move (onQuit));
    return menu;
}
