#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    class StandardErrorRedirection;
}

namespace shared
{
    /** The program's log: one new date-stamped file per run in a folder below the user's
        application-data folder, installed as JUCE's current logger, with standard error captured in
        prefix + "err.txt" beside it. When it goes, only the ten newest files of the folder are kept.

        A line longer than maximumLineLength is cut there and says how much was left out: many lines
        carry what peers sent, and no peer may fill the disk through the log.

        The application object creates it before anything that logs and destroys it last.
    */
    class MaronelLogger
    {
    public:
        MaronelLogger (const juce::String& subFolder, const juce::String& filePrefix, const juce::String& banner);
        virtual ~MaronelLogger();

        juce::File getLogFile() const;
        juce::File getStandardErrorFile() const     { return standardErrorFile; }

        /** name + " " + version + "  ---  Build date: " + the date the calling code was compiled. */
        static juce::String makeBanner (const juce::String& programName, const juce::String& version,
                                        const juce::String& buildDate = __DATE__);

        static constexpr int numFilesToKeep = 10;
        static constexpr int maximumLineLength = 2000;

        /** The line as it is written: cut to maximumLineLength characters with a note of the rest. */
        static juce::String limitLine (const juce::String& line);

        /** Deletes all but the newest files of the folder (by modification time). */
        static void keepNewestFiles (const juce::File& folder, int numberToKeep);

    private:
        class LimitedFileLogger;
        std::unique_ptr<juce::FileLogger> fileLogger;
        juce::File standardErrorFile;
        std::unique_ptr<tavra::platform::StandardErrorRedirection> standardError;

        JUCE_DECLARE_NON_COPYABLE (MaronelLogger)
    };
}
