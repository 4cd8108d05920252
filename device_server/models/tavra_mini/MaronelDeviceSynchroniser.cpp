#include "device_server/models/tavra_mini/MaronelDeviceSynchroniser.h"

#include <vector>

namespace
{
    constexpr size_t recordSize = 4;
    constexpr std::uint8_t endOfQueue = 0xFF;
}

MaronelDeviceSynchroniser::MaronelDeviceSynchroniser (MaronelDeviceControlsManager& c)
    : controls (c)
{
}

MaronelDeviceSynchroniser::~MaronelDeviceSynchroniser()
{
    stopTimer();
}

void MaronelDeviceSynchroniser::addHandler (int packedId, Handler handler)
{
    if (handler == nullptr)
        return;

    handler (packedId);
    handlers.emplace (packedId, std::move (handler)); // keeps an earlier handler of the same id
}

void MaronelDeviceSynchroniser::setTickCallback (std::function<void()> callback)
{
    onTick = std::move (callback);
}

void MaronelDeviceSynchroniser::readBackEverything()
{
    // Over a copy of the ids: a handler may register another one.
    std::vector<int> ids;

    for (const auto& entry : handlers)
        ids.push_back (entry.first);

    for (const auto id : ids)
        if (const auto found = handlers.find (id); found != handlers.end())
        {
            auto handler = found->second;   // a copy survives a registration made by the call
            handler (id);
        }
}

void MaronelDeviceSynchroniser::timerCallback()
{
    if (! readChanges())
    {
        stopTimer();
        return;
    }

    if (onTick != nullptr)
        onTick();
}

bool MaronelDeviceSynchroniser::readChanges()
{
    std::vector<std::uint8_t> record (recordSize, 0);

    for (int i = 0; i < maxRecordsPerTick; ++i)
    {
        record.assign (recordSize, 0); // a short reply must not shrink the next request

        if (controls.getChangeRecords (record) < 0)
            return false;

        if (record.size() < recordSize)
            return true; // an empty queue (or a torn record) ends the reading

        const auto id = MaronelDeviceControlsManager::packId (record[3], record[0], record[1]);

        if (const auto it = handlers.find (id); it != handlers.end())
        {
            const auto handler = it->second; // a handler may register others while it runs
            handler (id);
        }

        if (record[0] == endOfQueue)
            return true;
    }

    return true;
}
