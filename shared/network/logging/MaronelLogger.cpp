#include "shared/network/logging/MaronelLogger.h"

#include "platform/AppendOnlyFile.h"
#include "platform/OwnerOnlyFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/StandardErrorRedirection.h"
#include "shared/network/logging/StandardErrorLog.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace shared
{
    /** The run's files, one open file at a time: each line cut to maximumLineLength, and the next file
        begun when a line would take the current one past its size. Any thread.
    */
    class MaronelLogger::LimitedFileLogger : public juce::Logger
    {
    public:
        LimitedFileLogger (const juce::File& folderToUse, const juce::String& prefixToUse, const juce::String& bannerToUse,
                           juce::int64 maximumSize)
            : folder (folderToUse),
              prefix (prefixToUse),
              runName (makeRunName (folderToUse, prefixToUse)),
              banner (bannerToUse),
              maximumFileSize (maximumSize)
        {
            openFile (nextFile());
        }

        juce::File getLogFile() const
        {
            const juce::ScopedLock sl (lock);
            return file->getFile();
        }

        /** Why the first file could not be opened, or empty. */
        juce::String getProblem() const
        {
            const juce::ScopedLock sl (lock);
            return file->isOpen() ? juce::String() : "the log file " + file->getFile().getFullPathName() + " " + file->getProblem();
        }

        const juce::String& getRunName() const noexcept     { return runName; }

        void prune() const
        {
            pruneProgramLogs (folder, prefix, runName, maximumFileSize);
        }

        void logMessage (const juce::String& message) override
        {
            const auto line = limitLine (message);
            const auto size = lineSize (line);

            const juce::ScopedLock sl (lock);

            // The note of the next file is let past the size; it is one short line.
            if (fileSize + size > maximumFileSize)
            {
                const auto previous = file->getFile(), next = nextFile();
                write ("Log continues in " + next.getFileName());
                openFile (next);
                write ("Log continued from " + previous.getFileName());
                prune();
            }

            write (line);
        }

    private:
        static juce::int64 lineSize (const juce::String& line)
        {
            return (juce::int64) line.getNumBytesAsUTF8() + 2; // lines end with CR LF
        }

        /** Named after the start; a second start in the same second gets a number, so that no two runs
            share a name and the names of a run's files sort in the order they were written.
        */
        static juce::String makeRunName (const juce::File& folder, const juce::String& prefix)
        {
            const auto stamp = prefix + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
            auto name = stamp;

            for (int i = 2; folder.getChildFile (name + ".txt").exists(); ++i)
                name = stamp + "-" + juce::String (i);

            return name;
        }

        juce::File nextFile()
        {
            const auto name = ++numFiles == 1 ? runName : runName + "_" + juce::String (numFiles).paddedLeft ('0', 4);
            return folder.getChildFile (name + ".txt").getNonexistentSibling();
        }

        void openFile (const juce::File& newFile)
        {
            file = std::make_unique<tavra::platform::AppendOnlyFile> (newFile);
            fileSize = file->getSize();

            // As juce::FileLogger begins a file.
            const auto top = "\r\n**********************************************************\r\n" + banner
                           + "\r\nLog started: " + juce::Time::getCurrentTime().toString (true, true) + "\r\n";
            writeRaw (top);
        }

        void write (const juce::String& line)
        {
            writeRaw (line + "\r\n");
        }

        void writeRaw (const juce::String& text)
        {
            const auto bytes = text.toStdString();
            file->append (bytes.data(), bytes.size());
            fileSize += (juce::int64) bytes.size();
        }

        const juce::File folder;
        const juce::String prefix, runName, banner;
        const juce::int64 maximumFileSize;

        juce::CriticalSection lock;
        std::unique_ptr<tavra::platform::AppendOnlyFile> file;
        juce::int64 fileSize = 0;
        int numFiles = 0;
    };

    juce::String MaronelLogger::limitLine (const juce::String& line)
    {
        // Counted only as far as needed: a line of megabytes costs no more than a short one.
        const auto start = line.getCharPointer();
        auto end = start;

        for (int i = 0; i < maximumLineLength && ! end.isEmpty(); ++i)
            ++end;

        if (end.isEmpty())
            return line;

        const auto numCut = line.getNumBytesAsUTF8() - (size_t) (end.getAddress() - start.getAddress());
        return juce::String (start, end) + " [" + juce::String ((juce::int64) numCut) + " bytes cut]";
    }

    MaronelLogger::MaronelLogger (const juce::String& subFolder, const juce::String& filePrefix, const juce::String& banner,
                                  juce::int64 maximumFileSize)
    {
        const auto folder = tavra::platform::getUserApplicationDataFolder().getChildFile (subFolder);

        // Nobody else lists the runs' start times or reads what is in them, nor plants files there.
        problem = tavra::platform::checkUserApplicationDataFolder();

        if (problem.isEmpty() && folder.getParentDirectory().createDirectory().wasOk())
            tavra::platform::makeFolderOwnerOnly (folder, problem);

        if (problem.isNotEmpty())
        {
            sayProblem();
            return;
        }

        fileLogger = std::make_unique<LimitedFileLogger> (folder, filePrefix, banner, maximumFileSize);

        if (const auto& fileProblem = fileLogger->getProblem(); fileProblem.isNotEmpty())
        {
            problem = fileProblem;
            sayProblem();
            fileLogger.reset();
            return;
        }

        juce::Logger::setCurrentLogger (fileLogger.get());
        fileLogger->prune();

        // The previous run's standard error is kept once, unless a running program still writes it.
        standardErrorFile = folder.getChildFile (filePrefix + "err.txt");

        if (const auto previous = folder.getChildFile (filePrefix + "err-previous.txt");
            standardErrorFile.getSize() > 0 && ! tavra::platform::AppendOnlyFile::isInUse (standardErrorFile)
             && standardErrorFile.moveFileTo (previous))
            tavra::platform::makeOwnerOnly (previous); // an older version's may be wider

        standardErrorLog = std::make_unique<StandardErrorLog> (standardErrorFile);

        // Standard error stays where it went rather than into a file that is not there.
        if (const auto& fileProblem = standardErrorLog->getProblem(); fileProblem.isNotEmpty())
        {
            problem = fileProblem;
            juce::Logger::writeToLog (problem + ": standard error is not kept");
            sayProblem();
            standardErrorLog.reset();
            return;
        }

        standardError = std::make_unique<tavra::platform::StandardErrorRedirection> (
            [log = standardErrorLog.get()] (const juce::String& line) { log->write (line); });
    }

    MaronelLogger::~MaronelLogger()
    {
        // Standard error first: its last lines reach the file before it closes.
        standardError.reset();
        standardErrorLog.reset();

        if (fileLogger == nullptr)
            return;

        juce::Logger::setCurrentLogger (nullptr);
        fileLogger->prune();
        fileLogger.reset();
    }

    void MaronelLogger::sayProblem() const
    {
        std::fprintf (stderr, "%s\n", ("No log: " + problem).toRawUTF8());
        std::fflush (stderr);
    }

    juce::File MaronelLogger::getLogFile() const
    {
        return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File();
    }

    juce::String MaronelLogger::makeBanner (const juce::String& programName, const juce::String& version,
                                            const juce::String& buildDate)
    {
        return programName + " " + version + "  ---  Build date: " + buildDate;
    }

    void MaronelLogger::pruneProgramLogs (const juce::File& folder, const juce::String& prefix, const juce::String& currentRun,
                                          juce::int64 maximumFileSize)
    {
        struct Run
        {
            juce::String name;
            std::vector<juce::File> files;   // in the order written
            juce::Time newest;
        };

        std::map<juce::String, Run> runs;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, prefix + "*.txt"))
        {
            const auto stem = file.getFileNameWithoutExtension();

            if (stem.startsWith (prefix + "err"))
                continue;

            // "<run>_0002" continues "<run>".
            const auto tail = stem.fromLastOccurrenceOf ("_", false, false);
            const auto isContinuation = tail.length() == 4 && tail.containsOnly ("0123456789");
            const auto name = isContinuation ? stem.upToLastOccurrenceOf ("_", false, false) : stem;

            auto& run = runs[name];
            run.name = name;
            run.files.push_back (file);
            run.newest = juce::jmax (run.newest, file.getLastModificationTime());
        }

        const auto remove = [] (const juce::File& file)
        {
            // A file a running program holds open stays, whatever the count.
            if (! tavra::platform::AppendOnlyFile::isInUse (file))
                file.deleteFile();
        };

        std::vector<Run*> order;

        for (auto& [name, run] : runs)
        {
            std::sort (run.files.begin(), run.files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

            // The run's start and its newest files; those between go.
            while ((int) run.files.size() > maximumFilesPerRun)
            {
                remove (run.files[1]);
                run.files.erase (run.files.begin() + 1);
            }

            order.push_back (&run);
        }

        std::sort (order.begin(), order.end(), [&] (const Run* a, const Run* b)
        {
            if ((a->name == currentRun) != (b->name == currentRun))
                return a->name == currentRun;

            return a->newest != b->newest ? a->newest > b->newest : a->name > b->name;
        });

        const auto budget = maximumFilesPerProgram * maximumFileSize;
        juce::int64 kept = 0;
        int numKept = 0;

        for (auto* run : order)
        {
            juce::int64 size = 0;

            for (const auto& file : run->files)
                size += file.getSize();

            const auto inUse = std::any_of (run->files.begin(), run->files.end(),
                                            [] (const juce::File& f) { return tavra::platform::AppendOnlyFile::isInUse (f); });

            // An older run that does not fit goes; a smaller one older still may fit after it.
            if (run->name == currentRun || inUse || (numKept < maximumRunsPerProgram && kept + size <= budget))
            {
                kept += size;
                ++numKept;

                // An older version's files may have been made wider.
                for (const auto& file : run->files)
                    tavra::platform::makeOwnerOnly (file);

                continue;
            }

            for (const auto& file : run->files)
                remove (file);
        }
    }
}
