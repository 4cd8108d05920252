#include "platform/FirewallRules.h"

namespace tavra::platform
{
    FirewallRules readFirewallRules()
    {
        // Linux firewalls (nftables, iptables) filter by address and port, never by executable, and
        // a desktop user grants no per-program permission: nothing to ask the user for.
        return {};
    }
}
