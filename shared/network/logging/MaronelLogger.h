#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    class StandardErrorRedirection;
}

namespace shared
{
    class StandardErrorLog;

    /** The program's log: a new date-stamped file per run in a folder below the user's
        application-data folder, installed as JUCE's current logger, with standard error captured in
        prefix + "err.txt" beside it (StandardErrorLog: counted and capped like the log; the previous
        run's kept as prefix + "err-previous.txt"). The folder is 0700 and every file in it 0600, created
        so and held open while written: a line never makes a file anew, whatever removed it.

        No file grows past maximumFileSize: a full file ends with a line naming the next file of the
        run (the run's name and the file's number, "MDM_Log_<start>_0002.txt", the banner at its
        top). Each program keeps its own files, never another's, and never a file that a running
        program holds open (pruneProgramLogs): a run keeps its first file and its newest ones,
        maximumFilesPerRun in all, and the program's runs are kept newest first while they fit in
        maximumFilesPerProgram files' worth of bytes, so a user's last sessions are still there after a
        run that logged without end.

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

        /** Why the run has no log, or its standard error no file, or empty: the log folder is not this
            user's alone (checked as the runtime folder is) or a file in it is not a plain file. Said once
            on standard error as the logger starts, for the program to show too.
        */
        const juce::String& getProblem() const noexcept    { return problem; }
        juce::File getStandardErrorFile() const     { return standardErrorFile; }

        /** name + " " + version + "  ---  Build date: " + the date the calling code was compiled. */
        static juce::String makeBanner (const juce::String& programName, const juce::String& version,
                                        const juce::String& buildDate = __DATE__);

        static constexpr int maximumFilesPerRun = 4;
        static constexpr int maximumFilesPerProgram = 5;
        static constexpr int maximumRunsPerProgram = 20;
        static constexpr int maximumLineLength = 2000;

        /** The line as it is written: cut to maximumLineLength characters with a note of the rest. */
        static juce::String limitLine (const juce::String& line);

        /** Deletes what the program of the prefix keeps no longer in the folder: of each run its files
            between the first and the newest (maximumFilesPerRun in all), then, newest run first, the runs
            past maximumRunsPerProgram or past maximumFilesPerProgram * maximumFileSize bytes together,
            but never the run currentRun nor a file that a running program holds open. Standard-error
            files and other programs' files are left alone.
        */
        static void pruneProgramLogs (const juce::File& folder, const juce::String& prefix, const juce::String& currentRun,
                                      juce::int64 maximumFileSize);

    private:
        class LimitedFileLogger;
        juce::String problem;
        void sayProblem() const;
        std::unique_ptr<LimitedFileLogger> fileLogger;
        juce::File standardErrorFile;
        std::unique_ptr<StandardErrorLog> standardErrorLog;
        std::unique_ptr<tavra::platform::StandardErrorRedirection> standardError;

        JUCE_DECLARE_NON_COPYABLE (MaronelLogger)
    };
}
