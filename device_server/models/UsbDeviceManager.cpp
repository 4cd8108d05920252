/*
 * Turns USB devices reported by the audio driver library and the vendor watcher into device
 * interfaces and published nodes. Arrivals are checked against the creator tables, queued as
 * pending and opened from the timer. An opened device gets its full interface, or a bare node and
 * a tray line when another program or the system's audio driver holds its control interface. A
 * bare device gets its interface later, when the program lets go or the user agrees to take it.
 * Calls from the watcher's thread are posted to the message thread through a shared slot that the
 * destructor sets to null.
 */
#include "device_server/models/UsbDeviceManager.h"

#include "device_server/models/ProductInterfaces.h"
#include "device_server/usb/vendor/MaronelDevice.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

#include "TavraBuildSettings.h"

#include <algorithm>

namespace treeIds = shared::treeIds;

// Set on nodes that addBareNode publishes without controls; addInitialisedDevice leaves it out.
const juce::Identifier UsbDeviceManager::audioControlHeldId ("audioControlHeld");

namespace
{
    const juce::Identifier minVersionId ("minVersion");

    /** The vendor-request products the watcher reports. */
    constexpr uint16_t tavraMiniProductId = 0x0013;

    // A null handle gives an empty uid, which removeDevice ignores.
    juce::String getUacUid (UacLib::UsbDeviceHandle* device)
    {
        return device != nullptr ? device->getDevice().getUid() : juce::String();
    }

    /** Writes one log line: what a device put into it (names, serial numbers in uids) cannot break it
        into more lines.
    */
    void writeLogLine (const juce::String& line)
    {
        juce::Logger::writeToLog (maronel::network::escapeForLog (line));
    }
}

// A function-local static exists from its first use on, so creators can be registered at any time,
// whatever the order of static initialisation.
std::map<UsbDeviceManager::InterfaceKey, UsbDeviceManager::UacCreator>& UsbDeviceManager::getUacInterfaceCreators()
{
    static std::map<InterfaceKey, UacCreator> creators;
    return creators;
}

// Kept apart from the audio-class table because these creators also take an error callback.
std::map<UsbDeviceManager::InterfaceKey, UsbDeviceManager::VendorCreator>& UsbDeviceManager::getVendorInterfaceCreators()
{
    static std::map<InterfaceKey, VendorCreator> creators;
    return creators;
}

UsbDeviceManager::InterfaceKey UsbDeviceManager::makeKey (uint32_t vendorId, uint32_t productId, DeviceKind kind)
{
    // Vendor 0x1234 and product 0x0013 give 0x12340013. Ids are cut to 16 bits so that neither
    // spills into the other; a vendor id from 0x8000 up makes the number negative, but it stays
    // distinct.
    return { (int32_t) (((vendorId & 0xffff) << 16) | (productId & 0xffff)), kind };
}

bool UsbDeviceManager::isSupportedDevice (InterfaceKey key)
{
    // The kind is part of the key, so the same vendor and product ids count separately as an
    // audio-class and as a vendor-request device.
    return getUacInterfaceCreators().count (key) > 0 || getVendorInterfaceCreators().count (key) > 0;
}

UsbDeviceManager::UncontrolledDeviceLine::UncontrolledDeviceLine (const juce::String& t, std::function<void()> chosen)
    : text (t), onChosen (std::move (chosen))
{
}

void UsbDeviceManager::UncontrolledDeviceLine::addItems (juce::PopupMenu& menu)
{
    // Without a callback the item is disabled and only informs.
    menu.addItem (text, onChosen != nullptr, false, onChosen);
}

juce::String UsbDeviceManager::describeUncontrolled (const juce::String& productName, const juce::String& serialNumber, BareReason why)
{
    const auto device = (productName.isNotEmpty() ? productName : juce::String ("USB audio device"))
                      + (serialNumber.isNotEmpty() ? " " + serialNumber : juce::String());

    switch (why)
    {
        case BareReason::settingSaysNever:
            return device + " not controlled: the system's audio driver uses it (TAVRA_USB_TAKE_AUDIO_INTERFACE=never)";
        case BareReason::takingFailed:
            return device + " not controlled: its control interface could not be taken from the system's audio driver";
        case BareReason::heldByOtherProgram:
            return device + " not controlled: held by another program";
        // The one text that invites a click: publishBare supplies an action for this reason alone.
        case BareReason::userMayTake:
        default:
            return device + " not controlled: the system's audio driver uses it. Take control...";
    }
}

UsbDeviceManager::ShownTexts UsbDeviceManager::shownTextsOf (const UacLib::UsbDeviceImplBase& device)
{
    // The property text serves as the serial number. These cleaned copies are for display;
    // getTakeoverKey uses the device's own text.
    return { maronel::network::cleanPeerName (device.getProductName()), maronel::network::cleanPeerName (device.getPropertyText()) };
}

juce::String UsbDeviceManager::formatReleaseNumber (uint16_t releaseNumber)
{
    // The high byte is printed as one decimal number and the two low hex digits one by one: 0x0123
    // gives "1.2.3" and 0x1000 gives "16.0.0".
    return juce::String (releaseNumber / 256) + "." + juce::String ((releaseNumber / 16) % 16) + "." + juce::String (releaseNumber % 16);
}

//==============================================================================
UsbDeviceManager::UsbDeviceManager (maronel::network::NetworkController& c, shared::CommandManager* cm)
    : UsbDeviceManager (c, cm, Settings())
{
}

UsbDeviceManager::UsbDeviceManager (maronel::network::NetworkController& c, shared::CommandManager* cm, const Settings& s)
    : shared::DeviceManager (c, cm), settings (s), takeover (s.audioInterfaceChoices)
{
    // Must come before the watcher and the listener: a device reported while the tables are empty
    // would be dropped as unsupported.
    registerProductInterfaces();

    usbDevices = settings.usbDevices != nullptr ? settings.usbDevices : UacLib::UsbDevices::getInstance();

    if (settings.watchVendorDevices)
    {
        // The watcher reports on its own thread while holding its lock: only post from there.
        vendorDeviceWatcher = std::make_unique<MaronelDevices::MaronelUsbDeviceWatcher> (
            std::vector<MaronelDevices::MaronelUsbDeviceWatcher::ProductId> { { tavra::build::makerVendorId, tavraMiniProductId } },
            [this] (MaronelDevices::MaronelDevice* d) { postToMessageThread ([d] (auto& m) { m.maronelDeviceAdded (d); }); },
            [this] (MaronelDevices::MaronelDevice* d) { postToMessageThread ([d] (auto& m) { m.maronelDeviceRemoved (d); }); });
    }

    // Comes last, since from here on the driver library may call back into this object.
    usbDevices->addListener (this);
}

// The order matters. Clearing the slot first turns posted calls into no-ops, and the timers and
// the listener stop before any device is closed, so nothing new is opened during the teardown.
UsbDeviceManager::~UsbDeviceManager()
{
    *self = nullptr;
    stopTimer();
    heldRetry.stopTimer();
    usbDevices->removeListener (this);

    // The interfaces are closed here but destroyed only further down, after the audio-control
    // interfaces have been given back.
    for (auto& [uid, deviceInterface] : interfaces)
        deviceInterface->closeDevice();

    // Once nothing sends requests any more, the system's audio driver gets back what was taken from it.
    for (auto& [uid, device] : takenDevices)
        returnAudioControl (device);

    takenDevices.clear();
    questions.clear();

    // The map owns the lines the host shows, so they leave the menu before they are destroyed.
    for (const auto& [uid, lines] : uncontrolledLines)
        DeviceServerHost::get().removeMenuItems (lines);

    uncontrolledLines.clear();
    heldDevices.clear();
    programHeldDevices.clear();
    interfaces.clear();

    // Calls the watcher posted before it stopped find no manager when they run.
    vendorDeviceWatcher.reset();
    pendingUacDevices.clear();
    pendingVendorDevices.clear();
}

void UsbDeviceManager::postToMessageThread (std::function<void (UsbDeviceManager&)> call)
{
    // The call carries its own copy of the slot, not a pointer to the manager. Nothing locks the
    // slot, so the null check holds only if the manager is destroyed on the message thread too.
    juce::MessageManager::callAsync ([weak = self, call = std::move (call)]
    {
        if (auto* manager = *weak)
            call (*manager);
    });
}

void UsbDeviceManager::start()
{
    for (auto* device : usbDevices->getDevices())
        usbDeviceAdded (device);

    // Set after the loop, so devices found at the start wait startDelayMs and later arrivals wait
    // arrivalDelayMs.
    started = true;
}

DeviceInterface* UsbDeviceManager::getInterface (const juce::String& uid) const
{
    // Null for an unknown uid, and also for a device that is still pending or published bare.
    const auto found = interfaces.find (uid);
    return found != interfaces.end() ? found->second.get() : nullptr;
}

bool UsbDeviceManager::isTaken (const juce::String& uid) const
{
    // A uid is taken from its first queueing on: as a published node, bare or full, as an
    // interface, or in either pending queue.
    if (findDeviceByUid (uid) != nullptr || interfaces.count (uid) > 0)
        return true;

    if (std::any_of (pendingUacDevices.begin(), pendingUacDevices.end(), [&] (auto* d) { return getUacUid (d) == uid; }))
        return true;

    return std::any_of (pendingVendorDevices.begin(), pendingVendorDevices.end(),
                        [&] (auto* d) { return getVendorUid (d) == uid; });
}

juce::String UsbDeviceManager::getVendorUid (MaronelDevices::MaronelDevice* device) const
{
    // The uid is the watcher's number for the device, so it needs a live watcher; without one the
    // result is "-1".
    return juce::String (vendorDeviceWatcher != nullptr ? vendorDeviceWatcher->getUid (device) : -1);
}

void UsbDeviceManager::startWaiting()
{
    // Each new arrival starts the wait afresh, so a burst of devices is opened only after the last
    // one has had its delay.
    waitFor (started ? settings.arrivalDelayMs : settings.startDelayMs);
}

void UsbDeviceManager::waitFor (int milliseconds)
{
    tickPeriodMs = milliseconds;
    // The due time may wrap around with the 32-bit counter. The unsigned difference in
    // timerCallback still comes out right: due at 5 and now at 4294967290 leaves 11 ms.
    nextTickDue = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    startTimer (milliseconds);
}

//==============================================================================
void UsbDeviceManager::usbDeviceAdded (UacLib::UsbDeviceHandle* device)
{
    if (device == nullptr)
        return;

    const auto& d = device->getDevice();

    if (! isSupportedDevice (makeKey (d.getVendorId(), d.getProductId(), DeviceKind::audioClass)))
        return;

    const auto uid = d.getUid();
    writeLogLine ("UacLib Adding device with uid " + uid + " (" + d.getProductName() + ")");

    // A device found by start and reported by a scan at the same time is taken once.
    if (isTaken (uid))
        return;

    pendingUacDevices.push_back (device);
    startWaiting();
}

void UsbDeviceManager::usbDeviceRemoved (UacLib::UsbDeviceHandle* device)
{
    // The device leaves the queue first, so that no later tick tries to open it.
    std::erase (pendingUacDevices, device);
    removeDevice (getUacUid (device));
}

void UsbDeviceManager::maronelDeviceAdded (MaronelDevices::MaronelDevice* device)
{
    if (device == nullptr)
        return;

    const auto [vendorId, productId] = device->getIds();

    if (! isSupportedDevice (makeKey (vendorId, productId, DeviceKind::vendorRequest)))
        return;

    const auto uid = getVendorUid (device);
    writeLogLine ("Maronel Devices Adding device with uid " + uid + " (" + juce::String (device->getProductName()) + ")");

    if (isTaken (uid))
        return;

    pendingVendorDevices.push_back (device);
    startWaiting();
}

void UsbDeviceManager::maronelDeviceRemoved (MaronelDevices::MaronelDevice* device)
{
    std::erase (pendingVendorDevices, device);
    removeDevice (getVendorUid (device));

    // Comes last, because getVendorUid above still asks the watcher about this device.
    if (vendorDeviceWatcher != nullptr)
        vendorDeviceWatcher->removeDevice (device);
}

// Each tick settles one device at most. Audio-class devices go first; if the open fails, a
// vendor-request device gets its turn in the same tick. The timer stops once a tick finds both
// queues empty.
void UsbDeviceManager::timerCallback()
{
    // JUCE's timer thread may call back early by as long as it last slept: a device waits its whole delay.
    if (const auto left = (int) (nextTickDue - juce::Time::getMillisecondCounter()); left > 0)
    {
        // Due at 1000 and called at 990, this waits another 10 ms. tickPeriodMs keeps its value,
        // so the period is not shortened for good.
        startTimer (left);
        return;
    }

    // Restores the full period after a shortened wait, and comes before the work so that a failed
    // open below can set its own delay.
    waitFor (tickPeriodMs);

    if (! pendingUacDevices.empty())
    {
        // The latest arrival is tried first. It leaves the queue only when its open succeeds.
        auto* device = pendingUacDevices.back();

        if (device->getDevice().open() == UacLib::statusOk)
        {
            std::erase (pendingUacDevices, device);

            if (isHeldByOtherProgram (device))
                publishBare (device, BareReason::heldByOtherProgram);
            else
                controlOrHold (device);

            return;
        }

        // No return here: the vendor-request queue is still looked at in this tick.
        waitFor (settings.arrivalDelayMs);
    }
    else if (pendingVendorDevices.empty())
    {
        stopTimer();
        return;
    }

    if (pendingVendorDevices.empty())
        return;

    auto* device = pendingVendorDevices.back();

    try
    {
        const auto opened = device->open();
        // Called after every attempt, not just refused ones, so that a device that opens at last
        // is dropped from the refused list.
        noteVendorRefusal (device, opened == MaronelDevices::MaronelDevice::accessRefused);

        if (opened == MaronelDevices::MaronelDevice::heldByOtherProgram)
        {
            // From here on retryHeldByOtherProgram opens the device, not this queue.
            std::erase (pendingVendorDevices, device);
            publishBare (device);
            return;
        }

        if (opened < 0)
        {
            // The device stays queued, and the next tick tries it again.
            waitFor (settings.arrivalDelayMs);
            return;
        }

        createAndInitialiseInterface (device);
        // Erased only after the interface exists: if the creator throws, the device is still
        // queued and the catch below schedules another try.
        std::erase (pendingVendorDevices, device);
    }
    catch (const std::exception& e)
    {
        writeLogLine ("Maronel Devices could not create device " + getVendorUid (device) + ": " + e.what());
        waitFor (settings.arrivalDelayMs);
    }
}

void UsbDeviceManager::createAndInitialiseUacInterface (UacLib::UsbDeviceHandle* device)
{
    const auto& d = device->getDevice();
    const auto uid = d.getUid();
    const auto& creators = getUacInterfaceCreators();
    const auto creator = creators.find (makeKey (d.getVendorId(), d.getProductId(), DeviceKind::audioClass));

    // An interface already stored for this uid is never replaced here, as its node may be
    // published and in use.
    if (creator == creators.end() || interfaces.count (uid) > 0)
        return;

    if (auto deviceInterface = creator->second (device))
        addInitialisedDevice (std::move (deviceInterface), uid);
}

bool UsbDeviceManager::isAudioControlHeld (UacLib::UsbDeviceHandle* device) const
{
    const auto& driver = usbDevices->getDriver();
    TUsbAudioDeviceProperties properties {};

    // False also when the driver cannot take interfaces or the properties cannot be read.
    // controlOrHold then goes on as if the device were free.
    return driver.canTakeAudioControlInterface()
        && driver.getDeviceProperties (device->getDevice().getDriverHandle(), properties) == TSTATUS_SUCCESS
        && UacLib::UsbAudioDriver::isAudioControlHeldElsewhere (properties);
}

bool UsbDeviceManager::isHeldByOtherProgram (UacLib::UsbDeviceHandle* device) const
{
    const auto& driver = usbDevices->getDriver();
    TUsbAudioDeviceProperties properties {};

    // Unlike isAudioControlHeld, this does not depend on the driver being able to take interfaces,
    // since nothing is taken from another program. Unreadable properties count as not held.
    return driver.getDeviceProperties (device->getDevice().getDriverHandle(), properties) == TSTATUS_SUCCESS
        && UacLib::UsbAudioDriver::isAudioControlHeldByProgram (properties);
}

void UsbDeviceManager::controlOrHold (UacLib::UsbDeviceHandle* device)
{
    if (isAudioControlHeld (device))
        handleHeldDevice (device);
    else
        createAndInitialiseUacInterface (device);
}

void UsbDeviceManager::retryHeldByOtherProgram()
{
    // The free devices are collected first because the loop below erases from the map, which would
    // invalidate the iterator of this one.
    std::vector<UacLib::UsbDeviceHandle*> free;

    for (const auto& [uid, device] : programHeldDevices)
        if (! isHeldByOtherProgram (device))
            free.push_back (device);

    for (auto* device : free)
    {
        const auto uid = getUacUid (device);
        // The old entry and its bare node go before controlOrHold, which may publish a new bare
        // node under the same uid if the system's audio driver now holds the device.
        programHeldDevices.erase (uid);
        removeBareNode (uid);
        writeLogLine ("The audio-control interface of " + uid + " is free again: reading the device");
        controlOrHold (device);
    }

    // A vendor-request device is free once its interface can be claimed: the open that claims it is kept.
    std::vector<std::pair<juce::String, MaronelDevices::MaronelDevice*>> held (programHeldVendorDevices.begin(), programHeldVendorDevices.end());

    // Walks a copy, since entries are erased from the map on the way.
    for (const auto& [uid, device] : held)
    {
        try
        {
            const auto opened = device->open();

            // Still held: the entry, the bare node and the tray line stay as they are until the
            // next round.
            if (opened == MaronelDevices::MaronelDevice::heldByOtherProgram)
                continue;

            programHeldVendorDevices.erase (uid);
            removeBareNode (uid);

            if (opened < 0)
            {
                // The device failed for another reason, so it goes back to the ordinary queue and
                // is retried by timerCallback.
                pendingVendorDevices.push_back (device);
                startWaiting();
                continue;
            }

            writeLogLine ("The vendor interface of " + uid + " is free again: reading the device");
            createAndInitialiseInterface (device);
        }
        catch (const std::exception& e)
        {
            writeLogLine ("Maronel Devices could not create device " + uid + ": " + e.what());
        }
    }

    // startHeldRetry starts the timer again when the next device is published as held by a
    // program.
    if (programHeldDevices.empty() && programHeldVendorDevices.empty())
        heldRetry.stopTimer();
}

juce::String UsbDeviceManager::getTakeoverKey (UacLib::UsbDeviceHandle* device) const
{
    const auto& d = device->getDevice();
    // The serial number goes in as the device gave it, because keyOf does its own filtering; the
    // key must come out the same at every arrival for a remembered choice to match.
    return AudioInterfaceTakeover::keyOf (d.getVendorId(), d.getProductId(), d.getPropertyText(), d.getUid());
}

void UsbDeviceManager::handleHeldDevice (UacLib::UsbDeviceHandle* device)
{
    const auto key = getTakeoverKey (device);

    // Taking is tried only when the policy or a remembered choice allows it. If it then fails,
    // asks is false as well, so the device is published with takingFailed and the user gets no
    // question.
    if (takeover.takesWithoutAsking (key) && takeAudioControl (device))
    {
        createAndInitialiseUacInterface (device);
        return;
    }

    const auto asks = takeover.asks (key);
    publishBare (device, asks ? BareReason::userMayTake
                              : AudioInterfaceTakeover::getPolicy() == AudioInterfaceTakeover::Policy::never ? BareReason::settingSaysNever
                                                                                                          : BareReason::takingFailed);

    // Asked only after publishBare has put the device into heldDevices, where the answer looks it
    // up.
    if (asks)
        askToTake (device);
}

bool UsbDeviceManager::takeAudioControl (UacLib::UsbDeviceHandle* device)
{
    const auto uid = getUacUid (device);
    const auto status = usbDevices->getDriver().takeAudioControlInterface (device->getDevice().getDriverHandle());

    if (status != TSTATUS_SUCCESS)
    {
        writeLogLine ("Could not take the audio-control interface of " + uid + " from the system's audio driver: "
                      + usbDevices->getDriver().getStatusCodeString (status));
        return false;
    }

    writeLogLine ("Took the audio-control interface of " + uid + " from the system's audio driver: its USB audio stops meanwhile");
    // Noted so that the destructor knows which devices to give back; removeDevice forgets an
    // unplugged one.
    takenDevices[uid] = device;
    return true;
}

void UsbDeviceManager::returnAudioControl (UacLib::UsbDeviceHandle* device)
{
    auto& d = device->getDevice();
    const auto& driver = usbDevices->getDriver();
    auto handle = d.getDriverHandle();

    // A device closed already is reached through a handle of its own for this.
    const bool temporary = handle == UacLib::UsbDeviceImplBase::noDriverHandle;

    // The destructor closes the interfaces before it calls this, so the device may have no driver
    // handle left. If it cannot be opened again, nothing is given back.
    if (temporary && driver.openDeviceByIndex (d.getDeviceIndex(), handle) != TSTATUS_SUCCESS)
        return;

    if (driver.returnAudioControlInterface (handle) == TSTATUS_SUCCESS)
        writeLogLine ("Gave the audio-control interface of " + d.getUid() + " back to the system's audio driver");

    // Only a handle opened here is closed here; one that belongs to the device stays open.
    if (temporary)
        driver.closeDevice (handle);
}

juce::String UsbDeviceManager::shownUid (const juce::String& uid)
{
    // It holds the device's serial number: the device's own text, shown by every client.
    return maronel::network::cleanPeerText (uid);
}

void UsbDeviceManager::publishBare (UacLib::UsbDeviceHandle* device, BareReason why)
{
    const auto& d = device->getDevice();
    const auto uid = d.getUid();
    const auto texts = shownTextsOf (d);

    // The two maps wait for different things: a device held by a program is polled by the retry
    // timer, one held by the system's audio driver stays until the user acts or it is unplugged.
    if (why == BareReason::heldByOtherProgram)
    {
        programHeldDevices[uid] = device;
        startHeldRetry();
    }
    else
    {
        heldDevices[uid] = device;
    }

    std::function<void()> askAgain;

    // Answered on the message thread, where the manager may be gone by then.
    if (why == BareReason::userMayTake)
        askAgain = [weak = self, uid]
        {
            // Looks the device up by uid, since it may have been unplugged since the line was
            // made, and shows no second question while one is open.
            if (auto* manager = *weak)
                if (const auto held = manager->heldDevices.find (uid); held != manager->heldDevices.end() && manager->questions.count (uid) == 0)
                    manager->askToTake (held->second);
        };

    const auto line = addBareNode (uid, texts, d.getProductId(), (uint16_t) d.getReleaseNumber(), why, std::move (askAgain));

    writeLogLine ("Published " + d.getProductName() + " " + uid + " without its controls: "
                  + (why == BareReason::heldByOtherProgram ? "another program holds" : "the system's audio driver holds")
                  + " its audio-control interface. Tray menu: " + line);
}

void UsbDeviceManager::publishBare (MaronelDevices::MaronelDevice* device)
{
    const auto uid = getVendorUid (device);
    const ShownTexts texts { maronel::network::cleanPeerName (device->getProductName()),
                             maronel::network::cleanPeerName (device->getSerialNumber()) };

    programHeldVendorDevices[uid] = device;
    startHeldRetry();

    // No action is passed, so the tray line is disabled: the user can only close the other
    // program.
    const auto line = addBareNode (uid, texts, device->getIds().second, device->getReleaseNumber(), BareReason::heldByOtherProgram, {});
    writeLogLine ("Published " + juce::String (device->getProductName()) + " " + uid
                  + " without its controls: another program holds its vendor interface. Tray menu: " + line);
}

juce::String UsbDeviceManager::addBareNode (const juce::String& uid, const ShownTexts& texts, uint32_t productId, uint16_t releaseNumber,
                                            BareReason why, std::function<void()> askAgain)
{
    auto node = std::make_unique<shared::Device>();
    auto& tree = node->tree;
    tree.setProperty (treeIds::name, texts.productName, nullptr);
    tree.setProperty (treeIds::uid, shownUid (uid), nullptr);
    tree.setProperty (treeIds::pid, (int) (productId & 0xffff), nullptr);
    tree.setProperty (treeIds::version, formatReleaseNumber (releaseNumber), nullptr);
    tree.setProperty (audioControlHeldId, true, nullptr);

    // Tells the two causes apart for readers of the tree: audioControlHeld alone means the
    // system's audio driver has the interface.
    if (why == BareReason::heldByOtherProgram)
        tree.setProperty (treeIds::heldByOtherProgram, true, nullptr);

    assignDeviceKey (node.get());
    addDevice (std::move (node));

    const auto line = describeUncontrolled (texts.productName, texts.serialNumber, why);
    // Keeps one tray line per uid; an older one leaves the host's menu before the new one is
    // added.
    removeUncontrolledLine (uid);
    auto& lines = uncontrolledLines[uid];
    lines.push_back (std::make_unique<UncontrolledDeviceLine> (line, std::move (askAgain)));
    DeviceServerHost::get().addMenuItems (lines);
    return line;
}

void UsbDeviceManager::removeBareNode (const juce::String& uid)
{
    // Leaves the held-device maps alone: the callers erase their own entry before they come here.
    removeUncontrolledLine (uid);

    // The bare node makes way for the device's own.
    if (auto* node = findDeviceByUid (uid))
        shared::DeviceManager::removeDevice (node);
}

void UsbDeviceManager::startHeldRetry()
{
    // A running timer is left alone, because starting it again would reset its countdown and each
    // newly held device would delay the others.
    if (! heldRetry.isTimerRunning())
        heldRetry.startTimer (heldRetryMs);
}

void UsbDeviceManager::noteVendorRefusal (MaronelDevices::MaronelDevice* device, bool refused)
{
    const auto uid = getVendorUid (device);

    // Only a change goes further, so a device refused at every retry is logged and reported once.
    if (refused == (refusedVendorDevices.count (uid) > 0))
        return;

    if (refused)
    {
        const auto port = vendorDeviceWatcher != nullptr ? juce::String (vendorDeviceWatcher->getPort (device)) : juce::String();
        refusedVendorDevices[uid] = { port, TSTATUS_ACCESS_DENIED, device->getIds().second };
        writeLogLine ("Refused device at " + port + ": the system does not let this user open it (is the udev rule for the maker's devices installed?)");
    }
    else
    {
        refusedVendorDevices.erase (uid);
    }

    if (refusedVendorDevicesChanged != nullptr)
        refusedVendorDevicesChanged();
}

std::vector<UacLib::UsbAudioDriver::RefusedDevice> UsbDeviceManager::getRefusedVendorDevices() const
{
    std::vector<UacLib::UsbAudioDriver::RefusedDevice> list;

    for (const auto& [uid, device] : refusedVendorDevices)
        list.push_back (device);

    // The map is ordered by uid, while the list is handed out ordered by location.
    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.location < b.location; });
    return list;
}

void UsbDeviceManager::setRefusedVendorDevicesCallback (std::function<void()> callback)
{
    // Called on later changes only; refusals noted before this are read with
    // getRefusedVendorDevices. An empty callback turns the reports off.
    refusedVendorDevicesChanged = std::move (callback);
}

void UsbDeviceManager::removeUncontrolledLine (const juce::String& uid)
{
    // A uid without a line is no error, so callers need not check first.
    if (const auto found = uncontrolledLines.find (uid); found != uncontrolledLines.end())
    {
        DeviceServerHost::get().removeMenuItems (found->second);
        uncontrolledLines.erase (found);
    }
}

void UsbDeviceManager::askToTake (UacLib::UsbDeviceHandle* device)
{
    const auto& d = device->getDevice();
    const auto uid = d.getUid();
    const auto texts = shownTextsOf (d);

    // Answered later, on the message thread: the alert goes with its answer.
    questions[uid] = DeviceServerHost::get().showAlert (AudioInterfaceTakeover::makeQuestion (texts.productName, texts.serialNumber),
                                                       [this, uid] (int result)
    {
        // Posted rather than done at once, because erasing the question lets go of the alert whose
        // callback is still running.
        postToMessageThread ([uid, result] (UsbDeviceManager& manager)
        {
            manager.questions.erase (uid);

            // The device then stays published bare, and its tray line can bring the question up
            // again.
            if (result != AudioInterfaceTakeover::takeButton)
                return;

            // Comes before takeHeldDevice, which erases the entry the key is made from. The choice
            // is therefore remembered even if taking the interface fails.
            if (const auto held = manager.heldDevices.find (uid); held != manager.heldDevices.end())
                manager.takeover.remember (manager.getTakeoverKey (held->second));

            manager.takeHeldDevice (uid);
        });
    });
}

void UsbDeviceManager::takeHeldDevice (const juce::String& uid)
{
    const auto held = heldDevices.find (uid);

    // The device may have been unplugged between the question and its answer.
    if (held == heldDevices.end())
        return;

    auto* device = held->second;
    heldDevices.erase (held);
    // The bare node goes first in both cases. On failure a new one is published with takingFailed,
    // whose tray line has no action.
    removeBareNode (uid);

    if (takeAudioControl (device))
        createAndInitialiseUacInterface (device);
    else
        publishBare (device, BareReason::takingFailed);
}

void UsbDeviceManager::createAndInitialiseInterface (MaronelDevices::MaronelDevice* device)
{
    const auto [vendorId, productId] = device->getIds();
    const auto uid = getVendorUid (device);
    const auto& creators = getVendorInterfaceCreators();
    const auto creator = creators.find (makeKey (vendorId, productId, DeviceKind::vendorRequest));

    if (creator == creators.end() || interfaces.count (uid) > 0)
        return;

    // An exception from the creator passes through to timerCallback or retryHeldByOtherProgram,
    // which both catch it.
    if (auto deviceInterface = creator->second (device, makeErrorCallback (uid)))
        addInitialisedDevice (std::move (deviceInterface), uid);
}

void UsbDeviceManager::addInitialisedDevice (std::unique_ptr<DeviceInterface> deviceInterface, const juce::String& uid)
{
    // The interface names itself after the device's product name as the device gave it.
    const auto name = maronel::network::cleanPeerName (deviceInterface->getName());
    auto device = std::make_unique<shared::Device>();
    auto& tree = device->tree;
    tree.setProperty (treeIds::name, name, nullptr);
    tree.setProperty (treeIds::uid, shownUid (uid), nullptr);
    tree.setProperty (treeIds::pid, (int) (deviceInterface->getUsbIds() & 0xffff), nullptr);
    tree.setProperty (treeIds::version, formatReleaseNumber (deviceInterface->getReleaseNumber()), nullptr);
    tree.setProperty (minVersionId, deviceInterface->getRequiredFirmwareVersion(), nullptr);
    assignDeviceKey (device.get());

    // The interface gets the node while it is still unpublished, so listeners first see it after
    // init. Moving the unique_ptr into addDevice later does not change the node's address.
    deviceInterface->init (*device, commandManager, broadcaster);

    // Stored before the node is published, so a listener that looks the device up finds its interface.
    interfaces[uid] = std::move (deviceInterface);
    addDevice (std::move (device));
    writeLogLine ("Initialised device: " + name);
}

void UsbDeviceManager::removeDevice (const juce::String& uid)
{
    if (uid.isEmpty())
        return;

    // A device gone has nothing left to give back, nor to ask about.
    heldDevices.erase (uid);
    programHeldDevices.erase (uid);
    programHeldVendorDevices.erase (uid);
    takenDevices.erase (uid);
    questions.erase (uid);
    removeUncontrolledLine (uid);

    // The interface goes first, with its models, timers, meters and tray entries.
    if (auto found = interfaces.find (uid); found != interfaces.end())
    {
        // Taken out of the map before it is destroyed, so a lookup by uid during its teardown
        // finds nothing instead of a half-destroyed interface.
        auto doomed = std::move (found->second);
        interfaces.erase (found);
        doomed.reset();
    }

    // Withdrawn once: the node, its listeners' copies and its commands go together.
    if (auto* device = findDeviceByUid (uid))
        shared::DeviceManager::removeDevice (device);

    // A refused device may never have had a node or an interface, so its entry is checked on its
    // own, and the callback runs only if there was one.
    if (refusedVendorDevices.erase (uid) > 0 && refusedVendorDevicesChanged != nullptr)
        refusedVendorDevicesChanged();
}

UsbDeviceManager::ErrorCallback UsbDeviceManager::makeErrorCallback (const juce::String& uid)
{
    // Runs on whatever thread caught the error: it logs there and touches the manager only on the
    // message thread, through the flag that dies with it.
    return [uid, weak = self] (MaronelDevices::MaronelDevice* device, const std::exception& error)
    {
        const juce::String productName (device != nullptr ? device->getProductName() : std::string());
        writeLogLine ("Exception caught from " + productName + " device: " + error.what());

        if (device == nullptr)
            return;

        juce::MessageManager::callAsync ([uid, weak]
        {
            // Looked up by uid on the message thread, as the device may have been removed since
            // the error. The interface is only stopped; it and its node stay until the device is
            // removed.
            if (auto* manager = *weak)
                if (auto* deviceInterface = manager->getInterface (uid))
                    deviceInterface->stop();
        });
    };
}
