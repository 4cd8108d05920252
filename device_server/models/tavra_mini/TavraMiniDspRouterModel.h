#pragma once

#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"
#include "shared/model/values/ValueModelService.h"

/** The input of the TAVRA Mini's DSP, the line input or the S/PDIF input, as a "Router" node
    {"key" 0, "name" "DSP Router"} with one parameter "Src" (0 "LINE", 1 "SPDIF").

    The device keeps a source number per output channel (parameter 0 of type 2): channel i plays
    line input i or S/PDIF input i + 5. A change writes channels 0 and 1; the device's source is read
    from channel 0, where any number from 1 up shows as "SPDIF".

    Message thread only; the model must not outlive the controls manager.
*/
class TavraMiniDspRouterModel
{
public:
    /** Registers the source model, builds the router and appends it to routers; reads the source when
        a synchroniser is given.
    */
    TavraMiniDspRouterModel (juce::ValueTree routers, shared::ValueModelService& service,
                             MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser* synchroniser);

    juce::ValueTree getNode() const { return router; }

    static constexpr int line = 0, spdif = 1;

private:
    void writeSource (int source);

    juce::ValueTree router;
    MaronelDeviceControlsManager& controls;
    MaronelDeviceParameters parameters;
};
