#pragma once

#include "control_app/panels/system/RemoteDeviceStateIndicator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The approved (or the blocked) remote clients of the state file's "RemoteClients" section, one row each,
    in file order, under a title. A list without rows says so, and how a client comes onto it: the device
    server asks about every remote that tries to connect, and ACCEPT or BLOCK there lists it here.
    Message thread only.
*/
class RemoteDevicesList : public juce::Component
{
public:
    RemoteDevicesList (const juce::String& title, bool approved, shared::ui::AlertWindowManager* alerts);

    /** One row per client of the section whose "accepted" is this list's; entries lacking "accepted",
        "name" or "ipAddress" are left out.
    */
    void rebuild (const juce::ValueTree& remoteClients);

    int getNumRows() const noexcept                         { return (int) rows.size(); }
    RemoteDeviceStateIndicator& getRow (int i) noexcept     { return *rows[(size_t) i]; }

    /** What the list shows while it has no rows; hidden while it has some. */
    juce::Label& getEmptyNote() noexcept                    { return emptyNote; }

    void resized() override;

private:
    const bool approved;
    shared::ui::AlertWindowManager* alerts;
    juce::Label title, emptyNote;
    std::vector<std::unique_ptr<RemoteDeviceStateIndicator>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteDevicesList)
};
