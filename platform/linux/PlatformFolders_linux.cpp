#include "platform/PlatformFolders.h"

#include "TavraBuildSettings.h"
#include "platform/PerUserFolder.h"

namespace tavra::platform
{
    namespace
    {
        juce::String environmentValue (const char* name)
        {
            return juce::SystemStats::getEnvironmentVariable (name, {});
        }

        bool isUsableAbsolutePath (const juce::String& path)
        {
            return path.isNotEmpty() && juce::File::isAbsolutePath (path);
        }
    }

    juce::File getUserApplicationDataFolder()
    {
        // JUCE's userApplicationDataDirectory ignores XDG_CONFIG_HOME; the XDG rule says a relative value is ignored.
        const auto configHome = environmentValue ("XDG_CONFIG_HOME");

        if (isUsableAbsolutePath (configHome))
            return juce::File (configHome);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    }

    juce::File getProgramFilesFolder()
    {
        const auto overridden = environmentValue ("TAVRA_PROGRAM_FILES_DIR");

        if (isUsableAbsolutePath (overridden))
            return juce::File (overridden);

        return juce::File (tavra::build::programFilesDir);
    }

    juce::File getUserTemporaryFolder (juce::String* problem)
    {
        std::string why, refusal;
        const auto folder = perUserFolderPath (&why);
        makePerUserFolder (folder, refusal, why);

        if (problem != nullptr)
            *problem = juce::String::fromUTF8 (refusal.c_str());

        return juce::File (juce::String::fromUTF8 (folder.c_str()));
    }

    juce::File getUserInstanceLockFolder (juce::String* problem)
    {
        const auto folder = getUserApplicationDataFolder().getChildFile ("Maronel").getChildFile ("Tavra").getChildFile ("instances");
        folder.getParentDirectory().createDirectory();

        std::string refusal;
        makePrivateFolder (folder.getFullPathName().toStdString(), refusal);

        if (problem != nullptr)
            *problem = juce::String::fromUTF8 (refusal.c_str());

        return folder;
    }
}
