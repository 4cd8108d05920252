/*
 * Follows the road from settings to a bound driver library: find custom.ini, take the interface
 * GUID from its text, look up that GUID's library path in the registry, then load the library.
 * Search tests add or delete ini files in the simulated machine's folders and look at the path
 * that comes back; others feed the GUID parser and the registry lookup alone, and the rest run the
 * whole bind. gtest builds a new fixture for each TEST_F, so each starts with a newly constructed
 * machine and log capture.
 */
#include "device_server/usb/driver/UsbAudioDriverBinding.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"

#include <gtest/gtest.h>

using UacLib::UsbAudioDriverBinding;
using tavra::test::LogCapture;
using tavra::test::SimulatedUsbAudioDriver;

namespace
{
    class UsbAudioDriverBindingTest : public ::testing::Test
    {
    protected:
        // Puts one space on each side of the equals sign, which the parser needs: the text
        // "InterfaceGUID={spaces missing}" gives an empty GUID.
        void writeIni (const juce::File& file, const juce::String& guid)
        {
            // Writing a file does not create its folders, so the parent comes first.
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("[Driver]\nInterfaceGUID = " + guid + "\n");
        }

        SimulatedUsbAudioDriver machine;
        LogCapture log;
    };
}

TEST_F (UsbAudioDriverBindingTest, CustomIniInASubFolderOfTheProgramWinsOverTheMakersProgramFilesFolder)
{
    // The machine starts with driver/custom.ini in its program folder, so this second file makes
    // two candidates. The returned path tells which of them won.
    const auto inProgramFiles = machine.programFilesFolder.getChildFile ("Maronel/Driver/custom.ini");
    writeIni (inProgramFiles, "{other}");

    juce::File lastFolder;
    EXPECT_EQ (UsbAudioDriverBinding::findCustomIni (machine.settings(), lastFolder),
               machine.programFolder.getChildFile ("driver/custom.ini"));
}

TEST_F (UsbAudioDriverBindingTest, SearchesTheMakersProgramFilesFolderOnlyWhenTheProgramFolderHasNone)
{
    // Removes the file that would otherwise end the search at the program folder.
    machine.programFolder.getChildFile ("driver/custom.ini").deleteFile();
    // Two levels below the maker's folder, so the search has to go down through sub-folders here
    // as well.
    const auto inProgramFiles = machine.programFilesFolder.getChildFile ("Maronel/Driver/x64/custom.ini");
    writeIni (inProgramFiles, "{other}");

    juce::File lastFolder;
    EXPECT_EQ (UsbAudioDriverBinding::findCustomIni (machine.settings(), lastFolder), inProgramFiles);
}

TEST_F (UsbAudioDriverBindingTest, TheRegistrysProgramFilesFolderComesBeforeTheSetting)
{
    machine.programFolder.getChildFile ("driver/custom.ini").deleteFile();
    const auto registered = machine.folder.getChildFile ("registered");
    writeIni (registered.getChildFile ("Maronel/custom.ini"), "{other}");
    // The first argument registers the driver library, the second is extra registry text appended
    // for this test. Forward slashes in the path need no escaping inside the quoted value.
    machine.writeRegistry (tavra::test::getSimulatedDriverLibrary().getFullPathName(),
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
                           "\"ProgramFilesDir\"=\"" + registered.getFullPathName() + "\"\n");

    juce::File lastFolder;
    EXPECT_EQ (UsbAudioDriverBinding::findCustomIni (machine.settings(), lastFolder), registered.getChildFile ("Maronel/custom.ini"));
}

TEST_F (UsbAudioDriverBindingTest, NoCustomIniLogsTheMakersFolderAndLeavesTheDriverUnloaded)
{
    machine.programFolder.getChildFile ("driver/custom.ini").deleteFile();

    const auto driver = UsbAudioDriverBinding::bind (machine.settings());

    // bind returns an object even when nothing could be found, so callers ask isLoaded() and do
    // not test for null.
    EXPECT_FALSE (driver->isLoaded());
    EXPECT_TRUE (log.contains ("Failed to find custom.ini file: " + machine.programFilesFolder.getChildFile ("Maronel").getFullPathName()));
}

TEST_F (UsbAudioDriverBindingTest, FollowsSymbolicLinksWithoutLoopingForever)
{
    machine.programFolder.getChildFile ("driver/custom.ini").deleteFile();
    const auto elsewhere = machine.folder.getChildFile ("elsewhere");
    writeIni (elsewhere.getChildFile ("custom.ini"), "{linked}");
    // Builds a ring: elsewhere/loop points to the program folder, and the program folder's link
    // points to elsewhere. A walk that followed links blindly would go link, loop, link, loop
    // without end.
    ASSERT_TRUE (machine.programFolder.createSymbolicLink (elsewhere.getChildFile ("loop"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (machine.programFolder.getChildFile ("link"), true));

    const auto found = UsbAudioDriverBinding::findCustomIniFiles (machine.programFolder);

    // The one file can be reached by ever longer paths round the ring, yet it must be listed once.
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0].getFileName(), "custom.ini");
    // Identifies the file by its content, because the path found may run through the link.
    EXPECT_EQ (UsbAudioDriverBinding::parseInterfaceGuid (found[0].loadFileAsString()), "{linked}");
}

TEST_F (UsbAudioDriverBindingTest, FindsCustomIniInAHiddenSubFolderOfTheProgram)
{
    machine.programFolder.getChildFile ("driver/custom.ini").deleteFile();
    // A leading dot makes a folder hidden on Linux, and a file search can be told to skip those.
    // If it did, the file in the maker's folder would be returned and the path would not match.
    const auto hidden = machine.programFolder.getChildFile (".driver/custom.ini");
    writeIni (hidden, "{hidden}");
    writeIni (machine.programFilesFolder.getChildFile ("Maronel/custom.ini"), "{other}");

    juce::File lastFolder;
    EXPECT_EQ (UsbAudioDriverBinding::findCustomIni (machine.settings(), lastFolder), hidden);
}

TEST (UsbAudioDriverBindingGuid, TakesTheTextAfterTheKeyUpToTheClosingBraceInAnyLetterCase)
{
    // The result keeps both braces and ends at the first closing one, so "{abc}}" gives "{abc}".
    // Without a closing brace it runs to the end of the text, line breaks included. With two keys
    // the first wins, and no match gives an empty string.
    struct Case { const char* text; const char* guid; };
    const Case cases[] = {
        { "[Driver]\nInterfaceGUID = {0A1B-CAFE}\nOther = 1\n", "{0A1B-CAFE}" },
        { "interfaceguid = {abc}}",                                "{abc}" },
        { "INTERFACEGUID = {ABC} trailing",                        "{ABC}" },
        { "x\nInterfaceGuid = {no closing brace\nmore",            "{no closing brace\nmore" },
        { "InterfaceGUID={spaces missing}",                        "" },
        { "",                                                       "" },
        { "first: InterfaceGUID = {one} then InterfaceGUID = {two}", "{one}" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbAudioDriverBinding::parseInterfaceGuid (c.text), juce::String (c.guid)) << c.text;
}

TEST_F (UsbAudioDriverBindingTest, ReadsTheLibraryPathOnlyFromAStringValueOfAtMost259Characters)
{
    const auto key = juce::String ("[HKEY_CLASSES_ROOT\\CLSID\\{g}\\InprocServer32]\n");
    struct Case { juce::String value; juce::String expected; };
    // One slash and 259 letters make 260 characters, one too many. substring (1) drops the slash
    // and leaves 259, the longest path accepted. A longer value gives an empty path, not a
    // shortened one.
    const juce::String longPath = "/" + juce::String::repeatedString ("a", 259);
    // "@" is the key's default value in registry text, so a named value does not count. An
    // expandable string comes back with its %SystemRoot% still in place.
    const Case cases[] = {
        { "@=\"/lib/driver.so\"",                "/lib/driver.so" },
        { "@=expand:\"%SystemRoot%/driver.so\"", "%SystemRoot%/driver.so" },
        { "@=dword:00000001",                    "" },
        { "\"NotDefault\"=\"/lib/driver.so\"",   "" },
        { "@=\"" + longPath.substring (1) + "\"", longPath.substring (1) },
        { "@=\"" + longPath + "\"",              "" },
    };

    for (const auto& c : cases)
    {
        // Rewrites the whole file for each case, so the lookup must read it afresh and not answer
        // from an earlier round.
        machine.registryFile().replaceWithText (key + c.value + "\n");
        EXPECT_EQ (UsbAudioDriverBinding::findLibraryPath ("{g}"), c.expected) << c.value;
    }
}

TEST_F (UsbAudioDriverBindingTest, BindsTheSimulatedDriverNamedByCustomIniAndTheRegistry)
{
    const auto driver = UsbAudioDriverBinding::bind (machine.settings());

    ASSERT_TRUE (driver->isLoaded());
    EXPECT_EQ (driver->getLibraryFile(), tavra::test::getSimulatedDriverLibrary());
    EXPECT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
    // A bind that succeeds writes nothing to the log.
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST_F (UsbAudioDriverBindingTest, ALibraryThatIsMissingOrLacksTheFunctionsIsNotBound)
{
    // Three ways to fail: a path with no file, a real library without the driver's functions, and
    // an empty path. All three end in the same log line, which is why the count below is 3.
    for (const auto& library : { juce::String ("/nonexistent/driver.so"), juce::String ("/lib/x86_64-linux-gnu/libm.so.6"), juce::String() })
    {
        machine.writeRegistry (library);
        const auto driver = UsbAudioDriverBinding::bind (machine.settings());
        EXPECT_FALSE (driver->isLoaded()) << library;
    }

    EXPECT_EQ (log.countStartingWith ("Failed to load dll."), 3);
}

TEST (UsbAudioDriverUnloaded, AnswersEveryCallWithTheNotLoadedStatus)
{
    const UacLib::UsbAudioDriver driver;
    TUsbAudioHandle handle = 0;
    juce::String text;
    uint32_t rate = 0;

    // Calls that return a status give this fixed code when no library is bound, so no caller has
    // to check isLoaded() first. getDeviceCount returns a number instead, and its 0 makes a loop
    // over the devices do nothing.
    EXPECT_EQ (driver.enumerateDevices(), 0xEE000030u);
    EXPECT_EQ (driver.getDeviceCount(), 0u);
    EXPECT_EQ (driver.openDeviceByIndex (0, handle), 0xEE000030u);
    EXPECT_EQ (driver.getUsbStringDescriptorString (1, 1, 0, text), 0xEE000030u);
    EXPECT_EQ (driver.getCurrentSampleRate (1, rate), 0xEE000030u);
    EXPECT_EQ (driver.registerPnpNotification (3), 0xEE000030u);
}

TEST_F (UsbAudioDriverBindingTest, AProgramInTheBuildTreeBindsTheSimulatedDriverWithNoManualStep)
{
    tavra::platform::Registry::setFile ({}); // the registry file the build lays next to the programs

    // Takes the settings from the running test program's own surroundings, not from the simulated
    // machine's folders as the other tests do.
    const auto driver = UsbAudioDriverBinding::bind (UsbAudioDriverBinding::Settings::forRunningProgram());

    EXPECT_TRUE (driver->isLoaded());
    EXPECT_EQ (driver->getLibraryFile(), tavra::test::getSimulatedDriverLibrary());
}
