#pragma once

#include "device_server/control_surface/ExProcessor.h"

/** A node on the surface: what one device offers, with its processors and strips registered in it. */
class ExNode
{
public:
    ExNode();
    ~ExNode();

    void freeze();
    void thaw();

    /** The persistence id, and the visible and friendly names (both the display name). */
    void setNames (const juce::String& persistenceId, const juce::String& displayName);

    /** Registers the processor; from then on it receives the surface's events. */
    void registerProcessor (ExProcessor& processor);

    void unregisterAllProcessors();

    EuHandle getHandle() const noexcept   { return handle; }

private:
    EuHandle handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ExNode)
};
