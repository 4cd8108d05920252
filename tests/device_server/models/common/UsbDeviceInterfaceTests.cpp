/*
 * Tests what the USB interface bases do by themselves, through a small subclass with a null device
 * handle. A recording host stands where the server would be and keeps the alerts, tray entries and
 * quit requests; a recording starter keeps the programs that would be started, so no updater
 * really runs. Both are declared before the interface in a test, because the interface closes its
 * alert and withdraws its tray entries from the host as it is destroyed.
 */
#include "device_server/models/common/FirmwareUpdater.h"
#include "device_server/services/ParameterValueMenuItem.h"
#include "device_server/models/common/UacUsbDeviceInterface.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/models/RecordingDeviceServerHost.h"

#include <gtest/gtest.h>

namespace
{
    /** The bases with nothing of a product: an interface without a device handle. */
    struct BareInterface : public UacUsbDeviceInterface
    {
        explicit BareInterface (const juce::String& minimum = "1.0.0") : UacUsbDeviceInterface (nullptr, minimum) {}

        void init (shared::Device& device, shared::CommandManager*, maronel::network::MessageBroadcaster&) override
        {
            checkFirmware (device);
        }

        using UsbDeviceInterface::setMenuItems;
    };

    // Makes a device whose tree has the two version properties. The tests give the same minimum to
    // the interface, so that both sides agree on it.
    std::unique_ptr<shared::Device> makeDevice (const juce::String& version, const juce::String& minimum)
    {
        auto device = std::make_unique<shared::Device>();
        device->tree.setProperty ("version", version, nullptr).setProperty ("minVersion", minimum, nullptr);
        return device;
    }

    // Writes a tree as one line: the type, the properties as name=value, then each child in
    // brackets by the same method. Properties and children keep their order in the tree, so a
    // comparison of the text checks that order too.
    juce::String describe (const juce::ValueTree& tree)
    {
        juce::String text = tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
            text << " " << tree.getPropertyName (i).toString() << "=" << tree[tree.getPropertyName (i)].toString();

        for (const auto& child : tree)
            text << " [" << describe (child) << "]";

        return text;
    }
}

TEST (UsbDeviceInterface, ANewInterfaceHasExactlyTheSwitchAndLevelValueModels)
{
    BareInterface deviceInterface;
    const auto vms = deviceInterface.getValueModelService().getValueModelsTree();

    ASSERT_EQ (vms.getNumChildren(), 2);
    EXPECT_EQ (describe (vms.getChild (0)), "vm type=lookup valType=int vmId=0 [key value=0] [key value=1]");
    // The numbers must be stored as floating point to read "-128.0"; an integer would read "-128".
    EXPECT_EQ (describe (vms.getChild (1)),
               "vm type=range valType=float vmId=1 [key min=-128.0 max=0.0 defaultValue=-128.0 interval=1.0 skew=4.0 displayUnit=dB]");

    // The models behind them constrain as their descriptions say.
    auto& service = deviceInterface.getValueModelService();
    // Model 0 takes the nearer of its two keys, so 7 becomes 1 and -3 becomes 0. Model 1 limits to
    // -128..0 and rounds to its interval of 1, so -12.4 becomes -12.
    const struct { int vmId; juce::var in, out; } cases[] {
        { 0, 1, 1 }, { 0, 7, 1 }, { 0, -3, 0 },
        { 1, -200.0, -128.0 }, { 1, 3.0, 0.0 }, { 1, -12.4, -12.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((double) service.getValueModel (c.vmId)->constrain (c.in), (double) c.out) << c.vmId << " " << c.in.toString();
}

TEST (UsbDeviceInterface, AnAudioClassInterfaceIsNamedAfterTheProductWithoutTheMakersWordAndSpaces)
{
    // The maker's word goes wherever it stands and in whatever mix of capitals, twice in the third
    // row; the spaces go as well. An empty product name gives an empty name.
    const struct { const char* product; const char* name; } cases[] {
        { "Maronel TAVRA", "TAVRA" },
        { "maronel Desk Unit 2", "DeskUnit2" },
        { "MARONEL Lumo MaRoNeL", "Lumo" },
        { "Lumo Mini", "LumoMini" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UacUsbDeviceInterface::makeDeviceName (c.product), juce::String (c.name)) << c.product;
}

TEST (UsbDeviceInterface, WithoutADeviceHandleTheIdentityIsEmpty)
{
    BareInterface deviceInterface;
    // Closing has to cope with the null handle, and the answers below are those given after it.
    deviceInterface.closeDevice();
    EXPECT_EQ (deviceInterface.getReleaseNumber(), 0);
    EXPECT_EQ (deviceInterface.getUsbIds(), -1);
    EXPECT_EQ (deviceInterface.getDeviceKind(), DeviceKind::audioClass);
    EXPECT_EQ (deviceInterface.getName(), "");
    EXPECT_EQ (deviceInterface.getRequiredFirmwareVersion(), "1.0.0");
}

TEST (UsbDeviceInterface, TheFirmwareCheckComparesVersionsComponentByComponentAsNumbers)
{
    // "1.10.0" passes against "1.9.9" because 10 is more than 9 as a number, though "10" sorts
    // before "9" as text. "1.1" fails against "1.1.4": a missing component does not pass for an
    // equal one. In "0.9.15" against "1.0.0" the first component decides and the larger later ones
    // do not count.
    const struct { const char* version; const char* minimum; bool passes; } cases[] {
        { "1.1.4", "1.1.4", true }, { "1.1.3", "1.1.4", false }, { "1.2.0", "1.1.4", true },
        { "2.0.0", "1.1.4", true }, { "1.1", "1.1.4", false }, { "1.10.0", "1.9.9", true },
        { "1.0.0", "1.0.0", true }, { "0.9.15", "1.0.0", false },
    };

    for (const auto& c : cases)
    {
        // A host for each row, so an alert of the row before is not counted again.
        tavra::test::RecordingDeviceServerHost host;
        BareInterface deviceInterface (c.minimum);
        auto device = makeDevice (c.version, c.minimum);

        EXPECT_EQ (deviceInterface.checkFirmware (*device), c.passes) << c.version << " against " << c.minimum;
        EXPECT_EQ (host.countOpenAlerts(), c.passes ? 0 : 1);
        EXPECT_EQ (deviceInterface.isShowingFirmwareAlert(), ! c.passes);
    }
}

TEST (UsbDeviceInterface, DismissingTheFirmwareAlertStartsTheUpdaterAndAsksTheServerToQuit)
{
    tavra::test::RecordingDeviceServerHost host;
    tavra::test::RecordingProcessStarter starter;
    BareInterface deviceInterface ("1.1.4");
    auto device = makeDevice ("1.1.3", "1.1.4");

    EXPECT_FALSE (deviceInterface.checkFirmware (*device));
    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0]->alert.title, "Tavra Firmware Update Required");
    EXPECT_EQ (host.alerts[0]->alert.message, "Press OK to perform a firmware update.");
    EXPECT_EQ (host.alerts[0]->alert.buttons, juce::StringArray ("OK"));
    // The alert alone must have no effect: the updater and the quit request wait for the user's
    // answer.
    EXPECT_TRUE (starter.starts.empty());
    EXPECT_EQ (host.quitRequests, 0);

    // Closes the open alert with result 1, which runs the interface's callback.
    ASSERT_TRUE (host.dismiss (1));
    ASSERT_EQ (starter.starts.size(), 1u);
    // The expected path is worked out from the running test program, as its folder differs between
    // machines.
    EXPECT_EQ (starter.starts[0].program,
               findFirmwareUpdater (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    EXPECT_TRUE (starter.starts[0].arguments.isEmpty());
    EXPECT_EQ (host.quitRequests, 1);
}

TEST (UsbDeviceInterface, TheFirmwareAlertClosesWithoutEffectWhenTheInterfaceGoesFirst)
{
    tavra::test::RecordingDeviceServerHost host;
    tavra::test::RecordingProcessStarter starter;
    auto device = makeDevice ("0.1.0", "1.0.0");

    {
        BareInterface deviceInterface;
        // 0.1.0 is below the default minimum of 1.0.0, so this opens the alert that the end of the
        // block must close.
        deviceInterface.checkFirmware (*device);
        EXPECT_EQ (host.countOpenAlerts(), 1);
    }

    // The host keeps the record of a closed alert, so its callback can still be called below,
    // after the interface it belonged to has gone.
    EXPECT_EQ (host.countOpenAlerts(), 0);

    // Even a host that calls back late reaches nothing.
    host.alerts[0]->onDismissed (1);
    EXPECT_TRUE (starter.starts.empty());
    EXPECT_EQ (host.quitRequests, 0);
}

TEST (UsbDeviceInterface, TheUpdaterIsFoundInThePathThatNamesItElseNextToTheServer)
{
    // When the path holds the updater's name, it is cut right after that name, even in the middle
    // of a folder's name: "/opt/MaronelDFU.d/bin/..." gives "/opt/MaronelDFU". Capitals count, so
    // the lower-case folder in the last row is no match and the updater is looked for beside the
    // program.
    const struct { const char* program; const char* updater; } cases[] {
        { "/opt/Maronel/MaronelDeviceManager", "/opt/Maronel/MaronelDFU" },
        { "/opt/MaronelDFU/tools/MaronelDeviceManager", "/opt/MaronelDFU" },
        { "/opt/MaronelDFU.d/bin/MaronelDeviceManager", "/opt/MaronelDFU" },
        { "/opt/x/MaronelDFU", "/opt/x/MaronelDFU" },
        { "/opt/maroneldfu/MaronelDeviceManager", "/opt/maroneldfu/MaronelDFU" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findFirmwareUpdater (juce::File (c.program)).getFullPathName(), juce::String (c.updater)) << c.program;
}

TEST (UsbDeviceInterface, TrayEntriesAreHandedToTheTrayAndWithdrawnBeforeTheyGo)
{
    tavra::test::RecordingDeviceServerHost host;
    juce::ValueTree parameter ("param", { { "name", "SR" }, { "value", 48000 } });

    {
        BareInterface deviceInterface;
        MenuItems items;
        items.push_back (std::make_unique<ParameterValueMenuItem> ("48 kHz", parameter, 48000, [] { return true; }));
        items.push_back (std::make_unique<ParameterValueMenuItem> ("96 kHz", parameter, 96000, [] { return true; }));
        deviceInterface.setMenuItems (std::move (items));

        ASSERT_EQ (host.trayItems.size(), 2u);
        // The host holds plain pointers to items that the interface owns, so they must be
        // withdrawn before the interface frees them.
        EXPECT_EQ (host.trayItems[0], deviceInterface.getMenuItems()[0].get());
    }

    EXPECT_TRUE (host.trayItems.empty());
}
