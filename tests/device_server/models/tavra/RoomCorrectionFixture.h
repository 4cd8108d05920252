#pragma once

// A room-correction model on a simulated TAVRA, reached through the Audio Class layer and the driver
// binding, with the simulator's request log to see what reached the device.

#include "device_server/models/tavra/TeskRoomCorrectionModel.h"
#include "device_server/usb/driver/LittleEndian.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/usb/SimulatedTavraFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tavra::test
{
    /** One request of the simulator's log. For MEM requests, address is the 16-bit memory address. */
    struct LoggedRequest
    {
        juce::String direction, kind;   // "SET"/"GET", "CUR"/"MEM"
        int entity = 0, selector = 0, channel = 0;
        std::vector<uint8_t> data;

        int address() const { return selector << 8 | channel; }
    };

    inline int32_t wordAt (const std::vector<uint8_t>& data, size_t index)
    {
        return UacLib::littleEndian::get<int32_t> (data.data() + 4 * index);
    }

    inline juce::String hex (const std::vector<uint8_t>& bytes)
    {
        return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
    }

    struct RoomCorrectionFixture : public SimulatedTavraFixture
    {
        static constexpr int roomCorrectionId = 65, outputsId = 15;

        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            const auto units = audio->findExtensionUnitsByCode (TeskRoomCorrectionModel::roomCorrectionExtensionCode);
            ASSERT_EQ (units.size(), 1u);
            roomCorrectionUnit = units.front();
            outputUnit = audio->findUnit (TeskRoomCorrectionModel::outputControlUnitId);
            ASSERT_NE (outputUnit, nullptr);
            synchroniser = std::make_unique<UacLib::UacStateSynchroniser> (*audio->findExtensionUnitsByCode (0).front(), 13);

            // The on/off lookup every device interface registers first.
            juce::ValueTree onOff ("vm");
            onOff.setProperty ("type", "lookup", nullptr).setProperty ("valType", "int", nullptr).setProperty ("vmId", 0, nullptr);
            onOff.appendChild (juce::ValueTree ("key", { { "value", 0 } }), nullptr);
            onOff.appendChild (juce::ValueTree ("key", { { "value", 1 } }), nullptr);
            service.addValueModel (onOff);
        }

        void TearDown() override
        {
            model.reset();
            synchroniser.reset();
        }

        void build()
        {
            model = std::make_unique<TeskRoomCorrectionModel> (roomCorrectionUnit, outputUnit, state, service, synchroniser.get());
        }

        void command (const juce::String& text)
        {
            const auto reply = simulator.execute (text);
            ASSERT_TRUE (reply.ok) << text << ": " << reply.text;
        }

        juce::String device() const { return juce::String (id); }

        void clearLog() { command ("clear-log " + device()); }

        /** The requests since the last clearLog, oldest first. */
        std::vector<LoggedRequest> requests() const
        {
            std::vector<LoggedRequest> result;

            for (const auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("log " + device()).text)))
            {
                auto tokens = juce::StringArray::fromTokens (line, " ", {});

                if (tokens.size() < 7)
                    continue;

                LoggedRequest r;
                r.direction = tokens[0];
                r.kind = tokens[1];

                for (const auto& token : tokens)
                {
                    const auto name = token.upToFirstOccurrenceOf ("=", false, false);
                    const auto value = token.fromFirstOccurrenceOf ("=", false, false);

                    if (name == "entity")        r.entity = value.getIntValue();
                    else if (name == "selector") r.selector = value.getIntValue();
                    else if (name == "channel")  r.channel = value.getIntValue();
                    else if (name == "data" && value != "-")
                        for (int i = 0; i + 1 < value.length(); i += 2)
                            r.data.push_back ((uint8_t) value.substring (i, i + 2).getHexValue32());
                }

                result.push_back (r);
            }

            return result;
        }

        std::vector<LoggedRequest> writes() const
        {
            std::vector<LoggedRequest> sets;

            for (auto& r : requests())
                if (r.direction == "SET")
                    sets.push_back (r);

            return sets;
        }

        /** Bytes of the simulated device's memory. */
        std::vector<uint8_t> memory (int address, int length) const
        {
            const auto reply = simulator.execute ("get-mem " + device() + " 65 " + juce::String (address) + " " + juce::String (length));
            std::vector<uint8_t> bytes;

            for (int i = 0; i + 1 < (int) reply.text.size(); i += 2)
                bytes.push_back ((uint8_t) juce::String (reply.text.substr ((size_t) i, 2)).getHexValue32());

            return bytes;
        }

        void setMemory (int address, const std::vector<uint8_t>& bytes)
        {
            command ("set-mem " + device() + " 65 " + juce::String (address) + " " + hex (bytes));
        }

        //==============================================================================
        juce::ValueTree roomCorrectionNode() const { return state.getChildWithName (shared::treeIds::RoomCorrection); }

        juce::ValueTree channelNode (int channel) const
        {
            return roomCorrectionNode().getChildWithProperty (shared::treeIds::index, channel);
        }

        juce::ValueTree bandNode (int channel, int band) const
        {
            return channelNode (channel).getChildWithProperty (shared::treeIds::index, band);
        }

        static juce::ValueTree parameter (const juce::ValueTree& parent, const juce::String& name)
        {
            return shared::tree::findChildParameter (parent, name);
        }

        juce::var value (const juce::ValueTree& parent, const juce::String& name) const
        {
            return parameter (parent, name)[shared::treeIds::value];
        }

        juce::var bandValue (int channel, int band, const juce::String& name) const { return value (bandNode (channel, band), name); }
        juce::var channelValue (int channel, const juce::String& name) const      { return value (channelNode (channel), name); }

        /** A client's write: the value arrives in the tree and the parameter's listener runs. */
        static void clientWrite (const juce::ValueTree& parent, const juce::String& name, const juce::var& v)
        {
            auto node = parameter (parent, name);
            ASSERT_TRUE (node.isValid()) << name;
            node.setProperty (shared::treeIds::value, v, nullptr);
        }

        void writeBand (int channel, int band, const juce::String& name, const juce::var& v) { clientWrite (bandNode (channel, band), name, v); }
        void writeChannel (int channel, const juce::String& name, const juce::var& v)        { clientWrite (channelNode (channel), name, v); }

        juce::ValueTree state { shared::treeIds::State };
        shared::ValueModelService service;
        UacLib::UacAudioUnitBase* roomCorrectionUnit = nullptr;
        UacLib::UacAudioUnitBase* outputUnit = nullptr;
        std::unique_ptr<UacLib::UacStateSynchroniser> synchroniser;
        std::unique_ptr<TeskRoomCorrectionModel> model;
    };
}
