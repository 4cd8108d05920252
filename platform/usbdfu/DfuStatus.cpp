/*
 * Turns a device's raw six-byte status answer into a DfuStatus and gives readable text for the
 * state and status numbers in it. fromBytes copies the numbers without checking them, so the two
 * lookups handle values outside their tables.
 */
#include "platform/usbdfu/DfuStatus.h"

#include "shared/bytes/LittleEndian.h"

#include <iterator>

DfuStatus DfuStatus::fromBytes (const std::uint8_t (&bytes)[size])
{
    DfuStatus status;
    status.bStatus = bytes[0];
    // Three bytes from offset 1, lowest first: 2C 01 00 gives 0x012C, a wait of 300 milliseconds.
    // A fourth byte would already be the state.
    status.bwPollTimeout = static_cast<std::uint32_t> (tavra::littleEndian::read (bytes + 1, 3));
    status.bState = bytes[4];
    status.iString = bytes[5];
    return status;
}

const char* DfuStatus::getStateName (int state)
{
    // Indexed by the state number, so the order must follow the State enum.
    static constexpr const char* names[] = {
        "appIDLE", "appDETACH", "dfuIDLE", "dfuDNLOAD-SYNC", "dfuDNBUSY", "dfuDNLOAD-IDLE",
        "dfuMANIFEST-SYNC", "dfuMANIFEST", "dfuMANIFEST-WAIT-RESET", "dfuUPLOAD-IDLE", "dfuERROR"
    };

    // The argument is signed, so both ends are checked: 10 gives "dfuERROR", while 11 and -1 give
    // "INVALID".
    return state >= 0 && state < static_cast<int> (std::size (names)) ? names[state] : "INVALID";
}

const char* DfuStatus::getStatusDescription (int status)
{
    static constexpr const char* descriptions[] = {
        "No error condition is present",
        "File is not targeted for use by this device",
        "File is for this device but fails some vendor-specific test",
        "Device is unable to write memory",
        "Memory erase function failed",
        "Memory erase check failed",
        "Program memory function failed",
        "Programmed memory failed verification",
        "Cannot program memory due to received address that is out of range",
        "Received DFU_DNLOAD with wLength = 0, but device does not think that it has all data yet",
        "Device's firmware is corrupt. It cannot return to run-time (non-DFU) operations",
        "iString indicates a vendor specific error",
        "Device detected unexpected USB reset signalling",
        "Device detected unexpected power on reset",
        "Something went wrong, but the device does not know what it was",
        "Device stalled an unexpected request"
    };

    // Codes 0 to 15 have a text; errUnknown, 14, finds the last but one.
    return status >= 0 && status < static_cast<int> (std::size (descriptions)) ? descriptions[status] : "INVALID";
}
