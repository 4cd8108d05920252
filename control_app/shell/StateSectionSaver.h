#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** Keeps sections of the program's state tree in the state file while the program runs, so that a window
    moved, a scheme switched or an alert suppressed survives however the program ends: a change anywhere in
    the tree saves the named sections at most delayMs later, together with every change made meanwhile.

        StateSectionSaver saver (stateTree, { "Windows", "AlertSuppression" });
        windows.setProperty ("theme", "light", nullptr);   // in the file within a second
        saver.saveNow();                                    // at exit: whatever is unsaved, at once

    Message thread only.
*/
class StateSectionSaver : private juce::ValueTree::Listener,
                          private juce::Timer
{
public:
    static constexpr int delayMs = 1000;

    StateSectionSaver (juce::ValueTree stateTree, juce::Array<juce::Identifier> sections);

    /** Stops listening; saves nothing (the owner saves what it wants kept with saveNow). */
    ~StateSectionSaver() override;

    /** Saves every named section that the tree holds now (shared::saveStateSection). */
    void saveNow();

    /** A change waits to be saved. */
    bool isSavePending() const    { return isTimerRunning(); }

private:
    void changed();
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override    { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override                 { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override          { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override                  { changed(); }

    juce::ValueTree tree;
    const juce::Array<juce::Identifier> sections;

    JUCE_DECLARE_NON_COPYABLE (StateSectionSaver)
};
