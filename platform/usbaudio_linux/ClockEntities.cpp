/*
 * Answers questions about a device's clocks by combining its parsed configuration descriptor with
 * class requests sent through the connected device. The descriptor supplies the list of sources
 * and the selector's pins; the device is asked for what can change, namely the selected pin, the
 * validity and the frequency. The rate functions and getCurrentSource first find the selected
 * source through currentPosition, then address it by its unit id. No answer is cached here, so a
 * changed selection shows in the next call. Callers number the sources from 1, while the code
 * indexes them from 0.
 */
#include "platform/usbaudio_linux/ClockEntities.h"

#include "shared/bytes/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace usbaudiolinux
{
    namespace
    {
        constexpr uint8_t curRequest = TUSBAUDIO_REQUEST_CUR, rangeRequest = TUSBAUDIO_REQUEST_RANGE;
        // Bounds the RANGE reply at 2 + 12 * 64 = 770 bytes; sub-ranges after the 64th are not
        // read.
        constexpr size_t maximumSubRanges = 64;
    }

    ClockEntities::ClockEntities (ConnectedDevice& d)
        : device (d), configuration (d.getConfiguration())
    {
    }

    // The selector goes into the high byte of wValue and the low byte stays 0, so selector 2 is
    // sent as 0x0200. A short reply still counts as success, so callers compare transferred with
    // what they need.
    TUsbAudioStatus ClockEntities::get (uint8_t entity, uint8_t bRequest, uint8_t selector, uint8_t* buffer, uint32_t length,
                                        uint32_t& transferred)
    {
        return device.request (true, bRequest, (uint16_t) (selector << 8), entity, buffer, length, transferred, timeoutMs);
    }

    // The position must be below the number of clock sources, as it is not checked here. When the
    // validity request fails, the record is left partly filled and the status tells the caller not
    // to use it.
    TUsbAudioStatus ClockEntities::describe (size_t position, TUsbAudioClockSource& record)
    {
        const auto& source = configuration.clockSources[position];
        std::memset (&record, 0, sizeof (record));
        record.clockSourceId = (uint32_t) position + 1;
        record.clockSourceUnitId = source.id;
        record.sampleRateSetSupported = source.canSetSampleRate() ? 1 : 0;
        record.clockIsValid = 1; // a source without a validity control is always valid

        // Pins count from 1, which leaves 0 to mean that the selector does not list this source.
        // With sourceIds { 41, 40 }, source 40 gets pin 2.
        if (! configuration.clockSelectors.empty())
        {
            const auto& pins = configuration.clockSelectors.front().sourceIds;
            const auto pin = std::find (pins.begin(), pins.end(), source.id);
            record.clockSelectorPinNumber = pin == pins.end() ? 0 : (uint32_t) (pin - pins.begin()) + 1;
        }

        // Bits 2-3 are non-zero when the source has a validity control: controls 0x07 gives 0x04
        // and the device is asked, 0x03 gives 0 and it is not.
        if ((source.controls & 0x0C) != 0)
        {
            uint8_t valid = 0;
            uint32_t transferred = 0;

            if (const auto status = get (source.id, curRequest, clockValidControl, &valid, 1, transferred); status != TSTATUS_SUCCESS)
                return status;

            // An empty reply counts as an invalid clock, not as a failed request.
            record.clockIsValid = transferred == 1 && valid != 0 ? 1 : 0;
        }

        std::u16string name;

        // The name is optional: if it cannot be read, the record keeps the empty name left by the
        // memset and the call still succeeds.
        if (source.nameIndex != 0 && device.getString (source.nameIndex, 0, name) == TSTATUS_SUCCESS)
        {
            // One element is held back so that the zero from the memset ends even a truncated
            // name.
            const auto count = std::min (name.size(), std::size (record.clockNameString) - 1);
            std::copy (name.begin(), name.begin() + (std::ptrdiff_t) count, record.clockNameString);
        }

        return TSTATUS_SUCCESS;
    }

    // A list longer than the capacity is cut short and still reported as success. After a failure,
    // count covers just the records completed before it.
    TUsbAudioStatus ClockEntities::getSources (uint32_t capacity, TUsbAudioClockSource* records, uint32_t& count)
    {
        count = 0;

        for (size_t i = 0; i < configuration.clockSources.size() && count < capacity; ++i, ++count)
            if (const auto status = describe (i, records[i]); status != TSTATUS_SUCCESS)
                return status;

        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus ClockEntities::currentPosition (size_t& position)
    {
        const auto& sources = configuration.clockSources;

        if (configuration.clockSelectors.empty())
        {
            // Without a selector there is nothing to ask which source is in use, so the answer is
            // known only when there is exactly one.
            if (sources.size() != 1)
                return TSTATUS_NOT_SUPPORTED;

            position = 0;
            return TSTATUS_SUCCESS;
        }

        const auto& selector = configuration.clockSelectors.front();
        uint8_t pin = 0;
        uint32_t transferred = 0;

        if (const auto status = get (selector.id, curRequest, clockSelectorControl, &pin, 1, transferred); status != TSTATUS_SUCCESS)
            return status;

        // The pin comes from the device and is used as an index below, so 0 and values past the
        // last pin must be refused first.
        if (transferred != 1 || pin == 0 || pin > selector.sourceIds.size())
            return TSTATUS_REQUEST_FAILED;

        const auto found = std::find_if (sources.begin(), sources.end(),
                                         [&] (const auto& s) { return s.id == selector.sourceIds[pin - 1u]; });

        // A selector pin may name an entity that is not among the parsed clock sources.
        if (found == sources.end())
            return TSTATUS_NOT_SUPPORTED;

        position = (size_t) (found - sources.begin());
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus ClockEntities::getCurrentSource (TUsbAudioClockSource& record)
    {
        size_t position = 0;

        if (const auto status = currentPosition (position); status != TSTATUS_SUCCESS)
            return status;

        return describe (position, record);
    }

    TUsbAudioStatus ClockEntities::setCurrentSource (uint32_t clockSourceId)
    {
        const auto& sources = configuration.clockSources;

        if (clockSourceId == 0 || clockSourceId > sources.size())
            return TSTATUS_INVALID_PARAMETER;

        // A lone source is already the current one, so selecting it succeeds without a request.
        if (configuration.clockSelectors.empty())
            return sources.size() == 1 ? TSTATUS_SUCCESS : TSTATUS_NOT_SUPPORTED;

        const auto& selector = configuration.clockSelectors.front();
        const auto pin = std::find (selector.sourceIds.begin(), selector.sourceIds.end(), sources[clockSourceId - 1].id);

        if (pin == selector.sourceIds.end())
            return TSTATUS_NOT_SUPPORTED;

        // Turns the index back into a pin number from 1. It fits a byte because the descriptor's
        // own pin count is one byte.
        auto value = (uint8_t) (pin - selector.sourceIds.begin() + 1);
        uint32_t transferred = 0;
        return device.request (false, curRequest, clockSelectorControl << 8, selector.id, &value, 1, transferred, timeoutMs);
    }

    TUsbAudioStatus ClockEntities::getSampleRates (uint32_t capacity, uint32_t* rates, uint32_t& count)
    {
        count = 0;
        size_t position = 0;

        if (const auto status = currentPosition (position); status != TSTATUS_SUCCESS)
            return status;

        // wNumSubRanges, then MIN, MAX and RES of four bytes each.
        uint8_t reply[2 + 12 * maximumSubRanges] {};
        uint32_t transferred = 0;
        const auto entity = configuration.clockSources[position].id;

        // A refused or too short RANGE is no error here; the current rate is used instead. The
        // check for 2 bytes also keeps the subtraction below from wrapping.
        if (get (entity, rangeRequest, samplingFrequencyControl, reply, sizeof (reply), transferred) == TSTATUS_SUCCESS && transferred >= 2)
        {
            // Trusts the announced number only as far as whole sub-ranges arrived: 5 announced in
            // a 26-byte reply gives (26 - 2) / 12 = 2.
            const auto subRanges = std::min<size_t> (tavra::littleEndian::get<uint16_t> (reply), (transferred - 2) / 12);

            for (size_t i = 0; i < subRanges; ++i)
            {
                const auto* range = reply + 2 + 12 * i;
                const auto low = tavra::littleEndian::get<uint32_t> (range), high = tavra::littleEndian::get<uint32_t> (range + 4);
                const auto step = tavra::littleEndian::get<uint32_t> (range + 8);

                const auto add = [&] (uint64_t rate) { if (count < capacity) rates[count++] = (uint32_t) rate; };

                // A sub-range of one rate, or of two without steps between them, else every step of it.
                if (step == 0 || high <= low)
                {
                    add (low);

                    if (high > low)
                        add (high);
                }
                else
                {
                    // For 48000 to 192000 in steps of 48000 this adds 48000, 96000, 144000 and
                    // 192000. The 64-bit counter cannot wrap when high is near the 32-bit limit,
                    // and the capacity test ends a finely stepped range early.
                    for (uint64_t rate = low; rate <= high && count < capacity; rate += step)
                        add (rate);
                }
            }

            if (count > 0)
                return TSTATUS_SUCCESS;
        }

        uint32_t current = 0;

        if (const auto status = getSampleRate (current); status != TSTATUS_SUCCESS)
            return status;

        // With no capacity the list stays empty, yet the call succeeds if the current rate could
        // be read.
        if (capacity > 0)
            rates[count++] = current;

        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus ClockEntities::getSampleRate (uint32_t& rate)
    {
        size_t position = 0;

        if (const auto status = currentPosition (position); status != TSTATUS_SUCCESS)
            return status;

        uint8_t bytes[4] {};
        uint32_t transferred = 0;

        if (const auto status = get (configuration.clockSources[position].id, curRequest, samplingFrequencyControl, bytes, 4, transferred);
            status != TSTATUS_SUCCESS)
            return status;

        // Fewer bytes would leave zeros in the upper part and pass for a wrong rate.
        if (transferred != 4)
            return TSTATUS_REQUEST_FAILED;

        rate = tavra::littleEndian::get<uint32_t> (bytes);
        return TSTATUS_SUCCESS;
    }

    // Sets the rate of the source selected at this moment; 48000 travels as the bytes 80 BB 00 00.
    // The status tells whether the transfer succeeded, and the rate is not read back.
    TUsbAudioStatus ClockEntities::setSampleRate (uint32_t rate)
    {
        size_t position = 0;

        if (const auto status = currentPosition (position); status != TSTATUS_SUCCESS)
            return status;

        uint8_t bytes[4] {};
        tavra::littleEndian::put (bytes, rate);
        uint32_t transferred = 0;
        return device.request (false, curRequest, samplingFrequencyControl << 8, configuration.clockSources[position].id,
                               bytes, 4, transferred, timeoutMs);
    }
}
