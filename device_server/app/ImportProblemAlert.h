#pragma once

#include <juce_core/juce_core.h>

/** The alert the device server shows for a profile or SoundID import problem. */
struct ImportProblemAlert
{
    juce::String title, message;

    /** The issue's help article, or empty. */
    juce::URL helpArticle;

    static constexpr const char* helpButton = "HELP";
    static constexpr const char* closeButton = "CLOSE";

    /** The alert for an issue code; issue 0 has none (empty title). */
    static ImportProblemAlert forIssue (int issue);

    /** The help articles are below this address: $TAVRA_HELP_BASE_URL, else the maker's help site. */
    static juce::String getHelpBaseUrl();

    /** The local-network permission alert's article. */
    static juce::URL getLocalNetworkHelpArticle();
};
