/*
 * Builds value models from description trees and keeps them by id. addValueModel picks a factory
 * by the description's type, lets it build the model, stores that in the map, and collects
 * parentless descriptions in the service's own tree. Map and tree are two records of the same ids,
 * so code that changes one must keep the other in step. Descriptions that already have a parent
 * reach the map only.
 */
#include "shared/model/values/ValueModelService.h"
#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/RangeValueModelFactory.h"

namespace shared
{
    namespace ids
    {
        static const juce::Identifier vms ("VMs"), type ("type"), valType ("valType"), vmId ("vmId");
    }

    ValueModelPtr createValueModel (const ValueModelFactoryRegistry& factories, const juce::ValueTree& vm)
    {
        const auto found = factories.find (vm[ids::type].toString());

        // A registry entry may hold a null factory, which counts as no match.
        if (found == factories.end() || found->second == nullptr)
            return {};

        auto model = found->second->create (vm);

        if (model == nullptr)
            return {};

        model->valType = vm[ids::valType];

        // A void var converts to 0, so without this test a description lacking an id would claim
        // id 0 instead of staying at -1.
        if (! vm[ids::vmId].isVoid())
            model->vmId = (int) vm[ids::vmId];

        return model;
    }

    ValueModelFactoryRegistry makeDefaultValueModelFactories()
    {
        ValueModelFactoryRegistry factories;
        ValueModelService::registerFactory (factories, std::make_shared<RangeValueModelFactory>());
        ValueModelService::registerFactory (factories, std::make_shared<LookupTableValueModelFactory>());
        return factories;
    }

    //==============================================================================
    ValueModelService::ValueModelService()
        : ownFactories (makeDefaultValueModelFactories()), factories (&ownFactories), vmsTree (ids::vms)
    {
    }

    // ownFactories stays empty here; lookups and later registrations go to the caller's registry,
    // so other services sharing it see them too.
    ValueModelService::ValueModelService (ValueModelFactoryRegistry& registry)
        : factories (&registry), vmsTree (ids::vms)
    {
    }

    void ValueModelService::registerFactory (ValueModelFactoryRegistry& registry, std::shared_ptr<IValueModelFactory> factory)
    {
        if (factory != nullptr)
        {
            auto type = factory->getType();
            registry[type] = std::move (factory);
        }
    }

    void ValueModelService::registerFactory (std::shared_ptr<IValueModelFactory> factory)
    {
        registerFactory (*factories, std::move (factory));
    }

    ValueModelPtr ValueModelService::addValueModel (juce::ValueTree vm)
    {
        if (! vm.isValid())
            return {};

        auto model = createValueModel (*factories, vm);
        // Taken before appendChild below, which gives the description a parent and would change
        // the answer.
        const auto isOwnDescription = ! vm.getParent().isValid();

        if (model != nullptr)
        {
            registerModel (model);

            // Written before the description joins "VMs", so that it arrives with its id and
            // removeValueModel can find it. A description of a received tree is never written to.
            if (isOwnDescription && (vm[ids::vmId].isVoid() || (int) vm[ids::vmId] != model->vmId))
                vm.setProperty (ids::vmId, model->vmId, nullptr);
        }

        // A description that already has a parent stays where it is, since appending it here would
        // take it out of its own tree.
        if (isOwnDescription)
            vmsTree.appendChild (vm, nullptr);

        return model;
    }

    void ValueModelService::registerModel (ValueModelPtr model)
    {
        if (model == nullptr)
            return;

        // A description that explicitly says -1 is treated as having no id. Ids count down from
        // the top: the first is 2147483647 - 0, the next 2147483647 - 1.
        if (model->vmId == -1)
            model->vmId = firstAnonymousId - anonymousCount++;

        // std::move is only a cast, so the id is still read through the pointer before the
        // assignment empties it.
        models[model->vmId] = std::move (model);
    }

    void ValueModelService::removeValueModel (int vmId)
    {
        for (auto child : vmsTree)
        {
            // The void test keeps a child without an id from matching a request to remove id 0.
            if (! child[ids::vmId].isVoid() && (int) child[ids::vmId] == vmId)
            {
                models.erase (vmId);
                // The loop must end after this, because removing a child changes the list being
                // iterated. If two children share the id, only the first goes.
                vmsTree.removeChild (child, nullptr);
                return;
            }
        }
    }

    ValueModelPtr ValueModelService::getValueModel (int vmId) const
    {
        const auto found = models.find (vmId);
        return found != models.end() ? found->second : nullptr;
    }

    void ValueModelService::clear()
    {
        models.clear();
        // Restarting the count cannot collide with older entries because the map has just been
        // emptied; the same descriptions added in the same order get the same ids again.
        anonymousCount = 0;
        // A new tree replaces the old one rather than being emptied, so handles fetched earlier
        // keep the old descriptions and must be fetched again.
        vmsTree = juce::ValueTree (ids::vms);
    }
}
