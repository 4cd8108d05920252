// Feeds arbitrary text to the control program's command-line reader, as its own command line or a later
// start's hand-off would bring it, and hands what it finds to the import queue. "{dir}" in the input stands
// for a folder of real profile-like files (regular ones, a FIFO, a folder), so that the file checks are
// reached. Beyond not crashing, hanging or growing: what the reader gives is bounded, each file once, each
// one an absolute ".tpf" path of a regular file, every refusal with a reason, and a quit only for a token
// that names no file.

#include "control_app/shell/ControlCommandLine.h"
#include "control_app/shell/ProfileImportQueue.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>
#include <set>
#include <string>

#include <sys/stat.h>

namespace
{
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** Files that look like profiles, in a folder of their own removed when the process ends. */
    struct ProfileFolder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tavra-command-line-fuzz-" + juce::String ((int) ::getpid()));

        ProfileFolder()
        {
            folder.createDirectory();

            for (const auto* name : { "a.tpf", "b.tpf", "exitall.tpf", "a b.tpf", "upper.TPF" })
                folder.getChildFile (name).replaceWithText ("{}");

            folder.getChildFile ("folder.tpf").createDirectory();
            ::mkfifo (folder.getChildFile ("fifo.tpf").getFullPathName().toRawUTF8(), 0600);
        }

        ~ProfileFolder()  { folder.deleteRecursively(); }
    };

    const juce::File& profileFolder()
    {
        static const ProfileFolder profiles;
        return profiles.folder;
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    // The hand-off carries at most this much; a command line is no longer.
    if (size > 64 * 1024)
        return 0;

    // As the hand-off receives it: the bytes taken as UTF-8 whatever they are.
    std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto folder = profileFolder().getFullPathName().toStdString();

    for (auto at = bytes.find ("{dir}"); at != std::string::npos; at = bytes.find ("{dir}", at + folder.size()))
        bytes.replace (at, 5, folder);

    const auto line = ControlCommandLine::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));

    if (line.profilesToImport.size() > ControlCommandLine::maximumProfiles)
        std::abort();

    std::set<juce::String> seen;

    for (const auto& file : line.profilesToImport)
    {
        const auto path = file.getFullPathName();

        if (! seen.insert (path).second || ! path.startsWithChar ('/') || file.getFileExtension() != ".tpf" || ! isRegularFile (file))
            std::abort();
    }

    if (line.quitRequested && bytes.find ("exitall") == std::string::npos)
        std::abort();

    if (line.refused.size() > (size_t) ControlCommandLine::maximumLooked)
        std::abort();

    for (const auto& refusal : line.refused)
        if (refusal.path.isEmpty() || refusal.reason.isEmpty())
            std::abort();

    // The queue takes the refusals and the files as the application does: the refusals in one alert,
    // bounded; then a device binds and every import ends in turn.
    juce::Array<juce::File> started;
    int alertsShown = 0;
    ProfileImportQueue queue ([&] (const juce::File& file) { started.add (file); },
                              [&] (const juce::StringArray& lines)
                              {
                                  if (lines.isEmpty() || lines.size() > ProfileImportQueue::maximumRefusalsShown + 1)
                                      std::abort();

                                  ++alertsShown;
                              });

    queue.refuse (line.refused);

    for (const auto& file : line.profilesToImport)
        queue.add (file);

    queue.refusalsShown();

    if (alertsShown != (line.refused.empty() ? 0 : 1) || queue.isShowingRefusals())
        std::abort();

    queue.setDeviceBound (true);

    for (int i = 0; i <= ProfileImportQueue::maximumWaiting; ++i)
        queue.importEnded();

    if (started != line.profilesToImport)
        std::abort();

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
