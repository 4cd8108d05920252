#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** A file this process appends to, created owner-only (0600), never through a link and only as a
        plain file (a FIFO in its place is refused without waiting), and held open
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

        /** Why the file could not be opened ("is a link", "is not a plain file", ...), or empty. */
        const juce::String& getProblem() const noexcept     { return problem; }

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
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (AppendOnlyFile)
    };
}
