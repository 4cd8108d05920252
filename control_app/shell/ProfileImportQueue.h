#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The profile files waiting for the import dialogues, whichever way they came (the command line, a later
    start's hand-off, a drop on the window): once a device is bound they are imported one after the other,
    in the order they came, each only after the import before it has ended. Files that cannot be imported
    are told to the user, each with its reason, as soon as nothing else is being asked, device or not.

        ProfileImportQueue queue ([&] (const juce::File& file) { imports.importProfile (..., file.getFullPathName()); },
                                  [&] (const juce::StringArray& lines) { alerts.show (lines, [&] { queue.refusalsShown(); }); });
        imports.onImportEnded = [&] { queue.importEnded(); };
        queue.add (file);
        queue.refuse ("/home/me/missing.tpf", "there is no such file");
        queue.setDeviceBound (true);

    A file that is waiting or being imported is not queued again, and at most maximumWaiting wait: a later
    start can name thousands. Every refusal is logged; the refusals that come while others are shown or an
    import asks something are shown together next, at most maximumRefusalsShown of them by name.
    Message thread only.
*/
class ProfileImportQueue
{
public:
    using StartImport = std::function<void (const juce::File& file)>;

    /** Lines "<path>: <reason>", the last one saying how many more there were, when there were. */
    using ShowRefusals = std::function<void (const juce::StringArray& lines)>;

    static constexpr int maximumWaiting = 16;
    static constexpr int maximumRefusalsShown = 8;

    struct Refusal
    {
        juce::String path;      // the full path looked at, or the name as given when it could not be placed
        juce::String reason;    // in words for the user ("there is no such file")
    };

    explicit ProfileImportQueue (StartImport startImport, ShowRefusals showRefusals = nullptr);

    /** Queues the file, and starts it when nothing else is being imported or shown and a device is bound.
        False when it was already waiting or being imported, or the queue is full (then it is refused).
    */
    bool add (const juce::File& file);

    /** Files that are not imported: logged, and shown together with the refusals still to be shown. */
    void refuse (const std::vector<Refusal>& refused);
    void refuse (const juce::String& path, const juce::String& reason)    { refuse ({ { path, reason } }); }

    /** A device was bound (the first waiting file starts) or went (the import that ran is given up). */
    void setDeviceBound (bool bound);

    /** The import that ran has ended (imported, refused or cancelled): the next one starts. */
    void importEnded();

    /** The refusals shown last have been read (or their alert went): what waits comes next. */
    void refusalsShown();

    const juce::Array<juce::File>& getWaiting() const noexcept   { return waiting; }
    const juce::File& getImporting() const noexcept              { return importing; }
    bool isShowingRefusals() const noexcept                      { return showingRefusals; }

private:
    void startNext();

    StartImport startImport;
    ShowRefusals showRefusals;
    juce::Array<juce::File> waiting;
    juce::File importing;
    juce::StringArray refusals;
    int refusalsNotNamed = 0;
    bool showingRefusals = false;
    bool deviceBound = false;

    JUCE_DECLARE_NON_COPYABLE (ProfileImportQueue)
};
