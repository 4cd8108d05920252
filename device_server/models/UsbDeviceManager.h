#pragma once

#include "device_server/models/AudioInterfaceTakeover.h"
#include "device_server/models/common/DeviceInterface.h"
#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "shared/model/devices/DeviceManager.h"
#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <compare>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Turns connected USB devices into published device nodes.

    It hears of Audio Class devices from UacLib::UsbDevices and of vendor-request devices from their
    watcher, waits a while (startDelayMs for Audio Class devices reported by start, arrivalDelayMs
    for every other arrival and after a failed open), opens the device, creates the interface its
    ids name in a creator table, builds the "Device" node

        "Device" {"name", "uid", "pid", "version", "minVersion", "key"}

    lets the interface fill it, and publishes it to the listeners of its DeviceManager base. One
    device is created per timer tick, the newest waiting one first. When a device leaves, its
    interface is destroyed (taking its tray entries with it), its node is withdrawn and its commands
    are forgotten.

    What a device says of itself (product name, serial number, and the serial number inside a uid) is
    taken as it comes: the names in its node, its tray line and its question are cleaned as peers' names
    are, and every log line is written through maronel::network::escapeForLog, so that no device text
    breaks a line, forges one or outgrows its place.

    A device is known by its uid (the driver's instance id, or the vendor-request watcher's
    bus × 256 + port in decimal): one that is waiting or published already is not taken again, however
    often it is reported. Message thread only; the watcher's thread only posts to it.

    An Audio Class device whose audio-control interface the system's audio driver holds (the driver
    library says so) is published bare, its node without an interface and marked "audioControlHeld",
    unless its interface is to be taken (AudioInterfaceTakeover): always, or for a device the user
    chose it for; when asked, the user is asked through the host's alert, and choosing to take it
    publishes the device in full. While a device is bare, a line of the tray menu names it and says why
    it is not controlled; where the user may still take it, choosing the line asks again. An interface
    taken is given back when the device goes or the manager.

    An Audio Class device whose audio-control interface another program holds is published bare too,
    marked "heldByOtherProgram", with a tray line that says so; nothing is read from it or written to it
    (no values, no refusals) until it is free: it is looked at again every heldRetryMs, and once free its
    bare node makes way for the device in full. A vendor-request device (the TAVRA Mini) whose vendor
    interface another program holds is published and looked at again the same way; one the system does
    not let this user open is listed by getRefusedVendorDevices, with its port, until an open succeeds.
*/
class UsbDeviceManager : public shared::DeviceManager,
                         private UacLib::UsbDevices::Listener,
                         private maronel::network::MessageThreadTimer
{
public:
    /** The key of the creator tables: (vendor id × 65536 + product id, how the device is reached). */
    struct InterfaceKey
    {
        int32_t usbId = 0;
        DeviceKind kind = DeviceKind::audioClass;

        auto operator<=> (const InterfaceKey&) const = default;
    };

    using ErrorCallback = std::function<void (MaronelDevices::MaronelDevice*, const std::exception&)>;
    using UacCreator = std::function<std::unique_ptr<DeviceInterface> (UacLib::UsbDeviceHandle*)>;
    using VendorCreator = std::function<std::unique_ptr<DeviceInterface> (MaronelDevices::MaronelDevice*, ErrorCallback)>;

    /** The creators of the Audio Class interfaces; each product registers its rows before the first
        device can arrive (see registerProductInterfaces).
    */
    static std::map<InterfaceKey, UacCreator>& getUacInterfaceCreators();

    /** The creators of the vendor-request interfaces. */
    static std::map<InterfaceKey, VendorCreator>& getVendorInterfaceCreators();

    static InterfaceKey makeKey (uint32_t vendorId, uint32_t productId, DeviceKind kind);

    /** True when either table holds the key. */
    static bool isSupportedDevice (InterfaceKey key);

    /** The firmware version text of a release number: "major.minor.sub" of bits 8-15, 4-7 and 0-3. */
    static juce::String formatReleaseNumber (uint16_t releaseNumber);

    struct Settings
    {
        /** The Audio Class device list; null takes the process's (UacLib::UsbDevices::getInstance). */
        UacLib::UsbDevices* usbDevices = nullptr;

        /** Whether to start the vendor-request watcher. */
        bool watchVendorDevices = true;

        int startDelayMs = 50;
        int arrivalDelayMs = 3000;

        /** Where the devices whose audio-control interface the user chose to take are remembered; empty:
            the user's own file. */
        juce::File audioInterfaceChoices;
    };

    UsbDeviceManager (maronel::network::NetworkController& controller, shared::CommandManager* commandManager);
    UsbDeviceManager (maronel::network::NetworkController& controller, shared::CommandManager* commandManager,
                      const Settings& settings);

    /** Closes and destroys every interface; the nodes are not withdrawn. */
    ~UsbDeviceManager() override;

    /** Takes the Audio Class devices present now; from here on arrivals wait arrivalDelayMs. */
    void start() override;

    /** The interface of a published device, or null. */
    DeviceInterface* getInterface (const juce::String& uid) const;

    /** Whether the device is published bare: the system's audio driver holds its audio-control interface. */
    bool isHeldBySystemAudio (const juce::String& uid) const  { return heldDevices.count (uid) > 0; }

    /** The node property that marks a device published bare. */
    static const juce::Identifier audioControlHeldId;

    /** How often a device another program holds is looked at again. */
    static constexpr int heldRetryMs = 1000;

    /** The tray-menu line of a device published bare: its name, serial number and why it is not
        controlled; choosing it asks the user again when `onChosen` is set (else the line is greyed).
    */
    class UncontrolledDeviceLine : public MenuItem
    {
    public:
        UncontrolledDeviceLine (const juce::String& text, std::function<void()> onChosen);

        void addItems (juce::PopupMenu& menu) override;

        const juce::String text;

    private:
        std::function<void()> onChosen;
    };

    /** The line's text for a device ("TAVRA", its serial number) and why it is bare. */
    enum class BareReason { userMayTake, settingSaysNever, takingFailed, heldByOtherProgram };
    static juce::String describeUncontrolled (const juce::String& productName, const juce::String& serialNumber, BareReason why);

    /** The vendor-request devices the system does not let this user open, by port (their reason
        TSTATUS_ACCESS_DENIED), as UsbDevices lists the Audio Class devices its driver is refused. */
    std::vector<UacLib::UsbAudioDriver::RefusedDevice> getRefusedVendorDevices() const;

    /** Called on the message thread whenever getRefusedVendorDevices changes. */
    void setRefusedVendorDevicesCallback (std::function<void()> callback);

    /** The number of devices waiting for creation. */
    size_t getNumPendingDevices() const noexcept { return pendingUacDevices.size() + pendingVendorDevices.size(); }

    // Reports of the vendor-request watcher, run on the message thread.
    void maronelDeviceAdded (MaronelDevices::MaronelDevice* device);
    void maronelDeviceRemoved (MaronelDevices::MaronelDevice* device);

    /** The error callback handed to a vendor-request interface: it logs the error (on the calling
        thread) and stops that interface on the message thread; its node stays published.
    */
    ErrorCallback makeErrorCallback (const juce::String& uid);

private:
    void usbDeviceAdded (UacLib::UsbDeviceHandle* device) override;
    void usbDeviceRemoved (UacLib::UsbDeviceHandle* device) override;
    void timerCallback() override;

    /** A device's own texts as the tree, the tray menu and alerts show them, cleaned where they are read
        (maronel::network::cleanPeerName); log lines carry them escaped instead (escapeForLog).
    */
    struct ShownTexts
    {
        juce::String productName, serialNumber;
    };

    static ShownTexts shownTextsOf (const UacLib::UsbDeviceImplBase& device);

    /** The uid as the tree shows it, cleaned as the texts are (maronel::network::cleanPeerText); the
        server keeps the uid as the driver gives it for its own look-ups.
    */
    static juce::String shownUid (const juce::String& uid);

    void createAndInitialiseUacInterface (UacLib::UsbDeviceHandle* device);

    /** Whether the system's audio driver holds the device's audio-control interface now. */
    bool isAudioControlHeld (UacLib::UsbDeviceHandle* device) const;

    /** Whether another program holds it now. */
    bool isHeldByOtherProgram (UacLib::UsbDeviceHandle* device) const;

    /** A device free to control: taken or asked about when the system's audio driver holds it, else created. */
    void controlOrHold (UacLib::UsbDeviceHandle* device);

    /** The devices another program held, looked at again: those now free are published in full. */
    void retryHeldByOtherProgram();
    juce::String getTakeoverKey (UacLib::UsbDeviceHandle* device) const;

    /** A held device: taken and created, or published bare (and asked about). */
    void handleHeldDevice (UacLib::UsbDeviceHandle* device);
    bool takeAudioControl (UacLib::UsbDeviceHandle* device);
    void returnAudioControl (UacLib::UsbDeviceHandle* device);
    void publishBare (UacLib::UsbDeviceHandle* device, BareReason why);

    /** A vendor-request device whose interface another program holds, published bare until it is free. */
    void publishBare (MaronelDevices::MaronelDevice* device);

    /** The bare node and its tray line; returns the line's text. */
    juce::String addBareNode (const juce::String& uid, const ShownTexts& texts, uint32_t productId, uint16_t releaseNumber,
                              BareReason why, std::function<void()> askAgain);
    void removeBareNode (const juce::String& uid);
    void startHeldRetry();
    void noteVendorRefusal (MaronelDevices::MaronelDevice* device, bool refused);
    void removeUncontrolledLine (const juce::String& uid);
    void askToTake (UacLib::UsbDeviceHandle* device);
    void takeHeldDevice (const juce::String& uid);
    void createAndInitialiseInterface (MaronelDevices::MaronelDevice* device);
    void addInitialisedDevice (std::unique_ptr<DeviceInterface> deviceInterface, const juce::String& uid);
    void removeDevice (const juce::String& uid);

    /** Waiting for creation or published already. */
    bool isTaken (const juce::String& uid) const;
    juce::String getVendorUid (MaronelDevices::MaronelDevice* device) const;
    void startWaiting();

    /** The next tick, and each after it, that long from now and never sooner. */
    void waitFor (int milliseconds);

    /** Runs the call on the message thread unless this manager is gone by then. */
    void postToMessageThread (std::function<void (UsbDeviceManager&)> call);

    const Settings settings;
    bool started = false;
    int tickPeriodMs = 0;
    juce::uint32 nextTickDue = 0;
    std::vector<UacLib::UsbDeviceHandle*> pendingUacDevices;
    std::vector<MaronelDevices::MaronelDevice*> pendingVendorDevices;
    UacLib::UsbDevices* usbDevices = nullptr;
    std::unique_ptr<MaronelDevices::MaronelUsbDeviceWatcher> vendorDeviceWatcher;
    std::map<juce::String, std::unique_ptr<DeviceInterface>> interfaces;
    AudioInterfaceTakeover takeover;
    std::map<juce::String, UacLib::UsbDeviceHandle*> heldDevices;   // published bare
    std::map<juce::String, UacLib::UsbDeviceHandle*> programHeldDevices; // published bare until the other program lets go
    std::map<juce::String, MaronelDevices::MaronelDevice*> programHeldVendorDevices; // the same, of the vendor-request devices
    std::map<juce::String, UacLib::UsbAudioDriver::RefusedDevice> refusedVendorDevices;
    std::function<void()> refusedVendorDevicesChanged;

    struct HeldRetry : maronel::network::MessageThreadTimer
    {
        explicit HeldRetry (UsbDeviceManager& m) : manager (m) {}
        void timerCallback() override   { manager.retryHeldByOtherProgram(); }
        UsbDeviceManager& manager;
    };

    HeldRetry heldRetry { *this };
    std::map<juce::String, UacLib::UsbDeviceHandle*> takenDevices;  // to give back
    std::map<juce::String, std::unique_ptr<DeviceServerHost::ShownAlert>> questions;
    std::map<juce::String, MenuItems> uncontrolledLines;                  // in the tray while bare
    std::shared_ptr<UsbDeviceManager*> self = std::make_shared<UsbDeviceManager*> (this);

    JUCE_DECLARE_NON_COPYABLE (UsbDeviceManager)
};
