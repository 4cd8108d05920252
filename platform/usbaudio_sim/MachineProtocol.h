#pragma once

#include <cstddef>
#include <cstdint>

/*  What travels between a program's driver library and the process that owns the simulated devices
    (usbaudio-simd, or a program serving its own devices): fixed-size frames, each followed by its bytes.

    A program sends a Call and reads a Reply; the first call of a connection is `hello`. The plug-and-play
    events of `registerPnp` travel as file descriptors (SCM_RIGHTS) beside the call. Both sides are built
    from this tree: a change of the frames raises `version`, and the sides refuse each other's.
*/
namespace usbaudiosim::protocol
{
    constexpr uint32_t version = 2;

    /** The most bytes one call carries either way: a whole firmware file (at most 64 MB) fits. */
    constexpr uint32_t maximumPayload = 80u * 1024u * 1024u;

    /** The data of one control request: a USB control transfer's wLength is 16 bits. */
    constexpr uint32_t maximumRequestBytes = 0xffff;

    /** A control command's text (a slot's whole memory in hex fits). */
    constexpr uint32_t maximumCommandBytes = 1024u * 1024u;

    /** A firmware file. */
    constexpr uint32_t maximumFirmwareBytes = 64u * 1024u * 1024u;

    /** The reply bytes of a driver call: records, descriptors, texts and a control request's data. */
    constexpr uint32_t maximumDriverReplyBytes = 1024u * 1024u;

    enum class Function : uint32_t
    {
        hello,
        execute,                // a control command: its text in, the reply text out
        registerPnp,
        unregisterPnp,
        enumerate,
        getDeviceCount,
        open,
        close,
        getInstanceId,
        getProperties,
        getConfigDescriptor,
        getString,
        requestGet,
        requestSet,
        getClockSources,
        getCurrentClockSource,
        setCurrentClockSource,
        getSampleRates,
        getSampleRate,
        setSampleRate,
        getAsioInstance,
        setAsioBufferSize,
        loadFirmware,
        startDfu,
        getDfuStatus,
        endDfu,
        unloadFirmware,
        getRefusedCount,        // the Linux driver's list of devices present but refused (TUsbAudioLinuxApi.h)
        getRefusedInfo,
        count
    };

    constexpr size_t numFunctions = (size_t) Function::count;

    /** The most bytes a call of the function can carry in: what one request can be, so that a declared size
        is never taken on trust. */
    constexpr uint32_t maximumInput (Function function)
    {
        switch (function)
        {
            case Function::execute:         return maximumCommandBytes;
            case Function::requestSet:      return maximumRequestBytes;
            case Function::loadFirmware:    return maximumFirmwareBytes;
            default:                        return 0;
        }
    }

    /** The most bytes a call of the function can take back (a command's reply text may be long: a log). */
    constexpr uint32_t maximumOutput (Function function)
    {
        return function == Function::execute ? maximumPayload : maximumDriverReplyBytes;
    }

    struct Call
    {
        uint32_t function = 0;
        uint32_t handle = 0;
        uint32_t arguments[5] {};
        uint32_t pointersValid = 1;     // 0: the caller passed a null pointer where the function needs one
        uint32_t inputLength = 0;       // bytes that follow the call
        uint32_t outputCapacity = 0;    // the most bytes the caller takes back
    };

    /** In a requestGet reply's values[1]: the same read gives the same reply for as long as the machine's
        SharedStateVersion stays wide[0].
    */
    constexpr uint32_t repeatableRead = 1;

    struct Reply
    {
        uint32_t status = 0;
        uint32_t values[3] {};
        uint64_t wide[2] {};
        uint32_t outputLength = 0;      // bytes that follow the reply
        uint32_t unused = 0;
    };

    static_assert (sizeof (Call) == 40);
    static_assert (sizeof (Reply) == 40);
}
