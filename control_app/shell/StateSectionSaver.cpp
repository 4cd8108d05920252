#include "control_app/shell/StateSectionSaver.h"

#include "shared/model/state/StateFile.h"

StateSectionSaver::StateSectionSaver (juce::ValueTree stateTree, juce::Array<juce::Identifier> sectionsToSave)
    : tree (std::move (stateTree)),
      sections (std::move (sectionsToSave))
{
    tree.addListener (this);
}

StateSectionSaver::~StateSectionSaver()
{
    stopTimer();
    tree.removeListener (this);
}

void StateSectionSaver::changed()
{
    // Not restarted by later changes: a window dragged for a while is still saved a second after it began.
    if (! isTimerRunning())
        startTimer (delayMs);
}

void StateSectionSaver::timerCallback()
{
    saveNow();
}

void StateSectionSaver::saveNow()
{
    stopTimer();

    for (const auto& id : sections)
        if (const auto section = tree.getChildWithName (id); section.isValid())
            shared::saveStateSection (section);
}
