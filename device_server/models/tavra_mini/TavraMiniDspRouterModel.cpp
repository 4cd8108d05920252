/*
 * Presents two per-channel source numbers of the device as one choice in the tree. A change by a
 * client goes through writeSource to both channels, while the value coming back is taken from
 * channel 0 alone through the parameter set. The two directions are therefore set up separately in
 * the constructor.
 */
#include "device_server/models/tavra_mini/TavraMiniDspRouterModel.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

namespace
{
    constexpr std::uint8_t outputChannelType = 2, sourceId = 0;
    constexpr int numRoutedChannels = 2, firstSpdifInput = 5;
}

TavraMiniDspRouterModel::TavraMiniDspRouterModel (juce::ValueTree routers, shared::ValueModelService& service,
                                                  MaronelDeviceControlsManager& c, MaronelDeviceSynchroniser* synchroniser)
    : router (shared::treeIds::Router),
      controls (c),
      parameters (c, synchroniser)
{
    const auto sourceModel = service.addValueModel (LookupValueModelDescription { shared::valueTypeNames::intType,
                                                                                   { { line, "LINE" }, { spdif, "SPDIF" } } }.toTree());
    router.setProperty (shared::treeIds::key, 0, nullptr);
    router.setProperty (shared::treeIds::name, "DSP Router", nullptr);

    auto& source = parameters.create<int> (router, sourceModel, "Src");
    // The read-only encoding keeps bind from installing its own write, which would reach only
    // channel 0 and send the choice itself, not a source number.
    parameters.bind (source, MaronelDeviceControlsManager::packId (outputChannelType, sourceId, 0),
                     MaronelDeviceParameters::Encoding::readOnly());
    source.onValueChanged = [this] (int s) { writeSource (s); };

    if (routers.isValid())
        routers.appendChild (router, nullptr);
}

void TavraMiniDspRouterModel::writeSource (int source)
{
    // Choosing SPDIF sends 5 to channel 0 and 6 to channel 1; choosing LINE sends 0 and 1.
    for (int channel = 0; channel < numRoutedChannels; ++channel)
        controls.setParameterValue (outputChannelType, (std::uint8_t) channel, sourceId,
                                    source != line ? channel + firstSpdifInput : channel);
}
