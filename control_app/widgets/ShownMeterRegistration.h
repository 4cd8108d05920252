#pragma once

#include "shared/model/devices/MeterClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a meter listener registered with the meter client only while a component can be seen, so that
    the server reads a device's meters only while somebody looks at them. A component on a window is seen
    while it and its parents are visible and the window is not minimised (juce::Component::isShowing());
    one on no window at all is not hidden by anybody and keeps its listener. Registering again asks the
    server for a fresh frame, so the levels are back at once.

        group = std::make_unique<MeterGroupComponent> (set, uid, key, style);
        registration = std::make_unique<ShownMeterRegistration> (*group, meterClient, *group);
        // registration.reset() before the group goes

    The component, the client and the listener outlive the registration. Message thread only.
*/
class ShownMeterRegistration : private juce::ComponentMovementWatcher
{
public:
    ShownMeterRegistration (juce::Component& shown, shared::MeterClient& client, shared::MeterClient::Listener& listener);

    /** Takes the listener out of the client. */
    ~ShownMeterRegistration() override;

    bool isRegistered() const noexcept   { return registered; }

private:
    juce::Component& shown;
    shared::MeterClient& client;
    shared::MeterClient::Listener& listener;
    bool registered = false;

    bool canBeSeen() const;
    void update();

    // A minimised window tells its own component, whose visibility every watcher of a child hears of.
    void componentVisibilityChanged() override         { update(); }
    void componentPeerChanged() override               { update(); }
    void componentMovedOrResized (bool, bool) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShownMeterRegistration)
};
