/*
 * Gives room-correction tests the two units the model works on, a way to build the model when the
 * test is ready, and helpers to inspect what it did. SetUp finds the units but builds no model, so
 * a test can first prepare memory or faults and then call build(). From there a test changes nodes
 * under the shared state tree and reads the resulting traffic back as LoggedRequest values. The
 * model borrows the synchroniser, so it has to be destroyed first.
 */
#pragma once

// A room-correction model on the TAVRA model fixture, with the simulator's request log parsed into
// requests and the DSP memory read and written directly.

#include "device_server/models/tavra/TeskRoomCorrectionModel.h"
#include "shared/bytes/LittleEndian.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "tests/support/models/TavraModelFixture.h"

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

        // The high byte travels in the selector and the low byte in the channel: selector 1 and
        // channel 44 give 1 * 256 + 44 = 300.
        int address() const { return selector << 8 | channel; }
    };

    // The index counts 32-bit words, not bytes: index 2 reads bytes 8 to 11. The data must hold at
    // least 4 * (index + 1) bytes, as nothing checks it here.
    inline int32_t wordAt (const std::vector<uint8_t>& data, size_t index)
    {
        return tavra::littleEndian::get<int32_t> (data.data() + 4 * index);
    }

    inline juce::String hex (const std::vector<uint8_t>& bytes)
    {
        // Group size 0 leaves out the spaces. device() splits its command at whitespace, so
        // grouped digits would arrive as several arguments.
        return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
    }

    struct RoomCorrectionFixture : public TavraModelFixture
    {
        static constexpr int roomCorrectionId = 65, outputsId = 15;

        void SetUp() override
        {
            TavraModelFixture::SetUp();

            // A skip or a fatal assertion in the base SetUp returns from that function alone, so
            // it has to be tested here before audio is used.
            if (IsSkipped() || HasFatalFailure())
                return;

            const auto units = audio->findExtensionUnitsByCode (TeskRoomCorrectionModel::roomCorrectionExtensionCode);
            // Exactly one match is required, so front() can't pick between several units or read
            // an empty list.
            ASSERT_EQ (units.size(), 1u);
            roomCorrectionUnit = units.front();
            outputUnit = unit (TeskRoomCorrectionModel::outputControlUnitId);
            ASSERT_NE (outputUnit, nullptr);
        }

        void TearDown() override
        {
            // The model holds a plain pointer to the synchroniser, hence this order.
            model.reset();
            synchroniser.reset();
        }

        // On a second call the new model is constructed while the old one still exists; the
        // assignment then destroys the old one.
        void build()
        {
            model = std::make_unique<TeskRoomCorrectionModel> (roomCorrectionUnit, outputUnit, state, service, synchroniser.get());
        }

        /** The requests since the log was last cleared, oldest first. */
        std::vector<LoggedRequest> loggedRequests() const
        {
            std::vector<LoggedRequest> result;

            for (const auto& line : requests())
            {
                auto tokens = juce::StringArray::fromTokens (line, " ", {});

                // A complete line has seven tokens, as in "SET CUR entity=15 selector=2 channel=0
                // length=4 data=00ecffff"; shorter ones are skipped.
                if (tokens.size() < 7)
                    continue;

                LoggedRequest r;
                r.direction = tokens[0];
                r.kind = tokens[1];

                // Fields are matched by name, so their order doesn't matter. The first two tokens
                // have no "=" and match no name; length is ignored, because the size of data
                // follows from its digits. "00ecffff" becomes the bytes 00, ec, ff, ff, and "-"
                // leaves data empty.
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

        // Keeps the order of the log, so a test can check the sequence of writes as well as their
        // content.
        std::vector<LoggedRequest> loggedWrites() const
        {
            std::vector<LoggedRequest> sets;

            for (auto& r : loggedRequests())
                if (r.direction == "SET")
                    sets.push_back (r);

            return sets;
        }

        /** Bytes of the simulated device's memory. */
        std::vector<uint8_t> memory (int address, int length) const
        {
            const auto reply = device ("get-mem 65 " + juce::String (address) + " " + juce::String (length));
            std::vector<uint8_t> bytes;

            for (int i = 0; i + 1 < (int) reply.text.size(); i += 2)
                bytes.push_back ((uint8_t) juce::String (reply.text.substr ((size_t) i, 2)).getHexValue32());

            return bytes;
        }

        void setMemory (int address, const std::vector<uint8_t>& bytes)
        {
            device ("set-mem 65 " + juce::String (address) + " " + hex (bytes));
        }

        //==============================================================================
        juce::ValueTree roomCorrectionNode() const { return state.getChildWithName (shared::treeIds::RoomCorrection); }

        // Looks the node up by its index property, not by position, and gives an invalid tree when
        // no child has that index.
        juce::ValueTree channelNode (int channel) const
        {
            return roomCorrectionNode().getChildWithProperty (shared::treeIds::index, channel);
        }

        juce::ValueTree bandNode (int channel, int band) const
        {
            return channelNode (channel).getChildWithProperty (shared::treeIds::index, band);
        }

        juce::var bandValue (int channel, int band, const juce::String& name) const { return value (bandNode (channel, band), name); }
        juce::var channelValue (int channel, const juce::String& name) const      { return value (channelNode (channel), name); }

        void writeBand (int channel, int band, const juce::String& name, const juce::var& v) { write (bandNode (channel, band), name, v); }
        void writeChannel (int channel, const juce::String& name, const juce::var& v)        { write (channelNode (channel), name, v); }

        // Plain pointers obtained from audio in SetUp; the fixture does not delete them.
        UacLib::UacAudioUnitBase* roomCorrectionUnit = nullptr;
        UacLib::UacAudioUnitBase* outputUnit = nullptr;
        std::unique_ptr<TeskRoomCorrectionModel> model;
    };
}
