/*
 * Gives the frame types as numbers computed at compile time, so a type word can be written as a
 * plain field and compared directly on receipt.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Dolby::Comms
{
    /** A frame's four-character message type, its first character in the most significant byte. */
    constexpr std::uint32_t messageType (const char (&name)[5]) noexcept
    {
        /* The array of 5 holds four characters and the closing zero, so a literal of another
           length does not compile. Casting to uint8_t first keeps a negative char from spreading
           its sign over the higher bytes. "Bye!" gives 0x42796521. */
        return ((std::uint32_t) (std::uint8_t) name[0] << 24) | ((std::uint32_t) (std::uint8_t) name[1] << 16)
             | ((std::uint32_t) (std::uint8_t) name[2] << 8) | (std::uint32_t) (std::uint8_t) name[3];
    }

    namespace messages
    {
        constexpr auto hello = messageType ("Cmms");
        constexpr auto clientId = messageType ("ClId");
        constexpr auto status = messageType ("ProE");
        constexpr auto subscribe = messageType ("Subs");
        constexpr auto subscribed = messageType ("Subd");
        constexpr auto updated = messageType ("Updd");
        constexpr auto writeRequest = messageType ("WrRq");
        constexpr auto writeInfo = messageType ("WInf");
        constexpr auto accessError = messageType ("AccE");
        constexpr auto goodbye = messageType ("Bye!");
    }
}
