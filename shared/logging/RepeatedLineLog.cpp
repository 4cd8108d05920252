/*
 * Limits repeated log lines by keeping a start time and a count per kind, plus one shared entry
 * for kinds that find no room. write decides under the lock what is to be told, using occurrence
 * for known kinds and forgetQuietKinds to free slots, and passes the result to the sink after
 * unlocking. No timer runs: a summary comes out only during a later write or in the destructor.
 */
#include "shared/logging/RepeatedLineLog.h"

namespace shared
{
    RepeatedLineLog::RepeatedLineLog (size_t maximumKinds, juce::String others_, Summary summary_, Sink sink_)
        : maxKinds (maximumKinds),
          otherKinds (std::move (others_)),
          summary (std::move (summary_)),
          sink (sink_ != nullptr ? std::move (sink_) : Sink ([] (const juce::String& line) { juce::Logger::writeToLog (line); })),
          clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
    {
    }

    RepeatedLineLog::~RepeatedLineLog()
    {
        // What was counted is still told.
        for (const auto& [kind, followed] : kinds)
            if (followed.repeats > 0)
                sink (summary (kind, followed.repeats));

        if (others.has_value() && others->repeats > 0)
            sink (summary (otherKinds, others->repeats));
    }

    void RepeatedLineLog::setClock (Clock newClock)
    {
        const std::lock_guard guard (lock);
        clock = std::move (newClock);
    }

    // Runs with the lock held, so the summary callback must not call back into this log. After a
    // line written at 0 ms, five more within the minute leave repeats at 5; the next at 61000 ms
    // returns a summary of 6, counting itself, and starts a new minute.
    std::optional<juce::String> RepeatedLineLog::occurrence (const juce::String& kind, const juce::String& line,
                                                             Followed& followed, double now) const
    {
        if (now - followed.since < summaryIntervalMs)
        {
            ++followed.repeats;
            return std::nullopt;
        }

        const auto repeats = followed.repeats;
        followed = { now, 0 };
        return repeats > 0 ? summary (kind, repeats + 1) : line;
    }

    void RepeatedLineLog::forgetQuietKinds (double now)
    {
        // Kinds with untold repeats stay, however old, because erasing them would lose their
        // count.
        for (auto it = kinds.begin(); it != kinds.end();)
            it = (it->second.repeats == 0 && now - it->second.since >= summaryIntervalMs) ? kinds.erase (it) : std::next (it);
    }

    void RepeatedLineLog::write (const juce::String& kind, const juce::String& line)
    {
        juce::StringArray written;

        {
            const std::lock_guard guard (lock);
            const auto now = clock();

            // The others' count is owed once their minute is over, whatever comes next.
            if (others.has_value() && now - others->since >= summaryIntervalMs)
            {
                // No 1 is added here, unlike in occurrence, because the current line is handled
                // separately below.
                if (others->repeats > 0)
                    written.add (summary (otherKinds, others->repeats));

                others.reset();
            }

            if (auto found = kinds.find (kind); found != kinds.end())
            {
                if (const auto told = occurrence (kind, line, found->second, now))
                    written.add (*told);
            }
            else
            {
                if (kinds.size() >= maxKinds)
                    forgetQuietKinds (now);

                if (kinds.size() < maxKinds)
                {
                    kinds.emplace (kind, Followed { now, 0 });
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

        // With the lock released, two threads can be in the sink at once.
        for (const auto& text : written)
            sink (text);
    }
}
