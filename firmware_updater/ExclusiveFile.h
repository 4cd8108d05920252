#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** A new file with a unique name, created exclusively (it never opens a file that was there before, nor
    follows a link planted under its name), written and then closed.
*/
class ExclusiveFile
{
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();

    /** Creates "<prefix><random><suffix>" in the folder; false when no file could be created. */
    bool create (const juce::File& folder, const juce::String& prefix, const juce::String& suffix);

    bool write (const void* data, std::size_t size);

    /** Flushes and closes; false when anything written was lost. */
    bool close();

    const juce::File& getFile() const noexcept { return file; }
    std::FILE* getStream() const noexcept { return stream; }

private:
    juce::File file;
    std::FILE* stream = nullptr;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFile)
};
