#pragma once

#include "shared/model/devices/PropertyListener.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** Runs something once the device has finished its next profile operation: resets the "profileMgrDone"
    parameter of a "Profiles" node to 0 and waits for the device to raise it above 0.

        waiter.start (profiles, [this] { recall (slot); });
        sendProfileCommand (5, name);

    One wait at a time: a new start replaces the earlier wait. Message thread only.
*/
class ProfileManagerDoneWaiter
{
public:
    /** False, and nothing will run, when the node has no "profileMgrDone" parameter. */
    bool start (const juce::ValueTree& profiles, std::function<void()> then);

    void cancel();

    bool isWaiting() const noexcept     { return action != nullptr; }

private:
    void heard (const juce::var& value);

    std::function<void()> action;
    std::unique_ptr<shared::PropertyListener> listener;
    std::unique_ptr<shared::PropertyListener> finished; // the listener whose callback ran the action: kept until the next start
    bool running = false;
};
