/*
 * Runs one device's driver calls and keeps track of whether its driver handle is open. A new
 * object is closed; readIdentity fills the properties, the descriptor and the handle object
 * through a handle of the caller's, and open then gets the device a driver handle of its own.
 * Control requests need that open handle, while a string read opens a closed device for its own
 * duration. The lock guards the open state, the index and the driver handle, and the methods
 * ending in Locked expect their caller to hold it.
 */
#include "device_server/usb/uac/UsbDeviceImpl.h"
#include "device_server/usb/uac/UacStatus.h"

#include <algorithm>

UsbDeviceImpl::UsbDeviceImpl (const UacLib::UsbAudioDriver& d, uint32_t index, TUsbAudioHandle, const juce::String& instanceId)
    : driver (d), deviceIndex (index), uid (instanceId)
{
    // The scan's handle is closed once the identity is read: a closed device must not hold on to it,
    // since a driver may give the same number to another device.
}

UsbDeviceImpl::~UsbDeviceImpl()
{
    // Listeners heard of the removal before this; a handle still open goes back to the driver.
    const std::lock_guard lock (deviceLock);

    if (! closed)
        driver.closeDevice (driverHandle);

    handle.reset();
    configurationDescriptors.clear();
}

TUsbAudioStatus UsbDeviceImpl::readIdentity (TUsbAudioHandle temporaryHandle)
{
    const std::lock_guard lock (deviceLock);

    // The record is filled in place, so it may already be new when the descriptor read below
    // fails.
    if (const auto status = driver.getDeviceProperties (temporaryHandle, properties); status != TSTATUS_SUCCESS)
        return status;

    juce::MemoryBlock descriptor;

    if (const auto status = driver.getUsbConfigDescriptor (temporaryHandle, descriptor); status != TSTATUS_SUCCESS)
        return status;

    // Made only after both reads succeeded, so a device that has a handle object also has its
    // descriptor. It must exist before the descriptor is built, which stores a plain pointer to
    // it.
    handle = std::make_unique<UacLib::UsbDeviceHandle> (*this);
    configurationDescriptors.clear();
    configurationDescriptors.push_back (std::make_unique<UacLib::UsbConfigurationDescriptor> (
        static_cast<const uint8_t*> (descriptor.getData()), descriptor.getSize(), handle.get()));
    return TSTATUS_SUCCESS;
}

void UsbDeviceImpl::reopenAt (uint32_t newDeviceIndex)
{
    // openLocked gives the current driver handle back first when the device is open.
    const std::lock_guard lock (deviceLock);
    // Stored first because openLocked opens by this member. If the open fails, the new index stays
    // and a later open uses it.
    deviceIndex = newDeviceIndex;
    openLocked();
}

bool UsbDeviceImpl::isClosed() const
{
    const std::lock_guard lock (deviceLock);
    return closed;
}

uint32_t UsbDeviceImpl::getVendorId() const        { return properties.usbVendorId; }
uint32_t UsbDeviceImpl::getProductId() const       { return properties.usbProductId; }
juce::String UsbDeviceImpl::getUid() const         { return uid; }
uint32_t UsbDeviceImpl::getReleaseNumber() const   { return properties.usbRevisionId; }
int UsbDeviceImpl::queryInteger() const            { return 0; }
bool UsbDeviceImpl::isUnavailable() const          { return false; }

juce::String UsbDeviceImpl::getVersionString() const
{
    const auto release = getReleaseNumber();
    // One part for the high byte and one for each half of the low byte: 0x0213 becomes "2.1.3".
    return juce::String (release >> 8) + "." + juce::String ((release & 0xff) >> 4) + "." + juce::String (release & 0x0f);
}

juce::String UsbDeviceImpl::getProductName() const
{
    return UacLib::UsbAudioDriver::textFromUtf16 (properties.productString, TUSBAUDIO_MAX_STRING_CHARS);
}

juce::String UsbDeviceImpl::getPropertyText() const
{
    // The text is the serial number from the properties that readIdentity filled.
    return UacLib::UsbAudioDriver::textFromUtf16 (properties.serialNumberString, TUSBAUDIO_MAX_STRING_CHARS);
}

int UsbDeviceImpl::getNumConfigurationDescriptors() const
{
    // 0 until readIdentity succeeds, then 1.
    return (int) configurationDescriptors.size();
}

std::unique_ptr<UacLib::UsbConfigurationDescriptor> UsbDeviceImpl::getConfigurationDescriptor (int index) const
{
    if (index < 0 || index >= (int) configurationDescriptors.size())
        return {};

    const auto& stored = *configurationDescriptors[(size_t) index];
    // The caller owns the copy, but the copy still points to this device's handle object and so
    // must not be used to reach the device once that is gone.
    return std::make_unique<UacLib::UsbConfigurationDescriptor> (stored.getData(), stored.getLength(), stored.getDeviceHandle());
}

std::unique_ptr<UacLib::UsbDescriptor> UsbDeviceImpl::queryDescriptor() const
{
    return {};
}

// Needs deviceLock held by the caller.
UacLib::UacStatus UsbDeviceImpl::openLocked()
{
    // Opening an open device would lose its current driver handle: give that one back first.
    if (! closed)
        closeLocked();

    // The new handle stays in a local until the driver reports success, so a failed open never
    // stores it as the device's handle.
    TUsbAudioHandle newHandle = 0;
    const auto status = driver.openDeviceByIndex (deviceIndex, newHandle);

    if (status != TSTATUS_SUCCESS)
    {
        getFailureLog().write ("Failed to open device by index ret: " + juce::String ((int32_t) status));
        return UacLib::statusFailed;
    }

    driverHandle = newHandle;
    closed = false;
    return UacLib::statusOk;
}

// Needs deviceLock held by the caller. Closing a closed device counts as success.
UacLib::UacStatus UsbDeviceImpl::closeLocked()
{
    if (closed)
        return UacLib::statusOk;

    const auto status = driver.closeDevice (driverHandle);

    if (status != TSTATUS_SUCCESS)
    {
        // The device still counts as open and keeps its driver handle, so a later close, or the
        // destructor, tries again.
        getFailureLog().write ("Failed to close device ret: " + juce::String ((int32_t) status));
        return UacLib::statusFailed;
    }

    closed = true;
    driverHandle = noDriverHandle;
    return UacLib::statusOk;
}

UacLib::UacStatus UsbDeviceImpl::open()
{
    const std::lock_guard lock (deviceLock);
    return openLocked();
}

UacLib::UacStatus UsbDeviceImpl::close()
{
    const std::lock_guard lock (deviceLock);
    return closeLocked();
}

juce::String UsbDeviceImpl::getStringDescriptor (uint16_t languageId, uint8_t index)
{
    // Index 0 means that there is no string, so the driver is not asked.
    if (index == 0)
        return {};

    const std::lock_guard lock (deviceLock);
    // Remembered so that a device which was already open is left open afterwards. The lock is held
    // throughout, so no other thread sees the temporary opening or closes the device in the middle
    // of the read.
    const bool openedForThisRead = closed;

    if (openedForThisRead && openLocked() != UacLib::statusOk)
        return {};

    juce::String text;
    const auto status = driver.getUsbStringDescriptorString (driverHandle, index, languageId, text);

    if (status != TSTATUS_SUCCESS)
    {
        getFailureLog().write ("Failed to get USB string desciptor ret: " + juce::String ((int32_t) status));
        // Drops whatever the failed read may have left, so that a failure reads as an empty
        // string. The method goes on from here so that a temporary opening is still undone.
        text = {};
    }

    if (openedForThisRead)
        closeLocked();

    return text;
}

// Sends the request from its own buffer, and a GET reply lands in that same buffer, whose size
// sets the length asked for. The lock is held until the driver answers or the timeout of 10000 ms
// ends, so other locked calls on this device wait that long too.
UacLib::UacStatus UsbDeviceImpl::sendControlRequest (UacLib::UacRequest& request)
{
    const std::lock_guard lock (deviceLock);
    // Cleared first so that the early returns below report 0 bytes and not the count of an earlier
    // use.
    request.transferred = 0;

    // Unlike a string read, a request does not open the device; its buffer is left as it was.
    if (closed)
        return UacLib::statusDeviceClosed;

    uint32_t transferred = 0;
    const auto length = (uint32_t) request.data.size();
    const auto status = request.isGet()
        ? driver.audioControlRequestGet (driverHandle, request.getEntityId(), request.bRequest, request.getValueHigh(),
                                         request.getValueLow(), request.data.data(), length, transferred, requestTimeoutMs)
        : driver.audioControlRequestSet (driverHandle, request.getEntityId(), request.bRequest, request.getValueHigh(),
                                         request.getValueLow(), request.data.data(), length, transferred, requestTimeoutMs);

    if (status != TSTATUS_SUCCESS)
    {
        getFailureLog().write ("Failed to send bmRequest: " + juce::String ((uint32_t) request.bmRequestType)
                                  + " bRequest: " + juce::String ((uint32_t) request.bRequest)
                                  + " wIndex: " + juce::String ((uint32_t) request.wIndex)
                                  + " ret: " + juce::String ((int32_t) status));

        // Whatever a failed transfer left in the buffer is not a reply: the caller reads zeros.
        if (request.isGet())
            std::fill (request.data.begin(), request.data.end(), uint8_t (0));

        return UacLib::statusFailed;
    }

    // A driver never reports more than the buffer held; trust no more than that.
    request.transferred = juce::jmin (transferred, length);
    return UacLib::statusOk;
}

uint32_t UsbDeviceImpl::getDeviceIndex() const
{
    // Locked because reopenAt may change the index on another thread. The value is a snapshot that
    // can be outdated once the lock is released.
    const std::lock_guard lock (deviceLock);
    return deviceIndex;
}

uint32_t UsbDeviceImpl::getDriverHandle() const
{
    const std::lock_guard lock (deviceLock);
    // Equals noDriverHandle while the device is closed.
    return driverHandle;
}
