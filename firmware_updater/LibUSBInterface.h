#pragma once

#include "firmware_updater/DfuClock.h"
#include "firmware_updater/DfuInterface.h"
#include "firmware_updater/DfuStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

/** The backend for devices with a USB DFU interface, over libusb.

    An upgrade runs on the thread "LiBUSB". It writes to the unit the user selected, found again by its bus
    and port, and only when the unit's ids are the image's (or the product's ids in DFU mode). A unit in its
    application is detached with the device's own request and comes back in DFU mode at the same port; each
    image of the file is then selected and downloaded with DFU 1.1 (block numbers run on across images), and
    the device is sent back to its application. Every wait and restart is bounded: each run ends with exactly
    one call of the completion callback.
*/
class LibUSBInterface : public Dfu::DfuInterface, private juce::Thread
{
public:
    struct Limits
    {
        int maxRestarts = 3;             // probes again after the unit was lost at its reset
        int maxPollsPerWait = 10000;     // status requests while waiting for one state
        std::int64_t maxRunMilliseconds = 30 * 60 * 1000;
    };

    /** Requests on the DFU interface: the standard ones and the device's own. */
    enum Request : std::uint8_t
    {
        dnloadRequest = 1,
        getStatusRequest = 3,
        clearStatusRequest = 4,
        abortRequest = 6,
        detachRequest = 0xF2,            // takes the place of the standard DFU_DETACH, which is never sent
        returnToApplicationRequest = 0xF3,
        selectImageRequest = 0xF4
    };

    static constexpr unsigned int requestTimeoutMs = 10000;

    LibUSBInterface();
    LibUSBInterface (Dfu::DfuClock& clock, Limits limits);
    ~LibUSBInterface() override;

    void rescan() override;
    void getDevices (std::vector<DfuDeviceInfo>& devices) override;
    bool upgrade (FirmwareImage& image, const DfuDeviceInfo& device, CompletionCallback onComplete,
                  std::atomic<double>* progress) override;
    bool handles (const DfuDeviceInfo& device) const override;

private:
    struct FunctionalDescriptor
    {
        std::uint8_t bLength = 0, bDescriptorType = 0, bmAttributes = 0;
        std::uint16_t wDetachTimeOut = 0, wTransferSize = 0, bcdDFUVersion = 0;
    };

    struct ProbedInterface
    {
        FunctionalDescriptor functional;
        std::uint8_t busNumber = 0, deviceAddress = 0, portNumber = 0;
        std::vector<std::uint8_t> portPath;
        std::uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
        std::uint8_t maxPacketSize0 = 0;
        std::uint8_t configuration = 0, interfaceNumber = 0, alternateSetting = 0;
        bool dfuMode = false; // interface protocol 2
        std::string alternateName, serialNumber;
        libusb_device* device = nullptr; // one reference held
    };

    struct Target
    {
        std::uint16_t vendorId = 0, productId = 0;
        std::uint8_t busNumber = 0;
        std::vector<std::uint8_t> portPath;
    };

    void run() override;
    int runUpgrade();
    int leaveApplication();
    int download();
    int settle (DfuStatus& status);
    int writeImages();
    int waitForState (std::uint8_t wanted, bool manifest);

    void refreshDeviceList();
    void probe (const Target* target);
    void discardProbed();
    int openDevice (libusb_device* device);
    void closeDevice();

    int requestStatus (DfuStatus& status);
    int sendRequest (std::uint8_t request, std::uint16_t value = 0);
    int sendBlock (std::uint16_t blockNumber, const std::uint8_t* data, std::uint16_t length);
    void pause (std::int64_t milliseconds);
    bool runHasTimedOut();

    Dfu::DfuClock& clock;
    const Limits limits;

    libusb_context* context = nullptr;
    libusb_device** deviceList = nullptr;
    long deviceCount = 0;
    std::vector<ProbedInterface> probed;
    libusb_device_handle* handle = nullptr;
    std::uint8_t interfaceNumber = 0;

    std::mutex usbLock; // held by a run for its whole length: listings wait for no run
    std::atomic<bool> busy { false };
    FirmwareImage* image = nullptr;
    CompletionCallback onComplete;
    Target target;
    std::uint32_t transferSize = 0;
    bool retry = false;
    std::int64_t deadline = 0;
};
