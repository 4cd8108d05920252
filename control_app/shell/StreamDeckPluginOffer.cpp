/*
 * Checks off the message thread whether a Stream Deck plug-in can be installed or needs an update,
 * then offers that and acts on the answer. start() runs the check and the package inspection on a
 * detached thread, which posts the findings to the message thread; there receiveResults stores
 * them, has the command states refreshed and shows at most one prompt. Both prompts go through
 * showPrompt, and their answers lead to launchInstaller or, for the install offer, to a stored
 * decline. The thread and the alert callbacks hold a weak pointer to the link, so they do nothing
 * once the offer is destroyed.
 */
#include "control_app/shell/StreamDeckPluginOffer.h"

#include "control_app/shell/StreamDeckPlugin.h"

#include <thread>

namespace
{
    // These names are the stored form of a decline in the state tree. If one changes, declines
    // saved under the old name are no longer found and the install offer comes back.
    const juce::Identifier alertSuppressionId ("AlertSuppression"), alertId ("Alert"), nameId ("Name"), valueId ("Value");

    /** The result an offer gets when another alert replaced it: no answer, so no decline. CANCEL and
        Escape (0) are the user's decline.
    */
    constexpr int unansweredResult = -1;

    /** The plug-in's program in its package folder. */
    constexpr const char* pluginProgram = "TAVRAControlSD";
}

StreamDeckPluginOffer::StreamDeckPluginOffer (shared::ui::AlertWindowManager& alertManager, juce::ValueTree state,
                                              std::function<juce::Component*()> mainWindowGetter,
                                              std::function<void()> commandStatesChangedCallback)
    : alerts (alertManager),
      stateTree (std::move (state)),
      mainWindow (std::move (mainWindowGetter)),
      commandStatesChanged (std::move (commandStatesChangedCallback))
{
}

StreamDeckPluginOffer::~StreamDeckPluginOffer() = default;

StreamDeckPluginOffer::CheckResults StreamDeckPluginOffer::checkInstallation()
{
    CheckResults r;
    // The :: picks the free function. Without it the name would find the member of the same name,
    // which reports stored results and cannot be called from a static method.
    r.applicationInstalled = ::isStreamDeckInstalled();
    r.pluginInstalled = isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder);

    if (r.pluginInstalled)
        r.pluginVersion = readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder);

    return r;
}

juce::String StreamDeckPluginOffer::findPackageProblem (const juce::File& programFolder)
{
    const juce::String manifest = StreamDeckPluginNames::manifest;
    const auto folder = programFolder.getChildFile (StreamDeckPluginNames::pluginFolder);

    // Both files must be there. A folder with the manifest but no program does not count, and the
    // search goes on to the zip.
    if (folder.getChildFile (manifest).existsAsFile() && folder.getChildFile (pluginProgram).existsAsFile())
        return {};

    // With programs in /opt/app/bin, the unpacked folder is looked for inside bin, but the zip in
    // a folder next to it, such as /opt/app/resources.
    const auto package = programFolder.getParentDirectory().getChildFile (StreamDeckPluginNames::packageFolder)
                                                           .getChildFile (StreamDeckPluginNames::package);

    if (! package.existsAsFile())
        return "there is no package at " + package.getFullPathName();

    // A zip cut short has no readable directory, hence neither entry.
    juce::ZipFile zip (package);

    // Entries are looked up by their path inside the archive, with a forward slash on any system.
    // A negative index means not found, and the first entry missing is the one reported, the
    // manifest before the program.
    for (const auto& entry : { manifest, juce::String (pluginProgram) })
        if (zip.getIndexOfFileName (juce::String (StreamDeckPluginNames::pluginFolder) + "/" + entry) < 0)
            return "the package " + package.getFullPathName() + " is damaged: it holds no " + entry;

    return {};
}

void StreamDeckPluginOffer::start()
{
    // The thread keeps only a weak link: start-up is not held up by the file system, and a program closed
    // before the check ends drops its results.
    std::thread ([weakLink = std::weak_ptr<Link> (link), runCheck = check, folder = programFolder]
    {
        // runCheck and folder are copies taken when start() was called, so changing check or
        // programFolder afterwards does not affect this run. A packageProblem set by the check
        // itself is overwritten by the next line.
        auto found = runCheck();
        found.packageProblem = findPackageProblem (folder);

        // Locking the link keeps the Link alive, not the offer it points to. The pointer holds
        // because the offer is also destroyed on the message thread, so it cannot go between the
        // lock and the call; locking on the check's thread would lose that.
        juce::MessageManager::callAsync ([weakLink, found]
        {
            if (const auto strong = weakLink.lock())
                strong->offer->receiveResults (found);
        });
    }).detach();
}

void StreamDeckPluginOffer::receiveResults (const CheckResults& found)
{
    // Stored before the callback below, because isStreamDeckInstalled() reads these results when
    // the command states are asked for again.
    results = found;

    if (commandStatesChanged)
        commandStatesChanged();

    // An offer is made only when accepting it can install the plug-in.
    const auto offerable = [this] (const char* offer)
    {
        if (results.packageProblem.isEmpty())
            return true;

        juce::Logger::writeToLog (juce::String ("Stream Deck plugin ") + offer + " not offered: " + results.packageProblem);
        return false;
    };

    if (! results.applicationInstalled)
    {
        // Nothing to install into.
    }
    else if (! results.pluginInstalled)
    {
        // Suppression is tested first, so a user who has declined gets neither the prompt nor a
        // log line about a faulty package.
        if (! isInstallOfferSuppressed() && offerable ("install"))
            showStreamDeckInstallPrompt();
    }
    else if (! isStreamDeckPluginVersionCompatible (results.pluginVersion))
    {
        if (offerable ("update"))
            showStreamDeckUpdatePrompt();
    }

    // Reached on all paths, including those that showed no prompt.
    if (onCheckFinished)
        onCheckFinished();
}

void StreamDeckPluginOffer::launchInstaller()
{
    // Whatever came of it, the user is told: installed, what to do without a host, or why it failed.
    const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    alerts.showAlertWindow (result.title, result.message, { { "OKAY", true } }, juce::MessageBoxIconType::NoIcon,
                            mainWindow ? mainWindow() : nullptr, {});
}

bool StreamDeckPluginOffer::isInstallOfferSuppressed() const
{
    // Without an "AlertSuppression" section this loops over an invalid tree, which has no
    // children, and the answer is false. Unlike recordDecline, the query creates nothing in the
    // state.
    for (const auto& alert : stateTree.getChildWithName (alertSuppressionId))
        if (alert.hasType (alertId) && alert[nameId].toString() == suppressionName && (bool) alert[valueId])
            return true;

    return false;
}

void StreamDeckPluginOffer::recordDecline()
{
    auto suppression = stateTree.getOrCreateChildWithName (alertSuppressionId, nullptr);
    // An entry already there is reused, so declining again leaves one entry, and one whose value
    // was false is turned to true below. The null undo manager keeps the decline out of any undo
    // history.
    auto alert = suppression.getChildWithProperty (nameId, suppressionName);

    if (! alert.isValid())
    {
        alert = juce::ValueTree (alertId);
        alert.setProperty (nameId, suppressionName, nullptr);
        suppression.appendChild (alert, nullptr);
    }

    alert.setProperty (valueId, true, nullptr);
}

void StreamDeckPluginOffer::showPrompt (const juce::String& title, const juce::String& message, const juce::String& acceptText,
                                        std::function<void (StreamDeckPluginOffer&, int)> answer)
{
    shared::ui::AlertWindowManager::Request request;
    request.title = title;
    request.message = message;
    request.buttons = { { acceptText, true }, { "CANCEL", true } };
    request.associatedComponent = mainWindow ? mainWindow() : nullptr;
    // A value apart from 0 and 1 lets the answer functions tell a replaced prompt from a button.
    // Were it 0, another alert popping up would be stored as the user's decline.
    request.replacedResult = unansweredResult;
    // The alert manager is not owned here and may still hold this callback after the offer is
    // gone, hence the weak link instead of this.
    request.callback = [weakLink = std::weak_ptr<Link> (link), answer = std::move (answer)] (int result, juce::String)
    {
        if (const auto strong = weakLink.lock())
            answer (*strong->offer, result);
    };

    alerts.showAlertWindow (std::move (request));
}

void StreamDeckPluginOffer::showStreamDeckInstallPrompt()
{
    showPrompt ("INSTALL TAVRA STREAM DECK PLUGIN?",
                "An TAVRA Stream Deck plugin is available to install. Would you like to install it now?",
                "INSTALL PLUGIN",
                [] (StreamDeckPluginOffer& offer, int result)
                {
                    // 1 is the accept button and 0 is CANCEL. With -1, for a replaced prompt,
                    // neither branch runs and nothing is stored, so the offer can return at the
                    // next start.
                    if (result == 1)
                        offer.launchInstaller();
                    else if (result == 0)
                        offer.recordDecline();
                });
}

void StreamDeckPluginOffer::showStreamDeckUpdatePrompt()
{
    // Not suppressible: it returns at every start while the plug-in is too old.
    showPrompt ("STREAM DECK PLUGIN UPDATE REQUIRED",
                "Your current Stream Deck plugin is incompatible with this version of the TAVRA Control Software. "
                "Click below to update to the latest version.",
                "UPDATE PLUGIN",
                [] (StreamDeckPluginOffer& offer, int result)
                {
                    if (result == 1)
                        offer.launchInstaller();
                });
}
