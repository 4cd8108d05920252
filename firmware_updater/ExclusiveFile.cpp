/*
 * Creates a file under a random name, takes writes and reports whether they all arrived. One
 * failed write is remembered until the next create, so the result of close covers the whole file.
 * The destructor closes the stream but leaves the file on disk.
 */
#include "firmware_updater/ExclusiveFile.h"

ExclusiveFile::~ExclusiveFile()
{
    close();
}

bool ExclusiveFile::create (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    close();
    failed = false;

    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    juce::Random random;

    for (int attempt = 0; attempt < 32; ++attempt)
    {
        const auto candidate = folder.getChildFile (prefix + juce::String::toHexString (random.nextInt64()) + suffix);

        // "x": O_CREAT | O_EXCL, so an existing file or link of that name is never opened.
        if (auto* opened = std::fopen (candidate.getFullPathName().toRawUTF8(), "wbx"))
        {
            file = candidate;
            stream = opened;
            return true;
        }
    }

    return false;
}

bool ExclusiveFile::write (const void* data, std::size_t size)
{
    if (stream == nullptr || (size > 0 && std::fwrite (data, 1, size, stream) != size))
        failed = true;

    return ! failed;
}

bool ExclusiveFile::close()
{
    if (stream != nullptr)
    {
        // fclose stands first so that it runs even after a failed write; its flush can itself
        // fail, for example on a full disk.
        failed = std::fclose (stream) != 0 || failed;
        stream = nullptr;
    }

    return ! failed;
}
