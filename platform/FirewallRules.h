#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tavra::platform
{
    /** One rule of the system firewall, as far as the device server's check reads it. */
    struct FirewallRule
    {
        /** The full path of the program the rule names (empty when it names none). */
        juce::String applicationName;
        bool enabled = false;

        /** Whether traffic may traverse the edge; absent when the firewall could not tell. */
        std::optional<bool> edgeTraversal;
    };

    /** What the system firewall says about the programs it filters. */
    struct FirewallRules
    {
        enum class Status
        {
            notFiltered, // no firewall stands between this program and the local network
            listed,      // the firewall filters by program: `rules` lists its rules
            unavailable  // the rules could not be read: `error` says why
        };

        Status status = Status::notFiltered;
        std::vector<FirewallRule> rules;
        juce::String error;
    };

    /** Reads the system firewall's rules. On Linux no firewall filters by program, so this reports
        notFiltered: nothing is in the way of the device server's listener.
    */
    FirewallRules readFirewallRules();
}
