#pragma once

namespace Dolby::DNS
{
    /** Keeps a DNS-SD request active for as long as it lives. */
    class IServiceRegistration
    {
    public:
        virtual ~IServiceRegistration() = default;
    };
}
