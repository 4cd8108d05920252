/*
 * Turns the JSON text of a simulated device into a DeviceDescription, and converts its texts
 * between UTF-8 and UTF-16. Control runs from readFile, which loads the text, through
 * fromFileText, which adds the path to errors, to fromJson, which does the parsing. Small helpers
 * fetch one key each and check its type or range before a value is narrowed into a field. A broken
 * rule throws, so a caller gets either a whole description or an exception, never a half-filled
 * one. Some defaults come from fields read earlier, so the order of the steps in fromJson matters.
 */
#include "platform/usbaudio_sim/DeviceDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

namespace usbaudiosim
{
    using nlohmann::json;

    namespace
    {
        // Being noreturn lets helpers with a result end in a call to fail without a return after
        // it. The exception derives from std::exception, which is what fromFileText catches.
        [[noreturn]] void fail (const std::string& message)
        {
            throw std::invalid_argument (message);
        }

        /** A number given as a JSON number or as a text ("0x0A1B", "48000", "-12"). */
        int64_t toInteger (const json& value, const char* what)
        {
            // Floating-point numbers such as 1.0 do not count as integers here and end in the
            // failure below.
            if (value.is_number_integer())
                return value.get<int64_t>();

            // Texts exist because JSON has no hex notation. Base 0 picks the base from the prefix:
            // "0x0A1B" gives 2587, "48000" is decimal, and a leading 0 as in "010" means octal,
            // giving 8.
            if (value.is_string())
            {
                const auto text = value.get<std::string>();

                try
                {
                    size_t used = 0;
                    const auto number = std::stoll (text, &used, 0);

                    // stoll stops at the first character it can't use, so "48000 Hz" would pass as
                    // 48000. Requiring the whole text to be used rejects it.
                    if (used == text.size())
                        return number;
                }
                catch (const std::exception&) {}
            }

            fail (std::string ("\"") + what + "\" must be an integer, got " + value.dump());
        }

        // Reads a required key. Both bounds are inclusive, and callers choose them to fit the
        // field they cast the result to, so the cast loses nothing.
        int64_t integerIn (const json& object, const char* key, int64_t minimum, int64_t maximum)
        {
            if (! object.contains (key))
                fail (std::string ("missing \"") + key + "\" in " + object.dump());

            const auto value = toInteger (object.at (key), key);

            if (value < minimum || value > maximum)
                fail (std::string ("\"") + key + "\" out of range: " + std::to_string (value));

            return value;
        }

        // Only a missing key gives the fallback, which is returned as it stands, without the range
        // check. A key that is present must be valid: null is an error, not a way to ask for the
        // default.
        int64_t optionalIntegerIn (const json& object, const char* key, int64_t minimum, int64_t maximum, int64_t fallback)
        {
            return object.contains (key) ? integerIn (object, key, minimum, maximum) : fallback;
        }

        /** Hex bytes as one text or as a list of texts (one per descriptor, for readability). */
        Bytes toBytes (const json& value)
        {
            if (value.is_string())
                return parseHexBytes (value.get<std::string>());

            if (value.is_array())
            {
                // The parts are joined in list order with nothing between them, so ["09 02", "20"]
                // and one text holding the same three bytes mean the same. An empty list gives no
                // bytes.
                Bytes bytes;

                for (const auto& part : value)
                {
                    if (! part.is_string())
                        fail ("byte lists must hold hex texts, got " + part.dump());

                    const auto partBytes = parseHexBytes (part.get<std::string>());
                    bytes.insert (bytes.end(), partBytes.begin(), partBytes.end());
                }

                return bytes;
            }

            fail ("expected hex bytes, got " + value.dump());
        }

        // An absent key and an empty text both come back empty, so callers can't tell them apart.
        // The fallback for the manufacturer name relies on this.
        std::u16string textIn (const json& object, const char* key)
        {
            if (! object.contains (key))
                return {};

            if (! object.at (key).is_string())
                fail (std::string ("\"") + key + "\" must be a text");

            return toUtf16 (object.at (key).get<std::string>());
        }

        // Checks one channel number before it is cast to uint8_t, where 256 would otherwise turn
        // into 0. It serves the entries of both "channels" and "counts".
        int64_t toIntegerChecked (const json& value)
        {
            const auto number = toInteger (value, "channel");

            if (number < 0 || number > 255)
                fail ("channel out of range: " + std::to_string (number));

            return number;
        }

        // Lists the channels that one "controls" entry stands for. "channels" wins over "channel";
        // with neither, the control sits on channel 0 alone. An empty list yields no channels, and
        // the entry then adds no control.
        std::vector<uint8_t> channelsOf (const json& control)
        {
            std::vector<uint8_t> channels;

            if (control.contains ("channels"))
            {
                const auto& list = control.at ("channels");

                if (list.is_array())
                {
                    for (const auto& channel : list)
                        channels.push_back ((uint8_t) toIntegerChecked (channel));
                }
                else
                {
                    // A count: channels 0 to count - 1.
                    const auto count = toInteger (list, "channels");

                    // A count of 256 is the largest that works, as its last channel, 255, still
                    // fits in uint8_t.
                    if (count < 1 || count > 256)
                        fail ("\"channels\" count out of range");

                    for (int64_t c = 0; c < count; ++c)
                        channels.push_back ((uint8_t) c);
                }
            }
            else
            {
                channels.push_back ((uint8_t) optionalIntegerIn (control, "channel", 0, 255, 0));
            }

            return channels;
        }
    }

    // Decodes by lead byte: its high bits give the sequence length, its low bits start the code
    // point, and each following byte adds six bits. For example E2 82 AC starts with 2, becomes
    // 0x82, then 0x20AC, the euro sign.
    std::u16string toUtf16 (const std::string& utf8)
    {
        std::u16string text;

        for (size_t i = 0; i < utf8.size();)
        {
            const auto c = (uint8_t) utf8[i];
            uint32_t codePoint = 0;
            size_t length = 1;

            // A byte that can't start a sequence becomes U+FFFD with length 1, so decoding goes on
            // at the next byte.
            if (c < 0x80)                { codePoint = c; }
            else if ((c & 0xe0) == 0xc0) { codePoint = c & 0x1f; length = 2; }
            else if ((c & 0xf0) == 0xe0) { codePoint = c & 0x0f; length = 3; }
            else if ((c & 0xf8) == 0xf0) { codePoint = c & 0x07; length = 4; }
            else                         { codePoint = 0xfffd; }

            // The text ends inside a sequence. One U+FFFD stands for the rest, and stopping here
            // keeps the loop below from reading past the end.
            if (i + length > utf8.size())
            {
                text += u'\xfffd';
                break;
            }

            for (size_t k = 1; k < length; ++k)
                codePoint = (codePoint << 6) | ((uint8_t) utf8[i + k] & 0x3f);

            i += length;

            // Code points above U+FFFF need two UTF-16 units. U+1F600 less 0x10000 is 0xF600; its
            // upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
            if (codePoint >= 0x10000)
            {
                codePoint -= 0x10000;
                text += (char16_t) (0xd800 + (codePoint >> 10));
                text += (char16_t) (0xdc00 + (codePoint & 0x3ff));
            }
            else
            {
                text += (char16_t) codePoint;
            }
        }

        return text;
    }

    // The counterpart of toUtf16: it first joins surrogate pairs into one code point, then writes
    // one to four bytes depending on its size.
    std::string toUtf8 (const std::u16string& utf16)
    {
        std::string text;

        for (size_t i = 0; i < utf16.size(); ++i)
        {
            uint32_t codePoint = utf16[i];

            // Checking i + 1 first keeps the look at the next unit inside the text.
            if (codePoint >= 0xd800 && codePoint < 0xdc00 && i + 1 < utf16.size()
                && utf16[i + 1] >= 0xdc00 && utf16[i + 1] < 0xe000)
            {
                // The increment consumes the low unit too, so the loop doesn't visit it again.
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (utf16[++i] - 0xdc00);
            }

            if (codePoint < 0x80)
            {
                text += (char) codePoint;
            }
            else if (codePoint < 0x800)
            {
                // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9. The longer forms below follow
                // the same scheme, with six bits in each byte after the first.
                text += (char) (0xc0 | (codePoint >> 6));
                text += (char) (0x80 | (codePoint & 0x3f));
            }
            else if (codePoint < 0x10000)
            {
                text += (char) (0xe0 | (codePoint >> 12));
                text += (char) (0x80 | ((codePoint >> 6) & 0x3f));
                text += (char) (0x80 | (codePoint & 0x3f));
            }
            else
            {
                text += (char) (0xf0 | (codePoint >> 18));
                text += (char) (0x80 | ((codePoint >> 12) & 0x3f));
                text += (char) (0x80 | ((codePoint >> 6) & 0x3f));
                text += (char) (0x80 | (codePoint & 0x3f));
            }
        }

        return text;
    }

    // Starts from FailureRule's own defaults and overwrites what the rule names, so an empty rule
    // fails every control request with the default status.
    static FailureRule parseFailureRule (const json& rule)
    {
        FailureRule failure;

        if (rule.contains ("operation"))
            failure.operation = rule.at ("operation").get<std::string>();

        if (rule.contains ("direction"))
        {
            const auto direction = rule.at ("direction").get<std::string>();
            failure.direction = direction == "set" ? 1 : direction == "get" ? 0 : -1;
        }

        if (rule.contains ("request"))
        {
            const auto request = rule.at ("request").get<std::string>();
            failure.request = request == "cur" ? 1 : request == "range" ? 2 : request == "mem" ? 3 : -1;
        }

        failure.entity = (int) optionalIntegerIn (rule, "entity", -1, 255, -1);
        failure.selector = (int) optionalIntegerIn (rule, "selector", -1, 255, -1);
        failure.channel = (int) optionalIntegerIn (rule, "channel", -1, 255, -1);
        // The upper bound keeps the count within int; -1, also the default, puts no limit on how
        // often the rule applies.
        failure.count = (int) optionalIntegerIn (rule, "count", -1, 1 << 30, -1);

        if (rule.contains ("status"))
            failure.status = (uint32_t) integerIn (rule, "status", 1, 0xffffffffLL);

        return failure;
    }

    DeviceDescription DeviceDescription::fromJson (const std::string& jsonText)
    {
        const auto root = json::parse (jsonText);

        // Checked first because the value() lookups below throw a less helpful type error on
        // anything but an object.
        if (! root.is_object())
            fail ("a device description is a JSON object");

        DeviceDescription d;
        d.name = root.value ("name", std::string());
        d.vendorId = (uint32_t) integerIn (root, "vendorId", 0, 0xffff);
        d.productId = (uint32_t) integerIn (root, "productId", 0, 0xffff);
        d.bcdDevice = (uint32_t) optionalIntegerIn (root, "bcdDevice", 0, 0xffff, 0x0100);
        d.serialNumber = textIn (root, "serialNumber");
        d.productName = textIn (root, "productName");
        d.instanceId = textIn (root, "instanceId");

        if (root.contains ("configurationDescriptor"))
            d.configurationDescriptor = toBytes (root.at ("configurationDescriptor"));

        if (root.contains ("strings"))
        {
            for (const auto& [key, value] : root.at ("strings").items())
            {
                // Base 0 allows hex keys, so "0x10" is string 16. Index 0 is refused because USB
                // reserves that string descriptor for the list of languages.
                const auto index = std::stoi (key, nullptr, 0);

                if (index < 1 || index > 255 || ! value.is_string())
                    fail ("string descriptors are \"1\"-\"255\": \"text\"");

                d.strings[index] = toUtf16 (value.get<std::string>());
            }
        }

        d.manufacturerName = textIn (root, "manufacturer");

        // Needs the strings loop above to have run. The count check matters, since operator[]
        // alone would add an empty string 1 to the map.
        if (d.manufacturerName.empty() && d.strings.count (1) != 0)
            d.manufacturerName = d.strings[1];

        // value() returns a copy, which the loop keeps alive while it runs. With the empty array
        // as default, a missing key simply means no turns; the other lists below work the same
        // way.
        for (const auto& control : root.value ("controls", json::array()))
        {
            ControlDescription description;
            description.isSigned = control.value ("signed", false);
            description.readOnly = control.value ("readOnly", false);
            description.variableWidth = control.value ("variableWidth", false);
            description.setWidth = (size_t) optionalIntegerIn (control, "setSize", 0, 8, 0);

            // "bytes" wins over "size" and "value", and is the way to describe a control wider
            // than 8 bytes, since "size" ends at the width of an int64_t.
            if (control.contains ("bytes"))
            {
                description.value = toBytes (control.at ("bytes"));

                if (description.value.empty())
                    fail ("a control has at least one byte");
            }
            else
            {
                const auto size = (size_t) integerIn (control, "size", 1, 8);
                const auto value = control.contains ("value") ? toInteger (control.at ("value"), "value") : 0;
                description.value = littleEndian (value, size);
            }

            // Can only be checked here, once the value has settled the control's width. A setSize
            // of 0 passes and means the full width.
            if (description.setWidth > description.value.size())
                fail ("a control's setSize is at most its width");

            for (const auto& range : control.value ("range", json::array()))
            {
                if (! range.is_array() || range.size() != 3)
                    fail ("a range is a list of [min, max, resolution] triples");

                description.ranges.push_back ({ toInteger (range[0], "min"), toInteger (range[1], "max"), toInteger (range[2], "res") });
            }

            for (const auto& channel : control.value ("counts", json::array()))
                description.counts.push_back ((uint8_t) toIntegerChecked (channel));

            const auto entity = (uint8_t) integerIn (control, "entity", 0, 255);
            const auto selector = (uint8_t) integerIn (control, "selector", 0, 255);

            // Each channel gets its own copy of the description, so their values are independent.
            // A later entry for the same entity, selector and channel replaces the earlier one.
            for (const auto channel : channelsOf (control))
                d.controls[{ entity, selector, channel }] = description;
        }

        for (const auto& region : root.value ("memory", json::array()))
        {
            MemoryRegion memory;
            memory.entity = (uint8_t) integerIn (region, "entity", 0, 255);
            memory.offset = (uint32_t) optionalIntegerIn (region, "offset", 0, 0xffff, 0);
            memory.recordSize = (uint32_t) optionalIntegerIn (region, "recordSize", 1, 0x10000, 1);

            if (region.contains ("bytes"))
                memory.bytes = toBytes (region.at ("bytes"));

            memory.growable = region.value ("growable", false);

            if (region.contains ("notice"))
            {
                const auto& notice = region.at ("notice");

                if (! notice.is_array() || notice.size() != 2)
                    fail ("a memory region's \"notice\" is [selector, channel]");

                memory.notice = std::pair { (uint8_t) toInteger (notice.at (0), "notice"), (uint16_t) toInteger (notice.at (1), "notice") };
            }

            constexpr int64_t maximumSize = 1024 * 1024;
            // Without "size" the region is as long as its bytes. A larger size leaves room that
            // the resize below pads with "fill"; a smaller one is refused rather than cutting
            // bytes off.
            const auto size = (size_t) optionalIntegerIn (region, "size", 0, maximumSize, (int64_t) memory.bytes.size());

            if (size < memory.bytes.size())
                fail ("a memory region's \"size\" is smaller than its \"bytes\"");

            memory.bytes.resize (size, (uint8_t) optionalIntegerIn (region, "fill", 0, 255, 0));

            // By default a region answers for the addresses its bytes need, and at least one.
            const auto needed = std::max<int64_t> (1, (int64_t) ((size + memory.recordSize - 1) / memory.recordSize));
            // The division rounds up: 10 bytes in records of 4 need (10 + 3) / 4 = 3 addresses.
            // More records than needed are allowed, which gives a growable region room to extend.
            memory.records = (uint32_t) optionalIntegerIn (region, "records", 1, 0x10000, needed);

            if (memory.records < needed)
                fail ("a memory region's bytes need " + std::to_string (needed) + " records, it has \"records\": "
                      + std::to_string (memory.records));

            // The sum is the first address after the region, so 0x10000 itself is allowed: offset
            // 0xFFFF with one record fits, with two it doesn't.
            if (memory.offset + memory.records > 0x10000)
                fail ("a memory region's addresses must end within 64 Ki");

            // An address names one place: regions of one entity must not answer for the same address.
            for (const auto& other : d.memory)
                if (other.entity == memory.entity && memory.offset < other.offset + other.records
                    && other.offset < memory.offset + memory.records)
                    fail ("memory regions of entity " + std::to_string (memory.entity) + " at " + std::to_string (other.offset)
                          + " and " + std::to_string (memory.offset) + " answer for the same addresses");

            // Added only after the overlap check, which compares it with the regions before it.
            // The move empties the local, so nothing may read it after this.
            d.memory.push_back (std::move (memory));
        }

        if (root.contains ("changeQueue"))
        {
            const auto& queue = root.at ("changeQueue");
            d.changeQueue = std::make_pair ((uint8_t) integerIn (queue, "entity", 0, 255), (uint8_t) integerIn (queue, "selector", 0, 255));
            d.changeQueueCapacity = (size_t) optionalIntegerIn (queue, "capacity", 1, 65536, 64);
        }

        for (const auto& clock : root.value ("clockSources", json::array()))
        {
            ClockSourceDescription source;
            source.id = (uint32_t) integerIn (clock, "id", 0, 0xffffffffLL);
            source.unitId = (uint32_t) optionalIntegerIn (clock, "unitId", 0, 255, 0);
            source.selectorPin = (uint32_t) optionalIntegerIn (clock, "selectorPin", 0, 255, 0);
            source.valid = clock.value ("valid", true);
            source.sampleRateSetSupported = clock.value ("sampleRateSetSupported", true);
            source.name = textIn (clock, "name");

            // The size counts UTF-16 units, so a character above U+FFFF uses up two of the 159.
            if (source.name.size() >= 160)
                fail ("a clock-source name has at most 159 characters");

            d.clockSources.push_back (source);
        }

        // Must follow the clock source loop, because the first source listed is the default;
        // without sources it is 0.
        d.currentClockSource = (uint32_t) optionalIntegerIn (root, "currentClockSource", 0, 0xffffffffLL,
                                                             d.clockSources.empty() ? 0 : d.clockSources.front().id);

        if (root.contains ("clockSelector"))
            d.clockSelectorEntity = (uint8_t) integerIn (root, "clockSelector", 1, 255);

        for (const auto& rate : root.value ("sampleRates", json::array()))
            d.sampleRates.push_back ((uint32_t) toInteger (rate, "sampleRates"));

        // Likewise depends on the rates read just above: the first one listed is the default, or
        // 48000 when there are none.
        d.sampleRate = (uint32_t) optionalIntegerIn (root, "sampleRate", 0, 0xffffffffLL,
                                                     d.sampleRates.empty() ? 48000 : d.sampleRates.front());
        d.acceptUnknownControls = root.value ("acceptUnknownControls", false);

        for (const auto& rule : root.value ("failures", json::array()))
            d.failures.push_back (parseFailureRule (rule));

        // The whole block is optional, but once present it must name both units. Without it the
        // optional stays empty, which differs from a manager with no settings units.
        if (root.contains ("profileManager"))
        {
            const auto& manager = root.at ("profileManager");
            ProfileManagerDescription profiles;
            profiles.managerUnit = (uint8_t) integerIn (manager, "managerUnit", 1, 255);
            profiles.slotUnit = (uint8_t) integerIn (manager, "slotUnit", 1, 255);

            for (const auto& unit : manager.value ("settingsUnits", json::array()))
                profiles.settingsUnits.push_back ((uint8_t) toInteger (unit, "settingsUnits"));

            d.profileManager = profiles;
        }

        if (root.contains ("systemUnit"))
            d.systemUnit = (uint8_t) integerIn (root, "systemUnit", 1, 255);

        return d;
    }

    std::string DeviceDescription::readFile (const std::string& path)
    {
        std::ifstream stream (path, std::ios::binary);

        if (! stream)
            fail ("cannot read the device description " + path);

        // Read in pieces up to the limit: a description costs its own size, not the largest one allowed.
        constexpr size_t maximumSize = 4 * 1024 * 1024;
        std::string text;
        std::array<char, 64 * 1024> piece;

        // The last piece is usually short, which makes read report failure although bytes arrived;
        // gcount keeps them. A file of 70000 bytes comes as 65536 and then 4464, and the next read
        // yields 0 and ends the loop.
        while (stream.read (piece.data(), (std::streamsize) piece.size()) || stream.gcount() > 0)
        {
            text.append (piece.data(), (size_t) stream.gcount());

            // Checked after each piece, so an oversized file is given up at most one piece beyond
            // the limit. Exactly 4 MiB still passes.
            if (text.size() > maximumSize)
                fail ("the device description " + path + " is larger than 4 MiB");
        }

        return text;
    }

    // Errors from the JSON library and from fail both arrive here and leave as invalid_argument
    // with the path in front. The path serves the message only; the description's file field is
    // not filled in.
    DeviceDescription DeviceDescription::fromFileText (const std::string& path, const std::string& text)
    {
        try
        {
            return fromJson (text);
        }
        catch (const std::exception& e)
        {
            fail (path + ": " + e.what());
        }
    }
}
