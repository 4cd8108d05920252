/*
 * Gives a device that follows no renderer an object to hold all the same, one that never connects
 * and never calls a listener.
 */
#pragma once

#include "device_server/renderer/RendererBase.h"

/** "NONE": the device follows no renderer. */
class NullRenderer : public RendererBase
{
public:
    NullRenderer() : RendererBase ("NONE", false, false) {}

    void connect (const juce::String&) override                 {}
    bool disconnect() override                                  { return false; }
    /* Leaves the caller's array untouched, where DolbyRenderer replaces its contents. */
    void getAvailableLayouts (juce::StringArray&) override      {}
    juce::String getActiveLayout() override                     { return {}; }
    void setActiveLayout (int) override                         {}
};
