/*
 * Runs a room-correction model against the fake device and gives its tests short ways to preset
 * the device, act as a client and inspect the writes that follow. Presets go into mini.parameters
 * before build(), which constructs the model; model is null until then, so channel() and the band
 * helpers need build() first. Channel numbers count from 1 here, and the device instance is one
 * less.
 */
#pragma once

#include "device_server/models/common/FilterRecord.h"
#include "device_server/models/tavra_mini/TavraMiniRoomCorrectionModel.h"
#include "tests/device_server/models/tavra_mini/MiniModelFixture.h"

#include <memory>
#include <optional>

namespace tavra::test
{
    /** A room-correction model on the fake TAVRA Mini; the device's records can be set before it is built. */
    struct MiniRoomCorrectionFixture : public MiniModelFixture
    {
        using Model = TavraMiniRoomCorrectionModel;

        /* Drops the writes made during construction, so lastWrite() and countWrites() see only
           what came after. */
        void build()
        {
            model = std::make_unique<Model> (state, service, controls, synchroniser);
            clearWrites();
        }

        /** Band b's record (or, from 20, a crossover section's) on the device. */
        void setDeviceRecord (int channel, int band, int type, int frequency, double gainDb, double q)
        {
            const auto record = FilterRecord::fromBand (type, frequency, (float) gainDb, (float) q, 1).toBytes();
            /* Keys hold the instance before the parameter id: channel 2, band 3 lands on { 2, 1, 8
               }. */
            mini.parameters[{ 2, (std::uint8_t) (channel - 1), (std::uint8_t) (5 + band) }] = Bytes (record.begin(), record.end());
        }

        void setDeviceByte (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance, std::uint8_t value)
        {
            mini.parameters[{ type, instance, parameterId }] = { value };
        }

        juce::ValueTree channel (int c) const   { return model->getNode().getChildWithProperty ("index", c); }
        juce::ValueTree bandNode (int c, int b) const
        {
            for (const auto& child : channel (c))
                if (child.hasType ("Band") && (int) child["index"] == b)
                    return child;

            return {};
        }

        juce::var bandValue (int c, int b, const char* name) const { return param (bandNode (c, b), name)["value"]; }

        /** Sets a band as a client would, one parameter after the other, T last. */
        void clientSetsBand (int c, int b, int type, int frequency, double gain, double q)
        {
            const auto node = bandNode (c, b);
            clientSets (param (node, "F"), frequency);
            clientSets (param (node, "G"), gain);
            clientSets (param (node, "Q"), q);
            clientSets (param (node, "T"), type);
        }

        /** The last write to (2, parameter id, channel - 1). */
        std::optional<Bytes> lastWrite (int c, int parameterId) const
        {
            /* Searches from the newest write back; nullopt means the address was not written since
               the last clearWrites(). */
            for (auto it = mini.writes.rbegin(); it != mini.writes.rend(); ++it)
                if (it->address == FakeMaronelDevice::Address { 2, (std::uint8_t) (c - 1), (std::uint8_t) parameterId })
                    return it->bytes;

            return std::nullopt;
        }

        int countWrites (int c, int parameterId) const
        {
            int n = 0;

            for (const auto& w : mini.writes)
                n += w.address == FakeMaronelDevice::Address { 2, (std::uint8_t) (c - 1), (std::uint8_t) parameterId } ? 1 : 0;

            return n;
        }

        /* Declared in the derived struct, so it is destroyed before the base members handed to its
           constructor. */
        std::unique_ptr<Model> model;
    };

    /* A group size of 0 leaves out the spaces: { 0x0a, 0xff } gives "0aff". */
    inline juce::String hex (const Bytes& bytes)
    {
        return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
    }
}
