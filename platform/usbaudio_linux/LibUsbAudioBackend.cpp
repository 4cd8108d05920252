// The libusb backend's function table: each entry finds the device behind a handle and lets it answer.

#include "platform/usbaudio_linux/ClockEntities.h"
#include "platform/usbaudio_linux/DriverLog.h"
#include "platform/usbaudio_linux/LibUsbAudioDriver.h"
#include "platform/usbaudio_linux/UsbAudioBackend.h"

#include <algorithm>

namespace usbaudiolinux
{
    namespace
    {
        // The driver is made at the first call that needs it, so setting up the table below does
        // not touch libusb.
        LibUsbAudioDriver& driver()     { return LibUsbAudioDriver::get(); }

        /** Calls the function with the device behind the handle, or answers the handle's status. */
        template <typename Function>
        TUsbAudioStatus withDevice (TUsbAudioHandle handle, Function&& function)
        {
            TUsbAudioStatus status = TSTATUS_SUCCESS;
            // The shared pointer is held until the function has returned, so another thread may
            // close the handle in the middle of a request without the device object going away.
            // When the handle is unknown, find() has put the reason in `status` and the function
            // is not called.
            const auto device = driver().find (handle, status);
            return device != nullptr ? function (*device) : status;
        }

        // Builds a ClockEntities on the device for this one call, so nothing is kept in it from
        // one clock request to the next; an unknown handle is answered by withDevice before one is
        // made.
        template <typename Function>
        TUsbAudioStatus withClocks (TUsbAudioHandle handle, Function&& function)
        {
            return withDevice (handle, [&] (ConnectedDevice& device) { ClockEntities clocks (device); return function (clocks); });
        }

        // Copies the text with a closing zero. With `whole` a text that does not fit is refused
        // and the buffer left untouched: 5 characters need a maxChars of 6. Without it the text is
        // cut: 5 characters into a maxChars of 4 give count = min (5, 3) = 3, and the zero goes to
        // buffer[3]. One place is kept for the zero, so maxChars must be at least 1.
        TUsbAudioStatus copyText (const std::u16string& text, char16_t* buffer, uint32_t maxChars, bool whole)
        {
            if (whole && text.size() >= maxChars)
                return TSTATUS_BUFFER_TOO_SMALL;

            const auto count = std::min<size_t> (text.size(), maxChars - 1);
            std::copy (text.begin(), text.begin() + (std::ptrdiff_t) count, buffer);
            buffer[count] = 0;
            return TSTATUS_SUCCESS;
        }

        // Filled by position: the entries must stay in the order of UsbAudioBackend's members, and
        // an operation this backend does not have keeps its place as nullptr. The lambdas capture
        // nothing, so each can stand as a plain function pointer.
        const UsbAudioBackend libusbBackend {
            "libusb",

            [] (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal) { return driver().registerPnp (arrival, removal); },
            [] { return driver().unregisterPnp(); },

            [] { return driver().enumerate(); },
            [] { return driver().getDeviceCount(); },
            [] (uint32_t index, TUsbAudioHandle* handle) { return driver().open (index, *handle); },
            [] (TUsbAudioHandle handle) { return driver().close (handle); },

            [] (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
            {
                // An instance id is an identifier, and a cut one would no longer match its device,
                // so a short buffer is an error here.
                return withDevice (handle, [&] (ConnectedDevice& d) { return copyText (d.getInstanceId(), buffer, maxChars, true); });
            },
            [] (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
            {
                // getProperties() reports no status of its own, so a valid handle is enough for
                // success.
                return withDevice (handle, [&] (ConnectedDevice& d) { d.getProperties (*properties); return TSTATUS_SUCCESS; });
            },
            [] (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
            {
                return withDevice (handle, [&] (ConnectedDevice& d) { return d.getConfigDescriptor (buffer, size, *returned); });
            },
            [] (TUsbAudioHandle handle, uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t maxChars)
            {
                return withDevice (handle, [&] (ConnectedDevice& d)
                {
                    std::u16string text;
                    const auto status = d.getString (index, languageId, text);
                    // A string descriptor is text to show, so it is cut to the buffer instead of
                    // refused. The buffer is written only when the read succeeded.
                    return status == TSTATUS_SUCCESS ? copyText (text, buffer, maxChars, false) : status;
                });
            },

            [] (TUsbAudioHandle handle, bool toHost, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                void* buffer, uint32_t size, uint32_t* transferred, uint32_t timeoutMs)
            {
                return withDevice (handle, [&] (ConnectedDevice& d)
                {
                    // wValue carries the control selector in its high byte and the channel in its
                    // low byte: selector 1 with channel 2 gives 0x0102. The entity goes on
                    // separately, because the device object combines it with its own interface
                    // number for wIndex.
                    return d.request (toHost, request, (uint16_t) (selector << 8 | channel), entity, static_cast<uint8_t*> (buffer),
                                      size, *transferred, timeoutMs);
                });
            },

            [] (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
            {
                // A count goes back beside the records, so the caller passes both the room it has
                // and a place for the number.
                return withClocks (handle, [&] (ClockEntities& c) { return c.getSources (capacity, records, *count); });
            },
            [] (TUsbAudioHandle handle, TUsbAudioClockSource* record)
            {
                return withClocks (handle, [&] (ClockEntities& c) { return c.getCurrentSource (*record); });
            },
            [] (TUsbAudioHandle handle, uint32_t clockSourceId)
            {
                return withClocks (handle, [&] (ClockEntities& c) { return c.setCurrentSource (clockSourceId); });
            },
            [] (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
            {
                return withClocks (handle, [&] (ClockEntities& c) { return c.getSampleRates (capacity, rates, *count); });
            },
            [] (TUsbAudioHandle handle, uint32_t* rate)
            {
                return withClocks (handle, [&] (ClockEntities& c) { return c.getSampleRate (*rate); });
            },
            [] (TUsbAudioHandle handle, uint32_t rate)
            {
                return withClocks (handle, [&] (ClockEntities& c) { return c.setSampleRate (rate); });
            },

            // ASIO is the Windows driver's: no instance, no buffer size.
            nullptr,
            nullptr,

            [] (const void* image, uint32_t size) { return driver().getFirmwareDownload().load (image, size); },
            [] (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags) { return driver().startDfuDownload (deviceIndex, imageIndex, flags); },
            [] (uint32_t* state, uint64_t* done, uint64_t* total, TUsbAudioStatus* completion)
            {
                // Two results are kept apart here: `status` says whether the question was
                // answered, `result` how the download itself went. A failed download therefore
                // still returns success and shows its error in `completion`.
                TUsbAudioStatus result = TSTATUS_SUCCESS;
                const auto status = driver().getFirmwareDownload().getStatus (*state, *done, *total, result);

                // Of the four outputs this is the one a caller may leave null; the others are
                // written through without a test.
                if (completion != nullptr)
                    *completion = result;

                return status;
            },
            [] { return driver().getFirmwareDownload().end(); },
            [] { return driver().getFirmwareDownload().unload(); },

            [] (TUsbAudioHandle handle) { return withDevice (handle, [] (ConnectedDevice& d) { return d.takeAudioControl(); }); },
            [] (TUsbAudioHandle handle) { return withDevice (handle, [] (ConnectedDevice& d) { return d.returnAudioControl(); }); },
            [] (TUsbAudioLogFunction function) { DriverLog::setFunction (function); },

            [] { return (uint32_t) driver().getRefusedDevices().size(); },
            [] (uint32_t index, char* location, uint32_t maxChars, TUsbAudioStatus* reason)
            {
                // A copy made under the driver's lock, so the text referred to below stays valid
                // even if another thread enumerates. The index counts in the list as it is now: an
                // enumeration since the count was asked for may have shortened or reordered it.
                const auto devices = driver().getRefusedDevices();

                if (index >= devices.size())
                    return TSTATUS_INVALID_INDEX;

                const auto& text = devices[index].location;

                // The closing zero needs room too: "1-2.3" has 5 characters and takes a maxChars
                // of 6. On either error neither the location nor the reason is written.
                if (text.size() >= maxChars)
                    return TSTATUS_BUFFER_TOO_SMALL;

                std::copy (text.begin(), text.end(), location);
                location[text.size()] = 0;
                *reason = devices[index].reason;
                return TSTATUS_SUCCESS;
            },
            [] (uint32_t index, uint16_t* productId)
            {
                // Indexes the same list as the entry above, so one index gives the location,
                // reason and product id of one device as long as no enumeration comes between the
                // calls.
                const auto devices = driver().getRefusedDevices();

                if (index >= devices.size())
                    return TSTATUS_INVALID_INDEX;

                *productId = devices[index].productId;
                return TSTATUS_SUCCESS;
            }
        };
    }

    const UsbAudioBackend& getBackend()
    {
        return libusbBackend;
    }
}
