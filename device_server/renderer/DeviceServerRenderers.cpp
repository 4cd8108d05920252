/*
 * Enters the two owned renderers in the shared dictionary and takes them out again before they are
 * destroyed.
 */
#include "device_server/renderer/DeviceServerRenderers.h"

#include "device_server/renderer/RendererDictionary.h"

DeviceServerRenderers::DeviceServerRenderers (DolbyRenderer::Settings dolbySettings)
    : dolby (std::move (dolbySettings))
{
    auto* dictionary = RendererDictionary::getInstance();
    // The order of the two calls gives the positions 0 and 1 that devices store.
    dictionary->add (&dolby);
    dictionary->add (&none);
}

DeviceServerRenderers::~DeviceServerRenderers()
{
    if (auto* dictionary = RendererDictionary::getInstanceWithoutCreating())
    {
        dictionary->remove (&none);
        dictionary->remove (&dolby);
    }
}
