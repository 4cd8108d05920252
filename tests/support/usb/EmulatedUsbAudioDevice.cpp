/*
 * Makes a device of the simulated audio driver answer as a USB device on the emulated bus.
 * Construction copies the driver's properties, strings and configuration descriptor; later
 * descriptor requests are served from these copies, audio-control requests go on to the driver by
 * its handle, and DFU requests go to the DFU function. After a DFU request or a port reset, a
 * pending switch of modes is queued at the bus, which asks for the descriptors again when it
 * attaches the device anew. One mutex guards the DFU function, the audio driver's cards and the
 * injected failures.
 */
#include "tests/support/usb/EmulatedUsbAudioDevice.h"

#include "platform/usbaudio_linux/AudioClassConfiguration.h"
#include "platform/usbaudio_sim/HexBytes.h"
#include "platform/usbdfu/DfuFunctionalDescriptor.h"
#include "shared/bytes/LittleEndian.h"

#include <cstring>

namespace tavra::test
{
    namespace
    {
        constexpr std::uint32_t requestTimeoutMs = 1000;
        constexpr std::uint8_t getDescriptor = 6, deviceType = 1, configurationType = 2, stringType = 3;

        // The vector grows first and the address is taken afterwards, since growing may move its
        // bytes. The low byte comes first: 0x0102 is appended as 02 01.
        void append16 (std::vector<std::uint8_t>& out, std::uint16_t value)
        {
            out.resize (out.size() + 2);
            tavra::littleEndian::put (out.data() + out.size() - 2, value);
        }

        // Copies up to the terminating zero, so the result no longer depends on the String's own
        // storage.
        std::u16string toUtf16 (const juce::String& text)
        {
            return std::u16string (reinterpret_cast<const char16_t*> (text.toUTF16().getAddress()));
        }

        std::u16string fromRecord (const char16_t* text, std::size_t capacity)
        {
            return toUtf16 (UacLib::UsbAudioDriver::textFromUtf16 (text, capacity));
        }

        /** What usbfs reports for a request the simulated device refused. */
        int errnoOf (TUsbAudioStatus status)
        {
            switch (status)
            {
                case TSTATUS_REQUEST_STALLED:       return -EPIPE;
                case TSTATUS_DEVICE_DISCONNECTED:   return -ENODEV;
                // Not an errno for the client: the bus keeps such a URB pending until the client
                // discards it or the device departs.
                case TSTATUS_TIMEOUT:               return EmulatedUsbDevice::noAnswer;
                default:                            return -EPROTO;
            }
        }

        /** The emulated device's own product id in DFU mode: another than in its application, as a boot loader
            may have; the updater finds it by its product string. */
        std::uint16_t dfuModeProductOf (std::uint16_t productId)
        {
            // Sets bit 12 and keeps the others: 0x0203 becomes 0x1203.
            return static_cast<std::uint16_t> (productId | 0x1000);
        }
    }

    std::shared_ptr<EmulatedUsbAudioDevice> EmulatedUsbAudioDevice::plug (EmulatedUsbBus& bus, SimulatedDeviceMachine& machine,
                                                                         const std::string& sysName, std::uint8_t devnum,
                                                                         Settings settings)
    {
        // The default follows the port, so devices at different ports get different ids: port 1-2
        // gives USB\EMULATED\1-2.
        if (settings.instanceId.empty())
            settings.instanceId = "USB\\EMULATED\\" + sysName;

        // The machine comes first because the constructor reads everything through this handle.
        // When it refuses, nothing has reached the bus yet.
        const auto handle = machine.plug (settings.description, settings.instanceId);

        if (handle == 0)
            return nullptr;

        auto device = std::make_shared<EmulatedUsbAudioDevice> (bus, machine, sysName, handle, std::move (settings));
        // Last, because the bus asks for the descriptors and announces the device at once; a
        // client may send requests from then on.
        bus.plug (sysName, devnum, device);
        return device;
    }

    EmulatedUsbAudioDevice::EmulatedUsbAudioDevice (EmulatedUsbBus& b, SimulatedDeviceMachine& m, std::string name,
                                                    TUsbAudioHandle h, Settings s)
        : bus (b), machine (m), sysName (std::move (name)), handle (h), settings (std::move (s))
    {
        const auto& driver = machine.getDriver();
        driver.getDeviceProperties (handle, properties);

        juce::MemoryBlock descriptor;

        // If the driver has no descriptor to give, the configuration stays empty and
        // addStreamingInterfaces leaves it so.
        if (driver.getUsbConfigDescriptor (handle, descriptor) == TSTATUS_SUCCESS)
            configuration.assign (static_cast<const std::uint8_t*> (descriptor.getData()),
                                  static_cast<const std::uint8_t*> (descriptor.getData()) + descriptor.getSize());

        // Every string the description has, under its own index; the device descriptor's texts find theirs.
        for (int index = 1; index < 256; ++index)
        {
            juce::String text;

            // Index 0 is left out because it stands for the language table, which answerStandard
            // supplies. An index without a string stays free for stringIndexOf.
            if (driver.getUsbStringDescriptorString (handle, (std::uint8_t) index, 0, text) == TSTATUS_SUCCESS)
                strings[(std::uint8_t) index] = toUtf16 (text);
        }

        // These lookups need the loaded strings: a text the description already has keeps its
        // index, and another one is added to the table.
        manufacturerIndex = stringIndexOf (fromRecord (properties.manufacturerString, TUSBAUDIO_MAX_STRING_CHARS));
        productIndex = stringIndexOf (fromRecord (properties.productString, TUSBAUDIO_MAX_STRING_CHARS));
        serialIndex = stringIndexOf (settings.serialNumber.empty() ? fromRecord (properties.serialNumberString, TUSBAUDIO_MAX_STRING_CHARS)
                                                                   : toUtf16 (juce::String (settings.serialNumber)));
        bootLoaderNameIndex = stringIndexOf (u"Boot loader");

        // Before the parsing below, so that the added interfaces are found like the description's
        // own.
        addStreamingInterfaces (settings.streamingInterfaces);

        const auto parsed = usbaudiolinux::AudioClassConfiguration::parse (configuration.data(), configuration.size());
        audioControlInterface = parsed.audioControlInterface;
        streamingInterfaces = parsed.streamingInterfaces;

        // Nothing can have been claimed through usbfs yet, as the device is not on the bus; hence
        // the empty set.
        if (settings.audioDriverBound)
            probeAudioDriver ({});

        if (parsed.dfu.has_value())
        {
            std::uint8_t functional[DfuFunctionalDescriptor::size] {};
            int copied = 0;
            DfuFunctionalDescriptor::find (configuration.data(), (int) configuration.size(), functional, copied);
            // Transfer size and attributes come from the description's own functional descriptor.
            // The other settings keep their defaults, so the function starts in the application.
            const auto fields = DfuFunctionalDescriptor::fromBytes (functional, copied, true);

            EmulatedDfuFunction::Settings dfuSettings;
            dfuSettings.transferSize = fields.wTransferSize;
            dfuSettings.attributes = fields.bmAttributes;
            dfu = std::make_unique<EmulatedDfuFunction> (dfuSettings);
            dfuInterface = parsed.dfu->interfaceNumber;
            dfuProductId = dfuModeProductOf ((std::uint16_t) properties.usbProductId);
        }
    }

    // Each streaming interface: alternate setting 0 without bandwidth, 1 with an isochronous endpoint (the
    // first plays, the others record).
    void EmulatedUsbAudioDevice::addStreamingInterfaces (int count)
    {
        // A configuration header has 9 bytes; with fewer there is no interface count or total
        // length to correct.
        if (count <= 0 || configuration.size() < 9)
            return;

        // Byte 4 of the header is the number of interfaces. New numbers go on from it, which
        // presumes that the description counts its interfaces from 0 without gaps: with 2 present,
        // the added ones are 2 and 3.
        const auto first = static_cast<std::uint8_t> (configuration[4]);

        for (int i = 0; i < count; ++i)
        {
            const auto number = static_cast<std::uint8_t> (first + i);
            // Bit 7 marks an endpoint towards the host. The first interface gets 0x01 (out), the
            // second 0x82 and the third 0x83 (both in).
            const auto endpoint = static_cast<std::uint8_t> (i == 0 ? 0x01 : 0x80 | (i + 1));
            configuration.insert (configuration.end(), { 9, 4, number, 0, 0, 1, 2, 0x20, 0,
                                                         9, 4, number, 1, 1, 1, 2, 0x20, 0,
                                                         7, 5, endpoint, 0x05, 0x00, 0x02, 1 });
        }

        // The header must match what was appended, since a reader goes by its count and total
        // length. Each interface added 9 + 9 + 7 = 25 bytes, so 100 bytes and 2 new interfaces
        // make 150.
        configuration[4] = static_cast<std::uint8_t> (first + count);
        tavra::littleEndian::put (configuration.data() + 2, static_cast<std::uint16_t> (configuration.size()));
    }

    // Gives the index under which a text can be requested, adding the text if need be. An empty
    // text gives 0, which in a descriptor means "no string"; so does a table with all 255 indexes
    // taken.
    std::uint8_t EmulatedUsbAudioDevice::stringIndexOf (const std::u16string& text)
    {
        if (text.empty())
            return 0;

        for (const auto& [index, known] : strings)
            if (known == text)
                return index;

        // Searched from the top, away from the low indexes: with both free, the first new text
        // gets 255 and the next 254.
        for (int index = 255; index > 0; --index)
        {
            if (strings.count ((std::uint8_t) index) == 0)
            {
                strings[(std::uint8_t) index] = text;
                return (std::uint8_t) index;
            }
        }

        return 0;
    }

    void EmulatedUsbAudioDevice::unplug()
    {
        {
            const std::lock_guard<std::mutex> l (lock);

            if (unplugged)
                return;

            // The flag makes a second call do nothing. The lock ends here, before the bus is
            // called: the bus holds its own lock while it asks a device for its descriptors, so
            // taking the two in the opposite order could deadlock.
            unplugged = true;
        }

        // Taken off the bus already with others at once (a hub unplugged), it leaves the machine only.
        if (! bus.getDeviceNode (sysName).empty())
            bus.unplug (sysName);

        machine.unplug (settings.instanceId);
    }

    usbaudiosim::Reply EmulatedUsbAudioDevice::command (const std::string& name, const std::string& rest) const
    {
        // The id is put in quotes: a name "x" with the rest "1 2" becomes x "USB\EMULATED\1-2" 1
        // 2.
        return machine.execute (name + " \"" + settings.instanceId + "\"" + (rest.empty() ? "" : " " + rest));
    }

    bool EmulatedUsbAudioDevice::isAudioDriverBound() const
    {
        const std::lock_guard<std::mutex> l (lock);

        if (liveCard == 0 || (dfu != nullptr && dfu->isInDfuMode()))
            return false;

        // An interface may still belong to an ended card. If interfaces 0 and 1 are in card 1 and
        // only 0 is released and connected again, 0 is in card 2 while 1 stays in card 1, so the
        // answer is false.
        for (const auto number : getAudioInterfaces())
            if (const auto found = audioDriverCards.find (number); found == audioDriverCards.end() || found->second != liveCard)
                return false;

        return true;
    }

    // Takes no lock: the members it reads do not change after construction, and isAudioDriverBound
    // calls it with the mutex held, which cannot be locked twice.
    std::vector<unsigned int> EmulatedUsbAudioDevice::getAudioInterfaces() const
    {
        std::vector<unsigned int> numbers;

        if (audioControlInterface.has_value())
            numbers.push_back (*audioControlInterface);

        numbers.insert (numbers.end(), streamingInterfaces.begin(), streamingInterfaces.end());
        return numbers;
    }

    void EmulatedUsbAudioDevice::failAudioControlRequests (int error)
    {
        const std::lock_guard<std::mutex> l (lock);
        // Returned unchanged as the result of the request, so it has to be negative; the bus takes
        // a positive result for a length.
        audioControlFailure = error;
    }

    int EmulatedUsbAudioDevice::getAudioDriverDisconnects() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return audioDriverDisconnects;
    }

    bool EmulatedUsbAudioDevice::isInDfuMode() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return dfu != nullptr && dfu->isInDfuMode();
    }

    std::vector<EmulatedDfuFunction::Block> EmulatedUsbAudioDevice::getDfuBlocks() const
    {
        const std::lock_guard<std::mutex> l (lock);
        // A copy made under the lock, so a caller can look through it while a download goes on.
        // Without a DFU function it is empty.
        return dfu != nullptr ? dfu->getBlocks() : std::vector<EmulatedDfuFunction::Block>();
    }

    void EmulatedUsbAudioDevice::failDescriptorRequests (int count)
    {
        const std::lock_guard<std::mutex> l (lock);
        descriptorFailures = count;
    }

    void EmulatedUsbAudioDevice::failDfuAfterBlock (std::uint16_t blockNumber, std::uint8_t status)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (dfu != nullptr)
            dfu->failAfterBlock (blockNumber, status);
    }

    //==============================================================================
    std::vector<std::uint8_t> EmulatedUsbAudioDevice::getDeviceDescriptor() const
    {
        // Built afresh for each request because the product id follows the mode. The parts add up
        // to the 18 bytes (0x12) that the first byte announces: 8, three ids of 2, and 4.
        const auto dfuMode = dfu != nullptr && dfu->isInDfuMode();
        std::vector<std::uint8_t> device { 0x12, deviceType, 0x00, 0x02, 0x00, 0x00, 0x00, 64 };
        append16 (device, settings.vendorId != 0 ? settings.vendorId : (std::uint16_t) properties.usbVendorId);
        append16 (device, dfuMode ? dfuProductId : (std::uint16_t) properties.usbProductId);
        append16 (device, (std::uint16_t) properties.usbRevisionId);
        device.insert (device.end(), { manufacturerIndex, productIndex, serialIndex, 0x01 });
        return device;
    }

    std::vector<std::uint8_t> EmulatedUsbAudioDevice::getConfiguration() const
    {
        if (dfu == nullptr || ! dfu->isInDfuMode())
            return configuration;

        // In DFU mode the boot loader's configuration: its DFU interface alone.
        const auto interfaces = dfu->getInterfaceDescriptors (0, bootLoaderNameIndex, true, 1);
        std::vector<std::uint8_t> bootLoader { 0x09, configurationType };
        // The total includes the 9 bytes of the header itself: an interface descriptor of 9 and a
        // functional descriptor of 9 make 27.
        append16 (bootLoader, static_cast<std::uint16_t> (9 + interfaces.size()));
        bootLoader.insert (bootLoader.end(), { 0x01, 0x01, 0x00, 0x80, 0xFA });
        bootLoader.insert (bootLoader.end(), interfaces.begin(), interfaces.end());
        return bootLoader;
    }

    // The bus calls this at every attach, so a device that comes back after a switch of modes
    // shows the descriptors of its new mode.
    std::string EmulatedUsbAudioDevice::getDescriptors() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return usbaudiosim::formatHexBytes (getDeviceDescriptor()) + usbaudiosim::formatHexBytes (getConfiguration());
    }

    std::string EmulatedUsbAudioDevice::getKernelDriver (unsigned int interfaceNumber) const
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto dfuMode = dfu != nullptr && dfu->isInDfuMode();
        // An empty name means that no kernel driver holds the interface, which is what lets a
        // client claim it.
        return ! dfuMode && audioDriverCards.count (interfaceNumber) != 0 ? kernelAudioDriver : "";
    }

    int EmulatedUsbAudioDevice::disconnectKernelDriver (unsigned int interfaceNumber)
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto found = audioDriverCards.find (interfaceNumber);

        if (found == audioDriverCards.end() || (dfu != nullptr && dfu->isInDfuMode()))
            return -ENODATA;

        // The card ends at the release of its first interface; the others stay bound to it.
        if (found->second == liveCard)
            liveCard = 0;

        audioDriverCards.erase (found);

        if (audioControlInterface == interfaceNumber)
            ++audioDriverDisconnects;

        return 0;
    }

    // Returns 1 when a driver was bound, 0 when there was none to bind, or a negative errno; the
    // bus passes 0 and 1 on as the result of the ioctl.
    int EmulatedUsbAudioDevice::connectKernelDriver (unsigned int interfaceNumber, const std::set<unsigned int>& claimedThroughUsbfs)
    {
        const std::lock_guard<std::mutex> l (lock);

        // The audio driver is probed at a function's control interface only.
        if (audioControlInterface != interfaceNumber || (dfu != nullptr && dfu->isInDfuMode()))
            return 0;

        if (audioDriverCards.count (interfaceNumber) != 0)
            return -EBUSY;

        probeAudioDriver (claimedThroughUsbfs);
        return 1;
    }

    // A new card with the control interface and every streaming interface still free ("skipping, already
    // claimed" for the others).
    void EmulatedUsbAudioDevice::probeAudioDriver (const std::set<unsigned int>& claimedThroughUsbfs)
    {
        if (! audioControlInterface.has_value())
            return;

        // Card numbers only go up and are not reset, so an interface left on an ended card cannot
        // pass for one of the new card.
        liveCard = ++lastCard;
        audioDriverCards[*audioControlInterface] = liveCard;

        for (const auto number : streamingInterfaces)
            if (audioDriverCards.count (number) == 0 && claimedThroughUsbfs.count (number) == 0)
                audioDriverCards[number] = liveCard;
    }

    // Every interface is new after a re-enumeration: in the application the audio driver probes it afresh.
    void EmulatedUsbAudioDevice::reprobeAfterReenumeration()
    {
        // Called with a DFU function present and the lock held. Former claims do not count,
        // because they belong to the files opened on the old node.
        audioDriverCards.clear();
        liveCard = 0;

        if (settings.audioDriverBound && ! dfu->isInDfuMode())
            probeAudioDriver ({});
    }

    //==============================================================================
    int EmulatedUsbAudioDevice::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (dfu != nullptr && dfu->isGone())
            return -ENODEV;

        // 0x80 is a standard request to the device that asks for data.
        if (setup.requestType == 0x80 && setup.request == getDescriptor)
        {
            if (descriptorFailures > 0)
            {
                --descriptorFailures;
                return -EPROTO;
            }

            return answerStandard (setup, reply);
        }

        // Class requests to an interface only.
        if (setup.requestType != 0x21 && setup.requestType != 0xA1)
            return -EPIPE;

        // The low byte of the index is the interface; the high byte is the entity, which
        // answerAudioControl reads.
        const auto interfaceNumber = setup.index & 0xFF;

        // In DFU mode the interface number is not compared: the boot loader's DFU interface is 0,
        // while dfuInterface keeps the number it had in the application.
        if (dfu != nullptr && (dfu->isInDfuMode() || dfuInterface == interfaceNumber))
            return answerDfu (setup, reply);

        // An injected failure ends the request here, so the simulated device does not see it.
        if (audioControlInterface == interfaceNumber)
            return audioControlFailure != 0 ? audioControlFailure : answerAudioControl (setup, reply);

        return -EPIPE;
    }

    int EmulatedUsbAudioDevice::answerStandard (const ControlTransfer& setup, std::uint8_t* reply) const
    {
        const auto type = setup.value >> 8, index = setup.value & 0xFF;
        std::vector<std::uint8_t> out;

        if (type == deviceType)
            out = getDeviceDescriptor();
        else if (type == configurationType && index == 0)
            out = getConfiguration();
        else if (type == stringType && index == 0)
            out = { 4, stringType, 0x09, 0x04 };
        else if (type == stringType && strings.count ((std::uint8_t) index) != 0)
        {
            const auto& text = strings.at ((std::uint8_t) index);
            // The length is a single byte and the text takes 2 bytes a unit after 2 bytes of
            // header. "Boot loader" has 11 units and gives 24; longer texts are cut at 126 units,
            // which gives 254.
            out = { static_cast<std::uint8_t> (std::min<std::size_t> (2 + 2 * text.size(), 254)), stringType };

            for (const auto c : text.substr (0, 126))
                append16 (out, (std::uint16_t) c);
        }
        else
            return -EPIPE;

        // A host may ask for less than there is, such as the first 9 bytes of a configuration to
        // learn its total length.
        const auto n = std::min<std::size_t> (out.size(), setup.length);
        std::memcpy (reply, out.data(), n);
        return static_cast<int> (n);
    }

    int EmulatedUsbAudioDevice::answerAudioControl (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const auto& driver = machine.getDriver();
        const auto entity = static_cast<std::uint8_t> (setup.index >> 8);
        // A value of 0x0201 is selector 2, channel 1; an index of 0x0A00 is entity 10 at interface
        // 0.
        const auto selector = static_cast<std::uint8_t> (setup.value >> 8), channel = static_cast<std::uint8_t> (setup.value & 0xFF);
        std::uint32_t transferred = 0;

        // Bit 7 of the request type gives the direction: set, the driver fills the reply; clear,
        // it receives the data that came with the request.
        const auto status = (setup.requestType & 0x80) != 0
            ? driver.audioControlRequestGet (handle, entity, setup.request, selector, channel, reply, setup.length, transferred, requestTimeoutMs)
            : driver.audioControlRequestSet (handle, entity, setup.request, selector, channel, setup.data.data(),
                                             (std::uint32_t) setup.data.size(), transferred, requestTimeoutMs);

        return status == TSTATUS_SUCCESS ? (int) transferred : errnoOf (status);
    }

    int EmulatedUsbAudioDevice::answerDfu (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const auto result = dfu->answer (setup, reply);
        // After the answer, so that the request which causes a switch still gets its own result.
        followModeSwitch();
        return result;
    }

    int EmulatedUsbAudioDevice::reset()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (dfu == nullptr)
            return 0;

        const auto result = dfu->reset();
        followModeSwitch();
        return result;
    }

    void EmulatedUsbAudioDevice::followModeSwitch()
    {
        // Both flags are true once, so a switch is queued a single time. Called with the device's
        // lock held after every DFU request and reset.
        if (dfu->takePendingReenumeration())
        {
            reprobeAfterReenumeration();

            // Only queued here. Doing it at once would take the bus's lock under the device's, the
            // opposite of the order in which the bus attaches a device.
            bus.reenumerateLater (sysName, settings.reenumerationDelayMs);
        }
        else if (dfu->takePendingRemoval())
        {
            bus.reenumerateLater (sysName, settings.reenumerationDelayMs, true);
        }
    }
}
