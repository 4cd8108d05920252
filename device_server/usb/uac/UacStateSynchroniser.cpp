/*
 * Turns records of the device's change queue into handler calls. Records come from poll(), from
 * the timer set up in attachTo() or from the waiting read-backs, and all of them end in deliver(),
 * which picks handlers by unit id or reads everything back after an overflow. The registrations
 * and the waiting list have no lock, so only readRecord(), which touches neither, fits another
 * thread.
 */
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/bytes/LittleEndian.h"

#include <algorithm>
#include <utility>

namespace UacLib
{
    UacStateSynchroniser::UacStateSynchroniser (UacAudioUnitBase& queueUnit, uint8_t queueControlSelector)
        : unit (queueUnit), selector (queueControlSelector)
    {
    }

    void UacStateSynchroniser::addHandler (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors, Handler handler,
                                           ReadBack readBack)
    {
        // Calling an empty std::function throws, so none is stored and the later walks can call
        // handlers untested.
        if (! handler)
            return;

        // Must come before the push_back, which moves the handler away. A registration that the
        // handler makes during this first read therefore stands ahead of this one in the list.
        readRegistered (unitId, channels, selectors, handler);
        handlers.push_back ({ unitId, channels, selectors, std::move (handler), std::move (readBack) });
    }

    void UacStateSynchroniser::readRegistered (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors,
                                               const Handler& handler)
    {
        // With 2 channels and selectors { 1, 2 } the calls are (0, 1), (0, 2), (1, 1), (1, 2),
        // written as channel and selector. With 0 channels there are none.
        for (uint16_t channel = 0; channel < channels; ++channel)
            for (auto controlSelector : selectors)
                handler ({ unitId, channel, controlSelector });
    }

    void UacStateSynchroniser::addHandler (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors,
                                           UacStateSynchroniserHandler& handler)
    {
        // No read-back is passed, so an overflow calls handleStateChange again for the whole grid.
        addHandler (unitId, channels, selectors, [&handler] (UacUnitControlId id) { handler.handleStateChange (id); });
    }

    void UacStateSynchroniser::poll()
    {
        if (auto record = readRecord())
            deliver (*record);
    }

    std::optional<UacUnitControlId> UacStateSynchroniser::readRecord() const
    {
        uint8_t record[4] {};

        // The status has to be tested as well as the marker: a failed read leaves zeros in the
        // record, and 0 would pass as a selector.
        if (unit.getCurBytes (selector, 0, record, sizeof (record)) != statusOk || record[0] == emptyQueueMarker)
            return std::nullopt;

        // The bytes 05 02 00 0A become unit 10, channel 2, selector 5.
        return UacUnitControlId { record[3], tavra::littleEndian::get<uint16_t> (record + 1), record[0] };
    }

    void UacStateSynchroniser::deliver (UacUnitControlId id)
    {
        if (id.controlSelector == overflowMarker)
        {
            juce::Logger::writeToLog ("Change queue overflowed: reading every registered control back");
            readBackEverything();
            return;
        }

        // By index over the count at the start: a handler that registers another one is not
        // called with this record, and the list may grow without invalidating the walk.
        const auto count = handlers.size();

        for (size_t i = 0; i < count; ++i)
            if (handlers[i].unitId == id.unitId)
            {
                auto handler = handlers[i].handler;   // a copy survives a registration made by the call
                handler (id);
            }
    }

    void UacStateSynchroniser::readBackEverything()
    {
        // As deliver walks: registrations made meanwhile are not read, and copies survive them.
        const auto count = handlers.size();

        for (size_t i = 0; i < count; ++i)
        {
            // Copied whole, because a read-back that registers something may reallocate the list
            // and leave a reference dangling.
            const auto registration = handlers[i];

            if (registration.readBack)
                registration.readBack();
            else
                readRegistered (registration.unitId, registration.channels, registration.selectors, registration.handler);
        }
    }

    void UacStateSynchroniser::readBackLater (UacUnitControlId id)
    {
        // Only an equal id is dropped. The update is triggered either way, and JUCE merges
        // triggers that are still pending into one callback.
        if (std::find (waitingReadBacks.begin(), waitingReadBacks.end(), id) == waitingReadBacks.end())
            waitingReadBacks.push_back (id);

        triggerAsyncUpdate();
    }

    // Ids added during the loop go into the emptied member and are delivered by the next update,
    // so the vector being walked never grows.
    void UacStateSynchroniser::handleAsyncUpdate()
    {
        // Taken first: a read-back whose handler writes may ask for more.
        for (const auto id : std::exchange (waitingReadBacks, {}))
            deliver (id);
    }

    void UacStateSynchroniser::attachTo (PollingTimer& timer)
    {
        // Both lambdas hold a bare this, so the timer must not call them once this object is gone.
        timer.setChangeQueue ([this] { return readRecord(); }, [this] (UacUnitControlId id) { deliver (id); });
    }
}
