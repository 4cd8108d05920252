#pragma once

#include "device_server/renderer/comms/serialization/Archive.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

/*  The composite forms items are made of. Each is entered right after its own key and finishes with one
    end() that closes that key; a record (a struct with a serialize member writing its member pairs) is
    closed the same way.
*/
namespace Dolby::Comms_Serialization
{
    template <typename T>
    void serializeField (Archive& archive, T& v);

    /** Refuses an element count read from a blob beyond the archive's limit. */
    inline void checkElementCount (const Archive& archive, std::uint32_t count)
    {
        if (archive.isLoading() && count > Archive::maxElements)
            throw std::runtime_error ("Dolby::Serialization::BinaryInputArchive too many elements");
    }

    /** key "defined" + bool, key "value" + the value; an absent value travels as the zero of its type. */
    template <typename T>
    void serializeOptional (Archive& archive, std::optional<T>& v)
    {
        bool defined = v.has_value();
        T value = defined ? *v : T {};
        archive.key ("defined").value (defined);
        archive.key ("value");
        serializeField (archive, value);
        archive.end();

        if (archive.isLoading())
            v = defined ? std::optional<T> (std::move (value)) : std::nullopt;
    }

    /** key "size" + count, then key "elem" + each string in order. */
    inline void serializeStrings (Archive& archive, std::vector<std::string>& v)
    {
        auto size = (std::uint32_t) v.size();
        archive.key ("size").value (size);
        checkElementCount (archive, size);

        if (archive.isLoading())
        {
            v.clear();

            for (std::uint32_t i = 0; i < size; ++i)
            {
                std::string element;
                archive.key ("elem").value (element);
                v.push_back (std::move (element));
            }
        }
        else
        {
            for (auto& element : v)
                archive.key ("elem").value (element);
        }

        archive.end();
    }

    /** key "size" + count, then per entry in ascending key order: key "elem", key "key" + int32,
        key "value" + the record, end of "elem". Reading keeps the first of two entries with one key.
    */
    template <typename Record>
    void serializeMap (Archive& archive, std::map<std::int32_t, Record>& m)
    {
        auto size = (std::uint32_t) m.size();
        archive.key ("size").value (size);
        checkElementCount (archive, size);

        auto entry = [&archive] (std::int32_t& key, Record& record)
        {
            archive.key ("elem");
            archive.key ("key").value (key);
            archive.key ("value");
            serializeField (archive, record);
            archive.end();
        };

        if (archive.isLoading())
        {
            m.clear();

            for (std::uint32_t i = 0; i < size; ++i)
            {
                std::int32_t key = 0;
                Record record {};
                entry (key, record);
                m.emplace (key, std::move (record));
            }
        }
        else
        {
            for (auto& [key, record] : m)
            {
                auto k = key;
                entry (k, record);
            }
        }

        archive.end();
    }

    template <typename T> struct IsOptional : std::false_type {};
    template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
    template <typename T> struct IsMap : std::false_type {};
    template <typename T> struct IsMap<std::map<std::int32_t, T>> : std::true_type {};

    /** Whatever follows a key: a plain value, one of the composite forms, or a record. */
    template <typename T>
    void serializeField (Archive& archive, T& v)
    {
        if constexpr (IsOptional<T>::value)
            serializeOptional (archive, v);
        else if constexpr (std::is_same_v<T, std::vector<std::string>>)
            serializeStrings (archive, v);
        else if constexpr (IsMap<T>::value)
            serializeMap (archive, v);
        else if constexpr (std::is_class_v<T> && ! std::is_same_v<T, std::string> && ! std::is_same_v<T, ReferencedData>)
        {
            v.serialize (archive);
            archive.end();
        }
        else
            archive.value (v);
    }

    /** A key and what follows it. */
    template <typename T>
    void field (Archive& archive, const char* name, T& v)
    {
        archive.key (name);
        serializeField (archive, v);
    }
}
