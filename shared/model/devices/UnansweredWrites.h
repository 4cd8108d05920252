#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace shared
{
    /** What a control wrote into a node of a mirrored device tree that the server has not answered yet.

        The server answers every write to every client, the writer too, a window or two later: a control
        that writes faster than that sees the mirror take the answers to its earlier writes after later
        ones were made. Such an answer is overtaken, and a control that steps from its own value (a dial,
        the wheel, held keys) must not take it. Anything else the node reports (the answer to the latest
        write, or a value the control never wrote, which comes from elsewhere) ends the wait: no answer
        to an earlier write can come after it. A control forgets its writes settleMs after the last one
        and then shows what the node holds, in case a value from elsewhere matched an earlier write.
        Message thread only.
    */
    class UnansweredWrites
    {
    public:
        /** Remembers a value written to the node (a value written twice in a row once). */
        void noteWritten (const juce::var& written);

        /** True when the reported value answers a write that a later one has overtaken; otherwise the
            writes are forgotten.
        */
        bool isOvertaken (const juce::var& reported);

        void clear()                        { writes.clear(); }
        bool isEmpty() const noexcept       { return writes.empty(); }

        /** How long after its last write a control waits for the answers: the writer's and the server's
            windows are 50 ms each.
        */
        static constexpr int settleMs = 500;

    private:
        std::vector<juce::var> writes;   // the latest last
    };
}
