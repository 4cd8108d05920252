/*
 * Assembles one tree node with two on/off parameters, all in the constructor. After that the
 * parameter set does the work, writing a changed switch as 4 bytes and reading it back as one. The
 * node is attached before the parameters are bound, so the first values read land in a tree
 * already in place.
 */
#include "device_server/models/tavra_mini/TavraMiniDspInputControlModel.h"

#include "shared/model/tree/TreeIds.h"

namespace
{
    constexpr std::uint8_t globalType = 5, monoId = 10, polarityId = 11;
}

TavraMiniDspInputControlModel::TavraMiniDspInputControlModel (juce::ValueTree roomCorrection, shared::ValueModelService& service,
                                                              MaronelDeviceControlsManager& controls,
                                                              MaronelDeviceSynchroniser* synchroniser)
    : masterInput (shared::treeIds::MasterInput),
      parameters (controls, synchroniser)
{
    // With an invalid parent the node stays detached, but it is still filled and available from
    // getNode.
    if (roomCorrection.isValid())
        roomCorrection.appendChild (masterInput, nullptr);

    const auto onOff = service.getValueModel (0);
    auto& mono = parameters.create<int> (masterInput, onOff, "mono");
    auto& polarity = parameters.create<int> (masterInput, onOff, "plrty");

    using Encoding = MaronelDeviceParameters::Encoding;
    parameters.bind (mono, MaronelDeviceControlsManager::packId (globalType, monoId, 0), Encoding::value());
    parameters.bind (polarity, MaronelDeviceControlsManager::packId (globalType, polarityId, 0), Encoding::value());
}
