/*
 * Replaces a file so that its name leads to either the old content or the whole new one. The data
 * goes to a new file beside the target, is flushed to disk and closed, and is then renamed over
 * the target; on failure the temporary file is deleted and the target stays as it was. The
 * line-ending helper prepares text for callers that want CR LF files.
 */
#include "shared/model/state/FileReplacement.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace shared
{
    namespace
    {
        std::filesystem::path toPath (const juce::File& file)
        {
            const auto* utf8 = file.getFullPathName().toRawUTF8();
            // A narrow string would be read in the system code page on Windows; u8string fixes the
            // encoding as UTF-8.
            return std::filesystem::path (std::u8string (reinterpret_cast<const char8_t*> (utf8)));
        }

        // A new, empty file beside the target that no one else was handed ("x": fail when it exists).
        juce::File createTemporarySibling (const juce::File& target, bool ownerOnly)
        {
            juce::Random random;

            for (int attempt = 0; attempt < 16; ++attempt)
            {
                const auto name = "." + target.getFileName() + "." + juce::String::toHexString (random.nextInt64()) + ".tmp";
                // In the target's own folder, because a rename cannot be atomic across file
                // systems.
                const auto candidate = target.getSiblingFile (name);

                if (auto* handle = std::fopen (candidate.getFullPathName().toRawUTF8(), "wbx"))
                {
                    std::fclose (handle);

                    std::error_code error;

                    // Set while the file is still empty, before any content is written to it.
                    if (ownerOnly)
                        std::filesystem::permissions (toPath (candidate), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                                      std::filesystem::perm_options::replace, error);

                    if (! error)
                        return candidate;

                    // Another name would not help against a permission error, so there is no
                    // retry.
                    candidate.deleteFile();
                    break;
                }

                if (candidate.exists())
                    continue;

                break; // not a name clash: the folder is not writable
            }

            return {};
        }

        bool writeAndFlush (const juce::File& file, const void* data, std::size_t numBytes)
        {
            // FileOutputStream starts at the end of an existing file, so the file has to be empty,
            // as a new sibling is. Its destructor closes the file before the caller renames it.
            juce::FileOutputStream out (file);

            if (out.failedToOpen())
                return false;

            if (numBytes > 0 && ! out.write (data, numBytes))
                return false;

            out.flush(); // fsync, so the rename never exposes data that is not on disk yet
            // Writes are buffered, so an error such as a full disk may show up only after the
            // flush.
            return out.getStatus().wasOk();
        }
    }

    bool replaceFileAtomically (const juce::File& target, const void* data, std::size_t numBytes, bool ownerOnly)
    {
        if (target.isDirectory())
            return false;

        if (! target.getParentDirectory().createDirectory().wasOk())
            return false;

        const auto temporary = createTemporarySibling (target, ownerOnly);

        if (temporary == juce::File())
            return false;

        if (! writeAndFlush (temporary, data, numBytes))
        {
            temporary.deleteFile();
            return false;
        }

        std::error_code error;
        std::filesystem::rename (toPath (temporary), toPath (target), error);

        if (error)
        {
            temporary.deleteFile();
            return false;
        }

        return true;
    }

    bool replaceFileAtomically (const juce::File& target, const juce::String& text, bool ownerOnly)
    {
        return replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), ownerOnly);
    }

    juce::String withCrLfLineEndings (const juce::String& text)
    {
        // One pass over the bytes: replacing each ending in turn copies the text once per line.
        const auto* in = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        std::string out;
        out.reserve (size + size / 16 + 2);

        // Working on bytes is enough, since no byte of a multi-byte UTF-8 character is below 0x80.
        // A lone CR, a lone LF and a CR LF pair each give one CR LF: a\nb\r\nc grows from 6 bytes
        // to 7, and text already in this form is unchanged.
        for (size_t i = 0; i < size; ++i)
        {
            if (in[i] == '\r' || in[i] == '\n')
            {
                if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
                    ++i;

                out += "\r\n";
            }
            else
            {
                out += in[i];
            }
        }

        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }
}
