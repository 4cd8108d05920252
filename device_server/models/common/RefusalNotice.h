#pragma once

#include "shared/model/values/RefusalListener.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** Tells the user, once and in words, of the changes a device refused: two properties of the device's
    own node (the one with "name", "uid", "pid"), set only by the server.

    - "refusal": the latest refused change of the current run, "The TAVRA refused the change of RefVol
      to -27 dB; it stays at -20 dB.", or a command's, "The TAVRA refused Save Profile."; after several
      in one run how many and the last, "The TAVRA refused 5 changes; the last, RefVol, stays at -20 dB."
    - "refusalNumber": 1 for the first run, one more for each new run. A run is refusals less than 3 s
      apart; while it lasts only "refusal" changes.

    Nothing is published before the first refusal. The clock gives milliseconds; tests drive it.
    Message thread only.
*/
class RefusalNotice : public shared::RefusalListener
{
public:
    using Clock = std::function<double()>;

    static constexpr double runGapMs = 3000.0;

    RefusalNotice();

    /** The node the properties go on; refusals heard before it was given are only counted. */
    void publishOn (juce::ValueTree deviceNode);

    void setClock (Clock newClock);

    void changeRefused (const Refusal& refusal) override;

    /** The text of "refusal" for the last refusal of a run of `refusals`. */
    static juce::String describe (const juce::String& deviceName, const Refusal& last, int refusals);

    /** The number of the current run; 0 before the first refusal. */
    int getRunNumber() const noexcept   { return runs; }

private:
    juce::ValueTree device;
    Clock clock;
    std::optional<double> lastRefusal;
    int runs = 0;
    int refusalsInRun = 0;
};
