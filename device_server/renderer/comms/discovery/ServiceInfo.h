#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Dolby::DNS
{
    /** A resolved DNS-SD service, its texts made fit to store, show and log. */
    struct ServiceInfo
    {
        std::string name;       // the instance name, unescaped and cleaned
        std::string type;       // e.g. "_dlb-comms-srv"
        std::string host;       // the target host, without its trailing dot
        std::string domain;     // e.g. "local"
        int port = 0;
        std::string txt;        // the TXT record's bytes up to the first zero byte

        /** A DNS-SD full name with its escapes decoded: "\." and "\\" and any other "\X" become X,
            "\DDD" the byte of that decimal value.
        */
        static std::string unescape (const std::string& fullName);

        /** The record of a resolve reply; throws std::runtime_error "Invalid reg key" when the full name
            is not a service name (fewer than three dots), and gives none for a host target that is not a
            host name.
        */
        static std::optional<ServiceInfo> fromResolveReply (const std::string& fullName, const std::string& hostTarget,
                                                            int port, const std::uint8_t* txtRecord, std::size_t txtLength);

        /** A text from the network as it may be stored, shown or logged (cut, without control characters). */
        static std::string cleaned (const std::string& text);
    };
}
