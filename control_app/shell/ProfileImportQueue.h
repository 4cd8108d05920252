#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The profile files waiting for the import dialogues, whichever way they came (the command line, a later
    start's hand-off, a drop on the window): once a device is bound they are imported one after the other,
    in the order they came, each only after the import before it has ended.

        ProfileImportQueue queue ([&] (const juce::File& file) { imports.importProfile (..., file.getFullPathName()); });
        imports.onImportEnded = [&] { queue.importEnded(); };
        queue.add (file);
        queue.setDeviceBound (true);

    A file that is waiting or being imported is not queued again, and at most maximumWaiting wait: a later
    start can name thousands. Message thread only.
*/
class ProfileImportQueue
{
public:
    using StartImport = std::function<void (const juce::File& file)>;

    static constexpr int maximumWaiting = 16;

    explicit ProfileImportQueue (StartImport startImport);

    /** Queues the file, and starts it when nothing else is being imported and a device is bound. False when
        it was already waiting or being imported, or the queue is full.
    */
    bool add (const juce::File& file);

    /** A device was bound (the first waiting file starts) or went (the import that ran is given up). */
    void setDeviceBound (bool bound);

    /** The import that ran has ended (imported, refused or cancelled): the next one starts. */
    void importEnded();

    const juce::Array<juce::File>& getWaiting() const noexcept   { return waiting; }
    const juce::File& getImporting() const noexcept              { return importing; }

private:
    void startNext();

    StartImport startImport;
    juce::Array<juce::File> waiting;
    juce::File importing;
    bool deviceBound = false;

    JUCE_DECLARE_NON_COPYABLE (ProfileImportQueue)
};
