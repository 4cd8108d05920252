// The exported functions of the simulated driver library: the driver's control interface and the
// simulator's own control functions. Each driver function packs its arguments into a call
// (MachineProtocol.h) for the machine this process uses (MachineLink) and unpacks the reply; the rows of
// SimulatorCalls.cpp carry the calls out.

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbaudio_linux/TUsbAudioAnswers.h"
#include "platform/usbaudio_sim/MachineLink.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
    using usbaudiosim::MachineLink;
    using usbaudiosim::protocol::Call;
    using usbaudiosim::protocol::Function;
    using usbaudiosim::protocol::Reply;
    using usbaudiosim::protocol::maximumInput;
    using usbaudiosim::protocol::maximumOutput;

    /** A call of a function on a handle with its numbers; `pointersValid` says the caller's pointers are usable. */
    Call makeCall (Function function, TUsbAudioHandle handle, std::initializer_list<uint32_t> arguments, bool pointersValid)
    {
        Call call;
        call.function = (uint32_t) function;
        call.handle = handle;
        // The copy has no bound of its own, so a list must fit into `call.arguments`; the longest
        // ones here hold four numbers. Their order is part of the contract with the code that
        // carries the call out.
        std::copy (arguments.begin(), arguments.end(), call.arguments);
        // The addresses are not fields of the call, so this flag is how a null or unusable pointer
        // from the caller is reported along with it.
        call.pointersValid = pointersValid ? 1 : 0;
        return call;
    }

    /** Carries a call out with the bytes it sends and the place for the bytes it gets back. */
    Reply perform (Call call, const void* input = nullptr, size_t inputLength = 0, void* output = nullptr, size_t outputCapacity = 0)
    {
        // Input that is too long is refused here, before the machine is reached, rather than cut
        // short. A null input skips this test whatever length came with it and goes on with length
        // 0, leaving `pointersValid` to tell the two cases apart.
        if (input != nullptr && inputLength > maximumInput ((Function) call.function))
        {
            Reply refused;
            refused.status = TSTATUS_INVALID_PARAMETER;
            return refused;
        }

        call.inputLength = input != nullptr ? (uint32_t) inputLength : 0;
        // Unlike input, a large output buffer is no error: its capacity is just lowered to the
        // most this function can return. The minimum is taken in size_t before narrowing, because
        // 0x80000000 UTF-16 characters make 0x100000000 bytes, which would become 0 if cast to 32
        // bits first.
        call.outputCapacity = output != nullptr ? (uint32_t) std::min<size_t> (outputCapacity, maximumOutput ((Function) call.function)) : 0;
        return MachineLink::get().call (call, input, output);
    }

    // For functions that take no pointers from the caller and return nothing but a status, which
    // is why the pointers are always reported as valid.
    TUsbAudioStatus statusOf (Function function, TUsbAudioHandle handle = 0, std::initializer_list<uint32_t> arguments = {})
    {
        return perform (makeCall (function, handle, arguments, true)).status;
    }

    /** Writes a result the caller asked for, when the call succeeded. */
    template <typename T, typename V>
    TUsbAudioStatus deliver (const Reply& reply, T* target, V value)
    {
        // A failed call leaves the caller's variable as it was. A null target is skipped without
        // changing the status, so a function that requires the pointer has to say so through
        // `pointersValid`.
        if (reply.status == TSTATUS_SUCCESS && target != nullptr)
            *target = (T) value;

        return reply.status;
    }

    // The result comes from malloc because it leaves the library as a plain C pointer and is
    // released by usbaudiosim_free. It is null when memory runs out, so callers must check for
    // that.
    char* copyToHeap (const std::string& text)
    {
        // One byte more than the text for the terminating zero, so an empty text still gives a
        // one-byte block that has to be freed.
        auto* copy = static_cast<char*> (std::malloc (text.size() + 1));

        if (copy != nullptr)
            std::memcpy (copy, text.c_str(), text.size() + 1);

        return copy;
    }
}

// C linkage keeps the names unmangled, which lets a program find them with dlsym by their plain
// names, as Control::inProcess does.
extern "C"
{
    uint32_t TUSBAUDIO_GetApiVersion()
    {
        return usbaudiolinux::getApiVersion();
    }

    TUsbAudioStatus TUSBAUDIO_CheckApiVersion (uint32_t majorVersion, uint32_t minorVersion)
    {
        return usbaudiolinux::checkApiVersion (majorVersion, minorVersion);
    }

    // The three unnamed parameters are accepted to match the interface and ignored. The
    // registration goes to the link directly instead of being packed into a call.
    TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal,
                                                       void*, uint32_t, uint32_t)
    {
        return MachineLink::get().registerPnp (arrival, removal);
    }

    TUsbAudioStatus TUSBAUDIO_UnregisterPnpNotification()   { return MachineLink::get().unregisterPnp(); }
    TUsbAudioStatus TUSBAUDIO_EnumerateDevices()            { return statusOf (Function::enumerate); }
    // The signature has no place for a status, so the number is taken from the reply without
    // looking at whether the call succeeded.
    uint32_t TUSBAUDIO_GetDeviceCount()                     { return perform (makeCall (Function::getDeviceCount, 0, {}, true)).values[0]; }

    TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex (uint32_t index, TUsbAudioHandle* handle)
    {
        // No handle exists yet, so 0 is sent in its place and the device is chosen by index. The
        // new handle comes back as a number in the reply, not through the output buffer.
        const auto reply = perform (makeCall (Function::open, 0, { index }, handle != nullptr));
        return deliver (reply, handle, reply.values[0]);
    }

    TUsbAudioStatus TUSBAUDIO_CloseDevice (TUsbAudioHandle handle)  { return statusOf (Function::close, handle); }

    TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
    {
        // The argument counts characters while the output capacity counts bytes: 128 characters
        // give 256 bytes. The cast comes before the multiplication so that a large count does not
        // wrap in 32 bits.
        return perform (makeCall (Function::getInstanceId, handle, { maxChars }, buffer != nullptr && maxChars > 0),
                        nullptr, 0, buffer, (size_t) maxChars * sizeof (char16_t)).status;
    }

    TUsbAudioStatus TUSBAUDIO_GetDeviceProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
    {
        return perform (makeCall (Function::getProperties, handle, {}, properties != nullptr),
                        nullptr, 0, properties, sizeof (TUsbAudioDeviceProperties)).status;
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbConfigDescriptor (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
    {
        // The descriptor's bytes go into `buffer` and their count comes back in the reply.
        // `returned` is required here, even though deliver would accept null.
        const auto reply = perform (makeCall (Function::getConfigDescriptor, handle, {}, buffer != nullptr && returned != nullptr),
                                    nullptr, 0, buffer, size);
        return deliver (reply, returned, reply.values[0]);
    }

    TUsbAudioStatus TUSBAUDIO_GetUsbStringDescriptorString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId,
                                                            char16_t* buffer, uint32_t maxChars)
    {
        return perform (makeCall (Function::getString, handle, { index, languageId, maxChars }, buffer != nullptr && maxChars > 0),
                        nullptr, 0, buffer, (size_t) maxChars * sizeof (char16_t)).status;
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, void* buffer, uint32_t size, uint32_t* transferred, uint32_t)
    {
        // A request without data may pass a null buffer as long as its size is 0; `transferred` is
        // required in either case.
        const auto reply = perform (makeCall (Function::requestGet, handle, { entity, request, selector, channel },
                                              (buffer != nullptr || size == 0) && transferred != nullptr),
                                    nullptr, 0, buffer, size);

        // Written even when the request failed, unlike results that go through deliver, so the
        // caller's variable does not keep its old value.
        if (transferred != nullptr)
            *transferred = reply.values[0];

        return reply.status;
    }

    TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector,
                                                      uint8_t channel, const void* data, uint32_t size, uint32_t* transferred, uint32_t)
    {
        // Here the buffer travels as input, so data above the limit is refused in perform and the
        // request does not reach the machine. `transferred` is then still set, from that refusal's
        // reply.
        const auto reply = perform (makeCall (Function::requestSet, handle, { entity, request, selector, channel },
                                              (data != nullptr || size == 0) && transferred != nullptr),
                                    data, size);

        if (transferred != nullptr)
            *transferred = reply.values[0];

        return reply.status;
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedClockSources (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
    {
        // `capacity` counts records, not bytes, and is sent as such; the byte size is worked out
        // separately for the output buffer.
        const auto reply = perform (makeCall (Function::getClockSources, handle, { capacity }, records != nullptr && count != nullptr),
                                    nullptr, 0, records, (size_t) capacity * sizeof (TUsbAudioClockSource));
        return deliver (reply, count, reply.values[0]);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource* record)
    {
        return perform (makeCall (Function::getCurrentClockSource, handle, {}, record != nullptr),
                        nullptr, 0, record, sizeof (TUsbAudioClockSource)).status;
    }

    TUsbAudioStatus TUSBAUDIO_SetCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId)
    {
        return statusOf (Function::setCurrentClockSource, handle, { clockSourceId });
    }

    TUsbAudioStatus TUSBAUDIO_GetSupportedSampleRates (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
    {
        // Room for 8 rates, for example, is sent as the argument 8 with an output capacity of 32
        // bytes.
        const auto reply = perform (makeCall (Function::getSampleRates, handle, { capacity }, rates != nullptr && count != nullptr),
                                    nullptr, 0, rates, (size_t) capacity * sizeof (uint32_t));
        return deliver (reply, count, reply.values[0]);
    }

    TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate (TUsbAudioHandle handle, uint32_t* rate)
    {
        const auto reply = perform (makeCall (Function::getSampleRate, handle, {}, rate != nullptr));
        return deliver (reply, rate, reply.values[0]);
    }

    TUsbAudioStatus TUSBAUDIO_SetSampleRate (TUsbAudioHandle handle, uint32_t rate)
    {
        return statusOf (Function::setSampleRate, handle, { rate });
    }

    TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo (uint32_t index, TUsbAudioAsioInstanceDetails* details)
    {
        return perform (makeCall (Function::getAsioInstance, 0, { index }, details != nullptr),
                        nullptr, 0, details, sizeof (TUsbAudioAsioInstanceDetails)).status;
    }

    TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize (TUsbAudioHandle, uint32_t asioInstanceId, uint32_t size, uint32_t)
    {
        // The device handle is ignored: the ASIO instance id alone selects the target, and the
        // call goes out with handle 0.
        return statusOf (Function::setAsioBufferSize, 0, { asioInstanceId, size });
    }

    TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer (const void* image, uint32_t size, uint32_t)
    {
        // The image size is not among the arguments; it travels as the input length, which perform
        // checks against the limit for this function.
        return perform (makeCall (Function::loadFirmware, 0, {}, image != nullptr), image, size).status;
    }

    TUsbAudioStatus TUSBAUDIO_StartDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        return statusOf (Function::startDfu, 0, { deviceIndex, imageIndex, flags });
    }

    TUsbAudioStatus TUSBAUDIO_GetDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion)
    {
        // `completion` is left out of the pointer test because it is optional. The other three are
        // written below without another check, so a call marked with invalid pointers must not
        // come back as a success.
        const auto reply = perform (makeCall (Function::getDfuStatus, 0, {}, state != nullptr && bytesDone != nullptr && bytesTotal != nullptr));

        if (reply.status == TSTATUS_SUCCESS)
        {
            *state = reply.values[0];
            *bytesDone = reply.wide[0];
            *bytesTotal = reply.wide[1];
            // Goes through deliver for its null test; the status is already known to be a success
            // here.
            deliver (reply, completion, reply.values[1]);
        }

        return reply.status;
    }

    TUsbAudioStatus TUSBAUDIO_EndDfuProc()                 { return statusOf (Function::endDfu); }
    TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage()        { return statusOf (Function::unloadFirmware); }

    const char* TUSBAUDIO_StatusCodeStringA (TUsbAudioStatus status)
    {
        return usbaudiolinux::getStatusCodeText (status);
    }

    uint32_t TUSBAUDIO_GetRefusedDeviceCount()    { return perform (makeCall (Function::getRefusedCount, 0, {}, true)).values[0]; }

    TUsbAudioStatus TUSBAUDIO_GetRefusedDeviceInfo (uint32_t index, char* location, uint32_t maxChars, TUsbAudioStatus* reason)
    {
        // The location is made of single-byte characters, so `maxChars` serves unchanged as the
        // byte capacity.
        const auto reply = perform (makeCall (Function::getRefusedInfo, 0, { index, maxChars },
                                              location != nullptr && maxChars > 0 && reason != nullptr),
                                    nullptr, 0, location, maxChars);
        return deliver (reply, reason, reply.values[0]);
    }

    int usbaudiosim_execute (const char* command, char** reply)
    {
        // This text stays as the reply when `command` is null, since the && below then skips the
        // machine altogether.
        std::string text = "no command";
        const bool ok = command != nullptr && MachineLink::get().execute (command, text);

        // Filled for refused commands as well as accepted ones, so a caller that passes `reply`
        // has a text to free in both cases.
        if (reply != nullptr)
            *reply = copyToHeap (text);

        return ok ? 0 : 1;
    }

    void usbaudiosim_free (char* text)
    {
        // Must stay the counterpart of the malloc in copyToHeap. Null is accepted and does
        // nothing.
        std::free (text);
    }

    int usbaudiosim_use_machine (const char* socketPath, char** problem)
    {
        std::string reason;
        const bool reached = MachineLink::get().useMachine (socketPath != nullptr ? socketPath : "", reason);

        // The copy is made on success too, so a caller that passes `problem` has to free it
        // whatever the return value is.
        if (problem != nullptr)
            *problem = copyToHeap (reason);

        return reached ? 0 : 1;
    }

    int usbaudiosim_serve (const char* socketPath)
    {
        // Null is treated like an empty path, which stops serving; the link's true becomes the C
        // result 0.
        return MachineLink::get().serve (socketPath != nullptr ? socketPath : "") ? 0 : 1;
    }

    char* usbaudiosim_socket_path()
    {
        // The caller gets a copy of its own, so the text stays valid when the process later
        // changes machine or socket.
        return copyToHeap (MachineLink::get().getSocketPath());
    }
}
