/*
 * Follows value model descriptions from a device's tree into a ValueModelService. The test binds a
 * ReceivedValueModels to a device, then changes the tree underneath it and asks the service what
 * is registered. Binding to an invalid tree takes the models out again and ends the listening.
 */
#include "shared/model/values/LookupTableValueModel.h"
#include "shared/model/values/ReceivedValueModels.h"

#include <gtest/gtest.h>

using namespace shared;

namespace
{
    juce::ValueTree lookup (int vmId, std::initializer_list<const char*> names)
    {
        juce::ValueTree vm ("VM", { { "type", "lookup" }, { "vmId", vmId } });
        int value = 0;

        for (auto* name : names)
            vm.appendChild (juce::ValueTree ("key", { { "value", value++ }, { "name", name } }), nullptr);

        return vm;
    }

    // Returns -1 when no lookup table is registered under the id, which keeps that case apart from
    // a registered table without entries, which gives 0.
    int entriesOf (const ValueModelService& service, int vmId)
    {
        const auto model = std::dynamic_pointer_cast<LookupTableValueModel> (service.getValueModel (vmId));
        return model != nullptr ? model->getNumEntries() : -1;
    }
}

TEST (ReceivedValueModels, RegistersADevicesDescriptionsAndThoseThatArriveOrChangeAfterBinding)
{
    juce::ValueTree device ("Device");
    juce::ValueTree vms ("VMs");
    vms.appendChild (lookup (2, { "DOLBY ATMOS RENDERER", "NONE" }), nullptr);
    // A ValueTree is a handle to a shared node, so later changes made through formats and vms
    // happen inside the device's tree.
    auto formats = lookup (4, {});
    vms.appendChild (formats, nullptr);
    device.appendChild (vms, nullptr);

    // The service is declared first and so destroyed last, after the object that registers models
    // in it.
    ValueModelService service;
    ReceivedValueModels received (service);
    received.bind (device);
    EXPECT_EQ (entriesOf (service, 2), 2);
    EXPECT_EQ (entriesOf (service, 4), 0);

    // A renderer links: its layouts fill a description, and a new one arrives.
    formats.appendChild (juce::ValueTree ("key", { { "value", 0 }, { "name", "5.1" } }), nullptr);
    formats.appendChild (juce::ValueTree ("key", { { "value", 1 }, { "name", "7.1.4" } }), nullptr);
    EXPECT_EQ (entriesOf (service, 4), 2);
    vms.appendChild (lookup (9, { "A", "B", "C" }), nullptr);
    EXPECT_EQ (entriesOf (service, 9), 3);

    // A renamed entry is registered again too.
    formats.getChild (1).setProperty ("name", "9.1.6", nullptr);
    EXPECT_EQ (service.getValueModel (4)->getDisplayText (1), "9.1.6");

    // Another device, or none: only what it holds.
    received.bind ({});
    EXPECT_EQ (service.getValueModel (2), nullptr);
    // The description joins the old device's tree, which nobody follows any more.
    vms.appendChild (lookup (11, { "X" }), nullptr);
    EXPECT_EQ (service.getValueModel (11), nullptr);
}
