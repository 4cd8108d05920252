#pragma once

#include "firmware_updater/DfuInterface.h"
#include "platform/usbdfu/DfuClock.h"
#include "platform/usbdfu/DfuProtocol.h"
#include "platform/usbdfu/DfuTransport.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** The backend for devices with a USB DFU interface, over libusb.

    An upgrade runs on the thread "LiBUSB". It writes to the unit the user selected, found again by its bus
    and port, and only when the image fits it (FirmwareProducts::matchesImage, the one rule of every
    check; a unit in DFU mode may carry another product id). A unit in its
    application is detached with the device's own request and comes back in DFU mode at the same port; each
    image of the file is then selected and downloaded with DFU 1.1 (block numbers run on across images), and
    the device is sent back to its application. Every wait and restart is bounded: each run ends with exactly
    one call of the completion callback.

    The protocol (Dfu::DfuProtocol) drives the libusb transport (Dfu::LibUsbDfuTransport); listings go to
    the transport directly.
*/
class LibUSBInterface : public Dfu::DfuInterface, private juce::Thread
{
public:
    using Limits = Dfu::DfuProtocol::Limits;
    using Request = Dfu::DfuProtocol::Request;
    using enum Dfu::DfuProtocol::Request;

    static constexpr unsigned int requestTimeoutMs = Dfu::DfuProtocol::requestTimeoutMs;

    LibUSBInterface();
    LibUSBInterface (Dfu::DfuClock& clock, Limits limits);
    ~LibUSBInterface() override;

    void rescan() override;
    void getDevices (std::vector<DfuDeviceInfo>& devices) override;
    bool upgrade (FirmwareImage& image, const DfuDeviceInfo& device, CompletionCallback onComplete,
                  std::atomic<double>* progress) override;
    bool handles (const DfuDeviceInfo& device) const override;

private:
    void run() override;

    /** Whether a unit found at the chosen port is the one the user chose (or it in DFU mode) and the image fits it. */
    bool isChosenUnit (const Dfu::DfuProtocol::Target& image, const Dfu::DfuTransport::FoundInterface& unit) const;

    std::unique_ptr<Dfu::DfuTransport> transport;
    Dfu::DfuProtocol protocol;

    std::mutex usbLock; // held by a run for its whole length: listings wait for no run
    Dfu::DfuProtocol::Target target;
    std::uint16_t chosenVendorId = 0, chosenProductId = 0; // the unit as the user chose it
};
