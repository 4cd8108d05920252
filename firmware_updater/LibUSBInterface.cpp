#include "firmware_updater/LibUSBInterface.h"

#include "firmware_updater/FirmwareProducts.h"

#include "shared/bytes/LittleEndian.h"

#include "TavraBuildSettings.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace
{
    constexpr std::uint8_t dfuClass = 0xFE, dfuSubclass = 1, dfuModeProtocol = 2;
    constexpr std::uint8_t functionalDescriptorType = 0x21;
    constexpr int functionalDescriptorLength = 9;
    constexpr int maxPortDepth = 7;

    // Class requests to the interface, host to device and device to host.
    constexpr std::uint8_t requestOut = 0x21;
    constexpr std::uint8_t requestIn = 0xA1;

    enum Attributes : std::uint8_t
    {
        bitCanDnload = 1 << 0,
        bitCanUpload = 1 << 1,
        bitManifestationTolerant = 1 << 2,
        bitWillDetach = 1 << 3
    };

    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    juce::String withError (const juce::String& text, int error)
    {
        return text + " error: " + libusb_error_name (error);
    }

    void logStatus (const DfuStatus& status)
    {
        log ("DFU state(" + juce::String (status.bState) + ") = " + DfuStatus::getStateName (status.bState)
             + ", status(" + juce::String (status.bStatus) + ") = " + DfuStatus::getStatusDescription (status.bStatus));
    }

    // The first functional descriptor in a descriptor list; at most 9 bytes, never past the list.
    bool findFunctionalDescriptor (const unsigned char* extra, int length, std::uint8_t (&out)[functionalDescriptorLength],
                                   int& copied)
    {
        for (int position = 0; extra != nullptr && position + 2 <= length;)
        {
            const auto descriptorLength = extra[position];

            if (descriptorLength == 0)
            {
                log ("Invalid descriptor list");
                return false;
            }

            if (extra[position + 1] == functionalDescriptorType)
            {
                copied = std::min ({ functionalDescriptorLength, static_cast<int> (descriptorLength), length - position });
                std::memcpy (out, extra + position, static_cast<size_t> (copied));
                return true;
            }

            position += descriptorLength;
        }

        return false;
    }

    std::string readString (libusb_device_handle* handle, std::uint8_t index, int capacity, const char* fallback)
    {
        if (index == 0)
            return fallback;

        std::vector<unsigned char> text (static_cast<size_t> (capacity) + 1, 0);
        const auto length = libusb_get_string_descriptor_ascii (handle, index, text.data(), capacity);
        return length < 0 ? std::string (fallback) : std::string (reinterpret_cast<const char*> (text.data()), static_cast<size_t> (length));
    }

    bool isDfuSetting (const libusb_interface_descriptor& setting)
    {
        return setting.bInterfaceClass == dfuClass && setting.bInterfaceSubClass == dfuSubclass;
    }
}

//==============================================================================
LibUSBInterface::LibUSBInterface()
    : LibUSBInterface (Dfu::DfuClock::getSystemClock(), Limits())
{
}

LibUSBInterface::LibUSBInterface (Dfu::DfuClock& c, Limits l)
    : juce::Thread ("LiBUSB"), clock (c), limits (l)
{
    if (libusb_init (&context) < 0)
    {
        log ("Failed to initialise LibUSB");
        context = nullptr;
        return;
    }

    if (libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) != 0)
        log ("hotplug supported");

    refreshDeviceList();
}

LibUSBInterface::~LibUSBInterface()
{
    // A running upgrade is waited for: stopping it half-way could leave the device without firmware.
    waitForThreadToExit (-1);

    const std::lock_guard<std::mutex> l (usbLock);
    discardProbed();

    if (deviceList != nullptr)
        libusb_free_device_list (deviceList, 1);

    if (context != nullptr)
        libusb_exit (context);
}

bool LibUSBInterface::handles (const DfuDeviceInfo& device) const
{
    return device.backendKind == DfuDeviceInfo::usbDfuBackend;
}

void LibUSBInterface::rescan()
{
    const std::unique_lock<std::mutex> l (usbLock, std::try_to_lock);

    if (l.owns_lock())
        refreshDeviceList();
}

void LibUSBInterface::refreshDeviceList()
{
    if (context == nullptr)
        return;

    if (deviceList != nullptr)
        libusb_free_device_list (deviceList, 1);

    deviceList = nullptr;
    deviceCount = libusb_get_device_list (context, &deviceList);

    if (deviceCount < 0)
    {
        deviceList = nullptr;
        deviceCount = 0;
    }
}

void LibUSBInterface::discardProbed()
{
    for (auto& entry : probed)
        libusb_unref_device (entry.device);

    probed.clear();
}

int LibUSBInterface::openDevice (libusb_device* device)
{
    closeDevice();
    return libusb_open (device, &handle);
}

void LibUSBInterface::closeDevice()
{
    if (handle != nullptr)
        libusb_close (handle);

    handle = nullptr;
}

//==============================================================================
void LibUSBInterface::probe (const Target* wanted)
{
    discardProbed();

    for (long i = 0; i < deviceCount; ++i)
    {
        auto* device = deviceList[i];
        libusb_device_descriptor descriptor {};

        if (libusb_get_device_descriptor (device, &descriptor) < 0)
            continue;

        const auto bus = libusb_get_bus_number (device);
        std::uint8_t ports[maxPortDepth] {};
        const auto depth = libusb_get_port_numbers (device, ports, maxPortDepth);
        const std::vector<std::uint8_t> portPath (ports, ports + std::max (depth, 0));

        for (std::uint8_t c = 0; c < descriptor.bNumConfigurations; ++c)
        {
            libusb_config_descriptor* config = nullptr;

            if (libusb_get_config_descriptor (device, c, &config) < 0)
                break;

            std::uint8_t raw[functionalDescriptorLength] {};
            int copied = 0;
            auto found = findFunctionalDescriptor (config->extra, config->extra_length, raw, copied);
            auto hasDfuInterface = false;

            for (int n = 0; n < config->bNumInterfaces; ++n)
                for (int a = 0; a < config->interface[n].num_altsetting; ++a)
                    if (const auto& setting = config->interface[n].altsetting[a]; isDfuSetting (setting))
                    {
                        hasDfuInterface = true;

                        if (! found)
                            found = findFunctionalDescriptor (setting.extra, setting.extra_length, raw, copied);
                    }

            if (! found && hasDfuInterface)
            {
                libusb_device_handle* h = nullptr;

                if (libusb_open (device, &h) == 0)
                {
                    const auto r = libusb_control_transfer (h, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                                            functionalDescriptorType << 8, 0, raw,
                                                            functionalDescriptorLength, 1000);
                    libusb_close (h);

                    if (r > 0)
                    {
                        found = true;
                        copied = std::min<int> ({ r, raw[0], functionalDescriptorLength });
                    }
                }

                if (! found)
                {
                    log ("Device has DFU interface, but has no DFU functional descriptor");
                    copied = 7;
                    raw[0] = 7;
                    raw[1] = functionalDescriptorType;
                    raw[2] = raw[3] = raw[4] = raw[5] = raw[6] = 0;
                }
            }

            FunctionalDescriptor functional;

            if (copied >= 2)
            {
                functional.bLength = static_cast<std::uint8_t> (std::min<int> (raw[0], copied));
                functional.bDescriptorType = raw[1];
                functional.bmAttributes = copied > 2 ? raw[2] : 0;
                functional.wDetachTimeOut = copied > 4 ? tavra::littleEndian::get<std::uint16_t> (raw + 3) : 0;
                functional.wTransferSize = copied > 6 ? tavra::littleEndian::get<std::uint16_t> (raw + 5) : 0;
                functional.bcdDFUVersion = copied > 8 ? tavra::littleEndian::get<std::uint16_t> (raw + 7) : 0;
            }

            if (hasDfuInterface)
            {
                if (functional.bLength == 7)
                {
                    log ("Deducing device DFU version from functional descriptor length");
                    functional.bcdDFUVersion = 0x0100;
                }
                else if (functional.bLength < functionalDescriptorLength)
                {
                    log ("Error obtaining DFU functional descriptor");
                    log ("Warning: Transfer size can not be detected");
                    functional.bcdDFUVersion = 0x0100;
                    functional.wTransferSize = 0;
                }
            }

            for (int n = 0; n < config->bNumInterfaces; ++n)
            {
                for (int a = 0; a < config->interface[n].num_altsetting; ++a)
                {
                    const auto& setting = config->interface[n].altsetting[a];

                    if (! isDfuSetting (setting))
                        continue;

                    if (wanted != nullptr
                        && ! (FirmwareProducts::matchesImage (wanted->vendorId, wanted->productId,
                                                              descriptor.idVendor, descriptor.idProduct)
                              && bus == wanted->busNumber && portPath == wanted->portPath))
                        continue;

                    libusb_device_handle* h = nullptr;

                    if (const auto r = libusb_open (device, &h); r < 0)
                    {
                        log (withError (juce::String::formatted ("Cannot open DFU device %04x:%04x found on devnum %i ",
                                                                 descriptor.idVendor, descriptor.idProduct,
                                                                 libusb_get_device_address (device)), r));
                        continue;
                    }

                    ProbedInterface entry;
                    entry.functional = functional;
                    entry.busNumber = bus;
                    entry.deviceAddress = libusb_get_device_address (device);
                    entry.portNumber = libusb_get_port_number (device);
                    entry.portPath = portPath;
                    entry.vendorId = descriptor.idVendor;
                    entry.productId = descriptor.idProduct;
                    entry.bcdDevice = descriptor.bcdDevice;
                    entry.maxPacketSize0 = descriptor.bMaxPacketSize0;
                    entry.configuration = config->bConfigurationValue;
                    entry.interfaceNumber = setting.bInterfaceNumber;
                    entry.alternateSetting = setting.bAlternateSetting;
                    entry.dfuMode = setting.bInterfaceProtocol == dfuModeProtocol;
                    entry.alternateName = readString (h, setting.iInterface, 254, "UNKNOWN");
                    entry.serialNumber = readString (h, descriptor.iSerialNumber, 254, "UNKNOWN");
                    libusb_close (h);

                    entry.device = libusb_ref_device (device);
                    probed.push_back (std::move (entry));
                }
            }

            libusb_free_config_descriptor (config);
        }
    }
}

//==============================================================================
void LibUSBInterface::getDevices (std::vector<DfuDeviceInfo>& devices)
{
    // While an upgrade runs it owns the bus: the window does not list then, and nothing else may.
    const std::unique_lock<std::mutex> l (usbLock, std::try_to_lock);

    if (! l.owns_lock() || context == nullptr)
        return;

    probe (nullptr);
    std::set<std::pair<std::uint8_t, std::vector<std::uint8_t>>> seen; // one row per unit, however many settings

    for (const auto& entry : probed)
    {
        const auto identity = std::make_pair (entry.busNumber, entry.portPath);

        if (seen.count (identity) != 0)
            continue;

        libusb_device_handle* h = nullptr;

        if (libusb_open (entry.device, &h) < 0)
            continue;

        seen.insert (identity);
        libusb_device_descriptor descriptor {};

        if (libusb_get_device_descriptor (entry.device, &descriptor) < 0)
        {
            log ("failed to get device descriptor");
            libusb_close (h);
            break;
        }

        DfuDeviceInfo info;
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.manufacturer = readString (h, descriptor.iManufacturer, 256, "");

        if (descriptor.iProduct != 0)
        {
            info.product = FirmwareProducts::getDisplayName (descriptor.idProduct);

            if (info.product.isEmpty())
                info.product = readString (h, descriptor.iProduct, 256, "");
        }

        info.version = juce::String::formatted ("%d.%d.%d", descriptor.bcdDevice >> 8, (descriptor.bcdDevice >> 4) & 0xF,
                                                descriptor.bcdDevice & 0xF);
        info.backendKind = DfuDeviceInfo::usbDfuBackend;
        info.deviceIndex = -1;
        info.busNumber = entry.busNumber;
        info.portPath = entry.portPath;
        libusb_close (h);

        if (info.vendorId == tavra::build::makerVendorId)
            devices.push_back (std::move (info));
    }

    discardProbed();
}

//==============================================================================
bool LibUSBInterface::upgrade (FirmwareImage& firmware, const DfuDeviceInfo& device, CompletionCallback callback,
                               std::atomic<double>* progressValue)
{
    if (! handles (device) || context == nullptr || firmware.getHeader() == nullptr || busy)
        return false;

    // The previous run has called back but its thread may not have ended yet.
    if (getThreadId() == juce::Thread::getCurrentThreadId() || ! waitForThreadToExit (-1))
        return false;

    const auto* header = firmware.getHeader();
    image = &firmware;
    target = { header->vendorId, header->productId, device.busNumber, device.portPath };
    onComplete = std::move (callback);
    progress = progressValue;
    busy = true;

    if (startThread())
        return true;

    busy = false;
    image = nullptr;
    onComplete = nullptr;
    return false;
}

void LibUSBInterface::run()
{
    int result = -1;

    {
        const std::lock_guard<std::mutex> l (usbLock);
        result = runUpgrade();
        image->reset();
        closeDevice();
        discardProbed();
    }

    image = nullptr;
    auto callback = std::move (onComplete);
    onComplete = nullptr;
    busy = false;

    if (callback)
        callback (result);
}

int LibUSBInterface::runUpgrade()
{
    deadline = clock.now() + limits.maxRunMilliseconds;
    transferSize = 0; // each run takes it from its own device
    retry = false;

    for (int restarts = 0;; ++restarts)
    {
        if (retry)
        {
            discardProbed();
            refreshDeviceList();
            retry = false;
        }

        probe (&target);

        if (probed.empty())
        {
            log ("No device matching the image at the selected port");
            return -1;
        }

        log ("Suitable device match found");
        const auto& dfu = probed.front();

        if (const auto r = openDevice (dfu.device); r < 0)
        {
            log (withError ("Cannot open device", r));
            return r;
        }

        const auto attributes = dfu.functional.bmAttributes;
        log (juce::String::formatted ("Device ID %04x:%04x", dfu.vendorId, dfu.productId));
        log (juce::String::formatted (" DFU version %04x", dfu.functional.bcdDFUVersion));

        auto attributeLine = juce::String::formatted ("DFU attributes: (0x%02x)", attributes);
        attributeLine << ((attributes & bitCanDnload) != 0 ? " bitCanDnload" : "")
                      << ((attributes & bitCanUpload) != 0 ? " bitCanUpload" : "")
                      << ((attributes & bitManifestationTolerant) != 0 ? " bitManifestationTolerant" : "")
                      << ((attributes & bitWillDetach) != 0 ? " bitWillDetach" : "");
        log (attributeLine);
        log ("Detach timeout " + juce::String (dfu.functional.wDetachTimeOut) + " ms");

        if (dfu.dfuMode)
            break;

        const auto left = leaveApplication();

        if (left <= 0)
        {
            if (left < 0)
                return left;

            break;
        }

        if (restarts >= limits.maxRestarts || runHasTimedOut())
        {
            log ("Device did not come back in DFU mode");
            return -1;
        }

        retry = true;
    }

    return download();
}

// 0: the first probed interface is open in DFU mode (or as the device came back); 1: lost, start over.
int LibUSBInterface::leaveApplication()
{
    const auto dfu = probed.front();
    interfaceNumber = dfu.interfaceNumber;

    log ("Claiming USB DFU (Run-Time) Interface...");

    if (const auto r = libusb_claim_interface (handle, dfu.interfaceNumber); r < 0)
    {
        log (withError ("Cannot claim interface " + juce::String (dfu.interfaceNumber), r));
        return r;
    }

    log ("Setting Alternate Interface zero...");

    if (const auto r = libusb_set_interface_alt_setting (handle, dfu.interfaceNumber, 0); r < 0)
    {
        log (withError ("Cannot set alternate interface zero", r));
        return r;
    }

    log ("Determining device status...");
    DfuStatus status;

    if (const auto r = requestStatus (status); r == LIBUSB_ERROR_PIPE)
    {
        log ("Device does not implement get_status, assuming appIDLE");
        status.bStatus = 0;
        status.bwPollTimeout = 0;
        status.bState = DfuStatus::appIDLE;
    }
    else if (r < 0)
    {
        log (withError ("Error get_status", r));
        return r;
    }
    else
    {
        logStatus (status);
    }

    pause (status.bwPollTimeout);

    if (status.bState != DfuStatus::appIDLE && status.bState != DfuStatus::appDETACH)
    {
        if (status.bState == DfuStatus::dfuERROR)
        {
            log ("dfuERROR, clearing status");

            if (sendRequest (clearStatusRequest) < 0)
                log ("error clear_status");
        }

        log ("WARNING: Device already in DFU mode? (bState=" + juce::String (status.bState) + " "
             + DfuStatus::getStateName (status.bState) + ")");
        libusb_release_interface (handle, dfu.interfaceNumber);
        return 0;
    }

    log ("Device really in Run-Time Mode, send DFU detach request...");

    if (sendRequest (detachRequest) < 0)
        log ("error detaching");

    if ((dfu.functional.bmAttributes & bitWillDetach) != 0)
    {
        log ("Device will detach and reattach...");
    }
    else
    {
        log ("Resetting USB...");

        if (const auto r = libusb_reset_device (handle); r < 0 && r != LIBUSB_ERROR_NOT_FOUND)
            log ("Error resetting after detach");
    }

    libusb_release_interface (handle, dfu.interfaceNumber);
    closeDevice();
    discardProbed();
    pause (5000);

    // The list from before the detach knows the unit only as it was.
    refreshDeviceList();
    probe (&target);

    if (probed.empty())
    {
        log ("Lost device after RESET?");
        log ("Retrying..");
        return 1;
    }

    if (probed.size() > 1)
        log ("More than one DFU capable USB device found!");

    log ("Opening DFU USB Device...");

    if (const auto r = openDevice (probed.front().device); r < 0)
    {
        log (withError ("Cannot open device", r));
        return r;
    }

    return 0;
}

int LibUSBInterface::download()
{
    const auto dfu = probed.front();
    interfaceNumber = dfu.interfaceNumber;

    log ("Claiming USB DFU Interface...");

    if (const auto r = libusb_claim_interface (handle, dfu.interfaceNumber); r < 0)
    {
        log (withError ("Cannot claim interface", r));
        return r;
    }

    log ("Setting Alternate Interface #" + juce::String (dfu.alternateSetting) + " ...");

    if (const auto r = libusb_set_interface_alt_setting (handle, dfu.interfaceNumber, dfu.alternateSetting); r < 0)
    {
        log (withError ("Cannot set alternate interface", r));
        return r;
    }

    DfuStatus status;

    if (const auto r = settle (status); r < 0)
        return r;

    if (status.bStatus != 0)
    {
        log (juce::String ("WARNING: DFU Status: ") + DfuStatus::getStatusDescription (status.bStatus));

        if (sendRequest (clearStatusRequest) < 0)
            log ("USB communication error");

        if (requestStatus (status) < 0)
            log ("USB communication error");

        if (status.bStatus != 0)
            log ("Status is not OK: " + juce::String (status.bStatus));

        pause (status.bwPollTimeout);
    }

    log (juce::String::formatted ("DFU mode device DFU version %04x", dfu.functional.bcdDFUVersion));

    if (dfu.functional.wTransferSize != 0)
    {
        log ("Device returned transfer size " + juce::String (dfu.functional.wTransferSize));
        transferSize = dfu.functional.wTransferSize;
    }
    else
    {
        log ("Transfer size must be specified");
    }

    if (transferSize < dfu.maxPacketSize0)
    {
        transferSize = dfu.maxPacketSize0;
        log ("Adjusted transfer size to " + juce::String (transferSize));
    }

    if (transferSize == 0)
    {
        log ("No transfer size: nothing can be sent");
        return -1;
    }

    return writeImages();
}

// The status loop before a download: clears errors and aborts a transfer left over until the device idles.
int LibUSBInterface::settle (DfuStatus& status)
{
    auto abortSent = false;

    for (int polls = 0;; ++polls)
    {
        if (polls >= limits.maxPollsPerWait || runHasTimedOut())
        {
            log ("Device did not become ready for a download");
            return LIBUSB_ERROR_TIMEOUT;
        }

        log ("Determining device status...");
        status = {};

        if (const auto r = requestStatus (status); r < 0)
        {
            log (juce::String ("Error get_status: ") + libusb_error_name (r));

            if (r == LIBUSB_ERROR_NO_DEVICE)
                return r;

            status = {};
        }

        logStatus (status);
        pause (status.bwPollTimeout);

        switch (status.bState)
        {
            case DfuStatus::dfuIDLE:
                return 0;

            case DfuStatus::dfuERROR:
                log ("clearing status");

                if (sendRequest (clearStatusRequest) < 0)
                    log ("error clear_status");

                [[fallthrough]];

            case DfuStatus::dfuDNLOAD_IDLE:
            case DfuStatus::dfuUPLOAD_IDLE:
                log ("Aborting previous incomplete transfer");

                if (sendRequest (abortRequest) < 0)
                    log ("can't send DFU_ABORT");

                abortSent = true;
                continue;

            case DfuStatus::appIDLE:
            case DfuStatus::appDETACH:
                log ("Device still in Run-Time Mode!");
                [[fallthrough]];

            default:
                if (abortSent)
                    continue;

                return 0;
        }
    }
}

int LibUSBInterface::writeImages()
{
    const auto total = image->getTotalSize();
    const auto count = image->getImageCount();
    auto result = count == 0 ? -1 : 0;
    std::uint16_t blockNumber = 0; // runs on across the images of the file
    std::uint64_t sent = 0;

    for (int k = 0; k < count; ++k)
    {
        log ("Downloading data to DFU device image: " + juce::String (k));

        if (const auto r = sendRequest (selectImageRequest, static_cast<std::uint16_t> (k)); r < 0)
        {
            log (withError ("Error failed to select image: " + juce::String (k), r));
            return r;
        }

        const auto [bytes, size] = image->nextImage();

        if (bytes == nullptr)
            return -1;

        DfuStatus status;

        if (const auto r = requestStatus (status); r < 0)
        {
            log (juce::String ("Error during get_status ") + libusb_error_name (r));
            return r;
        }

        if (status.bState != DfuStatus::dfuIDLE)
        {
            log ("DFU State " + juce::String (status.bState) + " not valid...");
            return -1;
        }

        for (std::uint32_t offset = 0; offset < size;)
        {
            const auto length = std::min<std::uint32_t> (transferSize, size - offset);
            const auto last = offset + length == size && length < transferSize;

            log ("dfu_download timeout: " + juce::String (requestTimeoutMs));

            if (const auto r = sendBlock (blockNumber, bytes + offset, static_cast<std::uint16_t> (length)); r < 0)
            {
                log (withError (last ? "Error during last block download" : "Error during complete blocks download", r));
                return r;
            }

            ++blockNumber;
            offset += length;
            sent += length;

            if (const auto r = waitForState (DfuStatus::dfuDNLOAD_IDLE, false); r != 0)
                return r;

            if (progress != nullptr && total > 0)
                progress->store (static_cast<double> (sent) / total);
        }

        log ("dfu_download timeout: " + juce::String (requestTimeoutMs));

        if (sendBlock (blockNumber, nullptr, 0) < 0)
        {
            log ("Error sending completion packet");
            return -1;
        }

        log ("Sent a total of " + juce::String (sent) + " bytes");

        if (const auto r = waitForState (DfuStatus::dfuIDLE, true); r != 0)
            return r;

        log ("Image " + juce::String (k) + " finished upgrading!");
    }

    pause (1000);

    if (sendRequest (returnToApplicationRequest) < 0)
        log ("Error rebooting to app");

    return result;
}

int LibUSBInterface::waitForState (std::uint8_t wanted, bool manifest)
{
    for (int polls = 0;; ++polls)
    {
        if (polls >= limits.maxPollsPerWait || runHasTimedOut())
        {
            log (juce::String ("Device never reached ") + DfuStatus::getStateName (wanted));
            return LIBUSB_ERROR_TIMEOUT;
        }

        DfuStatus status;

        if (const auto r = requestStatus (status); r < 0)
        {
            log (juce::String ("Error during get_status: ") + libusb_error_name (r));
            return r;
        }

        if (status.bStatus != 0)
        {
            log (juce::String (" failed!") + " status(" + juce::String (status.bStatus) + ") = "
                 + DfuStatus::getStatusDescription (status.bStatus));
            return -1;
        }

        if (status.bState == DfuStatus::dfuERROR)
            return DfuStatus::size;

        if (status.bState == wanted)
            return 0;

        if (manifest)
        {
            pause (1000);

            if (status.bState == DfuStatus::dfuMANIFEST_WAIT_RESET)
            {
                log ("Resetting USB to switch back to runtime mode");

                if (const auto r = libusb_reset_device (handle); r < 0 && r != LIBUSB_ERROR_NOT_FOUND)
                    log ("Error resetting after download");
            }
        }

        pause (status.bwPollTimeout);
        log ("Poll timeout " + juce::String (status.bwPollTimeout) + " ms");
    }
}

//==============================================================================
int LibUSBInterface::requestStatus (DfuStatus& status)
{
    std::uint8_t bytes[DfuStatus::size] {};
    const auto r = libusb_control_transfer (handle, requestIn, getStatusRequest, 0, interfaceNumber, bytes,
                                            DfuStatus::size, requestTimeoutMs);
    if (r < 0)
        return r;

    if (r < DfuStatus::size) // a short answer is no status
        return LIBUSB_ERROR_IO;

    status = DfuStatus::fromBytes (bytes);
    return 0;
}

int LibUSBInterface::sendRequest (std::uint8_t request, std::uint16_t value)
{
    // Selecting an image addresses the device, not the interface.
    const std::uint16_t index = request == selectImageRequest ? 0 : interfaceNumber;
    return libusb_control_transfer (handle, requestOut, request, value, index, nullptr, 0, requestTimeoutMs);
}

int LibUSBInterface::sendBlock (std::uint16_t blockNumber, const std::uint8_t* data, std::uint16_t length)
{
    return libusb_control_transfer (handle, requestOut, dnloadRequest, blockNumber, interfaceNumber,
                                    const_cast<std::uint8_t*> (data), length, requestTimeoutMs);
}

void LibUSBInterface::pause (std::int64_t milliseconds)
{
    // No device's poll timeout may hold the run past its end.
    const auto remaining = std::max<std::int64_t> (0, deadline - clock.now());
    clock.sleep (static_cast<int> (std::min (milliseconds, remaining)));
}

bool LibUSBInterface::runHasTimedOut()
{
    return clock.now() >= deadline;
}
