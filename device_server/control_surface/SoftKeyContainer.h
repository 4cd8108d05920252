#pragma once

#include "device_server/control_surface/ControlSwitch.h"

#include <map>

/** An array of soft keys; it owns its keys, by the member id the library gave each. */
class SoftKeyContainer : public ControlWrapper
{
public:
    SoftKeyContainer (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    /** A new key (persistence id: the name when empty) appended to the array; none without a processor. */
    ControlSwitch* addKey (const juce::String& visibleName, const juce::String& persistenceId = {});

    /** Appends a key made elsewhere; without a processor the key is dropped and none is returned. */
    ControlSwitch* appendKey (std::unique_ptr<ControlSwitch> key);

    void addToProcessor (int id, int role) override;
    void setId (int id) override;

    /** A surface event: the key of the member, switch primitive (0) only; others are ignored. */
    void onPrimitive (int primitiveIndex, int memberId);

    /** The key's switch and LED show the value; nothing for an unknown member. */
    void setKeyState (int value, int memberId);

    ControlSwitch* getKey (int memberId) const;
    const std::map<int, std::unique_ptr<ControlSwitch>>& getKeys() const noexcept   { return keys; }

    static const Kind kind;

private:
    std::map<int, std::unique_ptr<ControlSwitch>> keys;
};
