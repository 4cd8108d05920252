/*
 * Ties a library processor to the object that handles its events, and lets values into parameters
 * through their models. The library holds only a token; deliverEvent looks it up in a table shared
 * by the processors and calls onPrimitive under that table's lock. writeParameter constrains a
 * value before it sets the property.
 */
#include "device_server/control_surface/ExProcessor.h"

#include "shared/model/tree/TreeQuery.h"

#include <atomic>
#include <map>
#include <mutex>

namespace
{
    struct Receivers
    {
        // Not recursive: an onPrimitive that called setReceivingSurfaceEvents, or destroyed a
        // processor, on the same thread would lock it twice.
        std::mutex lock;   // held while an event is delivered
        std::map<uintptr_t, ExProcessor*> processors;
        // Counts up and is not handed back, so a late event for a gone processor does not find a
        // newer one.
        std::atomic<uintptr_t> nextToken { 1 };
    };

    Receivers& receivers()
    {
        static Receivers r;
        return r;
    }
}

ExProcessor::ExProcessor (std::shared_ptr<shared::ValueModelService> s)
    : service (std::move (s)),
      eventToken (receivers().nextToken++)
{
    // The token is not in the table yet, so an event that comes before reception is started is
    // dropped.
    handle = eucon().EuProcessorConstructor (&ExProcessor::deliverEvent, reinterpret_cast<void*> (eventToken));
}

ExProcessor::~ExProcessor()
{
    // Does nothing when a subclass has stopped already, since erasing an absent token is harmless.
    // It cannot replace that earlier call: the subclass's members are gone by now.
    setReceivingSurfaceEvents (false);

    if (handle == nullptr)
        return;

    EuHandle node = nullptr;

    // The parent node, if there is one, lets go of the processor before its handle is destroyed.
    if (eucon().EuProcessorGetParentNode (handle, &node) == 0 && node != nullptr)
        eucon().EuNodeUnregisterProcessor (node, handle);

    service.reset();
    eucon().EuProcessorDestructor (handle);
}

shared::ValueModelPtr ExProcessor::getValueModel (const juce::ValueTree& parameter) const
{
    if (service == nullptr || ! parameter.isValid() || ! parameter.hasProperty ("key"))
        return {};

    return service->getValueModel ((int) parameter.getProperty ("key"));
}

bool ExProcessor::writeParameter (juce::ValueTree parameter, const juce::var& value, juce::ValueTree::Listener* excluded) const
{
    const auto model = getValueModel (parameter);

    if (model == nullptr)
        return false;

    const auto constrained = model->constrain (value);

    // Tests the constrained value, not the one passed in, so the model has its say before anything
    // is refused.
    if (constrained.isVoid() || shared::ValueModel::isNonFiniteNumber (constrained))
        return false;

    // The excluded listener is not told of this change, while the parameter's other listeners are.
    if (excluded != nullptr)
        parameter.setPropertyExcludingListener (excluded, "value", constrained, nullptr);
    else
        parameter.setProperty ("value", constrained, nullptr);

    return true;
}

void ExProcessor::setReceivingSurfaceEvents (bool shouldReceive)
{
    auto& r = receivers();
    const std::lock_guard l (r.lock);

    if (shouldReceive)
        r.processors[eventToken] = this;
    else
        r.processors.erase (eventToken);
}

void ExProcessor::onPrimitive (int, int, int, int, uint16_t) {}

void ExProcessor::deliverEvent (void* context, int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value)
{
    auto& r = receivers();
    const std::lock_guard l (r.lock);
    const auto found = r.processors.find (reinterpret_cast<uintptr_t> (context));

    if (found != r.processors.end())
        found->second->onPrimitive (eventCode, controlId, memberId, primitiveIndex, value);
}

juce::ValueTree findParam (const juce::ValueTree& tree, const juce::String& name, bool deep)
{
    if (! deep)
        return shared::tree::findChildParameter (tree, name);

    juce::ValueTree result;
    shared::tree::findDescendantWithProperty (tree, "param", "name", name, result);
    return result;
}
