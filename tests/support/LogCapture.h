#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** Keeps every line written to the JUCE logger while it exists, from any thread, then gives the
        previous logger back.
    */
    class LogCapture : public juce::Logger
    {
    public:
        LogCapture() : previous (juce::Logger::getCurrentLogger())   { juce::Logger::setCurrentLogger (this); }
        ~LogCapture() override                                       { juce::Logger::setCurrentLogger (previous); }

        juce::StringArray getLines() const
        {
            const juce::ScopedLock sl (lock);
            return lines;
        }

        bool contains (const juce::String& line) const    { return getLines().contains (line); }

        int count (const juce::String& line) const
        {
            int n = 0;

            for (const auto& l : getLines())
                n += l == line ? 1 : 0;

            return n;
        }

        int countStartingWith (const juce::String& start) const
        {
            int n = 0;

            for (const auto& l : getLines())
                n += l.startsWith (start) ? 1 : 0;

            return n;
        }

        void clear()
        {
            const juce::ScopedLock sl (lock);
            lines.clear();
        }

    private:
        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock sl (lock);
            lines.add (message);
        }

        juce::Logger* previous;
        juce::CriticalSection lock;
        juce::StringArray lines;

        JUCE_DECLARE_NON_COPYABLE (LogCapture)
    };
}
