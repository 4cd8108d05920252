#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** A file this process appends to, created owner-only (0600) and never through a link, and held open
        while the object lives: a line written after someone removed the file goes to the removed file and
        never makes a new one with a wider mode. While it is open, isInUse() says so to every process, so
        that nobody prunes a file a running program writes.
    */
    class AppendOnlyFile
    {
    public:
        /** Opens the file, creating it 0600 when missing, emptied first when truncate is true. */
        explicit AppendOnlyFile (const juce::File& file, bool truncate = false);
        ~AppendOnlyFile();

        bool isOpen() const noexcept    { return descriptor >= 0; }

        /** Appends the bytes whole; false when the file is not open or the write failed. */
        bool append (const void* data, size_t numBytes);

        /** The bytes in the file now. */
        juce::int64 getSize() const;

        const juce::File& getFile() const noexcept  { return file; }

        /** Whether a process (this one included) holds the file open through an AppendOnlyFile. */
        static bool isInUse (const juce::File& file);

    private:
        juce::File file;
        int descriptor = -1;

        JUCE_DECLARE_NON_COPYABLE (AppendOnlyFile)
    };
}
