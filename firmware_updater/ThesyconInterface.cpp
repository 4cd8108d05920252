/*
 * Lists and upgrades devices through a USB audio driver library, which is found by an interface
 * GUID chosen from an ini text. Two threads share an upgrade: the run thread finds the unit again,
 * loads each image and starts its download, then polls imageInProgress; a timer on the message
 * thread asks the driver for its state, reports progress and clears that flag when the image has
 * finished or failed. Without a running message loop no image is seen to end, and the run leaves
 * by its deadline. Listings and rescans do nothing while a run is under way.
 */
#include "firmware_updater/ThesyconInterface.h"

#include "firmware_updater/ExclusiveFile.h"
#include "firmware_updater/FirmwareProducts.h"

#include "platform/PlatformFolders.h"

#include "FirmwareUpdaterSettings.h"

#include <algorithm>

namespace
{
    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    constexpr juce::int64 maximumCustomIniSize = 256 * 1024;
}

ThesyconInterface::Settings ThesyconInterface::Settings::forRunningProgram()
{
    return { UacLib::UsbAudioDriverBinding::Settings::forRunningProgram(),
             tavra::build::firmware::driverInterfaceGuid, tavra::build::firmware::asioDriverGuid };
}

ThesyconInterface::ThesyconInterface()
    : ThesyconInterface (Settings::forRunningProgram(), Limits())
{
}

ThesyconInterface::ThesyconInterface (const Settings& settings, Limits limitsToUse)
    : juce::Thread ("TUSBAudio"), limits (limitsToUse)
{
    driver = loadDriverApi (settings);
    log (isLoaded() ? "Successfully loaded Tusb" : "Failed to initialise Tusb");
}

ThesyconInterface::~ThesyconInterface()
{
    // The status timer runs on the message thread, which may be the one waiting here: the run is told to
    // stop waiting for it rather than left to its time limit.
    stopTimer();
    // The waiting loop sees the exit flag at its next poll and gives up with -1; run() still
    // reports that result before the thread ends.
    stopThread (-1);
}

juce::String ThesyconInterface::getBuiltInCustomIni (const Settings& settings)
{
    const juce::String crlf ("\r\n");
    return "[DriverInterface]" + crlf
         + "InterfaceGUID = " + settings.interfaceGuid + crlf
         + crlf
         + "[ASIO]" + crlf
         + "AsioDriverGUID = " + settings.asioDriverGuid + crlf
         + "AsioDisplayName = \"Maronel USB Audio ASIO Driver\"" + crlf
         + "AsioControlPanel = \"MaronelAppLauncher.exe\"" + crlf
         + "AsioControlPanelArgs = \"-asio\"" + crlf
         + crlf;
}

// Uses the low 16 bits as one byte and two hex digits: 0x0213 gives "v2.1.3", and 0x1005 gives
// "v16.0.5" because the high byte is printed in decimal.
juce::String ThesyconInterface::formatRevision (std::uint32_t revision)
{
    return "v" + juce::String ((revision >> 8) & 0xff) + "." + juce::String ((revision >> 4) & 0xf) + "." + juce::String (revision & 0xf);
}

// Reads bus and ports from the last part of a device instance id: one that ends in "\1-2.3" gives
// bus 1 and port path 2, 3. A last part without "-", such as "A1B2", leaves no ports and is
// refused. The device is changed only after every part has passed, so a false return leaves it as
// it was.
bool ThesyconInterface::readUnitLocation (const juce::String& instanceId, DfuDeviceInfo& device)
{
    const auto location = instanceId.fromLastOccurrenceOf ("\\", false, false);
    const auto bus = location.upToFirstOccurrenceOf ("-", false, false);
    const auto ports = juce::StringArray::fromTokens (location.fromFirstOccurrenceOf ("-", false, false), ".", "");
    const auto isNumber = [] (const juce::String& t, int most)
    {
        // Three digits at most keep getIntValue() far from overflow, and the limit of 255 lets
        // each number fit its byte: "256" and the empty part in "2..3" are refused.
        return t.isNotEmpty() && t.length() <= 3 && t.containsOnly ("0123456789") && t.getIntValue() >= 1 && t.getIntValue() <= most;
    };

    // A USB bus is numbered from 1, a hub's ports from 1 to 255, at most seven tiers deep.
    if (! isNumber (bus, 255) || ports.isEmpty() || ports.size() > 7
        || ! std::all_of (ports.begin(), ports.end(), [&] (const juce::String& p) { return isNumber (p, 255); }))
        return false;

    device.busNumber = static_cast<std::uint8_t> (bus.getIntValue());
    device.portPath.clear();

    for (const auto& port : ports)
        device.portPath.push_back (static_cast<std::uint8_t> (port.getIntValue()));

    return true;
}

std::unique_ptr<UacLib::UsbAudioDriver> ThesyconInterface::loadDriverApi (const Settings& settings)
{
    using Binding = UacLib::UsbAudioDriverBinding;

    juce::File lastFolder;
    auto customIni = Binding::findCustomIni (settings.folders, lastFolder);
    juce::String text;

    if (customIni != juce::File())
    {
        // A file over the limit leaves the text empty and is not replaced by the built-in default,
        // which is for a missing file only.
        if (customIni.getSize() <= maximumCustomIniSize)
            text = customIni.loadFileAsString();
    }
    else
    {
        // No driver installation left one: the built-in default goes through a file of our own.
        ExclusiveFile defaultIni;
        const auto builtIn = getBuiltInCustomIni (settings);

        juce::String folderProblem;
        const auto folder = tavra::platform::getUserTemporaryFolder (&folderProblem);

        if (folderProblem.isEmpty() && defaultIni.create (folder, "custom-", ".ini")
            && defaultIni.write (builtIn.toRawUTF8(), builtIn.getNumBytesAsUTF8())
            && defaultIni.close())
        {
            text = defaultIni.getFile().loadFileAsString();
        }
        else
        {
            log ("Failed to find custom.ini file: " + settings.folders.programFolder.getFullPathName() + " " + folderProblem);
        }

        defaultIni.getFile().deleteFile();

        if (text.isEmpty())
            return std::make_unique<UacLib::UsbAudioDriver>();
    }

    // The ini text gives the interface GUID, and the GUID leads to the library's path. A path that
    // is not absolute is not loaded; a plain driver object takes its place, so the calls below
    // have an object to work on.
    const auto libraryPath = Binding::findLibraryPath (Binding::chooseInterfaceGuid (text, settings.folders));
    auto driver = juce::File::isAbsolutePath (libraryPath) ? UacLib::UsbAudioDriver::load (juce::File (libraryPath))
                                                           : std::make_unique<UacLib::UsbAudioDriver>();

    if (! driver->isLoaded())
        log ("Failed to load dll.");

    if (driver->checkApiVersion (requiredApiMajor, requiredApiMinor) != TSTATUS_SUCCESS)
        log ("Invalid API version");

    return driver;
}

void ThesyconInterface::rescan()
{
    if (isLoaded() && ! isUpgrading())
        driver->enumerateDevices();
}

void ThesyconInterface::getDevices (std::vector<DfuDeviceInfo>& devices)
{
    // While a run writes, the driver's list belongs to it.
    if (! isLoaded() || isUpgrading())
        return;

    for (std::uint32_t index = 0; index < driver->getDeviceCount(); ++index)
    {
        TUsbAudioHandle handle = 0;

        if (driver->openDeviceByIndex (index, handle) != TSTATUS_SUCCESS)
            continue;

        TUsbAudioDeviceProperties properties {};
        const auto status = driver->getDeviceProperties (handle, properties);
        juce::String instanceId;
        const auto named = driver->getDeviceInstanceIdString (handle, instanceId) == TSTATUS_SUCCESS;
        // Closed before the status is looked at, so that skipping a unit does not leave its handle
        // open.
        driver->closeDevice (handle);

        if (status != TSTATUS_SUCCESS)
            continue;

        DfuDeviceInfo info;
        info.productId = static_cast<std::uint16_t> (properties.usbProductId);
        info.vendorId = static_cast<std::uint16_t> (properties.usbVendorId);
        info.manufacturer = UacLib::UsbAudioDriver::textFromUtf16 (properties.manufacturerString, TUSBAUDIO_MAX_STRING_CHARS);
        info.product = UacLib::UsbAudioDriver::textFromUtf16 (properties.productString, TUSBAUDIO_MAX_STRING_CHARS);
        info.version = formatRevision (properties.usbRevisionId);
        info.backendKind = DfuDeviceInfo::driverBackend;
        // The driver's own index, not the row in devices: the two differ once a unit has been
        // skipped.
        info.deviceIndex = static_cast<int> (index);

        // An unreadable location leaves the port path empty, and findTarget() then goes by the
        // index and the ids.
        if (named)
            readUnitLocation (instanceId, info);

        devices.push_back (info);
    }
}

bool ThesyconInterface::handles (const DfuDeviceInfo& device) const
{
    return device.backendKind == DfuDeviceInfo::driverBackend && isLoaded();
}

bool ThesyconInterface::upgrade (FirmwareImage& imageToWrite, const DfuDeviceInfo& device, CompletionCallback callback,
                                 std::atomic<double>* progressValue)
{
    if (! handles (device) || ! beginUpgrade (imageToWrite, std::move (callback), progressValue))
        return false;

    // A thread object is started once per run: the previous run has ended by now.
    stopThread (-1);
    // Written after the old thread has ended and before the new one starts, because the run reads
    // it without a lock.
    target = device;

    if (! startThread())
    {
        abandonUpgrade();
        return false;
    }

    return true;
}

void ThesyconInterface::run()
{
    const auto result = runUpgrade();
    // Some returns of runUpgrade() leave the timer going, so it is stopped here before the result
    // is reported.
    stopTimer();
    completeUpgrade (result);
}

void ThesyconInterface::logStatus (TUsbAudioStatus status) const
{
    const auto text = driver->getStatusCodeString (status);
    log (text.isNotEmpty() ? text : "Driver status 0x" + juce::String::toHexString (static_cast<juce::int64> (status)));
}

int ThesyconInterface::runUpgrade()
{
    // One time limit covers the settling waits and all images together, not each image; it is
    // checked in the waiting loop below.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + static_cast<double> (limits.maxRunMilliseconds);

    wait (limits.settleMilliseconds);
    driver->enumerateDevices();
    wait (limits.settleMilliseconds);

    // The driver's list may have changed since the window's listing: the unit is found again by its port.
    const auto found = findTarget();

    if (! found)
    {
        log ("Could not find device at index " + juce::String (target.deviceIndex));
        return -1;
    }

    const auto [index, properties] = *found;
    auto* const holder = getUpgradeImage();
    const auto* header = holder->getHeader();

    // Checked against what the driver reports now, not against the listing, since the write goes
    // to the unit at this index.
    if (header == nullptr
        || ! FirmwareProducts::matchesImage (header->vendorId, header->productId, header->name,
                                             static_cast<std::uint16_t> (properties.usbVendorId),
                                             static_cast<std::uint16_t> (properties.usbProductId),
                                             UacLib::UsbAudioDriver::textFromUtf16 (properties.productString, TUSBAUDIO_MAX_STRING_CHARS)))
    {
        log ("Firmware image doesn't match device");
        return -1;
    }

    const int count = holder->getImageCount();

    // A file without an image would otherwise report a completed upgrade with nothing written.
    if (count == 0)
    {
        log ("Firmware image holds no image");
        return -1;
    }

    log ("Device found and valid .img");
    log ("Programming...");

    // The timer works out progress from these counts, so they are set before it first starts.
    imageCount = count;
    remainingImages = count;
    imageSucceeded = false;
    holder->reset();

    for (int k = 0; k < count; ++k)
    {
        imageFailed = false;
        sawRunning = false;
        // -1 stands for no state yet, so a state counts as a change for this image even when the
        // image before ended in the same one.
        lastState = -1;
        imageInProgress = true;

        const auto [data, size] = holder->nextImage();

        if (data == nullptr || driver->loadFirmwareImageFromBuffer (data, size) != TSTATUS_SUCCESS)
        {
            log ("Load image from buffer failed");
            driver->unloadFirmwareImage();
            return -1;
        }

        // With three images the first two carry the flag and the third does not, which tells the
        // driver that no more follow.
        const auto flags = k + 1 < count ? moreImagesFlag : 0u;
        const auto started = driver->startDfuDownload (index, static_cast<std::uint32_t> (k), flags);

        if (started != TSTATUS_SUCCESS)
        {
            logStatus (started);
            driver->unloadFirmwareImage();
            // The driver's own status is the result here; the run's other failures give -1.
            return static_cast<int> (started);
        }

        startTimer (limits.statusPeriodMilliseconds);

        while (imageInProgress)
        {
            if (threadShouldExit() || juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                stopTimer();
                log (threadShouldExit() ? "Firmware download abandoned" : "Firmware download timed out");
                return -1;
            }

            wait (limits.handOverPollMilliseconds);
        }

        if (imageFailed)
            return -1;
    }

    holder->reset();

    if (imageSucceeded)
        log ("Upgrade successfull");

    return 0;
}

std::optional<std::pair<std::uint32_t, TUsbAudioDeviceProperties>> ThesyconInterface::findTarget() const
{
    // Without a known port only the listed index can name the unit; with one, the unit at that port does.
    const auto count = driver->getDeviceCount();
    // Without a port path, index 2 gives first 2 and end 3, so that one unit is tried, and index
    // -1 gives an empty range. With a port path the range is the whole list, because the index may
    // have moved since.
    const auto first = target.portPath.empty() ? static_cast<std::uint32_t> (juce::jmax (0, target.deviceIndex)) : 0u;
    const auto end = target.portPath.empty() ? (target.deviceIndex < 0 ? 0u : first + 1) : count;

    for (auto index = first; index < end && index < count; ++index)
    {
        TUsbAudioHandle handle = 0;

        if (driver->openDeviceByIndex (index, handle) != TSTATUS_SUCCESS)
            continue;

        TUsbAudioDeviceProperties properties {};
        const auto status = driver->getDeviceProperties (handle, properties);
        juce::String instanceId;
        const auto named = driver->getDeviceInstanceIdString (handle, instanceId) == TSTATUS_SUCCESS;
        driver->closeDevice (handle);

        DfuDeviceInfo unit;

        if (named)
            readUnitLocation (instanceId, unit);

        if (status == TSTATUS_SUCCESS && properties.usbVendorId == target.vendorId && properties.usbProductId == target.productId
            && (target.portPath.empty() || target.isSameUnitAs (unit)))
            return std::make_pair (index, properties);
    }

    return std::nullopt;
}

// Runs on the message thread while the run thread waits. Progress is updated on every tick in the
// running state, ahead of the test for a change; the steps that end an image come after it.
void ThesyconInterface::timerCallback()
{
    std::uint32_t state = 0;
    std::uint64_t done = 0, total = 0;

    // A failed query only skips this tick, and the next one asks again.
    if (driver->getDfuStatus (state, done, total) != TSTATUS_SUCCESS)
        return;

    auto* const holder = getUpgradeImage();
    const auto* header = holder != nullptr ? holder->getHeader() : nullptr;

    if (state == TUSBAUDIO_DFU_STATE_RUNNING)
    {
        sawRunning = true;

        if (header != nullptr && progress != nullptr)
        {
            // With image sizes 100, 200 and 300, two images remaining and 50 bytes done, one image
            // is finished: 150 of a total of 600 gives 0.25. The limits keep the loop below inside
            // imageSizes.
            const auto finished = juce::jlimit (0, static_cast<int> (header->imageSizes.size()), imageCount - remainingImages);
            std::uint64_t written = done;

            for (int i = 0; i < finished; ++i)
                written += header->imageSizes[static_cast<size_t> (i)];

            if (const auto totalSize = holder->getTotalSize(); totalSize > 0)
                *progress = juce::jlimit (0.0, 1.0, static_cast<double> (written) / static_cast<double> (totalSize));
        }
    }

    // A state can last over several ticks. Without this return a second tick in the finished state
    // would count off another image and end the driver's procedure again.
    if (static_cast<int> (state) == lastState)
        return;

    switch (state)
    {
        case TUSBAUDIO_DFU_STATE_FINISHED:
            // The driver lets go of the image before imageInProgress is cleared, because the run
            // thread may load the next image as soon as it sees the flag.
            driver->endDfuProc();
            driver->unloadFirmwareImage();
            remainingImages = juce::jmax (0, remainingImages - 1);

            if (imageInProgress)
            {
                imageSucceeded = true;
                imageInProgress = false;
            }
            break;

        case TUSBAUDIO_DFU_STATE_FAILED:
            driver->unloadFirmwareImage();

            if (imageInProgress)
            {
                // Set before imageInProgress is cleared, so the run thread finds it when it leaves
                // its loop. The failed image is not counted off remainingImages.
                imageFailed = true;
                imageInProgress = false;
            }
            break;

        // The early return leaves lastState unchanged, so an idle state seen too soon is examined
        // again on the next tick.
        case TUSBAUDIO_DFU_STATE_IDLE:
            // A driver may still answer idle just after the start: only an idle after the run began ends it.
            if (imageInProgress && ! sawRunning)
                return;

            stopTimer();
            break;

        default:
            break;
    }

    lastState = static_cast<int> (state);
}
