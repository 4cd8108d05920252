#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** True when the dotted version text is at least the required one, compared part by part as
        integers ("1.10" is above "1.9"). A version that runs out of parts first is below
        ("1.3" is not at least "1.3.0"); a part without leading digits counts as 0 ("1.2a" counts as
        1.2). Pure; any thread.
    */
    bool isVersionAtLeast (const juce::String& version, const juce::String& required);
}
