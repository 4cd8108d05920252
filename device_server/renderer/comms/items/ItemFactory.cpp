/*
 * Maps a type id to a new, default-filled item of the matching class. Single-instance types ignore
 * the index, while per-channel types hand it to their constructor, which checks it. The caller
 * owns the result and can then fill it with readFrom.
 */
#include "device_server/renderer/comms/items/ItemFactory.h"
#include "device_server/renderer/comms/items/Attenuation.h"
#include "device_server/renderer/comms/items/BinauralModeChannel.h"
#include "device_server/renderer/comms/items/BinauralModeChannelMaster.h"
#include "device_server/renderer/comms/items/Downmix.h"
#include "device_server/renderer/comms/items/DynMetadataChannel.h"
#include "device_server/renderer/comms/items/FrameRate.h"
#include "device_server/renderer/comms/items/InputChannel.h"
#include "device_server/renderer/comms/items/InputChannelMaster.h"
#include "device_server/renderer/comms/items/InputSource.h"
#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/items/Recording.h"
#include "device_server/renderer/comms/items/RendererStatus.h"
#include "device_server/renderer/comms/items/Trims.h"

namespace Dolby::Comms
{
    // For example, id 6 with index 5 gives InputChannel 5 and id 6 with 128 throws, but id 7 with
    // 128 gives an InputSource whose index is 0.
    std::unique_ptr<Item> Factory::create (std::uint32_t typeId, std::uint32_t index) const
    {
        // The labels are the classes' own typeId constants, so two classes listed with the same id
        // would not compile here.
        switch (typeId)
        {
            case Attenuation::typeId:               return std::make_unique<Attenuation>();
            case BinauralModeChannel::typeId:       return std::make_unique<BinauralModeChannel> (index);
            case Downmix::typeId:                   return std::make_unique<Downmix>();
            case DynMetadataChannel::typeId:        return std::make_unique<DynMetadataChannel> (index);
            case FrameRate::typeId:                 return std::make_unique<FrameRate>();
            case InputChannel::typeId:              return std::make_unique<InputChannel> (index);
            case InputSource::typeId:               return std::make_unique<InputSource>();
            case MonitoringSpeakerLayout::typeId:   return std::make_unique<MonitoringSpeakerLayout>();
            case Trims::typeId:                     return std::make_unique<Trims>();
            case RendererStatus::typeId:            return std::make_unique<RendererStatus>();
            case InputChannelMaster::typeId:        return std::make_unique<InputChannelMaster> (index);
            case BinauralModeChannelMaster::typeId: return std::make_unique<BinauralModeChannelMaster> (index);
            case Recording::typeId:                 return std::make_unique<Recording>();
            // An unknown id is reported by null rather than by an exception, so callers must test
            // the result.
            default:                                return nullptr;
        }
    }

    const Factory& Factory::instance()
    {
        // Built on the first call; C++ makes this initialisation happen once even when several
        // threads arrive together.
        static const Factory factory;
        return factory;
    }
}
