#pragma once

#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"

#include <memory>
#include <optional>

/** The main product's "Renderers" node {key 0, name "Renderers"} under the device's "State": the
    renderer the device's monitor controller follows ("ActRndr", a lookup of the renderer names under
    value model 2, starting on the first), and the device's report of its active layout (control 11 of
    the system extension unit, channel 0), read back whenever the device says it changed.

    Targets, typed addresses and layouts come with the renderer link itself; until then no renderer
    reports layouts, so the node holds only "ActRndr". Message thread only.
*/
class TeskRendererModel
{
public:
    static constexpr int rendererValueModelId = 2;
    static constexpr std::uint8_t activeLayoutSelector = 11;

    /** Either pointer may be null: without the unit nothing is read, without the synchroniser no
        change of the device is heard.
    */
    TeskRendererModel (UacLib::UacAudioUnitBase* systemUnit, juce::ValueTree& state,
                       shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);
    ~TeskRendererModel();

    /** The renderers a device can follow, in the order of the "ActRndr" lookup. */
    static juce::StringArray getRendererNames();

    juce::ValueTree getNode() const noexcept                    { return node; }

    /** The layout index the device reported last, if it ever answered. */
    std::optional<int> getActiveLayout() const noexcept         { return activeLayout; }

private:
    void handleDeviceChange (UacLib::UacUnitControlId id);

    UacLib::UacAudioUnitBase* unit;
    juce::ValueTree node;
    shared::ValueModelPtr rendererValueModel;
    std::unique_ptr<shared::ParameterModel<int>> activeRenderer;
    std::optional<int> activeLayout;

    JUCE_DECLARE_NON_COPYABLE (TeskRendererModel)
};
