#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** Keeps every line written to the JUCE logger while it exists, from any thread, then gives the
        previous logger back. Of captures that overlap, the newest keeps the lines.

        JUCE reads its current logger without a lock, so a thread may still call a logger just after it
        was swapped out: the logger JUCE holds is a forwarder that is never destroyed, and a capture is
        taken off it, under its lock, before the capture goes.
    */
    class LogCapture
    {
    public:
        LogCapture()    { Forwarder::get().add (this); }
        ~LogCapture()   { Forwarder::get().remove (this); }

        juce::StringArray getLines() const
        {
            const juce::ScopedLock sl (Forwarder::get().lock);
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
            const juce::ScopedLock sl (Forwarder::get().lock);
            lines.clear();
        }

    private:
        class Forwarder : public juce::Logger
        {
        public:
            static Forwarder& get()
            {
                static auto* forwarder = new Forwarder(); // never destroyed: see above
                return *forwarder;
            }

            void add (LogCapture* capture)
            {
                const juce::ScopedLock sl (lock);

                if (juce::Logger::getCurrentLogger() != this)
                {
                    if (captures.isEmpty())
                        previous = juce::Logger::getCurrentLogger();

                    juce::Logger::setCurrentLogger (this);
                }

                captures.add (capture);
            }

            void remove (LogCapture* capture)
            {
                const juce::ScopedLock sl (lock);
                captures.removeFirstMatchingValue (capture);

                if (captures.isEmpty() && juce::Logger::getCurrentLogger() == this)
                    juce::Logger::setCurrentLogger (std::exchange (previous, nullptr));
            }

            juce::CriticalSection lock;

        private:
            Forwarder() = default;

            void logMessage (const juce::String& message) override
            {
                const juce::ScopedLock sl (lock);

                // A line that comes after the last capture went is the previous logger's, which may have
                // gone too: it is dropped.
                if (! captures.isEmpty())
                    captures.getLast()->lines.add (message);
            }

            juce::Array<LogCapture*> captures;
            juce::Logger* previous = nullptr;
        };

        juce::StringArray lines;

        JUCE_DECLARE_NON_COPYABLE (LogCapture)
    };
}
