#include "platform/EuConLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tavra::platform
{
    struct EuConLibrary::Functions
    {
       #define TAVRA_EUCON_DECLARE_POINTER(result, name, parameters, arguments) result (*name) parameters = nullptr;
        TAVRA_EUCON_EXPORTS (TAVRA_EUCON_DECLARE_POINTER)
       #undef TAVRA_EUCON_DECLARE_POINTER
    };

    namespace
    {
        // Replaced only while no surface object exists, so no call is under way through the old one.
        std::unique_ptr<EuConLibrary>& currentBinding()
        {
            static std::unique_ptr<EuConLibrary> binding;
            return binding;
        }

        /** A path as a log line may hold it: control characters (a newline would start a line of its own)
            as \xNN, and cut.
        */
        juce::String printablePath (const juce::String& path)
        {
            constexpr int longest = 512;
            juce::String printable;

            for (auto c : path.substring (0, longest))
            {
                if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
                    printable << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
                else
                    printable << juce::String::charToString (c);
            }

            return path.length() > longest ? printable + "..." : printable;
        }

        bool isTrustedOwner (uid_t owner)
        {
            return owner == 0 || owner == ::geteuid();
        }

        /** Why the library at the path may run code another user wrote, or empty: it must be a regular
            file that only this user or root can write, in a folder only they can write, below folders
            that nobody else can rename it out of (sticky ones such as /tmp may be open to everyone).
            Links are followed first, so the checks hold for the file that would be loaded. Nothing is
            opened: a FIFO at the path cannot make the caller wait.
        */
        juce::String findReasonNotToLoad (const juce::String& path, juce::String& resolvedPath)
        {
            char resolved[PATH_MAX] = {};

            if (::realpath (path.toRawUTF8(), resolved) == nullptr)
                return juce::String (std::strerror (errno));

            resolvedPath = juce::String::fromUTF8 (resolved);
            struct stat info {};

            if (::lstat (resolved, &info) != 0 || ! S_ISREG (info.st_mode))
                return "not a regular file";

            if (! isTrustedOwner (info.st_uid))
                return "owned by another user (" + juce::String ((int) info.st_uid) + ")";

            if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                return "others may write it";

            auto folder = juce::File (resolvedPath).getParentDirectory();

            for (bool first = true;; first = false)
            {
                if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
                    return "its folder " + printablePath (folder.getFullPathName()) + " cannot be checked";

                const auto openToOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;

                if (! isTrustedOwner (info.st_uid))
                    return "the folder " + printablePath (folder.getFullPathName()) + " is another user's";

                if (openToOthers && (first || (info.st_mode & S_ISVTX) == 0))
                    return "others may write the folder " + printablePath (folder.getFullPathName());

                if (folder.isRoot())
                    return {};

                folder = folder.getParentDirectory();
            }
        }

        template <typename Result>
        Result failedResult()
        {
            if constexpr (std::is_pointer_v<Result>)
                return nullptr;
            else
                return EuConLibrary::callFailed;
        }
    }

    EuConLibrary::EuConLibrary() = default;
    EuConLibrary::~EuConLibrary() = default;

    void EuConLibrary::bind (const juce::String& libraryPath)
    {
        std::unique_ptr<EuConLibrary> binding (new EuConLibrary());

        juce::String resolvedPath;

        if (libraryPath.isEmpty())
        {
            juce::Logger::writeToLog ("EuCon: no library set (" + juce::String (pathSetting) + "); control-surface mapping off");
        }
        else if (const auto reason = findReasonNotToLoad (libraryPath, resolvedPath); reason.isNotEmpty())
        {
            juce::Logger::writeToLog ("EuCon: cannot load " + printablePath (libraryPath) + " (" + reason + "); control-surface mapping off");
        }
        else if (! binding->library.open (resolvedPath))
        {
            juce::Logger::writeToLog ("EuCon: cannot load " + printablePath (libraryPath) + "; control-surface mapping off");
        }
        else
        {
            auto resolved = std::make_unique<Functions>();
            juce::String missing;

           #define TAVRA_EUCON_RESOLVE(result, name, parameters, arguments) \
            resolved->name = reinterpret_cast<decltype (resolved->name)> (binding->library.getFunction (#name)); \
            if (resolved->name == nullptr && missing.isEmpty()) \
                missing = #name;
            TAVRA_EUCON_EXPORTS (TAVRA_EUCON_RESOLVE)
           #undef TAVRA_EUCON_RESOLVE

            if (missing.isEmpty())
                binding->functions = std::move (resolved);
            else
            {
                juce::Logger::writeToLog ("EuCon: " + printablePath (libraryPath) + " has no export " + missing + "; control-surface mapping off");
                binding->library.close();
            }
        }

        currentBinding() = std::move (binding);
    }

    void EuConLibrary::bindFromSetting()
    {
        bind (juce::SystemStats::getEnvironmentVariable (pathSetting, {}));
    }

    void EuConLibrary::unbind()
    {
        currentBinding().reset();
    }

    const EuConLibrary& EuConLibrary::get()
    {
        static const EuConLibrary inert;
        const auto& binding = currentBinding();
        return binding != nullptr ? *binding : inert;
    }

   #define TAVRA_EUCON_DEFINE_CALL(result, name, parameters, arguments) \
    result EuConLibrary::name parameters const \
    { \
        return functions != nullptr ? functions->name arguments : failedResult<result>(); \
    }
    TAVRA_EUCON_EXPORTS (TAVRA_EUCON_DEFINE_CALL)
   #undef TAVRA_EUCON_DEFINE_CALL
}
