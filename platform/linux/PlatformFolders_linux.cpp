/*
 * Works out where the program keeps its settings, state, temporary files and instance locks, and
 * makes the folders that must belong to this user. The state folder builds on the application data
 * folder, and the lock folder on the state folder, so a refusal at one level stops the making of
 * those below it. The folders are returned even when refused; a caller has to look at `problem`
 * before using one.
 */
#include "platform/PlatformFolders.h"

#include "TavraBuildSettings.h"
#include "platform/OwnerOnlyFiles.h"
#include "platform/PerUserFolder.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        juce::String environmentValue (const char* name)
        {
            return juce::SystemStats::getEnvironmentVariable (name, {});
        }

        // Rejects an unset variable as well as a relative path, which would depend on the current
        // directory.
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

        // A relative $HOME names no folder: the account's home instead, as for the runtime folder.
        const auto home = homeFolder();
        // With no home at all the result is still an absolute path, not an empty File.
        return home.empty() ? juce::File ("/nonexistent/.config") : juce::File (juce::String::fromUTF8 (home.c_str())).getChildFile (".config");
    }

    juce::String checkUserApplicationDataFolder()
    {
        const auto folder = getUserApplicationDataFolder();

        // Made as the runtime folder's missing parents are; refused on the same grounds.
        if (! folder.exists())
            folder.createDirectory();

        std::string why;
        return isFolderOnlyThisUserCanChange (folder.getFullPathName().toStdString(), (unsigned) ::getuid(), false, why)
                   ? juce::String() : juce::String::fromUTF8 (why.c_str());
    }

    // Goes from the outside in: the application data folder, the folder inside it, then the state
    // folder. Each step runs only while `refusal` is empty, so the first failure is the one
    // reported and nothing is made inside a folder that was refused.
    juce::File getUserStateFolder (juce::String* problem)
    {
        const auto maronel = getUserApplicationDataFolder().getChildFile ("Maronel");
        const auto folder = maronel.getChildFile ("Tavra");
        juce::String refusal = checkUserApplicationDataFolder();
        std::string why;

        // EEXIST is no failure: another process may have made the folder between exists() and
        // mkdir. The check that follows judges it whoever made it.
        if (refusal.isEmpty() && ! maronel.exists() && ::mkdir (maronel.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            refusal = "cannot make the folder " + maronel.getFullPathName() + ": " + juce::String (std::strerror (errno));

        if (refusal.isEmpty() && ! isFolderOnlyThisUserCanChange (maronel.getFullPathName().toStdString(), (unsigned) ::getuid(), false, why))
            refusal = juce::String::fromUTF8 (why.c_str());

        if (refusal.isEmpty())
            makeFolderOwnerOnly (folder, refusal);

        if (problem != nullptr)
            *problem = refusal;

        return folder;
    }

    juce::File getProgramFilesFolder()
    {
        // An absolute path in the environment wins over the folder fixed at build time; a relative
        // one is ignored.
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
        juce::String refusal;
        const auto folder = getUserStateFolder (&refusal).getChildFile ("instances");

        // Skipped after a refusal, so that no lock folder is made below a state folder that failed
        // its checks.
        if (refusal.isEmpty())
            makeFolderOwnerOnly (folder, refusal);

        if (problem != nullptr)
            *problem = refusal;

        return folder;
    }
}
