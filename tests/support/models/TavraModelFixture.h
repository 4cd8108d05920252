#pragma once

#include "device_server/models/common/UacUsbDeviceInterface.h"
#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/usb/SimulatedTavraFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavra::test
{
    /** A simulated TAVRA opened through the driver binding, with what a device interface gives its models:
        the device's "State" node, its value-model service holding the device's on/off model (id 0), the
        state synchroniser on the system unit's change queue, and the refusal notice that the device's
        refused writes go to, published on a device node of its own. Requests are read from the
        simulator's log.
    */
    struct TavraModelFixture : public SimulatedTavraFixture
    {
        ~TavraModelFixture() override
        {
            if (audio != nullptr)
                audio->setRefusedWriteHandler (nullptr);
        }

        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            service.addValueModel (UsbDeviceInterface::makeSwitchValueModel());
            auto* systemUnit = unitWithCode (0);
            ASSERT_NE (systemUnit, nullptr);
            synchroniser = std::make_unique<UacLib::UacStateSynchroniser> (*systemUnit, 13);
            refusals.publishOn (deviceNode);
            UacUsbDeviceInterface::followRefusedWrites (*audio, synchroniser.get(), refusals);
        }

        /** The notice the user was given last, or an empty text. */
        juce::String refusal() const { return deviceNode[shared::treeIds::refusal].toString(); }

        /** Runs a simulator command on this test's device and gives its reply ("set 58 7 1 00120000"
            runs "set <id> 58 7 1 00120000").
        */
        usbaudiosim::Reply device (const juce::String& command) const
        {
            auto space = command.indexOfChar (' ');

            if (space < 0)
                space = command.length();

            auto reply = simulator.execute (command.substring (0, space) + " " + juce::String (id) + command.substring (space));
            EXPECT_TRUE (reply.ok) << command << ": " << reply.text;
            return reply;
        }

        /** The requests the device received since the log was last cleared, without their status;
            only those whose text contains `filter` when one is given.
        */
        juce::StringArray requests (const juce::String& filter = {}) const
        {
            juce::StringArray found;

            for (const auto& line : simulator.requestLines (id))
                if (filter.isEmpty() || line.contains (filter))
                    found.add (line.upToLastOccurrenceOf (" status=", false, false));

            return found;
        }

        /** The SET requests since the log was last cleared. */
        juce::StringArray sets() const { return requests ("SET "); }

        /** The same, one per line. */
        std::string writes() const { return sets().joinIntoString ("\n").toStdString(); }

        void clearRequests() { device ("clear-log"); }

        /** A control's bytes on the device now, in hex. */
        juce::String control (int entity, int selector, int channel) const
        {
            return juce::String (device ("get " + juce::String (entity) + " " + juce::String (selector) + " " + juce::String (channel)).text).trim();
        }

        /** Makes the next request that matches the rule ("direction=get entity=15 selector=2") fail. */
        void failNext (const juce::String& rule) { device ("fail request " + rule + " count=1"); }

        UacLib::UacAudioUnitBase* unit (int entity) const { return audio->findUnit (entity); }

        /** The first extension unit of a code, or null. */
        UacLib::UacAudioUnitBase* unitWithCode (int code) const
        {
            const auto units = audio->findExtensionUnitsByCode (code);
            return units.empty() ? nullptr : units.front();
        }

        /** Delivers the change records the device has queued, as the polling timer would. */
        void pollChanges (int polls = 16)
        {
            for (int i = 0; i < polls; ++i)
                synchroniser->poll();
        }

        int queuedChanges() const
        {
            for (auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("list").text)))
                if (line.startsWith (juce::String (id) + " "))
                    return line.fromLastOccurrenceOf ("queued=", false, false).getIntValue();

            return 0;
        }

        /** Polls as the polling timer does until the device's change queue is empty. */
        void pollUntilIdle()
        {
            for (int i = 0; i < 1000 && queuedChanges() > 0; ++i)
                synchroniser->poll();
        }

        static juce::ValueTree parameter (const juce::ValueTree& node, const juce::String& name)
        {
            return shared::tree::findChildParameter (node, name);
        }

        static juce::var value (const juce::ValueTree& node, const juce::String& name)
        {
            return parameter (node, name)[shared::treeIds::value];
        }

        /** A client's change of a parameter, as the network device server applies it to the tree. */
        static void clientSets (juce::ValueTree param, const juce::var& value)
        {
            ASSERT_TRUE (param.isValid());
            param.setProperty (shared::treeIds::value, value, nullptr);
        }

        /** The same, for the parameter of that name under node. */
        static void write (const juce::ValueTree& node, const juce::String& name, const juce::var& v)
        {
            clientSets (parameter (node, name), v);
        }

        juce::ValueTree state { shared::treeIds::State };
        shared::ValueModelService service;
        std::unique_ptr<UacLib::UacStateSynchroniser> synchroniser;
        juce::ValueTree deviceNode { "Device", { { shared::treeIds::name, "TAVRA" } } };
        RefusalNotice refusals;
    };
}
