/*
 * Finds this user's processes by the file name of their executable, as /proc shows it, and can ask
 * them to end. Both isOtherProcessRunning and terminateProcesses build on findProcessesByName,
 * which may include the calling process, and leave that one out themselves.
 */
#include "platform/ProcessList.h"

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        /** The file name of the process's executable, or empty when it cannot be read. */
        juce::String getExecutableName (const juce::File& processFolder)
        {
            char target[4096];
            const auto exe = processFolder.getChildFile ("exe").getFullPathName();
            // readlink adds no terminating zero, so the text is built from the returned length.
            const auto n = ::readlink (exe.toRawUTF8(), target, sizeof (target) - 1);

            if (n <= 0)
                return {};

            auto path = juce::String::fromUTF8 (target, (int) n);

            // A program replaced on disk while it runs still counts by its name.
            if (path.endsWith (" (deleted)"))
                path = path.dropLastCharacters (10);

            return path.fromLastOccurrenceOf ("/", false, false);
        }
    }

    std::vector<int> findProcessesByName (const juce::String& name)
    {
        std::vector<int> ids;

        if (name.isEmpty())
            return ids;

        const auto uid = ::getuid();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto folder = entry.getFile();
            const auto pid = folder.getFileName().getIntValue();

            // Keeps process folders only: "self" gives 0, and a name like "12ab" gives 12, which
            // does not match when turned back into text.
            if (pid <= 0 || juce::String (pid) != folder.getFileName())
                continue;

            struct stat info;

            // The process may have ended since the listing; it is then passed over.
            if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || info.st_uid != uid)
                continue;

            if (getExecutableName (folder) == name)
                ids.push_back (pid);
        }

        return ids;
    }

    bool isOtherProcessRunning (const juce::String& name)
    {
        for (auto pid : findProcessesByName (name))
            if (pid != (int) ::getpid())
                return true;

        return false;
    }

    // Counts the processes SIGTERM was sent to. They may still be running on return, since nothing
    // here waits for them.
    int terminateProcesses (const juce::String& name)
    {
        int count = 0;

        for (auto pid : findProcessesByName (name))
            if (pid != (int) ::getpid() && ::kill (pid, SIGTERM) == 0)
                ++count;

        return count;
    }
}
