#pragma once

#include "control_app/shell/DeviceServerLauncher.h"
#include "shared/gui/AlertWindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Offers the Stream Deck plug-in once per start: checks in the background whether the Stream Deck
    application and the plug-in are installed, then offers the installation (until the user declines it
    once) or asks for an update of a plug-in older than this program needs. Either offer is made only when
    the plug-in's package is there and whole (an offer that cannot be carried out is logged with why,
    instead). Also serves the command that installs the plug-in on demand.

        StreamDeckPluginOffer offer (alerts, stateTree, [this] { return mainWindow.get(); },
                                     [this] { commandManager.commandStatusChanged(); });
        offer.start();

    The decline is kept in the state tree's "AlertSuppression" section; the owner writes the file.
    Message thread only; the check's results are dropped when the offer is gone before they arrive.
*/
class StreamDeckPluginOffer
{
public:
    struct CheckResults
    {
        bool applicationInstalled = false;
        bool pluginInstalled = false;
        juce::String pluginVersion; // empty when the manifest gave none
        juce::String packageProblem; // why the package cannot be installed; empty when it can
    };

    /** The file checks; runs on a thread of its own. */
    using Check = std::function<CheckResults()>;

    /** The name of the install offer in "AlertSuppression". */
    static constexpr const char* suppressionName = "StreamDeckInstallAlert";

    /** stateTree is the state file's root; mainWindow may return null. */
    StreamDeckPluginOffer (shared::ui::AlertWindowManager& alerts, juce::ValueTree stateTree,
                           std::function<juce::Component*()> mainWindow, std::function<void()> commandStatesChanged);
    ~StreamDeckPluginOffer();

    /** Starts the check on a short-lived thread; its results come back through the message loop. */
    void start();

    /** The checks on this machine: the application, the plug-in and its version. Any thread. */
    static CheckResults checkInstallation();

    /** Why the plug-in package for programFolder cannot be installed (there is none, or it lacks the
        plug-in's manifest or program), or empty when it can: the package folder beside the programs, as the
        system's package installs it, or the zip in the "resources" folder beside programFolder, as the
        build makes it. Any thread.
    */
    static juce::String findPackageProblem (const juce::File& programFolder);

    /** True once the check found the Stream Deck application (the install command is active). */
    bool isStreamDeckInstalled() const noexcept         { return results.applicationInstalled; }
    const CheckResults& getCheckResults() const noexcept { return results; }

    /** Installs the plug-in package into the host (the install command) and shows what came of it. */
    void launchInstaller();

    void showStreamDeckInstallPrompt();
    void showStreamDeckUpdatePrompt();

    /** True when the user has declined the install offer. */
    bool isInstallOfferSuppressed() const;

    /** The check that start() runs (checkInstallation unless a test gives its own); start() then looks
        at the package itself (findPackageProblem). */
    Check check = checkInstallation;

    /** The folder of this program's executable; the package is looked for beside it. */
    juce::File programFolder = DeviceServerLauncher::getOwnFolder();

    /** Called once the check's results have been taken in and the prompts decided. */
    std::function<void()> onCheckFinished;

private:
    struct Link
    {
        StreamDeckPluginOffer* offer;
    };

    void receiveResults (const CheckResults&);
    void recordDecline();
    void showPrompt (const juce::String& title, const juce::String& message, const juce::String& acceptText,
                     std::function<void (StreamDeckPluginOffer&, int result)> answer);

    shared::ui::AlertWindowManager& alerts;
    juce::ValueTree stateTree;
    const std::function<juce::Component*()> mainWindow;
    const std::function<void()> commandStatesChanged;
    CheckResults results;

    // The check's thread and the alerts' answers reach the offer only through this, on the message thread.
    const std::shared_ptr<Link> link = std::make_shared<Link> (Link { this });

    JUCE_DECLARE_NON_COPYABLE (StreamDeckPluginOffer)
};
