/*
 * Builds the complete TAVRA interface on the simulated device and works it from its three sides:
 * client commands and parameter changes, the tray menus, and changes at the device. Each test
 * prepares what has to exist beforehand, such as a renderer, then calls initialise(), which fills
 * in the device node and hands it to the interface. From then on the results are read from the
 * device tree, from the recording host (alerts, tray entries, quit requests), from the simulator's
 * log or from the preset folder. The clock manager is shared by the whole process, so it is set up
 * before the interface and deleted after it.
 */
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/renderer/StubRenderer.h"
#include "tests/support/usb/SimulatedTavraFixture.h"

#include <gtest/gtest.h>

using tavra::test::pumpMessagesUntil;

namespace
{
    /** A simulated TAVRA with its interface built on a device node that carries its identity, under a
        host that records alerts, tray entries and quit requests.
    */
    struct TeskInterfaceTest : public tavra::test::SimulatedTavraFixture
    {
        void SetUp() override
        {
            SimulatedTavraFixture::SetUp();

            // Binds the shared clock manager to this test's simulated driver. It has to be in
            // place before initialise() builds the interface.
            if (! IsSkipped() && ! HasFatalFailure())
                UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
        }

        void TearDown() override
        {
            // The interface goes first, while the clock manager still exists. Deleting the manager
            // afterwards keeps the next test from meeting an implementation that points to this
            // test's driver.
            tavra.reset();
            UacLib::ClockManager::deleteInstance();
        }

        // The default version is accepted; 1.1.3 is the one the tests use as too old.
        void initialise (const juce::String& firmware = "1.1.4")
        {
            tavra = std::make_unique<TeskUsbDeviceInterface> (handle);
            // The node needs its identity before init(), because the version in it decides whether
            // the interface is built in full. Key 1 is also the device key that run() puts into
            // its messages.
            device.tree.setProperty ("name", tavra->getName(), nullptr).setProperty ("uid", juce::String (id), nullptr)
                       .setProperty ("key", 1, nullptr).setProperty ("version", firmware, nullptr)
                       .setProperty ("minVersion", tavra->getRequiredFirmwareVersion(), nullptr);
            tavra->init (device, &commands, broadcaster);
        }

        /** A command as a client on this machine sends it. */
        void run (int commandId, const juce::var& payload)
        {
            // The message goes straight into the command manager, without a network connection,
            // and the command has run when receive() returns.
            shared::CommandManager::Message message;
            message.deviceKey = 1;
            message.commandId = commandId;
            message.payload = payload;
            message.address = "127.0.0.1";
            commands.receive (message);
        }

        juce::ValueTree state() const           { return device.tree.getChildWithName ("State"); }
        juce::ValueTree system() const          { return state().getChildWithName ("System"); }

        juce::File presetFolder() const
        {
            // Lies inside the temporary folder because XDG_CONFIG_HOME points there, so no test
            // touches the user's own presets.
            return folder.getFolder().getChildFile ("Maronel/MaronelDeviceManager/TAVRA/presets");
        }

        /** The tray sub-menu's entries as "text [ticked] [greyed]". */
        juce::StringArray trayEntries (int subMenu)
        {
            // Filled anew on each call, as when the user opens the menu, so ticks and greying show
            // the state of that moment. at() throws if the sub-menu does not exist.
            juce::PopupMenu menu;
            host.trayItems.at ((size_t) subMenu)->addItems (menu);

            juce::StringArray entries;

            // The tray item adds an entry that itself carries a sub-menu, and the choices are one
            // level below, hence two loops. Each top entry is expected to have a sub-menu.
            for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
                for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu); it.next();)
                {
                    const auto& item = it.getItem();
                    entries.add (item.text + (item.isTicked ? " ticked" : "") + (item.isEnabled ? "" : " greyed"));
                }

            return entries;
        }

        std::string trayText (int subMenu)    { return trayEntries (subMenu).joinIntoString (", ").toStdString(); }

        /** Chooses an entry of a tray sub-menu as the user would. */
        void chooseTrayEntry (int subMenu, const juce::String& text)
        {
            juce::PopupMenu menu;
            host.trayItems.at ((size_t) subMenu)->addItems (menu);

            // Compares the plain text, without the "ticked" or "greyed" that trayEntries() adds,
            // and runs the entry's action at once. If no text matches nothing happens, and the
            // test fails on what it expects next.
            for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
                for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu); it.next();)
                    if (it.getItem().text == text)
                        it.getItem().action();
        }

        // The order of these members matters. configHome reads the path of folder, broadcaster and
        // commands use controller, and the interface comes last, so it is also the first to be
        // destroyed.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        tavra::test::RecordingDeviceServerHost host;
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "MDM (test)" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        // The function given here answers true for each string, so no command is turned away on
        // account of its sender.
        shared::CommandManager commands { controller.getMessageClientMap(), [] (const juce::String&) { return true; } };
        shared::Device device;
        std::unique_ptr<TeskUsbDeviceInterface> tavra;
    };

    juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }
}

TEST_F (TeskInterfaceTest, CurrentFirmwareGetsTheWholeNodeInItsOrderWithEveryModelAndCommand)
{
    initialise();

    EXPECT_EQ (tavra->getName(), "TAVRA");
    // The comparison is by order as well as content, so a node added in another place fails here.
    EXPECT_EQ (childTypes (device.tree), juce::StringArray ("CMDs", "Meters", "VMs", "Presets", "State"));
    EXPECT_EQ (childTypes (state()), juce::StringArray ("System", "Inputs", "RoomCorrection", "Routers", "Outputs", "Mixer",
                                                        "Renderers", "ApplicationSync", "Profiles"));
    EXPECT_EQ (host.countOpenAlerts(), 0);

    juce::StringArray commandList;

    for (const auto& command : device.tree.getChildWithName ("CMDs"))
        commandList.add (command["value"].toString() + " " + command["name"].toString());

    // The firmware command is the only one with a fixed position; for the others only their
    // presence and some pairs in order are checked.
    EXPECT_EQ (commandList[0], "13 LaunchDfu");
    for (const auto* expected : { "0 Save To File", "1 Load File", "10 Reboot Device", "2 New Profile", "12 Export Profile" })
        EXPECT_TRUE (commandList.contains (expected)) << expected;

    // indexOf() gives -1 for a missing entry, which would pass as "before". The loop above has
    // already made sure that the entries exist.
    EXPECT_LT (commandList.indexOf ("10 Reboot Device"), commandList.indexOf ("0 Save To File"));
    EXPECT_LT (commandList.indexOf ("1 Load File"), commandList.indexOf ("2 New Profile"));
}

TEST_F (TeskInterfaceTest, OldFirmwareGetsABareNodeAndTheUpdateAlert)
{
    initialise ("1.1.3");

    // With firmware below the required version init() stops early: no models, no tray entries and
    // not even command 13, the firmware update, only the alert.
    EXPECT_EQ (device.tree.getNumChildren(), 0);
    EXPECT_EQ (host.countOpenAlerts(), 1);
    EXPECT_TRUE (host.trayItems.empty());
    EXPECT_FALSE (commands.hasCommand (1, 13));
}

TEST_F (TeskInterfaceTest, FourMeterGroupsWithTheirKeysAndMeterNames)
{
    initialise();

    const auto meters = device.tree.getChildWithName ("Meters");
    ASSERT_EQ (meters.getNumChildren(), 4);

    // The position in this table is also the group's position under Meters and its key.
    const struct { const char* name; int count; const char* first; const char* last; } groups[] {
        { "Pre PPM", 16, "L", "RTR" }, { "Post PPM", 16, "L", "RTR" }, { "Mixer Inputs", 24, "DAW 1", "OPT 16" },
        { "Mixer Outputs", 6, "MAIN MIX L", "CUE B R" },
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto group = meters.getChild (i);
        EXPECT_EQ (group["name"].toString(), groups[i].name);
        EXPECT_EQ ((int) group["key"], i);
        EXPECT_EQ ((int) group["count"], groups[i].count);
        // This has to stop the test on a wrong count, because the last name is fetched at count -
        // 1.
        ASSERT_EQ (group.getNumChildren(), groups[i].count);
        EXPECT_EQ (group.getChild (0)["name"].toString(), groups[i].first);
        EXPECT_EQ (group.getChild (groups[i].count - 1)["name"].toString(), groups[i].last);
    }

    // Pre PPM and Post PPM agree in size and in their first and last names. The fourth channel
    // tells them apart: LFE before and SUB after.
    EXPECT_EQ (meters.getChild (0).getChild (3)["name"].toString(), "LFE");
    EXPECT_EQ (meters.getChild (1).getChild (3)["name"].toString(), "SUB");
}

TEST_F (TeskInterfaceTest, TheRendererNodeOffersTheRenderersAndTheFrontPanelsLayoutReachesTheRenderer)
{
    // Both objects are local and end with the test body, before TearDown() would release the
    // interface. That is why this test releases it itself at the end.
    tavra::test::StubRenderer renderer;
    tavra::test::ScopedRendererDictionary dictionary (renderer);
    // The layouts have to be there before initialise(). The device will ask for number 3, counted
    // from 0, which is the last of the four.
    renderer.layouts = { "5.1", "7.1.4", "9.1.6", "2.0" };
    initialise();

    const auto renderers = state().getChildWithName ("Renderers");
    EXPECT_EQ ((int) renderers["key"], 0);
    EXPECT_EQ (renderers["name"].toString(), "Renderers");

    const auto choice = shared::tree::findChildParameter (renderers, "ActRndr");
    EXPECT_EQ ((int) choice["value"], 0);
    EXPECT_EQ ((int) choice["key"], TeskRendererModel::rendererValueModelId);
    EXPECT_EQ (tavra->getRendererModel()->getRenderer(), &renderer);

    const auto vm = tavra->getValueModelService().getValueModelsTree().getChildWithProperty ("vmId", 2);
    ASSERT_EQ (vm.getNumChildren(), 2);
    EXPECT_EQ (vm.getChild (0)["name"].toString(), "DOLBY ATMOS RENDERER");
    EXPECT_EQ (vm.getChild (1)["name"].toString(), "NONE");

    // Drops what initialise() already asked of the renderer, so the comparison below sees only the
    // request from the front panel.
    renderer.requests.clear();
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 60 11 0 03000000").ok);
    // The change arrives through the message loop and not within the call, so the test pumps
    // messages for up to three seconds.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return renderer.requests == std::vector<int> { 3 }; }, 3000));

    // Devices go before the renderers they follow, as in the device server.
    tavra.reset();
}

TEST_F (TeskInterfaceTest, TheSampleRateMenuTicksTheCurrentRateAndIsGreyedOnAnExternalClock)
{
    initialise();
    // Entry 0 is the sample-rate menu and entry 1 the buffer-size menu; the other tests rely on
    // these positions.
    ASSERT_EQ (host.trayItems.size(), 2u);

    EXPECT_EQ (trayText (0), "44.1kHz, 48kHz ticked, 88.2kHz, 96kHz");

    // A client's change ticks the new entry the next time the menu opens.
    shared::tree::findParameter (system(), "SR").setProperty ("value", 96000, nullptr);
    EXPECT_EQ (trayText (0), "44.1kHz, 48kHz, 88.2kHz, 96kHz ticked");

    shared::tree::findParameter (system(), "CurClkSrc").setProperty ("value", 1, nullptr);
    // With another clock than the internal one the device cannot choose its rate, so the entries
    // are greyed, but the tick stays on the current rate.
    EXPECT_EQ (trayText (0), "44.1kHz greyed, 48kHz greyed, 88.2kHz greyed, 96kHz ticked greyed");
}

TEST_F (TeskInterfaceTest, ChoosingASampleRateInTheTrayReachesTheDevice)
{
    initialise();
    // Clears the log so that the write found below cannot stem from initialise().
    simulator.execute ("clear-log " + juce::String (id));

    chooseTrayEntry (0, "88.2kHz");

    EXPECT_EQ ((int) shared::tree::findParameter (system(), "SR")["value"], 88200);
    // 88200 is 0x15888 and goes out lowest byte first as 88580100. The text is searched for and
    // not compared as a whole, since other requests may stand around it.
    EXPECT_TRUE (simulator.execute ("log " + juce::String (id)).text.find ("SET CUR entity=60 selector=6 channel=0 length=4 data=88580100")
                 != std::string::npos);
}

TEST_F (TeskInterfaceTest, TheBufferSizeMenuListsTheTableInItsOrderAndIsAlwaysEnabled)
{
    initialise();

    const auto bufferSize = shared::tree::findParameter (system(), "BufferSize");
    // The parameter's key is the id of its value model, so the expected list comes from the table
    // itself and stays right if sizes are added.
    const auto vm = tavra->getValueModelService().getValueModelsTree().getChildWithProperty ("vmId", bufferSize["key"]);
    ASSERT_GT (vm.getNumChildren(), 1);

    juce::StringArray table;

    for (const auto& entry : vm)
        table.add (entry["name"].toString() + (entry["value"] == bufferSize["value"] ? " ticked" : ""));

    // trayText() would add "greyed" to a disabled entry, so equality here also proves that each
    // entry is enabled.
    EXPECT_EQ (trayText (1), table.joinIntoString (", ").toStdString());
}

TEST_F (TeskInterfaceTest, PresetCommandsSaveAndLoadTheDevicesValuesUnderLegalNamesOnly)
{
    initialise();
    auto volume = shared::tree::findParameter (state().getChildWithName ("Outputs"), "Vol");
    ASSERT_TRUE (volume.isValid());

    // -30 is saved, then the volume is moved to -10. Only a load that really applies the file can
    // bring -30 back.
    volume.setProperty ("value", -30.0, nullptr);
    run (shared::CommandManager::saveToFile, juce::Array<juce::var> { "MY MIX" });
    EXPECT_TRUE (presetFolder().getChildFile ("MY MIX.mdp").existsAsFile());
    EXPECT_TRUE (device.tree.getChildWithName ("Presets").getChildWithProperty ("name", "MY MIX").isValid());

    volume.setProperty ("value", -10.0, nullptr);
    run (shared::CommandManager::loadFile, juce::Array<juce::var> { "MY MIX" });
    EXPECT_EQ ((double) volume["value"], -30.0);

    // Names that would leave the preset folder, or name no file, write nothing outside it and load nothing.
    const auto outside = folder.getFolder().getChildFile ("Maronel/MaronelDeviceManager/TAVRA/evil.mdp");
    for (const auto* hostile : { "../evil", "../../../evil", "/tmp/evil", "a/../../evil", "..", "", "a\nb" })
    {
        run (shared::CommandManager::saveToFile, juce::Array<juce::var> { hostile });
        run (shared::CommandManager::loadFile, juce::Array<juce::var> { hostile });
    }

    // This is where "../evil" would end up, one level above the preset folder.
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (juce::File ("/tmp/evil.mdp").exists());

    // Searches the whole temporary folder and so also finds presets written to places that the two
    // checks above do not name.
    for (const auto& file : folder.getFolder().findChildFiles (juce::File::findFiles, true, "*.mdp"))
        EXPECT_TRUE (file.isAChildOf (presetFolder())) << file.getFullPathName();

    EXPECT_EQ ((double) volume["value"], -30.0);
}

// Clients written to the command table send a bare preset name and no payload for reboot and firmware
// update; clients of an older release wrap each in an array. Both work.
TEST_F (TeskInterfaceTest, TheDevicesCommandsTakeEachPayloadFormAClientMaySend)
{
    // Records each process start in place of running it, so the updater is not launched during the
    // test.
    tavra::test::RecordingProcessStarter starter;
    tavra::test::LogCapture log;
    initialise();
    auto volume = shared::tree::findParameter (state().getChildWithName ("Outputs"), "Vol");
    ASSERT_TRUE (volume.isValid());

    const juce::var bare ("MY MIX"), wrapped (juce::Array<juce::var> { "MY MIX" });

    for (const auto& payload : { bare, wrapped })
    {
        SCOPED_TRACE (payload.isArray() ? "in an array" : "bare");
        // The folder is emptied for each form, so the file found in the second round was written
        // by that round and not left over from the first.
        ASSERT_TRUE (presetFolder().deleteRecursively());

        volume.setProperty ("value", -30.0, nullptr);
        run (shared::CommandManager::saveToFile, payload);
        EXPECT_TRUE (presetFolder().getChildFile ("MY MIX.mdp").existsAsFile());

        volume.setProperty ("value", -10.0, nullptr);
        run (shared::CommandManager::loadFile, payload);
        EXPECT_EQ ((double) volume["value"], -30.0);
    }

    // Three forms: no payload, an empty array, and an array with one number in it.
    const juce::var none, emptyArray { juce::Array<juce::var>() }, senderArray { juce::Array<juce::var> { 0 } };

    for (const auto& payload : { none, emptyArray, senderArray })
        run (shared::CommandManager::rebootDevice, payload);

    // One log line per run shows that none of the three forms was turned away.
    EXPECT_EQ (log.count ("Reboot Device"), 3);

    for (const auto& payload : { none, emptyArray })
        run (shared::CommandManager::launchDfu, payload);

    ASSERT_EQ (starter.starts.size(), 2u);
    EXPECT_EQ (starter.starts[0].program.getFileName(), "MaronelDFU");
    // One quit request for each start. The host only counts them, so the interface is still there
    // for the second command.
    EXPECT_EQ (host.quitRequests, 2);
}

TEST_F (TeskInterfaceTest, DestroyingTheInterfaceWithdrawsTheTrayEntriesAndAsksTheServerToQuit)
{
    initialise();
    ASSERT_EQ (host.trayItems.size(), 2u);

    tavra.reset();

    // Both entries must be gone with the interface, since they would otherwise refer to an object
    // that no longer exists. The later reset() in TearDown() finds a null pointer and does
    // nothing.
    EXPECT_TRUE (host.trayItems.empty());
    EXPECT_EQ (host.quitRequests, 1);
}

TEST_F (TeskInterfaceTest, TheFirmwareUpdateCommandStartsTheUpdaterAndQuitsTheServerWhateverItsPayload)
{
    tavra::test::RecordingProcessStarter starter;
    initialise();

    // The payload has two elements of different types, and neither may reach the updater: its
    // argument list stays empty.
    run (shared::CommandManager::launchDfu, juce::Array<juce::var> { "ignored", 3 });

    ASSERT_EQ (starter.starts.size(), 1u);
    EXPECT_EQ (starter.starts[0].program.getFileName(), "MaronelDFU");
    EXPECT_TRUE (starter.starts[0].arguments.isEmpty());
    // Counted before TearDown() destroys the interface, which asks the host to quit once more.
    EXPECT_EQ (host.quitRequests, 1);
}
