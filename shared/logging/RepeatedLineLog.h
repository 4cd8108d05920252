#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace shared
{
    /** Lines of one kind, kept from filling the log while they come without end: a failing device's
        errors, the connection attempts of one peer.

        The first line of a kind is written. Its repeats are counted, and written as one summary at the
        first repeat a minute or more after the line or its last summary, and when the log goes. A kind
        that has not come again for a minute is written again when it comes. At most maxKinds kinds are
        followed; while that many are, the first line of another kind in a minute is written and the
        others of the minute are counted together under otherKinds. Any thread; lines go to the sink
        (juce::Logger unless given one) outside the lock. The clock gives milliseconds; tests drive it.
    */
    class RepeatedLineLog
    {
    public:
        using Clock = std::function<double()>;

        /** The text that tells how many more lines of the kind came. */
        using Summary = std::function<juce::String (const juce::String& kind, int repeats)>;

        static constexpr double summaryIntervalMs = 60000.0;

        /** Where the lines go. */
        using Sink = std::function<void (const juce::String& line)>;

        RepeatedLineLog (size_t maxKinds, juce::String otherKinds, Summary summary, Sink sink = {});
        ~RepeatedLineLog();

        RepeatedLineLog (const RepeatedLineLog&) = delete;
        RepeatedLineLog& operator= (const RepeatedLineLog&) = delete;

        /** Writes the line, or counts it as a repeat of its kind. */
        void write (const juce::String& kind, const juce::String& line);

        void setClock (Clock newClock);

    private:
        struct Followed
        {
            double since = 0.0;     // when a line of the kind or its last summary was written
            int repeats = 0;        // not written since
        };

        /** What to write for a line of a followed kind at now. */
        std::optional<juce::String> occurrence (const juce::String& kind, const juce::String& line, Followed& followed, double now) const;

        void forgetQuietKinds (double now);

        const size_t maxKinds;
        const juce::String otherKinds;
        const Summary summary;
        const Sink sink;

        std::mutex lock;
        Clock clock;
        std::map<juce::String, Followed> kinds;
        std::optional<Followed> others;   // the kinds beyond maxKinds, together
    };
}
