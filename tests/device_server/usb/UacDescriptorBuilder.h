/*
 * Assembles USB Audio Class 2 descriptors for parser tests through chained calls that append to
 * one byte vector. Each entity method lays out its fields and leaves the length byte to add or
 * addVector. A header's total length is not known until its entities have been added, so header
 * notes where it starts and closeHeader patches the two bytes later. Ids and source references are
 * not checked, which lets tests describe cycles and missing units.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tavra::test
{
    /** Builds a configuration descriptor byte by byte: a configuration header, then sub-descriptors
        each given without its length byte (added here), or raw bytes for malformed cases.
    */
    class UacDescriptorBuilder
    {
    public:
        UacDescriptorBuilder()
        {
            /* The total length in bytes 2 and 3 stays 0 whatever is added later, so a parser has
               to be given size() as well. */
            bytes = { 9, 2, 0, 0, 1, 1, 0, 0x80, 50 };
        }

        /** A descriptor of the given type and body; its length byte is computed. */
        UacDescriptorBuilder& add (std::initializer_list<uint8_t> typeAndBody)
        {
            /* The length counts its own byte: the 8-byte body of a header gives 9. It is cut to 8
               bits, so a body may hold at most 254 bytes. */
            bytes.push_back (uint8_t (typeAndBody.size() + 1));
            bytes.insert (bytes.end(), typeAndBody.begin(), typeAndBody.end());
            return *this;
        }

        UacDescriptorBuilder& raw (std::initializer_list<uint8_t> data)
        {
            bytes.insert (bytes.end(), data.begin(), data.end());
            return *this;
        }

        /** An audio-control header whose wTotalLength covers `totalLength` bytes. */
        UacDescriptorBuilder& header (uint16_t totalLength)
        {
            /* Taken before add appends, so it points at the header's length byte; a second header
               moves it. */
            headerOffset = bytes.size();
            return add ({ 0x24, 1, 0x00, 0x02, 0x08, uint8_t (totalLength), uint8_t (totalLength >> 8), 0 });
        }

        UacDescriptorBuilder& inputTerminal (uint8_t id, uint8_t channels, uint8_t clockId = 0, uint8_t name = 0)
        {
            return add ({ 0x24, 2, id, 0x01, 0x01, 0, clockId, channels, 0, 0, 0, 0, 0, 0, 0, name });
        }

        UacDescriptorBuilder& outputTerminal (uint8_t id, uint8_t source, uint8_t clockId = 0)
        {
            return add ({ 0x24, 3, id, 0x01, 0x03, 0, source, clockId, 0, 0, 0 });
        }

        UacDescriptorBuilder& featureUnit (uint8_t id, uint8_t source)
        {
            /* Carries no channel count, so a reader has to find one through the source id. */
            return add ({ 0x24, 6, id, source, 0, 0, 0, 0, 0 });
        }

        UacDescriptorBuilder& mixerUnit (uint8_t id, std::initializer_list<uint8_t> sources, uint8_t channels)
        {
            std::vector<uint8_t> body { 0x24, 4, id, uint8_t (sources.size()) };
            body.insert (body.end(), sources.begin(), sources.end());
            /* The channel count follows the pins, so its offset moves with them: 5 plus the pin
               count, or 7 for two sources. */
            body.insert (body.end(), { channels, 0, 0, 0, 0, 0, 0, 0 });
            return addVector (body);
        }

        UacDescriptorBuilder& extensionUnit (uint8_t id, uint16_t code, std::initializer_list<uint8_t> sources, uint8_t channels, uint8_t name = 0)
        {
            std::vector<uint8_t> body { 0x24, 9, id, uint8_t (code), uint8_t (code >> 8), uint8_t (sources.size()) };
            body.insert (body.end(), sources.begin(), sources.end());
            body.insert (body.end(), { channels, 0, 0, 0, 0, 0, 0, name });
            return addVector (body);
        }

        UacDescriptorBuilder& clockSource (uint8_t id, uint8_t attributes, uint8_t name = 0)
        {
            return add ({ 0x24, 10, id, attributes, 0x07, 0, 0, name });
        }

        UacDescriptorBuilder& clockSelector (uint8_t id, std::initializer_list<uint8_t> sources, uint8_t name = 0)
        {
            std::vector<uint8_t> body { 0x24, 11, id, uint8_t (sources.size()) };
            body.insert (body.end(), sources.begin(), sources.end());
            body.insert (body.end(), { 0x03, name });
            return addVector (body);
        }

        /** A standard interface descriptor (not class-specific). */
        UacDescriptorBuilder& interface (uint8_t number)
        {
            return add ({ 4, number, 0, 0, 1, 1, 0x20, 0 });
        }

        /** Sets the last header's wTotalLength to cover everything added since it. */
        UacDescriptorBuilder& closeHeader()
        {
            /* With one input terminal this is 9 + 17 = 26, stored as 26, 0 at offsets 6 and 7 from
               the header's length byte. header must come first: without it the offset is still 0
               and points at the configuration header. */
            const auto total = bytes.size() - headerOffset;
            bytes[headerOffset + 6] = uint8_t (total);
            bytes[headerOffset + 7] = uint8_t (total >> 8);
            return *this;
        }

        size_t size() const { return bytes.size(); }
        /* A reference to the growing vector: pointers taken from its data may dangle once more is
           added. */
        const std::vector<uint8_t>& get() const { return bytes; }

    private:
        UacDescriptorBuilder& addVector (const std::vector<uint8_t>& body)
        {
            bytes.push_back (uint8_t (body.size() + 1));
            bytes.insert (bytes.end(), body.begin(), body.end());
            return *this;
        }

        std::vector<uint8_t> bytes;
        size_t headerOffset = 0;
    };
}
