/*
 * Turns the raw texts of a resolve reply into a ServiceInfo. fromResolveReply() decodes the
 * escapes in the full name, splits it from the right, and checks the host before it copies the TXT
 * bytes. A malformed name throws, while an unacceptable host gives an empty result, so the caller
 * can tell the two apart.
 */
#include "device_server/renderer/comms/discovery/ServiceInfo.h"
#include "shared/network/messages/ReceivedText.h"

#include <stdexcept>

namespace Dolby::DNS
{
    std::string ServiceInfo::cleaned (const std::string& text)
    {
        return maronel::network::cleanPeerName (maronel::network::decodeReceivedUtf8 (text.data(), text.size())).toStdString();
    }

    std::string ServiceInfo::unescape (const std::string& fullName)
    {
        std::string out;
        out.reserve (fullName.size());

        for (std::size_t i = 0; i < fullName.size(); ++i)
        {
            if (fullName[i] != '\\' || i + 1 >= fullName.size())
            {
                out += fullName[i];
                continue;
            }

            const auto isDigit = [&] (std::size_t at) { return at < fullName.size() && fullName[at] >= '0' && fullName[at] <= '9'; };

            if (isDigit (i + 1) && isDigit (i + 2) && isDigit (i + 3))
            {
                // "\032" gives 0 + 30 + 2 = 32, a space. "\300" gives 300, too large for a byte,
                // so the code below drops only the backslash and "300" remains.
                const auto value = (fullName[i + 1] - '0') * 100 + (fullName[i + 2] - '0') * 10 + (fullName[i + 3] - '0');

                if (value <= 255)
                {
                    out += (char) value;
                    i += 3;
                    continue;
                }
            }

            out += fullName[i + 1];
            ++i;
        }

        return out;
    }

    std::optional<ServiceInfo> ServiceInfo::fromResolveReply (const std::string& fullName, const std::string& hostTarget,
                                                              int port, const std::uint8_t* txtRecord, std::size_t txtLength)
    {
        // Split at the last three dots, after the trailing one: name . type . protocol . domain
        auto rest = unescape (fullName);

        if (! rest.empty())
            rest.pop_back();

        // For "Hall A._dlb-comms-srv._tcp.local" the parts become "local", "_tcp" and
        // "_dlb-comms-srv", and rest is left as "Hall A". Splitting from the right keeps dots
        // inside the name.
        std::string parts[3];

        for (auto& part : parts)
        {
            const auto dot = rest.rfind ('.');

            // BrowseContext::resolved() compares the text of this message, so the two must stay
            // the same.
            if (dot == std::string::npos)
                throw std::runtime_error ("Invalid reg key");

            part = rest.substr (dot + 1);
            rest.erase (dot);
        }

        ServiceInfo info;
        info.domain = parts[0];
        info.type = parts[2];
        info.name = cleaned (rest);
        info.host = hostTarget.empty() ? hostTarget : hostTarget.substr (0, hostTarget.size() - 1);
        info.port = port;

        // The host is dialled: only a host name is taken, never a text that merely looks like one.
        if (info.host.size() > 253)
            return std::nullopt;

        for (const auto c : info.host)
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
                return std::nullopt;

        // A TXT record is a run of length-prefixed strings, and the length bytes are copied along
        // with the text.
        for (std::size_t i = 0; i < txtLength && txtRecord != nullptr && txtRecord[i] != 0; ++i)
            info.txt += (char) txtRecord[i];

        return info;
    }
}
