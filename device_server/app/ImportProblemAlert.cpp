/*
 * Turns a numeric import issue into the title, text and help article of an alert. The lookup goes
 * through a fixed table, with separate answers for no issue and for a code the table lacks.
 * Article addresses are put together at each call, from a base that the environment can replace.
 */
#include "device_server/app/ImportProblemAlert.h"

namespace
{
    struct Row
    {
        int issue;
        const char* title;
        const char* message;
        const char* article;
    };

    // Rows are found by their code, not their position, so a code must appear once. Codes 3 and 7
    // have no row and get the general text at the end of forIssue().
    const Row rows[] {
        { 1, "IMPORT ERROR", "The firmware version installed is incompatible. In order to export your profiles please update to the latest firmware via the 'Check for Updates' option found in the TAVRA Control Help Menu.", "import-firmware-incompatible" },
        { 2, "IMPORT ERROR", "The TAVRA Control version installed is incompatible. Please update to the latest version via downloads in order to export your profiles", "import-version-incompatible" },
        { 4, "IMPORT ERROR", "The profile contains invalid data. Make sure you are exporting a valid profile file type.", "import-invalid-data" },
        { 5, "IMPORT ERROR", "TAVRA Mini cannot be detected. Please ensure the device is connected and try again.", "import-device-not-found" },
        { 6, "IMPORT ERROR", "The profile path is invalid or inaccessible. Make sure a valid file is being used.", "import-invalid-path" },
        { 8, "IMPORT ERROR", "The profile you are tying to import is for a different device. Make sure to re-export the profile from the correct device.", "import-different-device" },
        { 9, "SOUNDID REFERENCE IMPORT ERROR", "The SoundID Reference profile you are trying to import is incompatible with the current device. Make sure to use the correct settings when exporting the profile from the SoundID Reference app.", "soundid-import-incompatible" },
    };
}

juce::String ImportProblemAlert::getHelpBaseUrl()
{
    const auto setting = juce::SystemStats::getEnvironmentVariable ("TAVRA_HELP_BASE_URL", {});
    // An unset variable gives an empty text, which fails this test and so selects the default.
    // Article names are appended as they are, so a replacement has to end in a slash.
    return setting.startsWith ("https://") ? setting : juce::String ("https://help.maronel.com/tavra/");
}

juce::URL ImportProblemAlert::getLocalNetworkHelpArticle()
{
    return juce::URL (getHelpBaseUrl() + "local-network-permissions");
}

ImportProblemAlert ImportProblemAlert::forIssue (int issue)
{
    if (issue == 0)
        return {};

    for (const auto& row : rows)
        if (row.issue == issue)
            return { row.title, row.message, juce::URL (getHelpBaseUrl() + row.article) };

    return { "IMPORT ERROR", "An unknown error occurred while importing the profile.", {} };
}
