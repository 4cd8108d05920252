/*
 * Checks how a bench program's command line is read: which words are refused and with what text,
 * how counts find their places and limits, and when the process ends. Tests on word lists build
 * Arguments through read or directly, so a refusal can be inspected as text. CommandLine supplies
 * a real argc and argv for the tests in which construction itself must end the process.
 */
#include "bench/BenchSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    using tavra::bench::Arguments;

    Arguments read (const juce::StringArray& words, const juce::StringArray& counts = { "starts", "samples" })
    {
        return Arguments (words, counts, "some_bench");
    }

    /** argv as main gets it, from words that live as long as it does. */
    struct CommandLine
    {
        explicit CommandLine (std::vector<std::string> w) : words (std::move (w))
        {
            // The pointers lead into words as stored here, so they are collected after the move,
            // and words must not change afterwards.
            for (auto& word : words)
                pointers.push_back (word.data());

            // C++ guarantees that argv[argc] is null; argc() leaves this extra entry out.
            pointers.push_back (nullptr);
        }

        int argc() const    { return (int) words.size(); }
        char** argv()       { return pointers.data(); }

        std::vector<std::string> words;
        std::vector<char*> pointers;
    };
}

TEST (BenchArguments, RefusesAnythingButItsOptionsAndTheCountsItNamesAndSaysWhich)
{
    struct Case
    {
        juce::StringArray words;
        juce::StringArray counts;
        const char* refusal;
    };

    // "-q" is refused as an unknown option, but "-5" as a bad count although it starts with a
    // dash. Options match exactly, so "--Quick" and "--quick=1" are unknown too. In the row that
    // starts with "3000" the count fits, and the option after it is the word named.
    const Case cases[] {
        { { "--bare-window", "3000" }, { "starts", "samples" }, "some_bench: refused \"--bare-window\": not an option it knows" },
        { { "3000", "--bare-window" }, { "starts", "samples" }, "some_bench: refused \"--bare-window\": not an option it knows" },
        { { "-q" }, { "starts" }, "some_bench: refused \"-q\": not an option it knows" },
        { { "--quick=1" }, { "starts" }, "some_bench: refused \"--quick=1\": not an option it knows" },
        { { "--Quick" }, { "starts" }, "some_bench: refused \"--Quick\": not an option it knows" },
        { { "ten" }, { "starts" }, "some_bench: refused \"ten\": not a count (a whole number)" },
        { { "3.5" }, { "starts" }, "some_bench: refused \"3.5\": not a count (a whole number)" },
        { { "1e3" }, { "starts" }, "some_bench: refused \"1e3\": not a count (a whole number)" },
        { { "-5" }, { "starts" }, "some_bench: refused \"-5\": not a count (a whole number)" },
        { { "12abc" }, { "starts" }, "some_bench: refused \"12abc\": not a count (a whole number)" },
        { { "" }, { "starts" }, "some_bench: refused \"\": not a count (a whole number)" },
        { { "1", "2", "3" }, { "starts", "samples" }, "some_bench: refused \"3\": it takes at most 2 counts" },
        { { "1", "2" }, { "seconds" }, "some_bench: refused \"2\": it takes at most 1 count" },
        { { "5" }, {}, "some_bench: refused \"5\": it takes no count" },
        // The first wrong word is the one named.
        { { "--quick", "x", "--y" }, { "starts" }, "some_bench: refused \"x\": not a count (a whole number)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.words.joinIntoString (" ").toStdString());
        EXPECT_EQ (read (c.words, c.counts).getRefusal().toStdString(), c.refusal);
    }
}

TEST (BenchArguments, TakesQuickAnywhereAndCountsInTheirPlaces)
{
    struct Case
    {
        juce::StringArray words;
        bool quick;
        int starts, samples;
    };

    // Defaults: starts 10 (2 quick), samples 50 (3 quick).
    const Case cases[] {
        { {}, false, 10, 50 },
        { { "--quick" }, true, 2, 3 },
        { { "7" }, false, 7, 50 },
        { { "7", "40" }, false, 7, 40 },
        { { "7", "--quick", "40" }, true, 7, 40 },
        { { "--quick", "7" }, true, 7, 3 },
        { { "007" }, false, 7, 50 },
    };

    // A written count beats both defaults: "--quick 7" gives 7 starts, not 2, while the missing
    // samples fall back to the quick default of 3. Places are numbered from 1, and an option
    // between counts takes none.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.words.joinIntoString (" ").toStdString());
        const auto arguments = read (c.words);
        EXPECT_TRUE (arguments.getRefusal().isEmpty()) << arguments.getRefusal();
        EXPECT_EQ (arguments.isQuick(), c.quick);
        EXPECT_EQ (arguments.count (1, 10, 2), c.starts);
        EXPECT_EQ (arguments.count (2, 50, 3), c.samples);
    }
}

TEST (BenchArguments, HoldsACountToItsLimitsEvenBeyondWhatAnIntHolds)
{
    struct Case
    {
        const char* word;
        int count;
    };

    // 2147483648 is one above the largest 32-bit int, and 4294967297 would wrap to 1 if cut to 32
    // bits and pass for a valid count; both must come out as 600. 0 is raised to the minimum of 1.
    const Case cases[] {
        { "0", 1 }, { "1", 1 }, { "600", 600 }, { "601", 600 },
        { "2147483648", 600 }, { "4294967297", 600 }, { "99999999999999999999999", 600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (read ({ c.word }).count (1, 20, 1, 1, 600), c.count);
    }
}

TEST (BenchArguments, NamesWhatTheProgramTakesInItsUsage)
{
    EXPECT_EQ (read ({}).getUsage(), "usage: some_bench [--quick] [--help] [starts] [samples]");
    EXPECT_EQ (read ({}, {}).getUsage(), "usage: some_bench [--quick] [--help]");
    EXPECT_TRUE (read ({ "--help" }).isHelpWanted());
    EXPECT_TRUE (read ({ "-h", "3" }).isHelpWanted());
    EXPECT_FALSE (read ({ "3" }).isHelpWanted());
}

TEST (BenchArguments, ARefusedCommandLineEndsTheProgramWithTwoAndSaysWhyOnStderr)
{
    // The constructor runs in a child process and has to exit by itself, with 2. The expected text
    // is a regular expression, hence the escaped brackets, and the name in it is the last part of
    // the program's path.
    EXPECT_EXIT ({
        CommandLine line ({ "/opt/bin/whole_system_bench", "--bare-window", "3000" });
        Arguments arguments (line.argc(), line.argv(), { "starts", "samples", "load-seconds" });
    }, testing::ExitedWithCode (2),
       "whole_system_bench: refused \"--bare-window\": not an option it knows\n"
       "usage: whole_system_bench \\[--quick\\] \\[--help\\] \\[starts\\] \\[samples\\] \\[load-seconds\\]");
}

TEST (BenchArguments, HelpEndsTheProgramWithZero)
{
    // The empty pattern accepts whatever is on stderr; only the exit code is checked.
    EXPECT_EXIT ({
        CommandLine line ({ "some_bench", "--help" });
        Arguments arguments (line.argc(), line.argv(), { "seconds" });
    }, testing::ExitedWithCode (0), "");
}

TEST (BenchArguments, ACountReadAtAPlaceTheProgramDoesNotNameIsAFaultOfTheProgram)
{
    // Only one name is given, so asking for place 2 must end the process instead of returning the
    // default 10.
    EXPECT_DEATH (read ({}, { "seconds" }).count (2, 10, 1), "some_bench reads count 2 but names 1");
}

// A program that runs burners beside what it measures takes their count after "--burners", anywhere among
// its counts, held to twice the processors; one that runs none refuses the option, and a missing count is
// refused rather than taken as the next count.
TEST (BenchArguments, TakesTheBurnersBesideTheMeasurementWhereTheProgramRunsThem)
{
    const auto withBurners = [] (const juce::StringArray& words) { return Arguments (words, { "starts", "samples" }, "some_bench", true); };
    // The limit depends on the machine, so the expected number is computed: where most is 8,
    // asking for 16 gives 8.
    const auto most = Arguments::mostBurners();

    EXPECT_EQ (withBurners ({}).burners(), 0);
    EXPECT_EQ (withBurners ({ "--burners", "16" }).burners(), std::min (16, most));
    EXPECT_EQ (withBurners ({ "--burners", "99999999999999999999" }).burners(), most);

    // The 3 belongs to "--burners", so 7 and 40 still hold places 1 and 2.
    const auto between = withBurners ({ "7", "--burners", "3", "40" });
    EXPECT_TRUE (between.getRefusal().isEmpty()) << between.getRefusal();
    EXPECT_EQ (between.burners(), 3);
    EXPECT_EQ (between.count (1, 10, 2), 7);
    EXPECT_EQ (between.count (2, 50, 3), 40);

    // The option needs a number directly after it: the end of the line and another option are both
    // refused. Through read, which does not enable burners, the same option is unknown.
    EXPECT_EQ (withBurners ({ "--burners" }).getRefusal(), "some_bench: refused \"--burners\": it takes a count of burners after it");
    EXPECT_EQ (withBurners ({ "--burners", "--quick" }).getRefusal(), "some_bench: refused \"--burners\": it takes a count of burners after it");
    EXPECT_EQ (read ({ "--burners", "4" }).getRefusal(), "some_bench: refused \"--burners\": not an option it knows");
    EXPECT_EQ (withBurners ({}).getUsage(), "usage: some_bench [--quick] [--help] [--burners n] [starts] [samples]");
}
