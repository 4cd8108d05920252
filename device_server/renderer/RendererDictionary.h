#pragma once

#include "device_server/renderer/RendererBase.h"

#include <mutex>
#include <vector>

/** The renderers of this process in the order they were added, found by name. Positions are stored
    data (a device's "ActRndr" holds one), so the device server adds its renderers in one fixed order
    (DeviceServerRenderers). It owns none of them: a renderer is removed before it is destroyed.
*/
class RendererDictionary : public juce::DeletedAtShutdown
{
public:
    ~RendererDictionary() override;

    JUCE_DECLARE_SINGLETON (RendererDictionary, false)

    /** Appends (no check for duplicates). */
    void add (RendererBase* renderer);

    /** Takes every entry of this renderer out. */
    void remove (RendererBase* renderer);

    /** The first renderer whose name is exactly this (case-sensitive), or null. */
    RendererBase* findByName (const juce::String& name) const;

    std::vector<RendererBase*> getRenderers() const;

private:
    RendererDictionary() = default;

    mutable std::mutex mutex;
    std::vector<RendererBase*> renderers;
};
