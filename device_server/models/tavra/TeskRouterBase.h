#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"

#include <source_location>

/** What the TAVRA's routers share: a "Router" node {"key", "name"} over one router unit, whose "Src"
    parameters follow the unit's source selector on the channels they are filed under.

    Without the unit the parameters exist but reach no device and nothing is read back. Message
    thread only.
*/
class TeskRouterBase
{
public:
    juce::ValueTree getRouterNode() const { return router; }

    static constexpr uint8_t sourceSelector = 6;

protected:
    TeskRouterBase (UacLib::UacAudioUnitBase* unit, int key, const juce::String& name);
    ~TeskRouterBase() = default;

    /** Appends the router node to parent, when there is one. */
    void attachTo (juce::ValueTree& parent);

    /** Reads the source filed under a change notice's channel back, as it is; a failed read changes nothing. */
    void readSource (UacLib::UacUnitControlId id, std::source_location caller = std::source_location::current());

    juce::ValueTree router;
    UacLib::UacAudioUnitBase* unit = nullptr;
    uint8_t unitId = 0;
    UacControlMap controls;

    JUCE_DECLARE_NON_COPYABLE (TeskRouterBase)
};
