/*
 * Swaps an environment variable for the length of a scope: the constructor saves the old value and
 * sets the new one, and the destructor puts the old one back.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tavra::test
{
    /** Points DBUS_SESSION_BUS_ADDRESS at a bus (or unsets it, for an empty address) while it lives. */
    class ScopedSessionBusAddress
    {
    public:
        explicit ScopedSessionBusAddress (const std::string& address)
        {
            /* Copied before set() runs, because setenv() may invalidate the pointer getenv()
               returned. */
            if (const auto* current = std::getenv (variable))
                previous = current;

            set (address);
        }

        /* With no earlier value this passes an empty string, which set() turns into unsetenv(). */
        ~ScopedSessionBusAddress()    { set (previous.value_or ("")); }

        ScopedSessionBusAddress (const ScopedSessionBusAddress&) = delete;
        ScopedSessionBusAddress& operator= (const ScopedSessionBusAddress&) = delete;

    private:
        static constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";

        static void set (const std::string& address)
        {
            if (address.empty())
                ::unsetenv (variable);
            else
                ::setenv (variable, address.c_str(), 1);
        }

        std::optional<std::string> previous;
    };
}
