/*
 * Checks the decision whether a firewall listing contains a usable rule for a given program. The
 * listing's status comes first: a firewall that does not filter by program passes, and one whose
 * rules are unavailable fails. Only for a listed firewall do the single rules matter, which a
 * table of cases covers.
 */
#include "shared/network/discovery/FirewallRuleCheck.h"

#include <gtest/gtest.h>

using maronel::network::NetworkDiscovery::hasEnabledRuleFor;
using tavra::platform::FirewallRule;
using tavra::platform::FirewallRules;

namespace
{
    const juce::String executable = "/opt/Maronel/MaronelDeviceManager";

    // Builds a firewall whose rules were read successfully, so that the outcome depends on the
    // rules alone.
    FirewallRules listed (std::vector<FirewallRule> rules)
    {
        FirewallRules firewall;
        firewall.status = FirewallRules::Status::listed;
        firewall.rules = std::move (rules);
        return firewall;
    }
}

TEST (FirewallRuleCheck, PassesWhenTheFirewallDoesNotFilterByProgramWhateverRulesItLists)
{
    // The only rule names another program, so a pass can come only from the status set below.
    auto firewall = listed ({ { "/opt/Maronel/TAVRA Control", true, true } });
    firewall.status = FirewallRules::Status::notFiltered;

    EXPECT_TRUE (hasEnabledRuleFor (firewall, executable));
}

TEST (FirewallRuleCheck, DecidesByAnEnabledRuleNamingExactlyThisExecutable)
{
    struct Case { const char* what; std::vector<FirewallRule> rules; bool expected; };

    // Each rule gives the program path, whether it is enabled, and its edge traversal. A known
    // edge traversal of false still counts, an unknown one does not, and a disabled rule does not
    // hide an enabled one after it.
    const std::vector<Case> cases {
        { "no rules",                           {},                                                             false },
        { "an enabled rule for the program",    { { executable, true, false } },                                true },
        { "a rule for another program",         { { "/opt/Maronel/TAVRA Control", true, true } },               false },
        { "a path differing in letter case",    { { executable.toLowerCase(), true, true } },                   false },
        { "a disabled rule",                    { { executable, false, true } },                                false },
        { "a disabled, then an enabled rule",   { { executable, false, true }, { executable, true, true } },    true },
        { "edge traversal that cannot be read", { { executable, true, std::nullopt } },                         false },
    };

    for (auto& c : cases)
        EXPECT_EQ (hasEnabledRuleFor (listed (c.rules), executable), c.expected) << c.what;
}

TEST (FirewallRuleCheck, CountsRulesThatCannotBeReadAsNoRule)
{
    FirewallRules firewall;
    firewall.status = FirewallRules::Status::unavailable;
    // The failure to read must end in false, not in a pass.
    firewall.error = "rules could not be read";

    EXPECT_FALSE (hasEnabledRuleFor (firewall, executable));
}
