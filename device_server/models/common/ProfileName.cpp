#include "device_server/models/common/ProfileName.h"


#include <algorithm>
#include <cstring>

namespace
{
    bool isContinuationByte (unsigned char c) { return (c & 0xc0) == 0x80; }

    /** The longest prefix of at most limit bytes that ends on a character boundary. */
    std::size_t boundaryAtMost (const char* bytes, std::size_t length, std::size_t limit)
    {
        if (length <= limit)
            return length;

        auto n = limit;

        while (n > 0 && isContinuationByte ((unsigned char) bytes[n]))
            --n;

        return n;
    }
}

juce::String ProfileName::getValidCharacters()
{
    return juce::String (" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!") + "\"" + "#$%&'()*+,-./:;<=>?@{|}~";
}

juce::String ProfileName::cutToField (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const auto length = std::strlen (utf8.getAddress());
    return juce::String::fromUTF8 (utf8.getAddress(), (int) boundaryAtMost (utf8.getAddress(), length, maxBytes));
}

juce::String ProfileName::forDevice (const juce::String& name, const shared::ValueModel* nameModel)
{
    auto text = name.toUpperCase();

    if (nameModel != nullptr)
        text = nameModel->constrain (text).toString();

    return cutToField (text);
}

juce::MemoryBlock ProfileName::toField (const juce::String& name)
{
    const auto text = cutToField (name);
    const auto utf8 = text.toUTF8();
    return juce::MemoryBlock (utf8.getAddress(), std::strlen (utf8.getAddress()) + 1);
}

juce::String ProfileName::fromField (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto limit = std::min (size, maxBytes);
    const auto length = (std::size_t) (std::find (bytes, bytes + limit, 0) - bytes);

    // A character cut at the end of the field, or bytes that are not UTF-8, never become text.
    juce::String text;
    std::size_t i = 0;
    const auto used = length;

    while (i < used)
    {
        const auto lead = (unsigned char) bytes[i];
        const std::size_t n = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;

        if (n == 0 || i + n > used
            || ! std::all_of (bytes + i + 1, bytes + i + n, [] (char c) { return isContinuationByte ((unsigned char) c); })
            || ! juce::CharPointer_UTF8::isValidString (bytes + i, (int) n))
        {
            ++i;
            continue;
        }

        text += juce::String::fromUTF8 (bytes + i, (int) n);
        i += n;
    }

    return text;
}
