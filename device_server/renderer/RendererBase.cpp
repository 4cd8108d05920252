#include "device_server/renderer/RendererBase.h"

RendererBase::RendererBase (juce::String rendererName, bool usesTargetList, bool allowsManual)
    : name (std::move (rendererName)), targets (usesTargetList), manualAddress (allowsManual)
{
}

RendererBase::~RendererBase()
{
    stopNotices();
}

void RendererBase::postToListeners (Notice kind, std::function<void (Listener&)> callback)
{
    // Runs only while the box is open, and it is closed on the message thread before this renderer goes.
    notices.post ((int) kind, [this, callback = std::move (callback)] { listeners.call (callback); });
}

bool RendererBase::waitUntilNoticesDelivered (int timeoutMs)
{
    return notices.waitUntilDelivered (timeoutMs);
}

void RendererBase::stopNotices()
{
    notices.close();
}
