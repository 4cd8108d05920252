/*
 * Keeps borrowed renderer pointers in one list behind a mutex, so additions, removals and lookups
 * from different threads cannot overlap.
 */
#include "device_server/renderer/RendererDictionary.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON (RendererDictionary)

RendererDictionary::~RendererDictionary()
{
    // Clears the static pointer, so getInstanceWithoutCreating() returns null rather than a
    // destroyed object.
    clearSingletonInstance();
}

void RendererDictionary::add (RendererBase* renderer)
{
    const std::lock_guard<std::mutex> lock (mutex);
    renderers.push_back (renderer);
}

void RendererDictionary::remove (RendererBase* renderer)
{
    const std::lock_guard<std::mutex> lock (mutex);
    renderers.erase (std::remove (renderers.begin(), renderers.end(), renderer), renderers.end());
}

RendererBase* RendererDictionary::findByName (const juce::String& name) const
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto* r : renderers)
        if (r->getName() == name)
            return r;

    return nullptr;
}

std::vector<RendererBase*> RendererDictionary::getRenderers() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A copy, so callers walk it without the lock.
    return renderers;
}
