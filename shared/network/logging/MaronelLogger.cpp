#include "shared/network/logging/MaronelLogger.h"

#include "platform/PlatformFolders.h"
#include "platform/StandardErrorRedirection.h"

#include <algorithm>

namespace shared
{
    class MaronelLogger::LimitedFileLogger : public juce::FileLogger
    {
    public:
        using juce::FileLogger::FileLogger;

        void logMessage (const juce::String& message) override
        {
            juce::FileLogger::logMessage (limitLine (message));
        }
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

    MaronelLogger::MaronelLogger (const juce::String& subFolder, const juce::String& filePrefix, const juce::String& banner)
    {
        const auto folder = tavra::platform::getUserApplicationDataFolder().getChildFile (subFolder);
        const auto logFile = folder.getChildFile (filePrefix + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"))
                                   .withFileExtension (".txt")
                                   .getNonexistentSibling();

        // The file logger creates the folder along with the file.
        fileLogger = std::make_unique<LimitedFileLogger> (logFile, banner, 0);
        juce::Logger::setCurrentLogger (fileLogger.get());

        standardErrorFile = folder.getChildFile (filePrefix + "err.txt");
        standardError = std::make_unique<tavra::platform::StandardErrorRedirection> (standardErrorFile);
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

        std::stable_sort (byAge.begin(), byAge.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        for (size_t i = 0; i + (size_t) numberToKeep < byAge.size(); ++i)
            byAge[i].second.deleteFile();
    }
}
