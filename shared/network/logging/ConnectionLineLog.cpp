/*
 * Reduces each line to a kind by masking its numbers and hands both to the repeated-line log,
 * which counts by kind.
 */
#include "shared/network/logging/ConnectionLineLog.h"

namespace shared
{
    ConnectionLineLog::ConnectionLineLog()
        : lines (maxKinds, "lines about connections", [] (const juce::String& kind, int repeats)
                 {
                     return "... " + juce::String (repeats) + " more lines like \"" + kind + "\" in the last minute";
                 })
    {
    }

    void ConnectionLineLog::write (const juce::String& line)
    {
        lines.write (kindOf (line), line);
    }

    ConnectionLineLog& ConnectionLineLog::forAll()
    {
        // Never destroyed: connections may still log while the program's statics go.
        static auto* log = new ConnectionLineLog();
        return *log;
    }

    juce::String ConnectionLineLog::kindOf (const juce::String& line)
    {
        juce::String kind;
        bool inNumber = false;

        // Only the first 200 characters count, which bounds the key; lines that differ only after
        // them share a kind.
        for (auto c : line.substring (0, 200))
        {
            const auto isDigit = juce::CharacterFunctions::isDigit (c);

            // "port 8080 lost" becomes "port # lost": the first digit of a run adds '#', the
            // others nothing.
            if (! isDigit)
                kind += c;
            else if (! inNumber)
                kind += '#';

            inNumber = isDigit;
        }

        return kind;
    }
}
