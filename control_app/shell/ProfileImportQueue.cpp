#include "control_app/shell/ProfileImportQueue.h"

ProfileImportQueue::ProfileImportQueue (StartImport start)
    : startImport (std::move (start))
{
}

bool ProfileImportQueue::add (const juce::File& file)
{
    if (file == juce::File() || file == importing || waiting.contains (file))
        return false;

    if (waiting.size() >= maximumWaiting)
    {
        juce::Logger::writeToLog ("Profile import not queued, " + juce::String (maximumWaiting) + " are waiting: " + file.getFullPathName());
        return false;
    }

    waiting.add (file);
    startNext();
    return true;
}

void ProfileImportQueue::setDeviceBound (bool bound)
{
    deviceBound = bound;

    // An import whose device went cannot finish; the next device starts with the next file.
    if (! bound)
        importing = juce::File();

    startNext();
}

void ProfileImportQueue::importEnded()
{
    importing = juce::File();
    startNext();
}

void ProfileImportQueue::startNext()
{
    if (! deviceBound || importing != juce::File() || waiting.isEmpty() || startImport == nullptr)
        return;

    importing = waiting.removeAndReturn (0);
    startImport (importing);
}
