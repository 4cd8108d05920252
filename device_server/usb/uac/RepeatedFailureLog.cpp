#include "device_server/usb/uac/RepeatedFailureLog.h"

namespace UacLib
{
    namespace
    {
        const juce::String otherFailures ("Failures of other kinds");
    }

    RepeatedFailureLog::RepeatedFailureLog()
        : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
    {
    }

    RepeatedFailureLog::~RepeatedFailureLog()
    {
        // What was counted is still told.
        for (const auto& [line, followed] : lines)
            if (followed.repeats > 0)
                juce::Logger::writeToLog (summaryOf (line, followed.repeats));

        if (others.has_value() && others->repeats > 0)
            juce::Logger::writeToLog (summaryOf (otherFailures, others->repeats));
    }

    void RepeatedFailureLog::setClock (Clock newClock)
    {
        const std::lock_guard guard (lock);
        clock = std::move (newClock);
    }

    juce::String RepeatedFailureLog::summaryOf (const juce::String& line, int repeats)
    {
        return line + " ... " + juce::String (repeats) + " more times in the last minute";
    }

    std::optional<juce::String> RepeatedFailureLog::occurrence (const juce::String& line, Followed& followed, double now)
    {
        if (now - followed.since < summaryIntervalMs)
        {
            ++followed.repeats;
            return std::nullopt;
        }

        const auto repeats = followed.repeats;
        followed = { now, 0 };
        return repeats > 0 ? summaryOf (line, repeats + 1) : line;
    }

    void RepeatedFailureLog::forgetQuietLines (double now)
    {
        for (auto it = lines.begin(); it != lines.end();)
            it = (it->second.repeats == 0 && now - it->second.since >= summaryIntervalMs) ? lines.erase (it) : std::next (it);
    }

    void RepeatedFailureLog::write (const juce::String& line)
    {
        juce::StringArray written;

        {
            const std::lock_guard guard (lock);
            const auto now = clock();

            // The others' count is owed once their minute is over, whatever comes next.
            if (others.has_value() && now - others->since >= summaryIntervalMs)
            {
                if (others->repeats > 0)
                    written.add (summaryOf (otherFailures, others->repeats));

                others.reset();
            }

            if (auto found = lines.find (line); found != lines.end())
            {
                if (const auto told = occurrence (line, found->second, now))
                    written.add (*told);
            }
            else
            {
                if (lines.size() >= maxLines)
                    forgetQuietLines (now);

                if (lines.size() < maxLines)
                {
                    lines.emplace (line, Followed { now, 0 });
                    written.add (line);
                }
                else if (! others.has_value())
                {
                    others = Followed { now, 0 };
                    written.add (line);
                }
                else
                {
                    ++others->repeats;
                }
            }
        }

        for (const auto& text : written)
            juce::Logger::writeToLog (text);
    }
}
