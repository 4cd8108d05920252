#pragma once

#include "platform/usbaudio_sim/FailureRule.h"

namespace usbaudiosim
{
    /** A selection made at the device's front panel at a chosen moment of the host's requests: after the
        afterRequests-th request that matches (counted whatever its outcome), the device selects the
        profile slot and recalls it, as its front panel does, and queues the change records; the host
        learns of it only by polling. Used once.
    */
    struct PanelRule
    {
        FailureRule match;      // the requests counted (operation "request"; the status is not used)
        int afterRequests = 1;
        int selectSlot = 0;
    };
}
