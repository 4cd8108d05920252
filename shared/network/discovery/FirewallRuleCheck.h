#pragma once

#include "platform/FirewallRules.h"

namespace maronel::network::NetworkDiscovery
{
    /** True when the system firewall lets the local network reach this program: it filters nothing
        by program, or it has an enabled rule naming this executable. A firewall whose rules cannot
        be read counts as having none. The device server checks once, when it starts advertising,
        and tells the user when this is false.
    */
    bool checkFirewallRule();

    /** The decision of checkFirewallRule() on a given rule list: a rule counts when its application
        name equals the executable path exactly (letter case included), it is enabled, and its edge
        traversal flag could be read. Failures to read the rules are written to standard output.
    */
    bool hasEnabledRuleFor (const tavra::platform::FirewallRules& firewall, const juce::String& executablePath);
}
