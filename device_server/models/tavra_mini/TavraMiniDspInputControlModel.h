#pragma once

#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"
#include "shared/model/values/ValueModelService.h"

/** The switches of the signal entering the TAVRA Mini's room-correction DSP, as the "MasterInput"
    node under its "RoomCorrection" node: "mono" (global control 10) and "plrty" (global control 11).

    Message thread only; the model must not outlive the controls manager.
*/
class TavraMiniDspInputControlModel
{
public:
    /** Builds "MasterInput" under roomCorrection and reads both switches when a synchroniser is given.
        The service must hold the device's value model 0 (on/off).
    */
    TavraMiniDspInputControlModel (juce::ValueTree roomCorrection, shared::ValueModelService& service,
                                   MaronelDeviceControlsManager& controls, MaronelDeviceSynchroniser* synchroniser);

    juce::ValueTree getNode() const { return masterInput; }

private:
    juce::ValueTree masterInput;
    MaronelDeviceParameters parameters;
};
