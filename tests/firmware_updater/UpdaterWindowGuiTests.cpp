/*
 * Drives the updater's main window over a simulated USB audio driver and checks what its table,
 * labels, buttons and alerts show. The fixture plugs in a simulated unit, then builds window
 * content around a driver backend with very short waits and an update service that is out of reach
 * unless a test names a host. Clicks, table updates and alerts arrive through the message loop, so
 * the helpers pump messages before a result is read. A test sets fileToChoose before it clicks the
 * open button, because the replaced file chooser hands over that file. The simulated driver's own
 * log then tells whether firmware was written.
 */
#include "firmware_updater/ThesyconInterface.h"
#include "firmware_updater/window/GuiAppApplication.h"
#include "firmware_updater/window/MainComponent.h"

#include "tests/firmware_updater/HttpsTestServer.h"
#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TextContrast.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"

#include <gtest/gtest.h>

namespace
{
    using tavra::test::FirmwareFile;

    // Long enough for a loaded or sanitizer build: each wait ends as soon as its condition holds.
    constexpr int patienceMs = 60000;

    // Searches the top-level desktop components, since an alert is not a child of the window under
    // test. The check for being modal skips an alert that has been dismissed but not yet deleted;
    // without it, a closed alert could be found again. Gives null when nothing matches.
    juce::AlertWindow* findAlert (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title && alert->isCurrentlyModal())
                    return alert;

        return nullptr;
    }

    // Returns as soon as the alert is modal, or false once patienceMs has run out, so callers have
    // to check the result.
    bool waitForAlert (const juce::String& title)
    {
        return tavra::test::pumpMessagesUntil ([&] { return findAlert (title) != nullptr; }, patienceMs);
    }

    // The button number becomes the alert's modal result, which the window's callback receives.
    // That callback runs from the message loop, hence the pumping afterwards. With no matching
    // alert this just pumps.
    void dismissAlert (const juce::String& title, int button = 0)
    {
        if (auto* alert = findAlert (title))
            alert->exitModalState (button);

        tavra::test::pumpMessagesFor (20);
    }

    // The tests keep their window content in locals, so it is destroyed before the driver, the
    // folder and the log capture it works with, which are fixture members.
    class UpdaterWindowTest : public ::testing::Test
    {
    protected:
        UpdaterWindowTest()
        {
            // Plugged in before a test builds its content, so the first listing already finds the
            // unit.
            driver.plug ("tavra");
        }

        // The inner loop repeats because several alerts may share a title; findAlert gives one at
        // a time, and a dismissed one no longer matches.
        ~UpdaterWindowTest() override
        {
            // Alerts left open belong to no test after this one.
            for (auto title : { "Upgrade Complete", "Upgrade Failed", "Select a device", "Firmware not found", "Upgrade in progress" })
                while (findAlert (title) != nullptr)
                    dismissAlert (title);
        }

        /** service: the update service's host and its certificate authority; none: out of reach. */
        std::unique_ptr<MainComponent> makeWindowContent (const juce::String& serviceHost = {}, const juce::File& serviceAuthority = {})
        {
            // Short waits keep an upgrade over the simulated driver quick; these are the same
            // values the tests on the emulated bus use.
            ThesyconInterface::Limits limits;
            limits.settleMilliseconds = 1;
            limits.handOverPollMilliseconds = 5;
            limits.statusPeriodMilliseconds = 2;

            std::vector<std::unique_ptr<Dfu::DfuInterface>> backends;
            backends.push_back (std::make_unique<ThesyconInterface> (
                ThesyconInterface::Settings { driver.settings(), tavra::test::SimulatedUsbAudioDriver::interfaceGuid, "{ASIO}" }, limits));

            // Without a service the update service is out of reach: nothing listens there.
            RemoteUpdate::Settings remote;
            remote.primaryHost = remote.fallbackHost = "127.0.0.1:9";
            remote.downloadFolder = folder.getFolder();

            // A given host replaces just the primary one; the fallback stays at the unreachable
            // address. The authority file lets the client accept the certificate of a test server.
            if (serviceHost.isNotEmpty())
            {
                remote.primaryHost = serviceHost;
                remote.caFile = serviceAuthority;
            }

            auto content = std::make_unique<MainComponent> (MainComponent::Services {
                std::make_unique<DfuInterfaceList> (std::move (backends)), std::make_unique<RemoteUpdate> (remote), "Maronel.com" });

            // The lambda reads fileToChoose when the chooser is launched, not when it is
            // installed, so a test can set the file after building the content. It answers at
            // once, without opening a dialog.
            content->setChooserLauncher ([this] (std::function<void (const juce::File&)> onChosen) { onChosen (fileToChoose); });
            tavra::test::pumpMessagesFor (20); // the table fills asynchronously
            return content;
        }

        // Writes to the same tavra.img on each call, replacing what was there. The product id and
        // name go into the file's header, so a file for another product still has this file name.
        juce::File writeFirmwareFile (std::uint16_t productId = 0x000E, const std::string& name = "TAVRA")
        {
            FirmwareFile file;
            file.productId = productId;
            file.name = name;
            // Three images of different sizes and patterns; the upgrade test expects three lines
            // in the driver's log for them.
            file.images = { FirmwareFile::pattern (120, 0), FirmwareFile::pattern (80, 1), FirmwareFile::pattern (100, 2) };
            const auto bytes = file.build();
            auto f = folder.getChildFile ("tavra.img");
            f.replaceWithData (bytes.data(), bytes.size());
            return f;
        }

        // triggerClick posts a message instead of calling the handler directly, so without the
        // pumping the caller would look too early. A failed ASSERT leaves this helper but not the
        // calling test.
        static void click (juce::Button& button)
        {
            ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
            button.triggerClick();
            tavra::test::pumpMessagesFor (20);
        }

        static void writeSnapshot (juce::Component& component, const juce::String& name)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("test-output/firmware_updater/" + name + ".png");
            file.getParentDirectory().createDirectory();
            // A FileOutputStream on an existing file appends to it, so an earlier snapshot has to
            // go first or the new picture would land behind the old one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), out);
        }

        tavra::test::LogCapture logLines;
        tavra::test::SimulatedUsbAudioDriver driver;
        tavra::test::TemporaryFolder folder;
        juce::File fileToChoose;
    };
}

TEST_F (UpdaterWindowTest, ListsTheSimulatedDeviceWithItsVersionsInTheTable)
{
    auto content = makeWindowContent();
    auto& table = content->getTable();

    ASSERT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.getCellText (0, DeviceTableComponent::manufacturerColumn), "Maronel");
    EXPECT_EQ (table.getCellText (0, DeviceTableComponent::productColumn), "TAVRA");
    EXPECT_EQ (table.getCellText (0, DeviceTableComponent::installedVersionColumn), "v1.1.4");
    // No update service can be reached in this setup, so there is no latest version to show.
    EXPECT_EQ (table.getCellText (0, DeviceTableComponent::latestVersionColumn), "N/A");
    // The id is shown in decimal: 0x000E is 14.
    EXPECT_EQ (table.getProductIdText (0), "14");

    EXPECT_TRUE (content->getRemoteToggle().getToggleState());
    // The toggle's text is the last member of the Services passed in by makeWindowContent.
    EXPECT_EQ (content->getRemoteToggle().getButtonText(), "Maronel.com");
    EXPECT_EQ (content->getFileLabel().getText(), "Please choose a file for upgrade");
    EXPECT_TRUE (content->getStartButton().isEnabled());
}

TEST_F (UpdaterWindowTest, ALocalFileIsWrittenThroughTheDriverToUpgradeComplete)
{
    auto content = makeWindowContent();
    // The window takes over the content, so from here on the test reaches it through
    // getMainComponent.
    GuiAppApplication::MainWindow window ("MaronelDFU", std::move (content), [] {});
    auto& main = window.getMainComponent();
    driver.execute ("dfu normal step=20");

    fileToChoose = writeFirmwareFile();
    click (main.getOpenButton());
    EXPECT_TRUE (main.getLocalToggle().getToggleState());
    EXPECT_EQ (main.getFileLabel().getText(), "'tavra.img' version: 1.2.3");

    main.getTable().selectRow (0);
    // Start becomes enabled some time after the file and row are chosen, so the test waits for it;
    // click would fail on a disabled button.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return main.getStartButton().isEnabled(); }, patienceMs));
    click (main.getStartButton());

    ASSERT_TRUE (waitForAlert ("Upgrade Complete"));
    EXPECT_FALSE (main.isBusy());
    // One log line for each of the file's three images, counted after trimming surrounding
    // whitespace.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (driver.execute ("dfu-log").text).trim()).size(), 3);
    EXPECT_GT (main.getBackends().getProgress().load(), 0.5);
    tavra::test::pumpMessagesFor (400); // the bar moves towards its value
    writeSnapshot (main, "updater-window");

    // Progress is still up while the alert is open and falls back to zero once it has been
    // dismissed.
    dismissAlert ("Upgrade Complete");
    // The result of the wait is ignored on purpose: after a timeout the next check fails and
    // prints the progress it found.
    tavra::test::pumpMessagesUntil ([&] { return main.getBackends().getProgress().load() == 0.0; }, patienceMs);
    EXPECT_EQ (main.getBackends().getProgress().load(), 0.0);

    // A local file must be chosen again before the next upgrade.
    tavra::test::pumpMessagesUntil ([&] { return main.getFileLabel().getText() == "Please choose a file for upgrade"; }, patienceMs);
    EXPECT_EQ (main.getFileLabel().getText(), "Please choose a file for upgrade");
    EXPECT_FALSE (main.getStartButton().isEnabled());
}

TEST_F (UpdaterWindowTest, ACancelledChooserShowsInvalidFileAndKeepsStartDisabled)
{
    auto content = makeWindowContent();
    // An empty File is what a JUCE chooser gives when it is cancelled.
    fileToChoose = juce::File();
    click (content->getOpenButton());

    EXPECT_EQ (content->getFileLabel().getText(), "Invalid file");
    // The window polls while it is open; the label has to survive that and not return to its
    // initial text.
    tavra::test::pumpMessagesFor (1200); // a poll or two
    EXPECT_EQ (content->getFileLabel().getText(), "Invalid file");
    EXPECT_FALSE (content->getStartButton().isEnabled());
}

TEST_F (UpdaterWindowTest, EnabledButtonsAndLabelsCanBeReadAndADisabledButtonStaysDimmer)
{
    using tavra::test::legibleContrast;
    using tavra::test::measureTextContrast;

    auto content = makeWindowContent();
    auto& start = content->getStartButton();
    ASSERT_TRUE (start.isEnabled());

    const auto enabled = measureTextContrast (start);
    ASSERT_TRUE (enabled.has_value());
    EXPECT_GE (*enabled, legibleContrast);
    // An unmeasurable component counts as 0.0, so it fails the comparison instead of dereferencing
    // an empty optional.
    EXPECT_GE (measureTextContrast (content->getOpenButton()).value_or (0.0), legibleContrast);
    EXPECT_GE (measureTextContrast (content->getFileLabel()).value_or (0.0), legibleContrast);

    // The local source without a valid file: the next poll disables "Start Upgrade".
    fileToChoose = juce::File();
    click (content->getOpenButton());
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! start.isEnabled(); }, patienceMs));
    writeSnapshot (*content, "updater-start-disabled");

    const auto disabled = measureTextContrast (start);
    ASSERT_TRUE (disabled.has_value());
    // Two separate demands: dimmer than the same button when enabled, and below the legibility
    // limit as well.
    EXPECT_LT (*disabled, *enabled);
    EXPECT_LT (*disabled, legibleContrast) << "a disabled button looks disabled";
}

TEST_F (UpdaterWindowTest, AlertButtonsCanBeRead)
{
    auto content = makeWindowContent();
    click (content->getStartButton());
    ASSERT_TRUE (waitForAlert ("Select a device"));

    // Cannot be null here: waitForAlert has just seen the alert, and no messages are pumped in
    // between.
    auto* alert = findAlert ("Select a device");
    int buttons = 0;

    for (auto* child : alert->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            EXPECT_GE (tavra::test::measureTextContrast (*button).value_or (0.0), tavra::test::legibleContrast) << button->getButtonText();
        }
    }

    // Also guards the loop above, which would pass without checking anything if the alert had no
    // text button.
    EXPECT_EQ (buttons, 1);
}

TEST_F (UpdaterWindowTest, AFileForNoListedDeviceFindsNoCompatibleDevice)
{
    auto content = makeWindowContent();
    // 0x0013 differs from the simulated unit's 0x000E, so the file is well formed but fits no row
    // in the table.
    fileToChoose = writeFirmwareFile (0x0013, "Other");
    click (content->getOpenButton());

    EXPECT_EQ (content->getFileLabel().getText(), "Compatible device not found!");
}

TEST_F (UpdaterWindowTest, StartWithoutASelectedDeviceAsksForOne)
{
    auto content = makeWindowContent();
    click (content->getStartButton());

    EXPECT_TRUE (waitForAlert ("Select a device"));
    EXPECT_FALSE (content->isBusy());
}

TEST_F (UpdaterWindowTest, AProductTheServiceCannotGiveEndsInFirmwareNotFound)
{
    auto content = makeWindowContent();
    // A selected row takes the run past the "Select a device" alert and on to the update service.
    content->getTable().selectRow (0);
    click (content->getStartButton());

    EXPECT_TRUE (waitForAlert ("Firmware not found"));
    EXPECT_FALSE (content->isBusy());
    // An empty log shows that the run ended before anything was written to the unit.
    EXPECT_EQ (driver.execute ("dfu-log").text, "");
}

TEST_F (UpdaterWindowTest, AFirmwareAddressThatIsNotHttpsEndsInUpgradeFailedSayingWhy)
{
    tavra::test::TestCertificate certificate;
    // Declared before the content, so the server outlives the window that talks to it.
    tavra::test::HttpsTestServer service { certificate };
    // The product list itself is served over HTTPS; just the firmware address inside it is plain
    // http, which isolates the check on that address.
    service.serve ("products.json", R"({ "products": [ { "name": "tavra", "components": [ { "name": "firmware-img",
                                        "latest_release": { "version": "1.2.3", "binary": { "url": "http://)" + service.host() + R"(/tavra.img" } } } ] } ] })");

    auto content = makeWindowContent (service.host(), certificate.getCertificateFile());
    content->getTable().selectRow (0);
    click (content->getStartButton());

    ASSERT_TRUE (waitForAlert ("Upgrade Failed"));
    // The alert's text also goes to the log, and that is where the test reads the full reason.
    EXPECT_TRUE (logLines.contains ("Alert \"Upgrade Failed\": Firmware upgrade failed The update service gave the firmware address \"http://"
                                    + service.host() + "/tavra.img\", which is not an HTTPS address: firmware is downloaded over HTTPS only."))
        << logLines.getLines().joinIntoString ("\n");
    EXPECT_EQ (driver.execute ("dfu-log").text, "");
}

TEST_F (UpdaterWindowTest, TheWindowKeepsItsMinimumSizeAndTitle)
{
    GuiAppApplication::MainWindow window ("MaronelDFU", makeWindowContent(), [] {});
    // The title is not the name passed to the constructor.
    EXPECT_EQ (window.getName(), "Maronel Firmware Upgrade");

    // As a user's drag would: through the window's constrainer.
    window.setBoundsConstrained ({ 10, 10, 400, 100 });
    // The 400 by 100 asked for has to come out as at least 850 by 300.
    EXPECT_GE (window.getWidth(), 850);
    EXPECT_GE (window.getHeight(), 300);
}

TEST_F (UpdaterWindowTest, ClosingDuringAWriteAsksFirstAndOnlyQuitQuits)
{
    // Declared before the window, whose quit callback refers to it.
    int quits = 0;
    GuiAppApplication::MainWindow window ("MaronelDFU", makeWindowContent(), [&quits] { ++quits; });
    auto& main = window.getMainComponent();
    driver.execute ("dfu busy");

    fileToChoose = writeFirmwareFile();
    click (main.getOpenButton());
    main.getTable().selectRow (0);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return main.getStartButton().isEnabled(); }, patienceMs));
    click (main.getStartButton());
    // Closing asks a question when a write is under way, so the test waits for isWriting; being
    // busy may not be enough.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return main.isWriting(); }, patienceMs));

    window.closeButtonPressed();
    ASSERT_TRUE (waitForAlert ("Upgrade in progress"));
    EXPECT_EQ (quits, 0);

    // Result 0 keeps the upgrade going, 1 quits. The second close below shows that refusing once
    // does not stop the question from being asked again.
    dismissAlert ("Upgrade in progress", 0); // keep upgrading
    EXPECT_EQ (quits, 0);

    window.closeButtonPressed();
    ASSERT_TRUE (waitForAlert ("Upgrade in progress"));
    dismissAlert ("Upgrade in progress", 1);
    tavra::test::pumpMessagesUntil ([&] { return quits > 0; }, patienceMs);
    // The wait ends at the first call, so this also catches a quit that was reported twice by
    // then.
    EXPECT_EQ (quits, 1);
}

TEST_F (UpdaterWindowTest, WithNothingBeingWrittenTheCloseButtonQuitsAtOnce)
{
    int quits = 0;
    GuiAppApplication::MainWindow window ("MaronelDFU", makeWindowContent(), [&quits] { ++quits; });
    window.closeButtonPressed();
    // No messages are pumped after the close, so the callback has to run inside closeButtonPressed
    // itself.
    EXPECT_EQ (quits, 1);
}
