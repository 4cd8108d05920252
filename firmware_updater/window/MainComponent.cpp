/*
 * Builds the updater window and carries an upgrade from the selected table row to the result
 * alert. A one-shot poll, rearmed at its own end, lists the devices, asks for their latest
 * versions and applies the enabled states. Start copies the chosen device and sets busy; a local
 * image then goes straight to startUpgrade, a remote one first passes through requestDownload and
 * downloadEnded. Results come back through a weak reference on the message thread and meet in
 * upgradeFinished, which clears busy and restarts polling. The state here has no lock, so it must
 * be touched on the message thread.
 */
#include "firmware_updater/window/MainComponent.h"

#include "firmware_updater/FirmwareProducts.h"
#include "firmware_updater/window/LumoLookAndFeel.h"

#include "FirmwareUpdaterSettings.h"

namespace
{
    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    /** Runs a call on the message thread while the component still exists. */
    template <typename Call>
    void onMessageThread (juce::WeakReference<MainComponent> component, Call&& call)
    {
        // The weak reference is tested when the queued call runs, not when it is posted, so a
        // component deleted in between is skipped. Even a caller already on the message thread
        // gets its call later, after the current function has returned.
        juce::MessageManager::callAsync ([component, call = std::forward<Call> (call)]() mutable
        {
            if (auto* c = component.get())
                call (*c);
        });
    }
}

MainComponent::Services MainComponent::Services::forProduct()
{
    return { std::make_unique<DfuInterfaceList>(), std::make_unique<RemoteUpdate> (RemoteUpdate::Settings::fromEnvironment()),
             tavra::build::firmware::makerWebDomain };
}

MainComponent::MainComponent()
    : MainComponent (Services::forProduct())
{
}

// Initialisation follows the declaration order in the class: progressValue binds a reference to
// the atomic inside backends, and progressBar one to progressValue.value. Declaring either before
// what it refers to would bind it to something not yet built.
MainComponent::MainComponent (Services services)
    : backends (std::move (services.backends)),
      remote (std::move (services.remote)),
      progressValue (backends->getProgress()),
      progressBar (progressValue.value)
{
    juce::LookAndFeel::setDefaultLookAndFeel (LumoLookAndFeel::getInstance());

    remoteToggle.setButtonText (services.webDomain);
    remoteLabel.setText ("From " + services.webDomain.toLowerCase(), juce::dontSendNotification);

    localToggle.setRadioGroupId (radioGroup);
    remoteToggle.setRadioGroupId (radioGroup);
    remoteToggle.setToggleState (true, juce::dontSendNotification);

    setSize (950, 400);
    applyEnabledStates();

    for (auto* c : std::initializer_list<juce::Component*> { &table, &openButton, &startButton, &fileLabel, &localToggle,
                                                             &remoteToggle, &localLabel, &remoteLabel, &progressBar })
        addAndMakeVisible (c);

    openButton.onClick = [this] { openFileClicked(); };
    startButton.onClick = [this] { startClicked(); };
    localToggle.onClick = [this] { updateControls (true); };
    remoteToggle.onClick = [this] { updateControls (true); };

    // The dialog runs after launchAsync has returned, so the chooser is kept in a member; a local
    // one would be destroyed at once and take the dialog with it.
    chooserLauncher = [this] (std::function<void (const juce::File&)> onChosen)
    {
        chooser = std::make_unique<juce::FileChooser> ("Browse for firmware file", juce::File(), "*.img", true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen] (const juce::FileChooser& fc) { onChosen (fc.getResult()); });
    };

    poll();
}

MainComponent::~MainComponent()
{
    // Polling stops first because poll() uses both pointers reset below. The progress mirror still
    // refers to the backends' atomic afterwards, but its timer callback needs the message thread,
    // which this destructor occupies until the mirror is gone too.
    stopTimer();
    // The download and the upgrade wait for their threads here; their results find no component and are dropped.
    remote.reset();
    backends.reset();
}

void MainComponent::timerCallback()
{
    poll();
}

// Works out the flags; with applyButtonsNow it sets the two buttons at once, while the toggles
// wait for applyEnabledStates() in the next poll. While busy, source is left alone, since
// upgradeFinished() reads it to know which image was used.
void MainComponent::updateControls (bool applyButtonsNow)
{
    if (busy)
    {
        choicesEnabled = startEnabled = openEnabled = false;
    }
    else
    {
        if (! validLocalFile)
            fileLabel.setText (promptText, juce::dontSendNotification);

        choicesEnabled = true;
        source = localToggle.getToggleState() ? Source::local : Source::remote;
        // The update service needs no file, so remote can start at once; local with validLocalFile
        // false gives startEnabled false.
        startEnabled = source == Source::remote || validLocalFile;
        openEnabled = true;
    }

    if (applyButtonsNow)
    {
        startButton.setEnabled (startEnabled);
        openButton.setEnabled (openEnabled);
    }
}

void MainComponent::applyEnabledStates()
{
    startButton.setEnabled (startEnabled);
    openButton.setEnabled (openEnabled);
    localToggle.setEnabled (choicesEnabled);
    remoteToggle.setEnabled (choicesEnabled);
}

// The flags are computed first and applied last, so the controls change together with the new
// rows. Rearming at the end counts the interval from the end of the work, however long listing
// took.
void MainComponent::poll()
{
    updateControls (false);
    stopTimer();

    devices = backends->getAllDevices();
    juce::StringArray rows;

    for (size_t i = 0; i < devices.size(); ++i)
    {
        const auto productId = juce::String (devices[i].productId);
        auto row = devices[i].toString (":");
        // The second argument is true for the last device alone: three devices pass false, false,
        // true, and an empty list makes no call.
        remote->addProduct (productId, i + 1 == devices.size());

        // Filled beforehand because the result of getLatestVersion is not looked at: when it
        // leaves the text alone, the row shows the not-available text.
        juce::String latest (RemoteUpdate::notAvailable);
        remote->getLatestVersion (productId, latest);
        rows.add (row + ":" + latest);
    }

    table.setRows (rows);
    applyEnabledStates();
    startTimer (pollIntervalMs);
}

void MainComponent::openFileClicked()
{
    source = Source::local;
    // No notification means updateControls() is not run from here; the buttons follow at the next
    // poll.
    localToggle.setToggleState (true, juce::dontSendNotification);

    juce::WeakReference<MainComponent> self (this);
    chooserLauncher ([self] (const juce::File& file)
    {
        if (auto* c = self.get())
            c->fileChosen (file);
    });
}

void MainComponent::fileChosen (const juce::File& file)
{
    localFile = file;

    // A cancelled chooser gives no file: refused like any file that is no firmware file.
    const bool accepted = file != juce::File() && file.existsAsFile() && localImage.loadFile (file);

    if (! accepted)
    {
        validLocalFile = false;
        promptText = "Invalid file";
        fileLabel.setText (promptText, juce::dontSendNotification);
        return;
    }

    const auto* header = localImage.getHeader();

    // Any connected device in the table will do here; the match with the selected one is made in
    // startUpgrade(). Start becomes enabled at the next poll, which reads validLocalFile.
    if (table.findDevice (header->vendorId, header->productId, header->name) >= 0)
    {
        validLocalFile = true;
        fileLabel.setText ("'" + localImage.getFileName() + "' version: " + localImage.getDisplayVersion(), juce::dontSendNotification);
    }
    else
    {
        validLocalFile = false;
        promptText = "Compatible device not found!";
        fileLabel.setText (promptText, juce::dontSendNotification);
    }
}

void MainComponent::showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                               const juce::String& button, std::function<void()> onDismissed)
{
    // The log says what the user was told.
    log ("Alert \"" + title + "\": " + message.replace ("\n\n", " "));

    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message)
                                            .withButton (button).withAssociatedComponent (this);
    // Returns while the alert is still open, so code after a showAlert() call does not wait for
    // the user. The button's number is ignored: onDismissed runs however the alert ends.
    juce::AlertWindow::showAsync (options, [onDismissed] (int)
    {
        if (onDismissed)
            onDismissed();
    });
}

void MainComponent::startClicked()
{
    const auto row = table.getSelectedRow();

    // Rows are built in the order of devices, so a row number indexes both; no selection (-1) or a
    // row past the end is refused.
    if (! juce::isPositiveAndBelow (row, static_cast<int> (devices.size())))
    {
        showAlert (juce::MessageBoxIconType::NoIcon, "Select a device", "No device has been selected", TRANS ("OK"));
        return;
    }

    // Copied before poll() below replaces the devices vector; a reference into it would dangle.
    chosenDevice = devices[static_cast<size_t> (row)];
    busy = true;
    poll();

    if (source == Source::local)
    {
        startUpgrade (localImage);
        return;
    }

    const auto productId = table.getProductIdText (row);

    if (productId.isEmpty())
    {
        // Clearing busy is enough here: poll() above left the timer running, and its next pass
        // enables the controls again.
        showAlert (juce::MessageBoxIconType::NoIcon, "Select a device", "No device has been selected", TRANS ("OK"));
        busy = false;
        return;
    }

    remoteImage.reset();
    juce::WeakReference<MainComponent> self (this);

    const auto started = remote->requestDownload (productId, remoteImage, [self] (bool obtained)
    {
        onMessageThread (self, [obtained] (MainComponent& c) { c.downloadEnded (obtained); });
    });

    if (! started)
    {
        showAlert (juce::MessageBoxIconType::NoIcon, "Firmware not found", "Couldn't find firmware file on the server ", TRANS ("OK"));
        busy = false;
    }
}

void MainComponent::downloadEnded (bool obtained)
{
    // Fetched before the outcome is tested, so a failed download's alert carries the note too.
    downloadNote = remote->getDownloadNote();

    if (! obtained)
    {
        upgradeFinished (-1);
        return;
    }

    startUpgrade (remoteImage);
}

void MainComponent::startUpgrade (FirmwareImage& image)
{
    // No device listing runs from here until upgradeFinished() starts the timer again, so each way
    // out must lead there.
    stopTimer();

    // Nothing is written to a device the image is not for, whichever row the user selected.
    const auto* header = image.getHeader();

    if (header == nullptr || ! FirmwareProducts::matchesImage (header->vendorId, header->productId, header->name,
                                                               chosenDevice.vendorId, chosenDevice.productId, chosenDevice.product))
    {
        log ("Firmware image doesn't match the selected device");
        upgradeFinished (-1);
        return;
    }

    // Set only after the match, so a refused image is never reported as being written.
    writing = true;
    juce::WeakReference<MainComponent> self (this);

    backends->upgrade (image, chosenDevice, [self] (int result)
    {
        onMessageThread (self, [result] (MainComponent& c) { c.upgradeFinished (result); });
    });
}

// The common end of a finished upgrade, a failed download (-1) and a refused image (-1); 0 alone
// means success.
void MainComponent::upgradeFinished (int result)
{
    busy = false;
    writing = false;

    juce::WeakReference<MainComponent> self (this);
    // Runs when the alert is dismissed, so the bar keeps its last value until then; the window may
    // be gone by that time, hence the weak reference.
    auto resetProgress = [self]
    {
        if (auto* c = self.get())
            c->backends->getProgress() = 0.0;
    };

    const auto note = source == Source::remote && downloadNote.isNotEmpty() ? "\n\n" + downloadNote : juce::String();
    downloadNote.clear();

    if (result == 0)
        showAlert (juce::MessageBoxIconType::NoIcon, "Upgrade Complete", "Firmware upgrade has completed" + note, "Ok", resetProgress);
    else
        showAlert (juce::MessageBoxIconType::WarningIcon, "Upgrade Failed", "Firmware upgrade failed" + note, "Ok", resetProgress);

    // The used image is dropped. After a local upgrade, even a failed one, the user must choose
    // the file again; the next poll puts promptText in the label.
    if (source == Source::remote)
    {
        remoteImage.reset();
    }
    else
    {
        localImage.reset();
        validLocalFile = false;
        promptText = "Please choose a file for upgrade";
    }

    // One millisecond brings the next poll almost at once, which enables the controls and returns
    // to pollIntervalMs.
    startTimer (1);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto strip = area.removeFromBottom (juce::jmin (100, area.getHeight()));
    table.setBounds (area);

    auto inner = strip.reduced (8);
    const auto rowHeight = inner.getHeight() / 2;
    auto top = inner.removeFromTop (rowHeight);
    // Built from rowHeight instead of taking what is left, so both rows are equally high; an inner
    // height of 85 gives 42 and 42, with one pixel unused.
    auto bottom = juce::Rectangle<int> (inner.getX(), top.getBottom(), inner.getWidth(), rowHeight);

    auto take = [] (juce::Rectangle<int>& row, int width) { return row.removeFromLeft (juce::jmin (width, row.getWidth())); };

    remoteToggle.setBounds (take (top, 50).reduced (8));
    remoteLabel.setBounds (take (top, 150).reduced (4));
    // Starts the local choice 40% across. At 950 wide the inner strip is 918: 0.4 × 918 − 200
    // leaves a gap of 167 after the 200 already taken. Narrow windows would make it negative,
    // hence the zero limit.
    take (top, juce::jmax (0, static_cast<int> (0.4 * strip.reduced (8).getWidth() - 200)));
    localToggle.setBounds (take (top, 50).reduced (8));
    localLabel.setBounds (take (top, 80).reduced (4));
    openButton.setBounds (take (top, 150).reduced (8));
    fileLabel.setBounds (top);

    startButton.setBounds (take (bottom, 150).reduced (4));
    progressBar.setBounds (bottom.reduced (8));
}
