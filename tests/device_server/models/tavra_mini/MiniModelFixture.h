#pragma once

// A TAVRA Mini model on the fake device, with what the device interface gives its models: the "State"
// node, a value-model service holding the on/off (0) and level (1) models, the controls manager and the
// synchroniser.

#include "device_server/models/tavra_mini/MaronelDeviceSynchroniser.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/models/FakeMaronelDevice.h"
#include "tests/support/models/ValueModelTrees.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavra::test
{
    using Bytes = std::vector<std::uint8_t>;
    using Write = FakeMaronelDevice::Write;

    /** A write of (type, parameter id, instance), the order the addresses are written in. */
    inline Write writeOf (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance, Bytes bytes)
    {
        return { { type, instance, parameterId }, std::move (bytes) };
    }

    /** A value as the device takes 4-byte writes: little-endian. */
    inline Bytes le32 (std::int32_t value)
    {
        const auto u = (std::uint32_t) value;
        return { (std::uint8_t) u, (std::uint8_t) (u >> 8), (std::uint8_t) (u >> 16), (std::uint8_t) (u >> 24) };
    }

    struct MiniModelFixture : public ::testing::Test
    {
        MiniModelFixture()
        {
            service.addValueModel (makeLookupVm ({ { { "value", 0 }, { "name", "Off" } }, { { "value", 1 }, { "name", "On" } } }, 0));
            service.addValueModel (makeRangeVm ({ { "min", -128 }, { "max", 0 }, { "defaultValue", -128 }, { "interval", 1 }, { "skew", 4 } }, 1));
        }

        juce::ValueTree param (const juce::ValueTree& node, const juce::String& name) const
        {
            auto found = shared::tree::findChildParameter (node, name);
            EXPECT_TRUE (found.isValid()) << name;
            return found;
        }

        /** A client's change, as the network device server applies it to the tree. */
        static void clientSets (juce::ValueTree parameter, const juce::var& value)
        {
            ASSERT_TRUE (parameter.isValid());
            parameter.setProperty ("value", value, nullptr);
        }

        /** The device changes a parameter and reports it in its change queue; one synchroniser tick. */
        void deviceReports (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance, Bytes bytes)
        {
            auto& stored = mini.parameters[{ type, instance, parameterId }];
            ASSERT_FALSE (stored.empty()) << "no such parameter on the device";
            stored = bytes;
            mini.queueChange (type, parameterId, instance);
            mini.queueEnd();
            synchroniser.timerCallback();
        }

        void clearWrites() { mini.writes.clear(); }

        FakeMaronelDevice mini;
        std::vector<std::string> errors;
        MaronelDeviceControlsManager controls { &mini, [this] (auto*, const std::exception& e) { errors.push_back (e.what()); } };
        MaronelDeviceSynchroniser synchroniser { controls };
        juce::ValueTree state { "State" };
        shared::ValueModelService service;
        LogCapture log;
    };
}
