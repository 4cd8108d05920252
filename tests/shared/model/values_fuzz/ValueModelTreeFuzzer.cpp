// Feeds arbitrary change records to a mirror of a device's tree, as a server's blocks reach the
// control program: once before its value models are built from the mirrored "VMs" and parameter
// models are bound to its parameters (several to one node, of different types, as panels bind them),
// and once while they are bound. Then every model writes a value through its value model.
// Beyond not crashing (a put-back that never ends overflows the stack), it checks that no number
// model ever holds a value its type cannot (an infinite float).

#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "tests/support/models/ValueModelTrees.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    using tavra::test::makeLookupVm;
    using tavra::test::makeRangeVm;

    juce::ValueTree makeMirror()
    {
        juce::ValueTree vms ("VMs");
        vms.appendChild (makeRangeVm ({ { "min", -128.0 }, { "max", 0.0 }, { "interval", 0.5 } }, 1), nullptr);
        vms.appendChild (makeRangeVm ({ { "min", 0 }, { "max", 10 }, { "interval", 1 } }, 2, "int"), nullptr);
        vms.appendChild (makeLookupVm ({ { { "value", 0 } }, { { "value", 1 } } }, 3), nullptr);
        vms.appendChild (makeRangeVm ({ { "min", 0 }, { "max", 31 } }, 4, "string"), nullptr);

        juce::ValueTree state ("State");
        const juce::var values[] = { -20.0, 4, 1, "Mix", 0.5 };

        for (int i = 0; i < 5; ++i)
            state.appendChild (juce::ValueTree ("param", { { "name", "p" + juce::String (i) }, { "key", i + 1 }, { "value", values[i] } }), nullptr);

        juce::ValueTree device ("Device", { { "name", "TAVRA" }, { "pid", 14 } });
        device.appendChild (vms, nullptr);
        device.appendChild (state, nullptr);

        juce::ValueTree devices ("Devices");
        devices.appendChild (device, nullptr);

        juce::ValueTree node ("Node", { { "uid", 42 } });
        node.appendChild (devices, nullptr);
        return node;
    }

    struct BoundParameters
    {
        std::vector<std::unique_ptr<shared::ParameterModel<float>>> floats;
        std::vector<std::unique_ptr<shared::ParameterModel<int>>> ints;
        std::vector<std::unique_ptr<shared::ParameterModel<juce::String>>> texts;

        void check() const
        {
            for (const auto& model : floats)
                if (! std::isfinite (model->value))
                    std::abort();
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto mirror = makeMirror();
    shared::applyValueTreeChanges (mirror, data, size);

    // As the control program does when a device is chosen: the models come from the mirror's "VMs".
    auto service = std::make_shared<shared::ValueModelService>();
    const auto device = mirror.getChildWithName ("Devices").getChild (0);

    for (const auto& vm : device.getChildWithName ("VMs"))
        service->addValueModel (vm.createCopy());

    BoundParameters bound;

    for (const auto& param : device.getChildWithName ("State"))
    {
        // Two float models on one node: each puts back what it refuses.
        bound.floats.push_back (std::make_unique<shared::ParameterModel<float>> (param, service));
        bound.floats.push_back (std::make_unique<shared::ParameterModel<float>> (param, service));
        bound.ints.push_back (std::make_unique<shared::ParameterModel<int>> (param, service));
        bound.texts.push_back (std::make_unique<shared::ParameterModel<juce::String>> (param, service));
    }

    // One model answers what it hears by writing the value back, as a control that redraws may.
    if (! bound.floats.empty())
    {
        auto* echoing = bound.floats.front().get();
        echoing->onValueChanged = [echoing] (float v) { echoing->setValue (v, shared::ParameterModelBase::notifyIfChanged); };
    }

    bound.check();
    shared::applyValueTreeChanges (mirror, data, size);
    bound.check();

    for (const auto& model : bound.floats)
        model->setValue (model->value * 2.0f + 1.0f, shared::ParameterModelBase::force);

    for (const auto& model : bound.ints)
        model->setValue (model->value + 1, shared::ParameterModelBase::notifyIfChanged);

    for (const auto& model : bound.texts)
        model->setValue (model->value + "x", shared::ParameterModelBase::notifyIfChanged);

    bound.check();
    return 0;
}
