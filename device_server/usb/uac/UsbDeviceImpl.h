#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "device_server/usb/uac/UsbDeviceHandle.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"

#include <memory>
#include <mutex>
#include <vector>

/** A device of the audio driver, reached through its control interface.

    Open, close, string reads and control requests are serialised per device, so the enumeration
    thread's re-open never overlaps a request made on the message thread.
*/
class UsbDeviceImpl : public UacLib::UsbDeviceImplBase
{
public:
    /** A device found at an enumeration index: closed, with no identity read yet. */
    UsbDeviceImpl (const UacLib::UsbAudioDriver& driver, uint32_t deviceIndex, TUsbAudioHandle driverHandle,
                   const juce::String& uid);
    ~UsbDeviceImpl() override;

    /** Reads the property record and configuration descriptor through a handle of the caller's;
        on success the device gets its handle. Returns the status of the read that failed, else success.
    */
    TUsbAudioStatus readIdentity (TUsbAudioHandle temporaryHandle);

    /** The device's handle object, none when its identity could not be read. */
    UacLib::UsbDeviceHandle* getHandle() const noexcept { return handle.get(); }

    /** Re-opens the device at a new enumeration index (closing its current handle first when open). */
    void reopenAt (uint32_t newDeviceIndex);

    bool isClosed() const;

    uint32_t getVendorId() const override;
    uint32_t getProductId() const override;
    juce::String getUid() const override;
    uint32_t getReleaseNumber() const override;
    juce::String getVersionString() const override;
    juce::String getProductName() const override;
    juce::String getPropertyText() const override;
    int queryInteger() const override;
    int getNumConfigurationDescriptors() const override;
    std::unique_ptr<UacLib::UsbConfigurationDescriptor> getConfigurationDescriptor (int index) const override;
    std::unique_ptr<UacLib::UsbDescriptor> queryDescriptor() const override;
    juce::String getStringDescriptor (uint16_t languageId, uint8_t index) override;
    UacLib::UacStatus open() override;
    UacLib::UacStatus close() override;
    UacLib::UacStatus sendControlRequest (UacLib::UacRequest& request) override;
    bool isUnavailable() const override;
    uint32_t getDeviceIndex() const override;
    uint32_t getDriverHandle() const override;

    static constexpr uint32_t requestTimeoutMs = 10000;

private:
    UacLib::UacStatus openLocked();
    UacLib::UacStatus closeLocked();

    const UacLib::UsbAudioDriver& driver;
    std::vector<std::unique_ptr<UacLib::UsbConfigurationDescriptor>> configurationDescriptors;
    std::unique_ptr<UacLib::UsbDeviceHandle> handle;
    mutable std::recursive_mutex deviceLock;
    uint32_t deviceIndex = 0;
    TUsbAudioHandle driverHandle = noDriverHandle;
    TUsbAudioDeviceProperties properties {};
    bool closed = true;
    juce::String uid;

    JUCE_DECLARE_NON_COPYABLE (UsbDeviceImpl)
};
