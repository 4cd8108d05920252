#pragma once

#include "firmware_updater/DfuInterface.h"

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "device_server/usb/driver/UsbAudioDriverBinding.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

/** The backend for devices that run under the maker's USB audio driver: the driver writes each image
    through its own firmware-download interface.

    An upgrade runs on the thread "TUsbAudio": it loads image after image into the driver and starts its
    download; a 10 ms timer on the message thread follows the driver's download status, feeds the progress
    value and hands each image's end back to the thread. Every run ends with exactly one call of the
    completion callback, within an overall time limit.
*/
class ThesyconInterface : public Dfu::DfuInterface, private juce::Thread, private juce::Timer
{
public:
    struct Settings
    {
        UacLib::UsbAudioDriverBinding::Settings folders;
        juce::String interfaceGuid, asioDriverGuid; // what the built-in "custom.ini" names

        /** The running program's folders and the build's class ids. */
        static Settings forRunningProgram();
    };

    struct Limits
    {
        int settleMilliseconds = 1000;          // before and after the driver enumerates, at the start of a run
        int handOverPollMilliseconds = 1000;    // how often the run looks whether the image has ended
        int statusPeriodMilliseconds = 10;
        std::int64_t maxRunMilliseconds = 30 * 60 * 1000;
    };

    static constexpr std::uint32_t moreImagesFlag = TUSBAUDIO_DFU_FLAG_MORE_IMAGES;
    static constexpr std::uint32_t requiredApiMajor = 5, requiredApiMinor = 11;

    ThesyconInterface();
    ThesyconInterface (const Settings& settings, Limits limits);
    ~ThesyconInterface() override;

    void rescan() override;
    void getDevices (std::vector<DfuDeviceInfo>& devices) override;
    bool upgrade (FirmwareImage& image, const DfuDeviceInfo& device, CompletionCallback onComplete,
                  std::atomic<double>* progress) override;
    bool handles (const DfuDeviceInfo& device) const override;

    bool isLoaded() const noexcept { return driver != nullptr && driver->isLoaded(); }

    /** The "custom.ini" used when the driver left none: CRLF text naming the given class ids. */
    static juce::String getBuiltInCustomIni (const Settings& settings);

    /** "v" major "." minor "." patch of a bcdDevice: bits 8-15, 4-7 and 0-3. */
    static juce::String formatRevision (std::uint32_t revision);

    /** Where a driver's device is plugged in, from its instance id when that ends in "\<bus>-<port>[.<port>...]"
        (as the Linux driver names them); false, with the device unchanged, for any other id. */
    static bool readUnitLocation (const juce::String& instanceId, DfuDeviceInfo& device);

private:
    static std::unique_ptr<UacLib::UsbAudioDriver> loadDriverApi (const Settings& settings);

    void run() override;
    int runUpgrade();

    /** The driver's index and properties of the unit the run was asked to write: the one at its port with
        its ids (or, for a unit of no known port, the listed index if it still has its ids). */
    std::optional<std::pair<std::uint32_t, TUsbAudioDeviceProperties>> findTarget() const;
    void timerCallback() override;
    void logStatus (TUsbAudioStatus status) const;

    const Limits limits;
    std::unique_ptr<UacLib::UsbAudioDriver> driver;

    DfuDeviceInfo target;

    // Shared by the run and the timer.
    std::atomic<bool> imageInProgress { false }, imageSucceeded { false }, imageFailed { false }, sawRunning { false };
    std::atomic<int> remainingImages { 0 }, lastState { -1 }, imageCount { 0 };
};
