#pragma once

#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::test
{
    /** What another user of the machine can do to a user who has no $XDG_RUNTIME_DIR: make /tmp/tavra-<uid>
        first. Programs run through wrap() see a /tmp and a /run/user of the test's own (a mount namespace
        of theirs): in that /tmp another owner's tavra-<uid> (a folder of mode 0700 of uid 65534, as only
        root can make), /run/user empty, and $XDG_RUNTIME_DIR and $TAVRA_USBAUDIO_SIM_SOCKET unset.
    */
    class SquattedSharedFolders
    {
    public:
        SquattedSharedFolders()
        {
            ::mkdir (sharedTemporary().getFullPathName().toRawUTF8(), 0700);
            ::chmod (sharedTemporary().getFullPathName().toRawUTF8(), 01777);
            ::mkdir (squattedFolder().getFullPathName().toRawUTF8(), 0700);
            [[maybe_unused]] const auto given = ::chown (squattedFolder().getFullPathName().toRawUTF8(), 65534, 65534);
            ::mkdir (systemRuntime().getFullPathName().toRawUTF8(), 0755);
        }

        /** Only root may make a mount namespace and another user's folder. */
        static bool canBeMade()
        {
            std::string command (unshare);
            command += " --mount --propagation private true >/dev/null 2>&1";
            return ::geteuid() == 0 && std::system (command.c_str()) == 0;
        }

        /** The command line that runs `words` there. Each folder in `kept` (the test's own, below /tmp) keeps
            its path in that /tmp, so that the program reaches its configuration, home and log there; so do
            the checkout and the build, which hold the programs (a checkout cloned below /tmp is common). */
        std::vector<std::string> wrap (const std::vector<std::string>& words, juce::Array<juce::File> kept) const
        {
            kept.add (juce::File (TAVRA_SOURCE_DIR));
            kept.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory());

            std::vector<std::string> line { unshare, "--mount", "--propagation", "private", "/bin/sh", "-c",
                "set -e; shared=$1 system=$2; shift 2; "
                "while [ \"$1\" != -- ]; do mkdir -p \"$shared${1#/tmp}\"; mount --bind \"$1\" \"$shared${1#/tmp}\"; shift; done; shift; "
                "mount --rbind \"$shared\" /tmp; [ ! -d /run/user ] || mount --bind \"$system\" /run/user; "
                "unset XDG_RUNTIME_DIR TAVRA_USBAUDIO_SIM_SOCKET; exec \"$@\"",
                "sh", sharedTemporary().getFullPathName().toStdString(), systemRuntime().getFullPathName().toStdString() };

            for (const auto& path : keptBelowTmp (kept))
                line.push_back (path);

            line.push_back ("--");
            line.insert (line.end(), words.begin(), words.end());
            return line;
        }

        /** /tmp/tavra-<uid> as the test sees it. */
        juce::File squattedFolder() const
        {
            return sharedTemporary().getChildFile ("tavra-" + juce::String ((int) ::getuid()));
        }

        /** Whether the programs left the other user's folder alone (they cannot write there, but root could). */
        bool isSquattedFolderUntouched() const
        {
            return squattedFolder().findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty();
        }

    private:
        static constexpr const char* unshare = "/usr/bin/unshare";

        /** The folders' paths below /tmp, each as named and as its links resolve (a folder reached through a
            link elsewhere may lie below /tmp), leaving out those inside another one kept. */
        static std::vector<std::string> keptBelowTmp (const juce::Array<juce::File>& kept)
        {
            juce::StringArray paths;

            for (const auto& folder : kept)
            {
                paths.addIfNotAlreadyThere (folder.getFullPathName());

                if (char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
                {
                    paths.addIfNotAlreadyThere (juce::String::fromUTF8 (real));
                    std::free (real);
                }
            }

            std::vector<std::string> below;

            for (const auto& path : paths)
            {
                const auto inside = [&path] (const juce::String& other) { return other != path && path.startsWith (other + "/"); };

                if (path.startsWith ("/tmp/") && std::none_of (paths.begin(), paths.end(), inside))
                    below.push_back (path.toStdString());
            }

            return below;
        }

        juce::File sharedTemporary() const    { return base.getChildFile ("tmp"); }
        juce::File systemRuntime() const      { return base.getChildFile ("run-user"); }

        TemporaryFolder base;
    };
}
