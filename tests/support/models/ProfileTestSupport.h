#pragma once

#include "tests/support/LogCapture.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavra::test
{
    /** Collects what is written to JUCE's logger while it exists (a LogCapture, joined as text). */
    class LogLines
    {
    public:
        bool contains (const juce::String& text) const               { return joined().contains (text); }
        juce::StringArray getLines() const                           { return capture.getLines(); }
        juce::String joined() const                                  { return getLines().joinIntoString ("\n"); }

    private:
        LogCapture capture;
    };

    /** Sets an environment variable for the lifetime of the object, then restores it. */
    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironmentVariable()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
    };

    /** A fresh random key of the given size: tests never use the programs' own key. */
    inline juce::MemoryBlock makeRandomKey (size_t size = 32)
    {
        juce::MemoryBlock key (size);
        juce::Random random (juce::Time::getHighResolutionTicks());
        random.fillBitsRandomly (key.getData(), key.getSize());
        return key;
    }

    inline juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }
}
