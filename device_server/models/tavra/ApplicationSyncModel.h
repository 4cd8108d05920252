#pragma once

#include "shared/model/values/ValueModelService.h"

#include <memory>

/** State of the applications around a device rather than of the device: "ApplicationSync" with
    "curFocusWindow" (0 the control program's main window, 1 its mixer window), which clients and the
    server's own services share through the device tree. Nothing is sent to the device and no model
    stays on the parameter: what a client writes is what every other client sees.
*/
class ApplicationSyncModel
{
public:
    /** Appends "ApplicationSync" to parent and creates its parameter at 0. */
    ApplicationSyncModel (juce::ValueTree& parent, shared::ValueModelService& service);

    /** Registers the focus-window model: a range of 0 to 2 in steps of 1. */
    static shared::ValueModelPtr createFocusWindowValueModel (shared::ValueModelService& service);

    juce::ValueTree getNode() const { return node; }

private:
    juce::ValueTree node;

    JUCE_DECLARE_NON_COPYABLE (ApplicationSyncModel)
};

std::unique_ptr<ApplicationSyncModel> createApplicationSyncModel (juce::ValueTree& parent, shared::ValueModelService& service);
