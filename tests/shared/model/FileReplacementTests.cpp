/*
 * Checks that replacing a file is all or nothing: afterwards the target holds either the new
 * contents or what it held before, and no stray file lies beside it. The failures are provoked
 * with real files, folders and permissions in a temporary folder. A last test covers the
 * conversion of line ends.
 */
#include "shared/model/state/FileReplacement.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace shared;

namespace
{
    // Counts files and folders directly inside the folder, so a leftover temporary file shows up
    // whatever its name.
    int countEntries (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }
}

TEST (FileReplacement, WritesTheNewContentsAndLeavesNoTemporaryFileBehind)
{
    tavra::test::TemporaryFolder folder;
    // Neither "a" nor "b" exists yet, so the first call has to create both.
    const auto file = folder.getChildFile ("a/b/data.bin");

    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("first")));
    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("second, longer")));
    // No data and length zero must give an empty file, not a failure.
    ASSERT_TRUE (replaceFileAtomically (file, nullptr, 0));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // One character but two bytes in UTF-8, so the size also shows that no terminator is written.
    ASSERT_TRUE (replaceFileAtomically (file, juce::String::fromUTF8 ("\xc3\xbc")));
    EXPECT_EQ (file.getSize(), 2);
    EXPECT_EQ (countEntries (file.getParentDirectory()), 1);
}

TEST (FileReplacement, AReaderOfTheOldFileKeepsReadingTheOldContentsWhole)
{
    tavra::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("state.xml");
    ASSERT_TRUE (replaceFileAtomically (file, juce::String::repeatedString ("old ", 1000)));

    // Opened before the replacement and read after it. Had the old file been overwritten in place,
    // the reader would meet the new text.
    std::ifstream reader (file.getFullPathName().toStdString(), std::ios::binary);
    ASSERT_TRUE (reader.is_open());
    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("new")));

    const std::string whatTheReaderSees { std::istreambuf_iterator<char> (reader), {} };
    EXPECT_EQ (juce::String (whatTheReaderSees), juce::String::repeatedString ("old ", 1000));
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST (FileReplacement, AFailedReplacementLeavesTheTargetAsItWas)
{
    tavra::test::TemporaryFolder folder;
    const auto directory = folder.getChildFile ("folder.xml");
    ASSERT_TRUE (directory.getChildFile ("inside").create().wasOk());

    EXPECT_FALSE (replaceFileAtomically (directory, juce::String ("x")));
    EXPECT_TRUE (directory.getChildFile ("inside").existsAsFile());

    // The parent here is a file, so no folder can be made for the target.
    const auto underAFile = directory.getChildFile ("inside").getChildFile ("x.xml");
    EXPECT_FALSE (replaceFileAtomically (underAFile, juce::String ("x")));
    EXPECT_EQ (countEntries (directory), 1);
}

TEST (FileReplacement, AFolderThatCannotBeWrittenLeavesTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";

    tavra::test::TemporaryFolder folder;
    const auto sub = folder.getChildFile ("locked");
    const auto file = sub.getChildFile ("state.xml");
    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("kept")));
    // The file can still be read, but its folder now refuses new entries.
    ASSERT_TRUE (sub.setReadOnly (true));

    EXPECT_FALSE (replaceFileAtomically (file, juce::String ("lost")));
    EXPECT_EQ (file.loadFileAsString(), "kept");

    // Makes the folder writable again so that its contents can be deleted afterwards.
    sub.setReadOnly (false);
}

TEST (FileReplacement, ConvertsEveryKindOfLineEndToCrLf)
{
    EXPECT_EQ (withCrLfLineEndings ("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd\r\n");
    // A pair of CR and LF counts as one line end, so text already converted comes out unchanged
    // and the empty line is not doubled.
    EXPECT_EQ (withCrLfLineEndings ("a\r\n\r\nb"), "a\r\n\r\nb");
}
