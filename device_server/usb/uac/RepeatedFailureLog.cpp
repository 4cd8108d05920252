/*
 * Sets up a shared line log with room for 32 kinds and the wording of its summaries, then passes
 * it each failure line; lines that differ only in an error number are counted apart.
 */
#include "device_server/usb/uac/RepeatedFailureLog.h"

namespace UacLib
{
    RepeatedFailureLog::RepeatedFailureLog()
        : lines (maxLines, "Failures of other kinds", &RepeatedFailureLog::summaryOf)
    {
    }

    void RepeatedFailureLog::setClock (Clock newClock)
    {
        lines.setClock (std::move (newClock));
    }

    juce::String RepeatedFailureLog::summaryOf (const juce::String& line, int repeats)
    {
        return line + " ... " + juce::String (repeats) + " more times in the last minute";
    }

    void RepeatedFailureLog::write (const juce::String& line)
    {
        // A failure's kind is its whole line.
        lines.write (line, line);
    }
}
