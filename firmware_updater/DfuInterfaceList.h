#pragma once

#include "firmware_updater/DfuInterface.h"

#include <atomic>
#include <memory>
#include <vector>

/** The updater's backends in one list: their devices merged for the window, and each upgrade handed to the
    backend that owns the device.
*/
class DfuInterfaceList
{
public:
    /** The product's backends. */
    DfuInterfaceList();

    /** Given backends, asked in this order. */
    explicit DfuInterfaceList (std::vector<std::unique_ptr<Dfu::DfuInterface>> backends);

    /** Each backend rescans and lists its devices, in backend order; one row per unit. A unit that both
        backends reach (on Linux the USB DFU backend also sees a device the audio driver runs) is the
        driver's: its USB DFU row is left out. */
    std::vector<DfuDeviceInfo> getAllDevices();

    /** Hands the upgrade to the first backend that handles the device. When none does, or it could not
        start, nothing is written, the callback is called once with -1 and the result is false. */
    bool upgrade (FirmwareImage& image, const DfuDeviceInfo& device, Dfu::DfuInterface::CompletionCallback onComplete);

    /** The fraction of the running upgrade written so far; keeps its last value until set back. */
    std::atomic<double>& getProgress()    { return progress; }

private:
    std::atomic<double> progress { 0.0 };
    std::vector<std::unique_ptr<Dfu::DfuInterface>> backends;
};
