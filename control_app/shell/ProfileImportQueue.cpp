#include "control_app/shell/ProfileImportQueue.h"

#include "control_app/shell/ProfileFileCheck.h"

ProfileImportQueue::ProfileImportQueue (StartImport start, ShowRefusals show)
    : startImport (std::move (start)),
      showRefusals (std::move (show))
{
}

bool ProfileImportQueue::add (const juce::File& file)
{
    if (file == juce::File() || file == importing || waiting.contains (file))
        return false;

    if (waiting.size() >= maximumWaiting)
    {
        refuse (file.getFullPathName(), juce::String (maximumWaiting) + " profile files are waiting to be imported already");
        return false;
    }

    waiting.add (file);
    startNext();
    return true;
}

void ProfileImportQueue::refuse (const std::vector<Refusal>& refused)
{
    for (const auto& refusal : refused)
    {
        const auto line = ProfileFileCheck::describe (refusal.path, refusal.reason);
        juce::Logger::writeToLog ("Profile not imported: " + line);

        // However many come, the alert stays one that can be read.
        if (refusals.size() < maximumRefusalsShown)
            refusals.add (line);
        else
            ++refusalsNotNamed;
    }

    startNext();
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

void ProfileImportQueue::refusalsShown()
{
    showingRefusals = false;
    startNext();
}

void ProfileImportQueue::startNext()
{
    if (importing != juce::File() || showingRefusals)
        return;

    // What was refused is said first: it needs no device, and it is why a file the user named does not come.
    if (! refusals.isEmpty() && showRefusals != nullptr)
    {
        auto lines = std::exchange (refusals, {});

        if (refusalsNotNamed > 0)
            lines.add ("... and " + juce::String (std::exchange (refusalsNotNamed, 0)) + " more (see the log)");

        showingRefusals = true;
        showRefusals (lines);
        return;
    }

    if (! deviceBound || waiting.isEmpty() || startImport == nullptr)
        return;

    importing = waiting.removeAndReturn (0);
    startImport (importing);
}
