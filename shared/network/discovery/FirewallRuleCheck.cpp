/*
 * Decides whether the system firewall lets this program be reached. checkFirewallRule() pairs the
 * rules the platform reads with the path of the running executable, and hasEnabledRuleFor()
 * settles the answer from the status of that reading first, going through the rules only when they
 * were listed.
 */
#include "shared/network/discovery/FirewallRuleCheck.h"

#include "platform/ConsoleOutput.h"

namespace maronel::network::NetworkDiscovery
{
    bool checkFirewallRule()
    {
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        return hasEnabledRuleFor (tavra::platform::readFirewallRules(), executable.getFullPathName());
    }

    bool hasEnabledRuleFor (const tavra::platform::FirewallRules& firewall, const juce::String& executablePath)
    {
        using Status = tavra::platform::FirewallRules::Status;

        // Only the listed status leaves the switch, so the loop below never takes an unread list
        // for an empty one.
        switch (firewall.status)
        {
            case Status::notFiltered:
                return true;

            case Status::unavailable:
                tavra::platform::writeConsoleLine (firewall.error.toStdString());
                return false;

            case Status::listed:
                break;
        }

        tavra::platform::writeConsoleLine ("The number of rules in the Windows Firewall are " + std::to_string (firewall.rules.size()));

        for (auto& rule : firewall.rules)
            if (rule.applicationName == executablePath && rule.enabled && rule.edgeTraversal.has_value())
                return true;

        return false;
    }
}
