#pragma once

#include <juce_core/juce_core.h>

/** The log of a control program start that only quits ("exitall"): nothing, neither a file nor the terminal.
    The device server starts such a start at each of its quits, and its lines in the terminal of whoever ran
    the server (scripts/run.sh) would be noise. Bound as the current logger while it lives, when `quiet`.
*/
class QuitOnlyLog : private juce::Logger
{
public:
    explicit QuitOnlyLog (bool quiet);
    ~QuitOnlyLog() override;

private:
    void logMessage (const juce::String&) override {}

    const bool bound;

    JUCE_DECLARE_NON_COPYABLE (QuitOnlyLog)
};
