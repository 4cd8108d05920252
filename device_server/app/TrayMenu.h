#pragma once

#include "device_server/services/MenuItem.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

/** The device server's tray menu: "Open", the latest refusal of a change (when there is one), a line per
    device present that the server cannot use (no access without the udev rule), the entries
    the connected devices contribute, in order of arrival, a separator and "Quit". A device's entries leave
    with the device, so the menu never offers a device that is gone. Message thread only.

        trayMenu.followDevices (networkDeviceServer->getDevicesTree());

    A device that refuses a change gets two properties on its node: "refusal", the text that says so, and
    "refusalNumber", which goes up by one when a new run of refusals starts. The latest text is a line of
    its own, updated while its run lasts, until the user chooses it (that run stays off the menu), its
    device leaves or the text goes.
*/
class TrayMenu : private juce::ValueTree::Listener
{
public:
    static constexpr const char* openText = "Open";
    static constexpr const char* quitText = "Quit";


    TrayMenu();
    ~TrayMenu() override;

    /** Lists the entries (not owned; their owner removes them before they go). */
    void addItems (const MenuItems& items);
    void removeItems (const MenuItems& items);

    size_t getNumEntries() const noexcept     { return entries.size(); }

    /** The "Devices" tree whose "Device" nodes' refusals the menu shows. */
    void followDevices (const juce::ValueTree& devicesTree);

    /** The latest refusal's line as the menu shows it, or an empty text when it shows none. */
    juce::String getRefusalLine() const;

    /** A line per device the server cannot use (the "InaccessibleDevices" of the followed tree), in its order:
        "TAVRA at 1-2: no access — install the udev rule". */
    juce::StringArray getInaccessibleLines() const;

    /** The line of a device at a port that the server cannot use, for why (a "reason" of the tree), naming
        its model; the advice for a refused access depends on whether the udev rule is installed. */
    static juce::String describeInaccessible (const juce::String& port, const juce::String& reason,
                                              const juce::String& model = "TAVRA", bool ruleInstalled = false);

    /** The menu as the tray shows it now, with the two actions. */
    juce::PopupMenu build (std::function<void()> onOpen, std::function<void()> onQuit) const;

private:
    /** The latest refusal; shared with the menus built, whose line takes it off when chosen. */
    struct LatestRefusal
    {
        juce::ValueTree device;
        int run = 0;
        juce::String text;
        bool takenOff = false;

        bool isShown() const    { return device.isValid() && ! takenOff && text.isNotEmpty(); }
    };

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    std::vector<MenuItem*> entries;
    juce::ValueTree devices;
    std::shared_ptr<LatestRefusal> refusal = std::make_shared<LatestRefusal>();
};
