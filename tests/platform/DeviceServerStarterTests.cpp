#include "platform/DeviceServerStarter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::platform::DeviceServerStarter;

namespace
{
    /** The installed layout in a folder of the test's own: the server in lib/tavra-desktop, its user unit in
        lib/systemd/user when `unitInstalled`, and a stand-in for systemctl on the PATH that records its calls
        and runs the server as the user's manager would (or fails, as without a manager). */
    struct InstalledLayout
    {
        InstalledLayout (bool unitInstalled, bool managerRuns)
        {
            const auto script = [] (const juce::File& file, const juce::String& text)
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("#!/bin/sh\n" + text, false, false, "\n");
                file.setExecutePermission (true);
            };

            // The server says who started it: the manager passes "unit".
            script (server, "echo \"started ${1:-directly}\" >> '" + runs.getFullPathName() + "'\n");

            if (unitInstalled)
                DeviceServerStarter::getUnitFile (server).create();

            script (folder.getChildFile ("bin/systemctl"),
                    "echo \"$*\" >> '" + calls.getFullPathName() + "'\n"
                    + (managerRuns ? "[ \"$2\" = start ] && '" + server.getFullPathName() + "' unit\nexit 0\n" : juce::String ("exit 1\n")));
        }

        juce::StringArray linesOf (const juce::File& file) const
        {
            return juce::StringArray::fromLines (file.loadFileAsString().trim());
        }

        tavra::test::TemporaryFolder temporary;
        const juce::File folder = temporary.getFolder();
        const juce::File server = folder.getChildFile ("lib/tavra-desktop/MaronelDeviceManager");
        const juce::File runs = folder.getChildFile ("runs"), calls = folder.getChildFile ("calls");
        tavra::test::ScopedEnvironmentVariable path { "PATH", folder.getChildFile ("bin").getFullPathName() + ":/usr/bin:/bin" };
    };

    struct StartCase
    {
        const char* name;
        bool unitInstalled, managerRuns;
        const char* startedBy;
        bool asksTheManager;
    };

    class DeviceServerStart : public ::testing::TestWithParam<StartCase> {};
}

// The unit counts where it is installed with the program and the user's manager runs it; else the program
// is started itself, so that a server runs either way.
TEST_P (DeviceServerStart, GoesThroughTheUserUnitInstalledWithTheProgramElseStartsTheProgram)
{
    const auto& c = GetParam();
    InstalledLayout layout (c.unitInstalled, c.managerRuns);

    ASSERT_TRUE (DeviceServerStarter::start (layout.server));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return layout.runs.existsAsFile(); }));
    tavra::test::pumpMessagesFor (200); // a second start would show by now

    EXPECT_EQ (layout.linesOf (layout.runs), juce::StringArray (juce::String ("started ") + c.startedBy));

    if (c.asksTheManager)
        EXPECT_EQ (layout.linesOf (layout.calls)[0], "--user start " + juce::String (DeviceServerStarter::unitName));
    else
        EXPECT_FALSE (layout.calls.exists());
}

INSTANTIATE_TEST_SUITE_P (Layouts, DeviceServerStart, ::testing::Values (
    StartCase { "UnitInstalledAndRun", true, true, "unit", true },
    StartCase { "UnitInstalledWithoutAManager", true, false, "directly", true },
    StartCase { "NoUnit", false, true, "directly", false }),
    [] (const ::testing::TestParamInfo<StartCase>& info) { return std::string (info.param.name); });

// The firmware updater's end, and a server's: the next server starts only once the process named has ended.
TEST (DeviceServerStarter, AStartAfterAProcessWaitsForItsEnd)
{
    InstalledLayout layout (false, false);
    const auto gate = layout.folder.getChildFile ("gate");
    tavra::test::RunningProgram ending ({ "/bin/sh", "-c", "while [ ! -e '" + gate.getFullPathName().toStdString() + "' ]; do sleep 0.05; done" }, {});
    ASSERT_TRUE (ending.started());

    ASSERT_TRUE (DeviceServerStarter::start (layout.server, (int) ending.getProcessId()));
    tavra::test::pumpMessagesFor (300);
    EXPECT_FALSE (layout.runs.exists()) << "started while the process ran";

    ASSERT_TRUE (gate.create());
    ASSERT_EQ (ending.waitForExit(), std::optional<int> (0));
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return layout.runs.existsAsFile(); }));
    EXPECT_EQ (layout.linesOf (layout.runs), juce::StringArray ("started directly"));
}
