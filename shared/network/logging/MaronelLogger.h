#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    class StandardErrorRedirection;
}

namespace shared
{
    /** The program's log: a new date-stamped file per run in a folder below the user's
        application-data folder, installed as JUCE's current logger, with standard error captured in
        prefix + "err.txt" beside it. Both are this user's alone (0600).

        No file grows past maximumFileSize: a full file ends with a line naming the next file of the
        run (the run's name and the file's number, "MDM_Log_<start>_0002.txt", the banner at its
        top), and then, as when the logger goes, only
        the ten newest files of the folder are kept. So the folder holds at most ten files of at most
        maximumFileSize each, whatever a program writes.

        A line longer than maximumLineLength is cut there and says how much was left out: many lines
        carry what peers sent, and no peer may fill the disk through the log.

        The application object creates it before anything that logs and destroys it last.
    */
    class MaronelLogger
    {
    public:
        /** A long day of normal use fits in one file many times over. */
        static constexpr juce::int64 defaultMaximumFileSize = 8 * 1024 * 1024;

        MaronelLogger (const juce::String& subFolder, const juce::String& filePrefix, const juce::String& banner,
                       juce::int64 maximumFileSize = defaultMaximumFileSize);
        virtual ~MaronelLogger();

        /** The file being written now. */
        juce::File getLogFile() const;
        juce::File getStandardErrorFile() const     { return standardErrorFile; }

        /** name + " " + version + "  ---  Build date: " + the date the calling code was compiled. */
        static juce::String makeBanner (const juce::String& programName, const juce::String& version,
                                        const juce::String& buildDate = __DATE__);

        static constexpr int numFilesToKeep = 10;
        static constexpr int maximumLineLength = 2000;

        /** The line as it is written: cut to maximumLineLength characters with a note of the rest. */
        static juce::String limitLine (const juce::String& line);

        /** Deletes all but the newest files of the folder (by modification time, then by name). */
        static void keepNewestFiles (const juce::File& folder, int numberToKeep);

    private:
        class LimitedFileLogger;
        std::unique_ptr<LimitedFileLogger> fileLogger;
        juce::File standardErrorFile;
        std::unique_ptr<tavra::platform::StandardErrorRedirection> standardError;

        JUCE_DECLARE_NON_COPYABLE (MaronelLogger)
    };
}
