#pragma once

#include "firmware_updater/DfuInterfaceList.h"
#include "firmware_updater/FirmwareImage.h"
#include "firmware_updater/RemoteUpdate.h"
#include "firmware_updater/window/DeviceTableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The updater's window content: the device table polled every second, the choice between a local file and
    the update service, and the upgrade with its progress and result alert.
*/
class MainComponent : public juce::Component, private juce::Timer
{
public:
    struct Services
    {
        std::unique_ptr<DfuInterfaceList> backends;
        std::unique_ptr<RemoteUpdate> remote;
        juce::String webDomain; // shown by the remote choice

        /** The product's backends, the update service of the settings and the build's web domain. */
        static Services forProduct();
    };

    /** Opens a file chooser and reports the file picked, or an empty file when it was cancelled. */
    using ChooserLauncher = std::function<void (std::function<void (const juce::File&)> onChosen)>;

    static constexpr int pollIntervalMs = 1000;
    static constexpr int radioGroup = 10001;

    MainComponent();
    explicit MainComponent (Services services);
    ~MainComponent() override;

    /** In place of the system's file dialog (tests). */
    void setChooserLauncher (ChooserLauncher launcher) { chooserLauncher = std::move (launcher); }

    /** Whether a download or an upgrade runs; writing: the image is being written to a device. */
    bool isBusy() const noexcept    { return busy; }
    bool isWriting() const noexcept { return writing; }

    DeviceTableComponent& getTable() noexcept        { return table; }
    juce::TextButton& getStartButton() noexcept      { return startButton; }
    juce::TextButton& getOpenButton() noexcept       { return openButton; }
    juce::ToggleButton& getLocalToggle() noexcept    { return localToggle; }
    juce::ToggleButton& getRemoteToggle() noexcept   { return remoteToggle; }
    juce::Label& getFileLabel() noexcept             { return fileLabel; }
    DfuInterfaceList& getBackends() noexcept         { return *backends; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    enum class Source { local, remote };

    void timerCallback() override;
    void poll();
    void updateControls (bool applyButtonsNow);
    void applyEnabledStates();

    void openFileClicked();
    void fileChosen (const juce::File& file);
    void startClicked();
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                    const juce::String& button, std::function<void()> onDismissed = {});
    void downloadEnded (bool obtained);
    void startUpgrade (FirmwareImage& image);
    void upgradeFinished (int result);

    std::unique_ptr<DfuInterfaceList> backends;
    std::unique_ptr<RemoteUpdate> remote;

    DeviceTableComponent table;
    juce::TextButton openButton { "Open file" }, startButton { "Start Upgrade" };
    juce::Label fileLabel { "FileLabel", "Please choose a file for upgrade" };
    juce::String promptText { "Please choose a file for upgrade" };
    juce::ToggleButton localToggle { "Local file" }, remoteToggle;
    juce::Label localLabel { "LocalLabel", "From file:" }, remoteLabel { "RemoteLabel" };
    /** The progress bar reads a plain double: this one follows the backends' atomic value. */
    struct ProgressMirror : private juce::Timer
    {
        explicit ProgressMirror (std::atomic<double>& sourceToFollow) : source (sourceToFollow) { startTimerHz (30); }
        void timerCallback() override { value = source.load(); }

        std::atomic<double>& source;
        double value = 0.0;
    };

    ProgressMirror progressValue;
    juce::ProgressBar progressBar;

    ChooserLauncher chooserLauncher;
    std::unique_ptr<juce::FileChooser> chooser;

    std::vector<DfuDeviceInfo> devices;
    DfuDeviceInfo chosenDevice;
    FirmwareImage localImage, remoteImage;
    juce::String downloadNote; // said after the result of an upgrade from the update service
    juce::File localFile;

    Source source = Source::remote;
    bool startEnabled = true, openEnabled = true, choicesEnabled = true;
    bool validLocalFile = false, busy = false, writing = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
