/*
 * Assembles the device node of a Lumo product and connects it to the hardware. registerCreators
 * enters a creator per product id, and init then builds meters, change queue, control models,
 * value models and presets in an order that later steps depend on. One polling timer drives both
 * the meter server and the state synchroniser, so it starts last in init and stops first in the
 * destructor.
 */
#include "device_server/models/lumo/LumoUsbDeviceInterface.h"

#include "device_server/models/UsbDeviceManager.h"
#include "shared/model/tree/TreeIds.h"

#include "TavraBuildSettings.h"

namespace treeIds = shared::treeIds;

namespace
{
    using Names = std::vector<juce::String>;

    // Counts from 1: numbered ("IN ", 2) gives "IN 1" and "IN 2", and a count of 0 gives an empty
    // list.
    Names numbered (const juce::String& prefix, int count)
    {
        Names names;

        for (int i = 1; i <= count; ++i)
            names.push_back (prefix + juce::String (i));

        return names;
    }

    Names joined (Names first, const Names& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }
}

std::map<uint16_t, std::vector<juce::String>>& LumoUsbDeviceInterface::getInputChannelNames()
{
    // The mixer's inputs: the analogue inputs, then the computer's playback channels.
    static std::map<uint16_t, Names> names {
        { 0x000a, joined (numbered ("IN ", 4), numbered ("USB ", 2)) },
        { 0x0006, joined (numbered ("IN ", 2), numbered ("USB ", 2)) },
        { 0x0007, joined (numbered ("IN ", 8), numbered ("USB ", 4)) }
    };

    return names;
}

std::map<uint16_t, std::vector<juce::String>>& LumoUsbDeviceInterface::getOutputChannelNames()
{
    static std::map<uint16_t, Names> names {
        { 0x000a, { "OUT L", "OUT R" } },
        { 0x0006, { "OUT L", "OUT R" } },
        { 0x0007, numbered ("OUT ", 4) }
    };

    return names;
}

void LumoUsbDeviceInterface::registerCreators()
{
    // The same creator serves each id, because init reads the product id from the device again to
    // pick the meter names.
    for (auto productId : productIds)
        UsbDeviceManager::getUacInterfaceCreators()[UsbDeviceManager::makeKey (tavra::build::makerVendorId, productId, DeviceKind::audioClass)]
            = [] (UacLib::UsbDeviceHandle* device) { return std::make_unique<LumoUsbDeviceInterface> (device); };
}

LumoUsbDeviceInterface::LumoUsbDeviceInterface (UacLib::UsbDeviceHandle* deviceHandle)
    : UacUsbDeviceInterface (deviceHandle, "1.0.0"),
      audioDevice (deviceHandle)
{
}

LumoUsbDeviceInterface::~LumoUsbDeviceInterface()
{
    // No tick may reach a model or the meters while they go, and no refused write the synchroniser.
    pollingTimer.stop();
    audioDevice.setRefusedWriteHandler (nullptr);

    // Members go in reverse order of declaration, so the meter server is destroyed before the
    // timer and must leave its listener list first.
    if (meterServer != nullptr)
        pollingTimer.removeListener (meterServer.get());
}

void LumoUsbDeviceInterface::init (shared::Device& device, shared::CommandManager* commandManager,
                                   maronel::network::MessageBroadcaster& broadcaster)
{
    // The product id is the low 16 bits of the combined USB ids and selects the meter names below.
    const auto pid = (uint16_t) (getUsbIds() & 0xffff);
    refusalNotice.publishOn (device.tree);

    juce::ValueTree state (treeIds::State);
    device.tree.appendChild (state, nullptr);

    // Without a mixer unit these stay at -1, which the control models then publish as their
    // "MeterGroupId".
    int inputGroup = -1, outputGroup = -1;

    if (auto* mixer = audioDevice.getMixerUnit (0))
    {
        meterServer = std::make_unique<UacMeterServer> (device, broadcaster);

        auto describe = [&] (const char* name, const Names& meterNames)
        {
            MeterGroupDescription group;
            group.name = name;
            group.count = mixer->getNumChannels();

            for (const auto& n : meterNames)
                group.meterNames.add (n);

            return group;
        };

        // Banks of the mixer's memory: one level per mixer input channel at 0, per output channel at 1.
        inputLevels = std::make_unique<UacMeterBank> (mixer, 0, mixer->getNumInputChannels());
        outputLevels = std::make_unique<UacMeterBank> (mixer, 1, mixer->getNumChannels());

        // The lambda holds a plain pointer to the bank. That works because the banks are declared
        // before meterServer and so outlive it. Indexing the name table with an unlisted product
        // id adds an empty list instead of failing.
        inputGroup = meterServer->addMeterGroup (describe ("Input PPM", getInputChannelNames()[pid]),
                                                 [bank = inputLevels.get()] { return bank->read(); });
        outputGroup = meterServer->addMeterGroup (describe ("Output PPM", getOutputChannelNames()[pid]),
                                                  [bank = outputLevels.get()] { return bank->read(); });
        pollingTimer.addListener (meterServer.get());
    }

    if (audioDevice.getNumExtensionUnits() > 0)
    {
        // This comes before the control models because each registers its handler in its
        // constructor. Without a queue they receive a null synchroniser: client writes still go
        // out, but device changes do not come in.
        if (auto* queue = audioDevice.findExtensionUnit (changeQueueExtensionCode, changeQueueUnitId))
        {
            stateSynchroniser = std::make_unique<UacLib::UacStateSynchroniser> (*queue, (uint8_t) changeQueueSelector);
            stateSynchroniser->attachTo (pollingTimer);
        }

        followRefusedWrites (audioDevice, stateSynchroniser.get(), refusalNotice);

        if (auto* unit = audioDevice.findUnit (inputUnitId))
            inputControlModel = std::make_unique<LumoInputControlModel> (unit, state, valueModelService, inputGroup,
                                                                         stateSynchroniser.get());

        if (auto* unit = audioDevice.findUnit (outputUnitId))
            outputControlModel = std::make_unique<LumoOutputControlModel> (unit, state, valueModelService, outputGroup,
                                                                           stateSynchroniser.get());
    }

    // Added after the control models have registered their level ranges, which places "VMs" behind
    // "State" and "Meters" in the node.
    device.tree.appendChild (valueModelService.getValueModelsTree(), nullptr);
    createPresets (device, commandManager, "Save Preset", "Load Preset");
    // Started last, so that no tick meets a partly built interface.
    pollingTimer.start();
}
