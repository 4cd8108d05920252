/*
 * Turns a tree into the bytes of a profile file and back. Writing goes from the tree to JSON text,
 * then through the cipher or as plain text to an atomic replacement of the target. Reading loads a
 * bounded number of bytes, decrypts or validates them, parses the text and builds the tree; each
 * step must pass before the next one runs. A refusal logs its reason and gives an invalid tree,
 * which callers can tell from the valid but empty tree of an empty JSON object.
 */
#include "shared/model/profiles/ProfileFile.h"

#include "shared/model/state/FileReplacement.h"
#include "platform/LocalFileReader.h"
#include "shared/model/profiles/ProfileCipher.h"
#include "shared/model/profiles/ProfileJson.h"

#include <cstring>

namespace shared
{
    namespace
    {
        constexpr int writtenDecimalPlaces = 16;
        // formatJson adds two spaces per level to this: the first brace starts at column 0, the
        // root's members get 6 spaces and its closing brace 4.
        constexpr int writtenIndentLevel = 4;

        juce::ValueTree refuse (const juce::String& reason)
        {
            juce::Logger::writeToLog ("Profile file refused: " + reason);
            return {};
        }

        // Plain text as UTF-8 (a byte-order mark skipped); JUCE's decoder would read past the end of
        // unterminated or malformed data, so the bytes are checked and copied with a terminator first.
        bool readUtf8 (const void* data, std::size_t numBytes, juce::String& text)
        {
            const auto* bytes = static_cast<const char*> (data);

            if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
            {
                bytes += 3;
                numBytes -= 3;
            }

            juce::HeapBlock<char> terminated (numBytes + 1, true);

            // An empty input may come with a null pointer, which memcpy does not accept even for 0
            // bytes.
            if (numBytes > 0)
                std::memcpy (terminated, bytes, numBytes);

            if (! juce::CharPointer_UTF8::isValidString (terminated, (int) numBytes))
                return false;

            text = juce::String::fromUTF8 (terminated, (int) numBytes);
            return true;
        }
    }

    bool writeProfileFile (const juce::ValueTree& tree, bool encrypt, const juce::File& file, const juce::MemoryBlock& key)
    {
        const auto text = formatJson (valueTreeToJson (tree), writtenDecimalPlaces, writtenIndentLevel);

        if (! encrypt)
            return replaceFileAtomically (file, withCrLfLineEndings (text));

        // Even an empty text encrypts to 32 bytes, vector and one padding block, so an empty
        // result can only mean failure.
        const auto encrypted = encryptProfileData (text.toRawUTF8(), text.getNumBytesAsUTF8(), key);

        // A failed encryption must not cost the user the file that was there.
        if (encrypted.isEmpty())
            return false;

        return replaceFileAtomically (file, encrypted.getData(), encrypted.getSize());
    }

    juce::ValueTree readProfileData (const void* data, std::size_t numBytes, bool encrypted,
                                     const juce::Identifier& rootType, const juce::MemoryBlock& key)
    {
        // Checked first: the limit of 8388608 bytes also keeps the casts to int in readUtf8 in
        // range.
        if ((juce::int64) numBytes > maxProfileFileSize)
            return refuse ("larger than " + juce::String (maxProfileFileSize) + " bytes");

        juce::String text;

        if (encrypted)
        {
            text = decryptProfileData (data, numBytes, key);

            if (text.isEmpty())
                return refuse ("it could not be decrypted");
        }
        else if (! readUtf8 (data, numBytes, text))
        {
            return refuse ("it is not UTF-8 text");
        }

        juce::String error;
        const auto json = parseBoundedJson (text, error);

        if (error.isNotEmpty())
            return refuse (error);

        // jsonToValueTree would turn an array or a number into an empty tree, which would pass for
        // a profile without content.
        if (json.getDynamicObject() == nullptr)
            return refuse ("its content is not a JSON object");

        return jsonToValueTree (json, rootType);
    }

    juce::String checkProfileFile (const juce::File& file)
    {
        return tavra::platform::checkLocalRegularFile (file, maxProfileFileSize);
    }

    juce::ValueTree readProfileFile (const juce::File& file, bool encrypted, const juce::Identifier& rootType,
                                     const juce::MemoryBlock& key)
    {
        if (! file.exists())
            return refuse ("no such file: " + file.getFullPathName());

        juce::MemoryBlock bytes;

        // Bounded even when the file grows while it is read.
        if (const auto problem = tavra::platform::readLocalRegularFile (file, maxProfileFileSize, bytes); problem.isNotEmpty())
            return refuse (problem + ": " + file.getFullPathName());

        return readProfileData (bytes.getData(), bytes.getSize(), encrypted, rootType, key);
    }
}
