#pragma once

#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/usb/SimulatedTavraFixture.h"
#include "tests/shared/model/ValueModelTrees.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavra::test
{
    /** A simulated TAVRA opened through the driver binding, with what a device interface gives its models:
        the device's "State" node, its value-model service holding the on/off model (id 0), and the state
        synchroniser on the system unit's change queue. Requests are read from the simulator's log.
    */
    struct TavraModelFixture : public SimulatedTavraFixture
    {
        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            service.addValueModel (makeLookupVm ({ { { "value", 0 }, { "name", "Off" } },
                                                   { { "value", 1 }, { "name", "On" } } }, 0));
            ASSERT_FALSE (audio->findExtensionUnitsByCode (0).empty());
            synchroniser = std::make_unique<UacLib::UacStateSynchroniser> (*audio->findExtensionUnitsByCode (0).front(), 13);
        }

        /** Runs a command on this test's device ("set 58 7 1 00120000" runs "set <id> 58 7 1 00120000"). */
        void device (const juce::String& command)
        {
            const auto words = juce::StringArray::fromTokens (command, false);
            auto line = words[0] + " " + juce::String (id);

            for (int i = 1; i < words.size(); ++i)
                line << " " << words[i];

            const auto reply = simulator.execute (line);
            ASSERT_TRUE (reply.ok) << line << ": " << reply.text;
        }

        /** The requests the device received since the log was last cleared, without their status;
            only those whose text contains `filter` when one is given.
        */
        juce::StringArray requests (const juce::String& filter = {}) const
        {
            juce::StringArray found;

            for (const auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("log " + juce::String (id)).text)))
                if (line.isNotEmpty() && (filter.isEmpty() || line.contains (filter)))
                    found.add (line.upToLastOccurrenceOf (" status=", false, false));

            return found;
        }

        /** The SET requests since the log was last cleared, one per line. */
        std::string writes() const { return requests ("SET ").joinIntoString ("\n").toStdString(); }

        void clearRequests() { simulator.execute ("clear-log " + juce::String (id)); }

        /** A control's bytes on the device now ("70 6 0" for unit 70, selector 6, channel 0). */
        juce::String deviceValue (const juce::String& control) const
        {
            return juce::String (simulator.execute ("get " + juce::String (id) + " " + control).text);
        }

        /** Makes the next request that matches the rule ("direction=get entity=15 selector=2") fail. */
        void failNext (const juce::String& rule) { device ("fail request " + rule + " count=1"); }

        UacLib::UacAudioUnitBase* unit (int entity) const { return audio->findUnit (entity); }

        /** Delivers the change records the device has queued, as the polling timer would. */
        void pollChanges (int polls = 16)
        {
            for (int i = 0; i < polls; ++i)
                synchroniser->poll();
        }

        /** A client's change of a parameter, as the network device server applies it to the tree. */
        static void clientSets (juce::ValueTree param, const juce::var& value)
        {
            ASSERT_TRUE (param.isValid());
            param.setProperty ("value", value, nullptr);
        }

        juce::ValueTree state { "State" };
        shared::ValueModelService service;
        std::unique_ptr<UacLib::UacStateSynchroniser> synchroniser;
    };
}
