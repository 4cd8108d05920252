#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace tavra::test::gallery
{
    using SheetMaker = std::function<std::unique_ptr<juce::Component>()>;

    /** A picture of the control program that a file of sheets adds by itself, so that a new component's
        sheets need no change anywhere else:

            static const RegisteredSheet meterBridge ("meter-bridge", [] { return makeMeterBridgeSheet(); });

        Each is drawn in both of the control program's schemes, as "control-dark-<name>" and
        "control-light-<name>", in the order of the names.
    */
    struct RegisteredSheet
    {
        RegisteredSheet (const juce::String& name, SheetMaker make);
    };

    /** Every registered sheet by name. */
    const std::map<juce::String, SheetMaker>& getRegisteredSheets();
}
