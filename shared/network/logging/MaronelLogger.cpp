#include "shared/network/logging/MaronelLogger.h"

#include "platform/OwnerOnlyFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/StandardErrorRedirection.h"

#include <algorithm>

namespace shared
{
    /** The run's files, one juce::FileLogger at a time: each line cut to maximumLineLength, and the
        next file begun when a line would take the current one past its size. Any thread.
    */
    class MaronelLogger::LimitedFileLogger : public juce::Logger
    {
    public:
        LimitedFileLogger (const juce::File& folderToUse, const juce::String& prefixToUse, const juce::String& bannerToUse,
                           juce::int64 maximumSize)
            : folder (folderToUse),
              runName (prefixToUse + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S")),
              banner (bannerToUse),
              maximumFileSize (maximumSize)
        {
            openFile (nextFile());
        }

        juce::File getLogFile() const
        {
            const juce::ScopedLock sl (lock);
            return file->getLogFile();
        }

        void logMessage (const juce::String& message) override
        {
            const auto line = limitLine (message);
            const auto size = lineSize (line);

            const juce::ScopedLock sl (lock);

            // The note of the next file is let past the size; it is one short line.
            if (fileSize + size > maximumFileSize)
            {
                const auto previous = file->getLogFile(), next = nextFile();
                write ("Log continues in " + next.getFileName());
                openFile (next);
                write ("Log continued from " + previous.getFileName());
                keepNewestFiles (folder, numFilesToKeep);
            }

            write (line);
        }

    private:
        static juce::int64 lineSize (const juce::String& line)
        {
            return (juce::int64) line.getNumBytesAsUTF8() + 2; // the file logger ends lines with CR LF
        }

        /** The run's first file is named after its start, the next ones after their number too,
            so that the names of a run's files sort in the order they were written.
        */
        juce::File nextFile()
        {
            const auto name = ++numFiles == 1 ? runName : runName + "_" + juce::String (numFiles).paddedLeft ('0', 4);
            return folder.getChildFile (name).withFileExtension (".txt").getNonexistentSibling();
        }

        void openFile (const juce::File& newFile)
        {
            // Made owner-only before anything is in it; the file logger then appends to it.
            newFile.create();
            tavra::platform::makeOwnerOnly (newFile);
            file = std::make_unique<juce::FileLogger> (newFile, banner, -1);
            fileSize = newFile.getSize();
        }

        void write (const juce::String& line)
        {
            file->logMessage (line);
            fileSize += lineSize (line);
        }

        const juce::File folder;
        const juce::String runName, banner;
        const juce::int64 maximumFileSize;

        juce::CriticalSection lock;
        std::unique_ptr<juce::FileLogger> file;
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

        // The first file creates the folder along with it.
        fileLogger = std::make_unique<LimitedFileLogger> (folder, filePrefix, banner, maximumFileSize);
        juce::Logger::setCurrentLogger (fileLogger.get());

        standardErrorFile = folder.getChildFile (filePrefix + "err.txt");
        standardError = std::make_unique<tavra::platform::StandardErrorRedirection> (standardErrorFile);

        // An earlier run's file keeps its mode when it is emptied.
        tavra::platform::makeOwnerOnly (standardErrorFile);
    }
    MaronelLogger::~MaronelLogger()
    {
        juce::Logger::setCurrentLogger (nullptr);
        keepNewestFiles (fileLogger->getLogFile().getParentDirectory(), numFilesToKeep);
        fileLogger.reset();
        standardError.reset();
    }

    juce::File MaronelLogger::getLogFile() const
    {
        return fileLogger->getLogFile();
    }

    juce::String MaronelLogger::makeBanner (const juce::String& programName, const juce::String& version,
                                            const juce::String& buildDate)
    {
        return programName + " " + version + "  ---  Build date: " + buildDate;
    }

    void MaronelLogger::keepNewestFiles (const juce::File& folder, int numberToKeep)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*");

        if (files.size() <= numberToKeep)
            return;

        std::vector<std::pair<juce::Time, juce::File>> byAge;

        for (const auto& file : files)
            byAge.emplace_back (file.getLastModificationTime(), file);

        // Files written within the same moment (a run's files) go by name, which sorts them as written.
        std::sort (byAge.begin(), byAge.end(), [] (const auto& a, const auto& b)
        {
            return a.first != b.first ? a.first < b.first : a.second.getFileName() < b.second.getFileName();
        });

        // A program's captured standard error ("<prefix>err.txt") is one file it reuses and may be writing
        // now: it counts among those kept and is never the one removed.
        auto numLeft = byAge.size();

        for (size_t i = 0; i < byAge.size() && numLeft > (size_t) numberToKeep; ++i)
        {
            if (byAge[i].second.getFileName().endsWith ("err.txt"))
                continue;

            byAge[i].second.deleteFile();
            --numLeft;
        }
    }
}
