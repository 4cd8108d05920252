#include "device_server/renderer/RendererBase.h"

RendererBase::RendererBase (juce::String rendererName, bool usesTargetList, bool allowsManual)
    : name (std::move (rendererName)), targets (usesTargetList), manualAddress (allowsManual),
      self (std::make_shared<RendererBase*> (this))
{
}

RendererBase::~RendererBase()
{
    // Queued notices hold a weak reference; they are destroyed on the message thread, as this is.
    *self = nullptr;
}

void RendererBase::postToListeners (std::function<void (Listener&)> callback)
{
    std::weak_ptr<RendererBase*> weak = self;

    juce::MessageManager::callAsync ([weak, callback = std::move (callback)]
    {
        if (auto renderer = weak.lock(); renderer != nullptr && *renderer != nullptr)
            (*renderer)->listeners.call (callback);
    });
}
