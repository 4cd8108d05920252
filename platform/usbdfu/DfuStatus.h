#pragma once

#include <cstdint>

/** The answer of a DFU GETSTATUS request (DFU 1.1). */
struct DfuStatus
{
    enum State : std::uint8_t
    {
        appIDLE = 0,
        appDETACH = 1,
        dfuIDLE = 2,
        dfuDNLOAD_SYNC = 3,
        dfuDNBUSY = 4,
        dfuDNLOAD_IDLE = 5,
        dfuMANIFEST_SYNC = 6,
        dfuMANIFEST = 7,
        dfuMANIFEST_WAIT_RESET = 8,
        dfuUPLOAD_IDLE = 9,
        dfuERROR = 10
    };

    static constexpr int size = 6;
    static constexpr std::uint8_t errUnknown = 14;

    // Until a device answers: an unknown error in dfuERROR.
    std::uint8_t bStatus = errUnknown;
    std::uint32_t bwPollTimeout = 0; // milliseconds, 24 bits
    std::uint8_t bState = dfuERROR;
    std::uint8_t iString = 0;

    static DfuStatus fromBytes (const std::uint8_t (&bytes)[size]);

    /** The DFU 1.1 name of a state, "INVALID" for other values. */
    static const char* getStateName (int state);

    /** The DFU 1.1 description of a status code, "INVALID" for other values. */
    static const char* getStatusDescription (int status);
};
