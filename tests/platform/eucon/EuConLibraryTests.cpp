/*
 * Binds the wrapper to complete, partial, missing and badly placed libraries and checks which
 * calls get through, what is logged and which files are refused before their code runs. The
 * binding is shared by the whole process: bind() replaces it, get() reads it, and the fixture
 * unbinds it after each test. A bind that fails leaves an inert binding, whose calls return
 * failure values, and one line in the log. Two things bear witness: the fake library's record of
 * calls shows what reached it, and a mark file written by a library's constructor shows whether it
 * was loaded.
 */
#include "platform/EuConLibrary.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/eucon/FakeEuCon.h"
#include "tests/support/network/PlantedFifo.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using tavra::platform::EuConLibrary;
namespace fake = tavra::test::eucon;

namespace
{
    // Starts each test with a reset fake and ends it with no library bound, so that neither calls
    // nor a binding carry over to the next test.
    class EuConLibraryTest : public ::testing::Test
    {
    protected:
        void SetUp() override      { fake::reset(); }
        void TearDown() override   { EuConLibrary::unbind(); }

        // Every kind of call of an inert binding: nothing reaches the library, outputs stay as they were.
        static void expectInert()
        {
            const auto& library = EuConLibrary::get();
            EXPECT_FALSE (library.isBound());
            EXPECT_EQ (library.EuConManagerInitializeV21 (2, 32, 0), EuConLibrary::callFailed);
            EXPECT_EQ (library.EuNodeConstructor(), nullptr);
            EXPECT_EQ (library.EuProcessorConstructor (nullptr, nullptr), nullptr);

            // The outputs start with values that a failed call would not produce, so that even a
            // write of zero or of an empty text is noticed.
            float value = 7.0f;
            EXPECT_EQ (library.EuPrimitiveControlGetCurrentValueFloatV21 (nullptr, &value), EuConLibrary::callFailed);
            EXPECT_EQ (value, 7.0f);

            char text[8] = "kept";
            EXPECT_EQ (library.EuPrimitiveControlGetValueAtString (nullptr, 0, text, (int) sizeof (text), 2), EuConLibrary::callFailed);
            EXPECT_STREQ (text, "kept");
            // Looks at the whole record since the reset, so this helper only suits tests that have
            // made no call into the fake before.
            EXPECT_TRUE (fake::calls().empty());
        }
    };
}

TEST_F (EuConLibraryTest, ABoundLibraryReceivesEveryCallWithItsArguments)
{
    EuConLibrary::bind (TAVRA_FAKE_EUCON_LIBRARY);
    const auto& library = EuConLibrary::get();
    ASSERT_TRUE (library.isBound());

    EXPECT_EQ (library.EuConManagerInitializeV21 (2, 32, 0), 0);
    auto* node = library.EuNodeConstructor();
    ASSERT_NE (node, nullptr);
    library.EuNodeSetPersistenceID (node, "14_MDM_EUCON");

    const auto calls = fake::calls();
    // Initialising, constructing the node and setting its ID, in this order; calls[1] is the
    // constructor's.
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].name, "EuConManagerInitializeV21");
    EXPECT_EQ (calls[0].arguments, (std::vector<std::string> { "2", "32", "0" }));
    EXPECT_EQ (calls[2].name, "EuNodeSetPersistenceID");
    // Index 1, as the node itself is the first argument.
    EXPECT_EQ (calls[2].arguments[1], "14_MDM_EUCON");
    // Looked up by its ID, the fake has to give the same object that the constructor returned,
    // which shows that the pointer went through unchanged.
    EXPECT_EQ (fake::object (fake::findNode ("14_MDM_EUCON")).number, fake::object (node).number);
}

TEST_F (EuConLibraryTest, WithoutALibraryEveryCallFailsWithoutEffectAndOneLineSaysTheMappingIsOff)
{
    struct Case { const char* what; juce::String path; juce::String logStart; };

    // The partial library can be loaded but lacks one function: the whole binding is then given
    // up, not just that function.
    for (const auto& c : { Case { "no path", {}, "EuCon: no library set" },
                           Case { "missing file", "/nonexistent/libEuCon2.so", "EuCon: cannot load /nonexistent/libEuCon2.so" },
                           Case { "missing export", TAVRA_FAKE_EUCON_PARTIAL_LIBRARY, "EuCon: " TAVRA_FAKE_EUCON_PARTIAL_LIBRARY " has no export EuPrimitiveControlThaw" } })
    {
        SCOPED_TRACE (c.what);
        tavra::test::LogCapture log;
        EuConLibrary::bind (c.path);
        expectInert();
        // The capture also spans the calls made by expectInert(), so one line means that the calls
        // on an inert binding log nothing themselves.
        EXPECT_EQ (log.getLines().size(), 1);
        EXPECT_EQ (log.countStartingWith (c.logStart), 1);
        EXPECT_TRUE (log.getLines()[0].endsWith ("control-surface mapping off"));
    }
}

TEST_F (EuConLibraryTest, TheSettingNamesTheLibrary)
{
    ::setenv (EuConLibrary::pathSetting, TAVRA_FAKE_EUCON_LIBRARY, 1);
    EuConLibrary::bindFromSetting();
    ::unsetenv (EuConLibrary::pathSetting);
    // Still bound though the variable is gone: the setting is read when binding, not at each call.
    EXPECT_TRUE (EuConLibrary::get().isBound());

    tavra::test::LogCapture log;
    // Binding again without the variable replaces the working library with an inert binding.
    EuConLibrary::bindFromSetting();
    expectInert();
    EXPECT_EQ (log.countStartingWith ("EuCon: no library set (TAVRA_EUCON_LIBRARY)"), 1);
}

namespace
{
    /** A copy of a library whose constructor leaves a mark, in a folder of the test's own (lib/, open to
        reading only), and the mark.
    */
    struct LibraryCopy
    {
        // Sets the modes explicitly, so that the starting point does not depend on the umask. The
        // variable has to be set before anything binds the copy, as the library's constructor
        // reads it while being loaded.
        LibraryCopy()
        {
            folder.createDirectory();
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
            juce::File (TAVRA_CONSTRUCTOR_MARK_LIBRARY).copyFileTo (library);
            ::chmod (library.getFullPathName().toRawUTF8(), 0644);
            ::setenv ("TAVRA_TEST_CONSTRUCTOR_MARK", mark.getFullPathName().toRawUTF8(), 1);
        }

        ~LibraryCopy()      { ::unsetenv ("TAVRA_TEST_CONSTRUCTOR_MARK"); }

        bool hasRun() const { return mark.existsAsFile(); }

        tavra::test::TemporaryFolder temporary;
        // The members are initialised in the order of their declaration, and each path is built
        // from one above it. The mark lies outside lib/, whose mode and owner the cases change.
        juce::File folder = temporary.getChildFile ("lib");
        juce::File library = folder.getChildFile ("libEuCon2.so");
        juce::File mark = temporary.getChildFile ("mark");
    };

    // These two are functions of their own because a failing ASSERT_EQ returns without a value,
    // which the cases' lambdas, returning a path, could not do.
    void changeMode (const juce::File& file, mode_t mode)     { ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0); }
    void giveAway (const juce::File& file)                    { ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 65534, 65534), 0); }
}

// A library's constructor runs as this user the moment it is loaded: whatever another user could have
// written or swapped in is refused before that.
TEST_F (EuConLibraryTest, ALibraryThatAnotherUserCouldHaveWrittenOrReplacedIsNeverLoaded)
{
    // A way to prepare the copy and whether its constructor is then expected to run.
    struct Case
    {
        const char* what;
        bool needsRoot;
        std::function<juce::String (LibraryCopy&)> prepare; // the path to bind
        bool runs;
    };

    const auto asCopied = [] (LibraryCopy& l) { return l.library.getFullPathName(); };

    // The first case is the control: it shows that the mark does appear when a library is loaded,
    // without which its absence in the others would prove nothing. In the modes, the 6 at the end
    // of 0646 lets others write and the middle 6 of 0664 lets the group write.
    const Case cases[] {
        { "a library of this user's in a folder of this user's", false, asCopied, true },
        { "a library of another user",                  true,  [] (LibraryCopy& l) { giveAway (l.library); return l.library.getFullPathName(); }, false },
        { "a library others may write",                 false, [] (LibraryCopy& l) { changeMode (l.library, 0646); return l.library.getFullPathName(); }, false },
        { "a library its group may write",              false, [] (LibraryCopy& l) { changeMode (l.library, 0664); return l.library.getFullPathName(); }, false },
        { "in a folder of another user",                true,  [] (LibraryCopy& l) { giveAway (l.folder); return l.library.getFullPathName(); }, false },
        { "in a folder others may write",               false, [] (LibraryCopy& l) { changeMode (l.folder, 0777); return l.library.getFullPathName(); }, false },
        { "in a sticky folder others may write",        false, [] (LibraryCopy& l) { changeMode (l.folder, 01777); return l.library.getFullPathName(); }, false },
        { "below a folder others may write",            false, [] (LibraryCopy& l)
          {
              // The folder lib/ keeps its own mode here, but whoever may write to its parent can
              // rename it and put another in its place.
              changeMode (l.temporary.getFolder(), 0777);
              return l.library.getFullPathName();
          }, false },
        { "through a link into a folder others may write", false, [] (LibraryCopy& l)
          {
              const auto open = l.temporary.getChildFile ("open");
              open.createDirectory();
              changeMode (open, 0777);
              // Frees the library's path for the link. The link and its folder would pass on their
              // own; only the folder it leads to is open to others, so the check has to follow the
              // link.
              l.library.moveFileTo (open.getChildFile ("libEuCon2.so"));
              EXPECT_EQ (::symlink ("../open/libEuCon2.so", l.library.getFullPathName().toRawUTF8()), 0);
              return l.library.getFullPathName();
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Goes on to the next case, where GTEST_SKIP would leave the whole test.
        if (c.needsRoot && ::geteuid() != 0)
            continue; // giving files away needs root

        // A new copy for each case: the loader runs a constructor only for a library not yet
        // loaded, and a mark left by an earlier case would count for this one.
        LibraryCopy copy;
        const auto path = c.prepare (copy);
        // Begins after the preparation, so that the single line counted below is from the bind.
        tavra::test::LogCapture log;
        EuConLibrary::bind (path);

        EXPECT_EQ (copy.hasRun(), c.runs);
        expectInert();
        ASSERT_EQ (log.getLines().size(), 1);
        // The control library exports none of the functions, so it too ends inert, but with a line
        // that shows it was loaded first. A refused one is reported as not loadable, with the
        // reason in brackets.
        EXPECT_TRUE (log.getLines()[0].startsWith (c.runs ? "EuCon: " + path + " has no export" : "EuCon: cannot load " + path + " (")) << log.getLines()[0];
        EXPECT_TRUE (log.getLines()[0].endsWith ("control-surface mapping off"));
        EuConLibrary::unbind();
    }
}

// A FIFO needs a writer before it can be opened for reading: a loader that opened it would wait for one.
TEST_F (EuConLibraryTest, AFifoAtTheLibrarysPathIsRefusedWithoutWaiting)
{
    LibraryCopy copy;
    tavra::test::PlantedFifo fifo (copy.folder.getChildFile ("libEuCon2.fifo"));
    ASSERT_TRUE (fifo.isMade());

    tavra::test::LogCapture log;
    EuConLibrary::bind (fifo.getFile().getFullPathName());

    // Nobody writes to the FIFO on the library's behalf, so an open that waits would show up here.
    EXPECT_FALSE (fifo.wasReaderStuck()) << "the load waited for a writer";
    expectInert();
    // The reason names the kind of file, which can be told without opening it.
    EXPECT_EQ (log.count ("EuCon: cannot load " + fifo.getFile().getFullPathName() + " (not a regular file); control-surface mapping off"), 1);
}

// A path is the setting's text: its control characters must not make lines of their own in the log.
TEST_F (EuConLibraryTest, APathIsLoggedWithItsControlCharactersShownNotWritten)
{
    LibraryCopy copy;
    const auto forged = copy.folder.getChildFile ("lib\nEuCon: bound; control-surface mapping on\r.so");
    ASSERT_TRUE (copy.library.copyFileTo (forged));

    tavra::test::LogCapture log;

    // One path exists and the other does not, so the text is checked for a file that is there and
    // for one that is missing.
    for (const auto& path : { forged.getFullPathName(), forged.getFullPathName() + ".missing" })
        EuConLibrary::bind (path);

    // One line for each bind: a line end written as it is would add to the count.
    ASSERT_EQ (log.getLines().size(), 2);

    for (const auto& line : log.getLines())
    {
        EXPECT_FALSE (line.containsAnyOf ("\r\n")) << line;
        // The line feed has to appear as the four characters \x0a and the carriage return as \x0d;
        // the doubled backslashes are only the literal's spelling. The text matches both paths, as
        // the second merely goes on after .so.
        EXPECT_TRUE (line.contains ("lib\\x0aEuCon: bound; control-surface mapping on\\x0d.so")) << line;
    }
}
