/*
 * Checks how a service turns value model descriptions into models, keeps them by id and collects
 * the descriptions in a tree of its own. Much depends on where a description comes from: a loose
 * one is taken into the service's tree and gets a missing id written into it, while one that
 * already sits in a received tree is left untouched. The tests also cover clearing, removal,
 * replacement and factories shared between services.
 */
#include "shared/model/values/LookupTableValueModel.h"
#include "shared/model/values/RangeValueModel.h"
#include "shared/model/values/RangeValueModelFactory.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/model/values/ValueTypeNames.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::makeLookupVm;
using tavra::test::makeRangeVm;

namespace
{
    // With no argument the id is a void var, which leaves the service to choose one.
    juce::ValueTree switchVm (juce::var vmId = {})
    {
        return makeLookupVm ({ { { "value", 0 } }, { { "value", 1 } } }, vmId);
    }

    juce::ValueTree textVm()
    {
        return makeRangeVm ({ { "min", 0 }, { "max", 31 }, { "displayUnit", "" } }, {}, valueTypeNames::stringType);
    }
}

TEST (ValueModelService, BuildsModelsWithTheirValueTypeAndId)
{
    ValueModelService service;

    const auto level = service.addValueModel (makeRangeVm ({ { "min", -128.0 }, { "max", 0.0 } }, 1, valueTypeNames::floatType));
    // The cast proves which kind of model was built; the assertion also guards the reads of level
    // below.
    ASSERT_NE (std::dynamic_pointer_cast<RangeValueModel> (level), nullptr);
    EXPECT_EQ (level->vmId, 1);
    EXPECT_EQ (level->valType.toString(), "float");
    EXPECT_EQ (service.getValueModel (1), level);

    const auto text = service.addValueModel (textVm());
    EXPECT_EQ (text->valType.toString(), "class juce::String");

    ASSERT_NE (std::dynamic_pointer_cast<LookupTableValueModel> (service.addValueModel (switchVm (0))), nullptr);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 3);
}

TEST (ValueModelService, GivesAnonymousIdsCountingDownAndStartsAgainAfterClear)
{
    ValueModelService service;

    // Anonymous ids start at the largest 32-bit int and count down, which keeps them far from
    // small ids given by hand.
    EXPECT_EQ (service.addValueModel (switchVm())->vmId, 2147483647);
    EXPECT_EQ (service.addValueModel (textVm())->vmId, 2147483646);
    EXPECT_EQ (service.addValueModel (switchVm (7))->vmId, 7);
    // The explicit 7 used up no anonymous id, so the count goes on from 2147483646 to 2147483645.
    EXPECT_EQ (service.addValueModel (switchVm())->vmId, 2147483645);

    // Holding the old handle lets the test tell a new tree from an emptied one: clear() puts
    // another node in its place, so code that keeps the tree must fetch it again.
    const auto oldTree = service.getValueModelsTree();
    service.clear();

    EXPECT_EQ (service.getValueModel (7), nullptr);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 0);
    EXPECT_NE (service.getValueModelsTree(), oldTree);
    EXPECT_EQ (service.addValueModel (switchVm())->vmId, 2147483647);
}

TEST (ValueModelService, WritesAnAnonymousIdIntoItsOwnDescriptionSoItCanBeRemoved)
{
    ValueModelService service;
    const auto vm = textVm();
    const auto model = service.addValueModel (vm);

    // vm and the service refer to the same node, so the id written by the service shows up here; a
    // collected copy would leave vm without one.
    EXPECT_EQ ((int) vm["vmId"], model->vmId);
    EXPECT_EQ (service.getValueModelsTree().getChild (0), vm);

    // Removal by id has to drop both halves, the registered model and its description.
    service.removeValueModel (model->vmId);

    EXPECT_EQ (service.getValueModel (model->vmId), nullptr);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 0);
}

TEST (ValueModelService, ClientsRegisterTheServersModelsUnderTheSameIds)
{
    ValueModelService server;
    server.addValueModel (switchVm (0));
    // The first anonymous description here gets 2147483647, and the switch added last gets
    // 2147483646.
    server.addValueModel (textVm());
    server.addValueModel (makeRangeVm ({ { "min", -128.0 }, { "max", 0.0 } }, 1));
    server.addValueModel (switchVm());

    // The copy already carries the ids the server wrote, anonymous ones included, so the client
    // has nothing to number.
    const auto received = server.getValueModelsTree().createCopy();
    juce::ValueTree device ("Device");
    device.appendChild (received, nullptr);

    ValueModelService client;
    // The stale model takes 2147483647, the very id the server gave its text model, so a leftover
    // would clash with it.
    client.addValueModel (switchVm()); // a stale model from the device selected before
    client.clear();

    for (auto vm : received)
        client.addValueModel (vm);

    for (const int id : { 0, 1, 2147483647, 2147483646 })
    {
        ASSERT_NE (client.getValueModel (id), nullptr) << id;
        EXPECT_EQ (typeid (*client.getValueModel (id)), typeid (*server.getValueModel (id)));
    }

    // A node has one parent at a time: collecting these would pull them out of the received tree
    // while the loop above walks it.
    EXPECT_EQ (client.getValueModelsTree().getNumChildren(), 0);  // received descriptions stay where they are
    // Compares the contents in depth, so an added or altered property would show as well as a
    // moved node.
    EXPECT_TRUE (received.isEquivalentTo (server.getValueModelsTree()));
}

TEST (ValueModelService, DoesNotWriteIdsIntoDescriptionsOfAReceivedTree)
{
    juce::ValueTree received ("VMs");
    // The parent is what sets this description apart from the loose ones in the tests above.
    received.appendChild (switchVm(), nullptr);

    ValueModelService client;
    // The model still gets an anonymous id, but only the model knows it; the description cannot be
    // used to look it up.
    EXPECT_EQ (client.addValueModel (received.getChild (0))->vmId, 2147483647);
    EXPECT_FALSE (received.getChild (0).hasProperty ("vmId"));
    EXPECT_EQ (client.getValueModelsTree().getNumChildren(), 0);
}

TEST (ValueModelService, ReplacesAModelRegisteredUnderAnIdAlreadyTaken)
{
    ValueModelService service;
    service.addValueModel (switchVm (3));
    // The second model is of another kind, and the later registration wins over the earlier one.
    const auto second = service.addValueModel (makeRangeVm ({ { "min", 0 }, { "max", 1 } }, 3));

    EXPECT_EQ (service.getValueModel (3), second);
}

TEST (ValueModelService, CollectsADescriptionWithoutAFactoryButRegistersNothing)
{
    ValueModelService service;
    auto vm = switchVm (4);
    vm.setProperty ("type", "Lookup", nullptr); // type texts are case-sensitive

    EXPECT_EQ (service.addValueModel (vm), nullptr);
    EXPECT_EQ (service.getValueModel (4), nullptr);
    // A null result therefore does not mean that the tree is unchanged: the description was
    // collected even though no model came of it.
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 1);
    EXPECT_EQ (service.addValueModel (juce::ValueTree()), nullptr);
}

TEST (ValueModelService, RemovesNothingForAnIdWithoutADescription)
{
    ValueModelService service;
    service.addValueModel (switchVm (2));

    auto loose = std::make_shared<RangeValueModel>();
    loose->vmId = 9;
    // Registered directly, this model has an id but no description in the service's tree.
    service.registerModel (loose);

    // Removal depends on finding a description: 9 has a model but no description and stays
    // registered, and 5 has neither, so the call has no effect.
    service.removeValueModel (9);
    service.removeValueModel (5);

    EXPECT_EQ (service.getValueModel (9), loose);
    EXPECT_NE (service.getValueModel (2), nullptr);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 1);

    service.removeValueModel (2);
    EXPECT_EQ (service.getValueModel (2), nullptr);
    EXPECT_EQ (service.getValueModelsTree().getNumChildren(), 0);
}

TEST (ValueModelService, UsesTheFactoriesOfASharedRegistry)
{
    // Inherits the rest from the range factory, so it answers for the same descriptions, but
    // ignores their contents and returns a fixed range of 0 to 5.
    struct FixedRangeFactory : RangeValueModelFactory
    {
        ValueModelPtr create (const juce::ValueTree&) const override
        {
            auto model = std::make_shared<RangeValueModel>();
            model->rangeData = juce::Array<juce::var> { 0, 5 };
            return model;
        }
    };

    ValueModelFactoryRegistry registry = makeDefaultValueModelFactories();
    ValueModelService first (registry), second (registry);
    // Registered through the first service only, yet the second must use it, as both were given
    // the same registry.
    first.registerFactory (std::make_shared<FixedRangeFactory>());

    const auto model = second.addValueModel (makeRangeVm ({ { "min", 0 }, { "max", 100 } }, 1));
    // 5 comes from the replacement factory; the default one would have taken 100 from the
    // description.
    EXPECT_EQ ((int) model->getRange().getEnd(), 5);
}
