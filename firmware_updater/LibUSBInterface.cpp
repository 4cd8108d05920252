/*
 * Lists and upgrades USB DFU units through one transport object that listings and the upgrade
 * thread share. A listing opens a unit just long enough to read its strings; upgrade() records the
 * chosen unit and the image's ids and starts the thread, and run() hands them to the protocol and
 * reports the result. The mutex usbLock keeps the two uses apart: a run holds it while the
 * protocol works, and listings only try it and give up at once when it is taken.
 */
#include "firmware_updater/LibUSBInterface.h"

#include "firmware_updater/FirmwareProducts.h"
#include "platform/usbdfu/LibUsbDfuTransport.h"

#include "TavraBuildSettings.h"

#include <set>
#include <utility>

LibUSBInterface::LibUSBInterface()
    : LibUSBInterface (Dfu::DfuClock::getSystemClock(), Limits())
{
}

namespace
{
    void writeToLog (const std::string& line)
    {
        juce::Logger::writeToLog (line);
    }

}

// The protocol is given the transport object, so transport must stay declared before it in the
// class: members are built in that order. The lambda reads the chosen ids only when it is called,
// so upgrade() can set them later.
LibUSBInterface::LibUSBInterface (Dfu::DfuClock& clock, Limits limits)
    : juce::Thread ("LiBUSB"),
      transport (std::make_unique<Dfu::LibUsbDfuTransport> (writeToLog)),
      protocol (*transport, clock, limits, writeToLog,
                [this] (const Dfu::DfuProtocol::Target& t, const Dfu::DfuTransport::FoundInterface& unit) { return isChosenUnit (t, unit); })
{
}

bool LibUSBInterface::isChosenUnit (const Dfu::DfuProtocol::Target& image, const Dfu::DfuTransport::FoundInterface& unit) const
{
    // The unit listed at the port, or the same unit come back there in DFU mode, and the image fits it.
    return (unit.dfuMode || (unit.vendorId == chosenVendorId && unit.productId == chosenProductId))
        && FirmwareProducts::matchesImage (image.vendorId, image.productId, juce::String (image.modelName),
                                           unit.vendorId, unit.productId, juce::String (unit.productName));
}

LibUSBInterface::~LibUSBInterface()
{
    // A running upgrade is waited for: stopping it half-way could leave the device without firmware.
    waitForThreadToExit (-1);

    // A listing that holds the lock on another thread finishes before the transport goes.
    const std::lock_guard<std::mutex> l (usbLock);
    transport.reset();
}

bool LibUSBInterface::handles (const DfuDeviceInfo& device) const
{
    return device.backendKind == DfuDeviceInfo::usbDfuBackend;
}

void LibUSBInterface::rescan()
{
    const std::unique_lock<std::mutex> l (usbLock, std::try_to_lock);

    if (l.owns_lock())
        transport->refreshDeviceList();
}

void LibUSBInterface::getDevices (std::vector<DfuDeviceInfo>& devices)
{
    // While an upgrade runs it owns the bus: the window does not list then, and nothing else may.
    const std::unique_lock<std::mutex> l (usbLock, std::try_to_lock);

    if (! l.owns_lock() || ! transport->isAvailable())
        return;

    const auto found = transport->findInterfaces (nullptr);
    std::set<std::pair<std::uint8_t, std::vector<std::uint8_t>>> seen; // one row per unit, however many settings

    for (std::size_t i = 0; i < found.size(); ++i)
    {
        const auto& entry = found[i];
        const auto identity = std::make_pair (entry.busNumber, entry.portPath);

        // A unit counts as seen only once it opens, so a further entry of the same unit gets its
        // chance when the first one fails.
        if (seen.count (identity) != 0 || transport->open (i) < 0)
            continue;

        seen.insert (identity);

        DfuDeviceInfo info;
        info.vendorId = entry.vendorId;
        info.productId = entry.productId;
        info.manufacturer = transport->readString (entry.manufacturerIndex, 256, "");

        if (entry.productIndex != 0)
        {
            info.product = FirmwareProducts::getDisplayName (entry.productId);

            if (info.product.isEmpty())
                info.product = transport->readString (entry.productIndex, 256, "");
        }

        // 0x0130 reads as "1.3.0"; the high byte is printed in decimal, so 0x1200 gives "18.0.0".
        info.version = juce::String::formatted ("%d.%d.%d", entry.bcdDevice >> 8, (entry.bcdDevice >> 4) & 0xF,
                                                entry.bcdDevice & 0xF);
        info.backendKind = DfuDeviceInfo::usbDfuBackend;
        info.deviceIndex = -1;
        info.busNumber = entry.busNumber;
        info.portPath = entry.portPath;
        transport->close();

        if (info.vendorId == tavra::build::makerVendorId)
            devices.push_back (std::move (info));
    }

    transport->releaseInterfaces();
}

// The checks come before beginUpgrade(), so a refusal there leaves nothing to undo. A call made on
// the upgrade thread itself is refused, since a thread that waits for its own end would wait for
// ever.
bool LibUSBInterface::upgrade (FirmwareImage& firmware, const DfuDeviceInfo& device, CompletionCallback callback,
                               std::atomic<double>* progressValue)
{
    if (! handles (device) || ! transport->isAvailable() || firmware.getHeader() == nullptr || isUpgrading())
        return false;

    // The previous run has called back but its thread may not have ended yet.
    if (getThreadId() == juce::Thread::getCurrentThreadId() || ! waitForThreadToExit (-1))
        return false;

    // The run reads these fields without a lock, so they are written after the old thread has
    // ended and before the new one starts.
    const auto* header = firmware.getHeader();
    target = { header->vendorId, header->productId, device.busNumber, device.portPath, header->name.toStdString() };
    chosenVendorId = device.vendorId;
    chosenProductId = device.productId;

    if (! beginUpgrade (firmware, std::move (callback), progressValue))
        return false;

    if (startThread())
        return true;

    // No run will come to complete this upgrade, so its start is taken back here.
    abandonUpgrade();
    return false;
}

void LibUSBInterface::run()
{
    int result = -1;

    {
        // Released before completeUpgrade(), so the bus is free again when the result is reported.
        const std::lock_guard<std::mutex> l (usbLock);
        result = protocol.upgrade (*getUpgradeImage(), target, progress);
    }

    completeUpgrade (result);
}
