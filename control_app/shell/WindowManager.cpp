/*
 * Owns the program's windows and ties them to the connected device, the saved state tree, the
 * theme and the application commands. A table of makers, keyed by window name, holds for each
 * secondary window a function that creates it and one that binds it to the device. openWindow
 * creates, registers and then binds; setDevice checks the firmware, reopens the windows marked
 * open and rebinds those already there. The windows' nodes are part of the state tree, so what a
 * window writes into its node is saved with it. The destructor therefore removes the windows
 * before the last save.
 */
#include "control_app/shell/WindowManager.h"
#include "control_app/shell/WindowPlacement.h"

#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/EqWindow.h"
#include "control_app/shell/MeterWindow.h"
#include "control_app/shell/MixerWindow.h"
#include "control_app/shell/ProductArtwork.h"
#include "control_app/shell/TeskClientApplication.h"
#include "platform/LocalFileReader.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/VersionComparison.h"

#include <utility>

namespace treeIds = shared::treeIds;
namespace ids = ApplicationCommandIds;

// The window names are keys of the maker and open-window tables and also the types of the windows'
// nodes in the saved state. After a change of name, the bounds saved under the old one would no
// longer be found.
const juce::Identifier WindowManager::mainWindowId { "MainWindow" };
const juce::Identifier WindowManager::meteringWindowId { "MeteringWindow" };
const juce::Identifier WindowManager::eqWindowId { "EqWindow" };
const juce::Identifier WindowManager::mixerWindowId { "MixerWindow" };
const juce::Identifier WindowManager::windowsSectionId { "Windows" };
const juce::Identifier WindowManager::alertSuppressionSectionId { "AlertSuppression" };
const juce::Identifier WindowManager::themeId { "theme" };

namespace
{
    const juce::Identifier minVersionId { "minVersion" };
    const juce::Identifier windowOpenId { "windowOpen" };
    const juce::Identifier windowXId { "windowX" }, windowYId { "windowY" },
                           windowWidthId { "windowWidth" }, windowHeightId { "windowHeight" };

    struct WindowKind
    {
        const char* id;
        int defaultWidth, defaultHeight;
    };

    // The ids must be spelled like the identifiers above: the nodes are created and stored under
    // these names, but looked up by the identifiers' text.
    const WindowKind windowKinds[] {
        { "MainWindow",     1260, 840 },
        { "MeteringWindow", 1000, 300 },
        { "EqWindow",        640, 800 },
        { "MixerWindow",     640, 800 }
    };

    struct CommandText
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        const char* category;
        int keyCode; // 0: no default key
    };

    // getCommandInfo finds the texts by id, so a command that is listed below but has no entry
    // here would be registered without a name or a key.
    const CommandText commandTexts[] {
        { ids::showMeteringWindow,      "Show Metering Window",            "Show Advanced Metering Window.",             "Gui",     'm' },
        { ids::showMixerWindow,         "Show Mixer Window",               "Show Mixer Window.",                         "Gui",     'x' },
        { ids::showAboutBox,            "About TAVRA",                     "Show About TAVRA Window.",                   "Gui",     0 },
        { ids::showEqWindow,            "Show EQ Window",                  "Show EQ Window.",                            "Gui",     'e' },
        { ids::importSoundIdProfile,    "Import SoundID Reference Profile", "Import SoundID Reference Profile.",         "Gui",     0 },
        { ids::importProfile,           "Import TAVRA Profile",            "Import TAVRA Profile.",                      "Gui",     0 },
        { ids::exportProfile,           "Export TAVRA Profile",            "Export the currently active TAVRA Profile.", "Gui",     0 },
        { ids::installStreamDeckPlugin, "Install Stream Deck Plugin",      "Install Stream Deck Plugin",                 "Utility", 0 },
        { ids::checkForFirmwareUpdate,  "Check for Firmware Update",       "Check for Firmware Update",                  "Utility", 0 },
        { ids::exitApplication,         "Exit",                            "Exit.",                                      "Gui",     0 }
    };

    // The EQ window's command is offered too, so that its key and the Window menu open it as the speaker
    // set-up does.
    const juce::CommandID listedCommands[] { ids::showMeteringWindow, ids::showMixerWindow, ids::showEqWindow, ids::importSoundIdProfile,
                                             ids::importProfile, ids::exportProfile, ids::installStreamDeckPlugin,
                                             ids::checkForFirmwareUpdate, ids::showAboutBox, ids::exitApplication };

    const CommandText* findCommand (juce::CommandID id)
    {
        for (auto& c : commandTexts)
            if (c.id == id)
                return &c;

        return nullptr;
    }

    // Null when there is no application or it is of another class, since the cast passes a null
    // pointer through.
    TeskClientApplication* getApplication()
    {
        return dynamic_cast<TeskClientApplication*> (juce::JUCEApplicationBase::getInstance());
    }
}

// The order of the body matters. The look and feel comes first because a window reads its
// background colour from the default one when it is built. The states come next, as they may
// switch the theme and hold the nodes that the windows and helpers are given. The main window
// follows, and the commands are registered once there is a window to show them for.
WindowManager::WindowManager (const juce::String& programName, shared::NetworkDeviceClient& deviceClient,
                              maronel::network::NetworkController& networkController, shared::MeterClient& meters,
                              juce::ApplicationCommandManager& commands)
    : commandManager (commands),
      controller (networkController),
      meterClient (meters),
      focusWindows { { 0, mainWindowId }, { 1, mixerWindowId } },
      sender (networkController, &deviceClient)
{
    // This only asks the application to quit. The windows may still be there when it returns, so
    // callers must not rely on the program being gone.
    requestQuit = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

    sendCommand = [this] (const juce::ValueTree& target, int commandId, const juce::var& payload)
    {
        return sender.sendPayload (target, commandId, payload);
    };

    // Each window kind is one entry; the kinds still to come are filled in as they land.
    makers[meteringWindowId.toString()] = {
        [] (const WindowSetup& setup) -> std::unique_ptr<UI::TeskWindow>
        {
            return std::make_unique<MeterWindow> (setup.meterClient, setup.state, setup.onClose);
        },
        [] (UI::TeskWindow& window, const juce::ValueTree& device, shared::ValueModelServicePtr)
        {
            // A device without a Meters node leaves the window open and unbound; a later
            // bindWindow call tries again.
            if (auto* meterWindow = dynamic_cast<MeterWindow*> (&window))
                if (auto meters = device.getChildWithName ("Meters"); meters.isValid())
                    meterWindow->setMeters (meters);
        } };
    makers[eqWindowId.toString()] = {
        [] (const WindowSetup& setup) -> std::unique_ptr<UI::TeskWindow>
        {
            // An empty result tells openWindow that there is nothing to show yet, so no window is
            // registered.
            if (! setup.device.getChildWithName (treeIds::State).isValid())
                return {};

            // The next opening starts from the main window's output again.
            return std::make_unique<EqWindow> (setup.state, &setup.commandManager, [state = setup.state, close = setup.onClose]() mutable
            {
                // Only a close through this callback forgets the selection.
                // closeWindowsOtherThanMain deletes the window without calling it, so the selected
                // output is still in the node when the next device opens the window again.
                state.removeProperty (EqWindow::outputSelectedId, nullptr);
                state.removeProperty (EqWindow::outputGroupSelectedId, nullptr);
                close();
            });
        },
        [this] (UI::TeskWindow& window, const juce::ValueTree& boundDevice, shared::ValueModelServicePtr valueModels)
        {
            auto* eqWindow = dynamic_cast<EqWindow*> (&window);
            const auto deviceState = boundDevice.getChildWithName (treeIds::State);

            if (eqWindow == nullptr || ! deviceState.isValid())
                return;

            // The EQ window's own selection wins, then the main window's, then 3. With 1 in the
            // main window's node and nothing in the EQ window's, output 1 is shown; with nothing
            // in either, output 3.
            const auto mainOutput = getWindowState (mainWindowId).getProperty (EqWindow::outputSelectedId, 3);
            const auto outputIndex = (int) eqWindow->getStateProperty (EqWindow::outputSelectedId, mainOutput);
            const auto outputZero = deviceState.getChildWithName (treeIds::Outputs).getChildWithProperty (treeIds::index, 0);
            eqWindow->setDevice (deviceState, outputZero, outputIndex, std::move (valueModels));
        } };
    makers[mixerWindowId.toString()] = {
        [] (const WindowSetup& setup) -> std::unique_ptr<UI::TeskWindow>
        {
            // The same flag makes the command inactive, but a focus request from the device or a
            // window marked open can still lead here without a mixer.
            if (! setup.hasMixer)
                return {};

            return std::make_unique<MixerWindow> (setup.state, setup.onClose, setup.commandManager, setup.meterClient);
        },
        [] (UI::TeskWindow& window, const juce::ValueTree& boundDevice, shared::ValueModelServicePtr valueModels)
        {
            auto* mixerWindow = dynamic_cast<MixerWindow*> (&window);
            const auto deviceState = boundDevice.getChildWithName (treeIds::State);

            if (mixerWindow == nullptr || ! deviceState.isValid())
                return;

            // Mixer, outputs and master input are bound one by one, so a device that lacks one of
            // them still gets the others.
            if (const auto mixer = deviceState.getChildWithName (treeIds::Mixer); mixer.isValid())
                mixerWindow->setMixer (mixer, deviceState.getChildWithName (treeIds::Inputs), valueModels);

            if (const auto outputs = deviceState.getChildWithName (treeIds::Outputs); outputs.isValid())
                mixerWindow->setOutputs (outputs, valueModels);

            if (const auto masterInput = deviceState.getChildWithName (treeIds::RoomCorrection).getChildWithName (treeIds::MasterInput); masterInput.isValid())
                mixerWindow->setMasterInput (masterInput, valueModels);
        } };

    // Starts dark; loadWindowStates changes to light when the saved theme asks for it.
    setLookAndFeel (false);
    loadWindowStates();

    // Looks the window up at each call instead of keeping a pointer: the helpers below are built
    // before the main window is registered, and until then the result is null.
    const auto mainWindow = [this]() -> juce::Component* { return getOpenWindow (mainWindowId); };
    streamDeckOffer = std::make_unique<StreamDeckPluginOffer> (*alerts, stateTree, mainWindow,
                                                               [this] { commandManager.commandStatusChanged(); });
    streamDeckOffer->start();

    soundIdNotices = std::make_unique<SoundIdNoticeDialogues> (*alerts, controller, mainWindow);
    soundIdNotices->setMainWindowState (getWindowState (mainWindowId));

    // The main window is built here and has no maker, so openWindow can bring it to the front but
    // cannot create it again.
    auto main = std::make_unique<UI::MainWindow> (programName, deviceClient, controller, meterClient, getWindowState (mainWindowId),
                                                  [this] { closeWindow (mainWindowId); }, &commandManager);
    main->getMainContent().setThemeToggleCallback ([this] { toggleTheme(); });
    registerWindow (std::move (main));

    juce::Desktop::getInstance().addFocusChangeListener (this);
    commandManager.registerAllCommandsForTarget (this);

    // From here on every change is a user's: what the start itself filled in is saved with the first one.
    stateSaver = std::make_unique<StateSectionSaver> (stateTree, juce::Array<juce::Identifier> { windowsSectionId, alertSuppressionSectionId });
}

WindowManager::~WindowManager()
{
    // Focus changes and the device's focus parameter both call back into this object, so both are
    // cut off before anything they use is taken down.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    focusWindowListener.reset();

    // The alerts, with whatever shows them, before the windows they are centred on.
    soundIdChooser.reset();
    // The notices and the Stream Deck offer were given a reference to the alerts, so they have to
    // go before the alerts do.
    soundIdNotices.reset();
    streamDeckOffer.reset();
    alerts.reset();

    // Each window writes its last bounds into its node as it goes.
    openWindows.clear();

    auto windows = stateTree.getChildWithName (windowsSectionId);
    // Written while the look and feel still exists: without one, isLightTheme answers false and a
    // light theme would be saved as dark.
    windows.setProperty (themeId, isLightTheme() ? "light" : "dark", nullptr);

    // Saved only now, so that the last bounds and the theme written just above are included.
    if (stateSaver != nullptr)
        stateSaver->saveNow();

    stateSaver.reset();
    // The default is still our look and feel, which is deleted with the members after this body,
    // so JUCE is put back on its own first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
bool WindowManager::isLightThemeName (const juce::String& theme)
{
    // Anything but "light", in whatever case, counts as dark, including an empty or unknown name.
    return theme.equalsIgnoreCase ("light");
}

std::optional<juce::Point<int>> WindowManager::getDefaultSize (const juce::Identifier& id)
{
    for (auto& kind : windowKinds)
        if (id.toString() == kind.id)
            return juce::Point<int> (kind.defaultWidth, kind.defaultHeight);

    return std::nullopt;
}

// The tree is passed by value, but copies of a ValueTree refer to the same node, so the defaults
// land in the caller's state.
void WindowManager::fillWindowDefaults (juce::ValueTree windows, juce::Rectangle<int> display)
{
    for (auto& kind : windowKinds)
    {
        auto node = windows.getOrCreateChildWithName (kind.id, nullptr);

        // The width stands for the whole set: a node that has one keeps its saved bounds
        // untouched, and a node without one gets all four values anew.
        if (node.hasProperty (windowWidthId))
            continue;

        const auto bounds = UI::WindowPlacement::centreOn (display, { kind.defaultWidth, kind.defaultHeight });

        node.setProperty (windowWidthId, bounds.getWidth(), nullptr)
            .setProperty (windowHeightId, bounds.getHeight(), nullptr)
            .setProperty (windowXId, bounds.getX(), nullptr)
            .setProperty (windowYId, bounds.getY(), nullptr);
    }
}

void WindowManager::loadWindowStates()
{
    stateTree = shared::loadStateTree();

    // With no usable saved state the program starts from an empty tree, which the following steps
    // fill.
    if (! stateTree.isValid())
        stateTree = juce::ValueTree ("Tavra");

    auto windows = stateTree.getOrCreateChildWithName (windowsSectionId, nullptr);

    // Switches only if the saved theme differs from the current one. With "light" saved, true
    // differs from the dark start's false and the light look and feel is set; a missing property
    // reads as "Dark" and changes nothing.
    if (isLightThemeName (windows.getProperty (themeId, "Dark").toString()) != isLightTheme())
        setLookAndFeel (! isLightTheme());

    // Stays empty when there is no primary display; the defaults are then placed from an empty
    // rectangle.
    juce::Rectangle<int> mainDisplay;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        mainDisplay = display->totalArea;

    fillWindowDefaults (windows, mainDisplay);

    // The map holds references to the nodes in the tree, not copies of their contents, so a window
    // that is handed one writes straight into the state to be saved.
    for (auto& kind : windowKinds)
        windowStates[kind.id] = windows.getChildWithName (kind.id);
}

juce::ValueTree WindowManager::getWindowState (const juce::Identifier& id) const
{
    const auto found = windowStates.find (id.toString());
    return found != windowStates.end() ? found->second : juce::ValueTree();
}

//==============================================================================
void WindowManager::setLookAndFeel (bool light)
{
    std::unique_ptr<shared::ui::TeskLookAndFeel> next;

    if (light)
        next = std::make_unique<shared::ui::TeskLightLookAndFeel>();
    else
        next = std::make_unique<shared::ui::TeskDarkLookAndFeel>();

    // The old one goes only after every component has been told about the new one.
    juce::LookAndFeel::setDefaultLookAndFeel (next.get());
    // The local pointer now owns the old look and feel and deletes it on return. Until this swap
    // isLightTheme still answers for the old theme, even while components are being told of the
    // new one.
    std::swap (lookAndFeel, next);
}

bool WindowManager::isLightTheme() const
{
    return lookAndFeel != nullptr && lookAndFeel->isLightTheme();
}

void WindowManager::toggleTheme()
{
    // The change comes first, because the value stored next is read back from the new look and
    // feel.
    setLookAndFeel (! isLightTheme());
    stateTree.getChildWithName (windowsSectionId).setProperty (themeId, isLightTheme() ? "light" : "dark", nullptr);
}

//==============================================================================
void WindowManager::setWindowMaker (const juce::Identifier& id, WindowMaker maker)
{
    // Replaces an entry already there for this id. A window that is open stays as it is; the new
    // maker's create function is used at the next opening.
    makers[id.toString()] = std::move (maker);
}

// The device, service and mixer flag are those of this moment, so setDevice has to store the new
// ones before it opens a window. The close callback keeps its own copy of the id.
WindowManager::WindowSetup WindowManager::makeSetup (const juce::Identifier& id)
{
    return { *this, getWindowState (id), [this, id] { closeWindow (id); }, commandManager, meterClient,
             device, service, deviceHasMixer };
}

void WindowManager::openWindow (const juce::Identifier& id)
{
    if (auto* open = getOpenWindow (id))
    {
        open->toFront (true);
        return;
    }

    const auto maker = makers.find (id.toString());

    if (maker == makers.end() || ! maker->second.make)
        return;

    // Registered before it is bound, because bindWindow finds the window through the table of open
    // windows. A maker that returns nothing leaves everything unchanged.
    if (auto window = maker->second.make (makeSetup (id)))
    {
        registerWindow (std::move (window));
        bindWindow (id);
    }
}

// The id is taken by value: the caller's may be the one held in the window's close callback, which
// goes with the window, and it is compared again after that.
void WindowManager::closeWindow (juce::Identifier id)
{
    if (id != mainWindowId)
    {
        const auto found = openWindows.find (id.toString());

        if (found != openWindows.end())
        {
            // Out of the map before it goes, so nothing it does while going finds it open.
            auto window = std::move (found->second);
            openWindows.erase (found);
            window.reset();
        }
    }

    // The main window is not deleted here; closing it asks for the quit, and the destructor
    // removes it. The second test covers a close that leaves no window open.
    if (id == mainWindowId || openWindows.empty())
        requestQuit();
}

void WindowManager::registerWindow (std::unique_ptr<UI::TeskWindow> window)
{
    if (window == nullptr)
        return;

    window->setNextCommandTarget (this);
    const auto id = window->getState().getType().toString();
    // Keeps a window already registered under this name alive until the function returns. By then
    // the table holds the new one, so a lookup made while the old one goes finds its successor.
    auto previous = std::move (openWindows[id]);
    openWindows[id] = std::move (window);
}

juce::DocumentWindow* WindowManager::getOpenWindow (const juce::Identifier& id) const
{
    const auto found = openWindows.find (id.toString());
    return found != openWindows.end() ? found->second.get() : nullptr;
}

ScalingWatcher* WindowManager::getMainWindowScalingWatcher()
{
    if (auto* main = dynamic_cast<UI::TeskWindow*> (getOpenWindow (mainWindowId)))
        return &main->getScalingWatcher();

    return nullptr;
}

// Does nothing unless the window is open, a device is set and the kind has a bind function, so it
// can be called for a window that may not be there.
void WindowManager::bindWindow (const juce::Identifier& id)
{
    const auto maker = makers.find (id.toString());
    auto* window = dynamic_cast<UI::TeskWindow*> (getOpenWindow (id));

    if (window != nullptr && device.isValid() && maker != makers.end() && maker->second.bind)
        maker->second.bind (*window, device, service);
}

void WindowManager::bindMeteringWindow()
{
    bindWindow (meteringWindowId);
}

void WindowManager::bindMixerWindow()
{
    bindWindow (mixerWindowId);
}

void WindowManager::closeWindowsOtherThanMain()
{
    // Deleted without their close callback: they stay marked open for the next device.
    for (auto it = openWindows.begin(); it != openWindows.end();)
    {
        if (it->first == mainWindowId.toString())
        {
            ++it;
            continue;
        }

        // Taken out of the table before it is deleted, as in closeWindow, and the iterator already
        // points to the next entry by then.
        auto window = std::move (it->second);
        it = openWindows.erase (it);
        window.reset();
    }
}

//==============================================================================
void WindowManager::setDevice (const juce::ValueTree& newDevice, shared::ValueModelServicePtr newService)
{
    // An invalid tree means that the device went and is let through. A valid tree of another type
    // is ignored, and the current device stays.
    if (newDevice.isValid() && ! newDevice.hasType (treeIds::Device))
        return;

    // The firmware alert is about the device it was shown for: it goes when that device (or its server) goes.
    if (newDevice != device)
        closeFirmwareAlert();

    device = newDevice;
    service = std::move (newService);
    // A missing child gives an invalid tree, and asking that for a child gives another, so the
    // chain also works without a device and ends in false.
    deviceHasMixer = device.getChildWithName (treeIds::State).getChildWithName (treeIds::Mixer).isValid();

    if (device.isValid())
    {
        // Until both versions are known, nothing is opened or bound. The device is stored already,
        // so commands and windows opened by hand do use it.
        if (! device.hasProperty (treeIds::version) || ! device.hasProperty (minVersionId))
            return;

        if (! checkFirmware())
            return;

        // openWindow binds a window it creates but only brings to the front one that is already
        // open. That is why the calls at the end of this method bind the windows once more.
        for (const auto& window : stateTree.getChildWithName (windowsSectionId))
            if ((bool) window.getProperty (windowOpenId, false))
                openWindow (window.getType());
    }
    else
    {
        closeWindowsOtherThanMain();
    }

    // Reached without a device too: the main window and the notices are handed the invalid tree,
    // so they learn that the device went.
    if (auto* main = dynamic_cast<UI::MainWindow*> (getOpenWindow (mainWindowId)))
        main->setDevice (device, service);

    soundIdNotices->setDevice (device, service);

    watchFocusWindowParameter();
    bindMeteringWindow();
    bindMixerWindow();

    // An open EQ window follows a device that replaced the bound one, as the other windows do.
    bindWindow (eqWindowId);
}

bool WindowManager::checkFirmware()
{
    // True lets setDevice go on. False ends it before a window is opened or bound, leaving only
    // the alert.
    if (shared::isVersionAtLeast (device[treeIds::version].toString(), device[minVersionId].toString()))
        return true;

    juce::Logger::writeToLog ("Firmware " + device[treeIds::version].toString() + " is below "
                              + device[minVersionId].toString());

    // The same device reported again keeps the one alert.
    if (firmwareAlertAsks != nullptr && *firmwareAlertAsks)
        return false;

    // The quit waits for the answer: quitting at once would take the alert away before it is read.
    firmwareAlertAsks = std::make_shared<bool> (true);
    // The flag is true while the alert waits for its answer. The callback holds its own share of
    // it, so each alert keeps its own flag even after a later alert has put a new one in the
    // member.
    firmwareAlert = alerts->showAlertWindow ("Firmware Update Required", "TAVRA requires a firmware update to operate correctly.",
                                             { { "OKAY", true } }, juce::MessageBoxIconType::WarningIcon, nullptr,
                                             [this, asks = firmwareAlertAsks] (int, juce::String)
                                             {
                                                 // Whoever sets the flag to false first decides. If
                                                 // closeFirmwareAlert did, the exchange returns false
                                                 // here and the program keeps running; if the user
                                                 // answered, it returns true and the quit follows.
                                                 if (! std::exchange (*asks, false))
                                                     return;

                                                 juce::Logger::writeToLog ("exit dialogue!");
                                                 requestQuit();
                                             });
    return false;
}

void WindowManager::closeFirmwareAlert()
{
    // The flag is cleared before the alert is dismissed, so a callback run by the dismissal cannot
    // ask for a quit. With no alert, or one already answered, there is nothing to dismiss.
    if (firmwareAlertAsks == nullptr || ! std::exchange (*firmwareAlertAsks, false))
        return;

    juce::Logger::writeToLog ("Firmware alert closed: its device went");
    alerts->dismissAlertWindow (firmwareAlert);
}

void WindowManager::watchFocusWindowParameter()
{
    const auto parameter = shared::tree::findParameter (device.getChildWithName (treeIds::State).getChildWithName (treeIds::ApplicationSync),
                                                        "curFocusWindow", shared::tree::Match::last);

    if (! parameter.isValid())
        return;

    // The device chooses the window by number: 0 brings up the main window and 1 the mixer window,
    // while a number without an entry, such as 2, is ignored.
    focusWindowListener = std::make_unique<shared::PropertyListener> (parameter, treeIds::value, [this] (const juce::var& value)
    {
        const auto found = focusWindows.find ((int) value);

        if (found != focusWindows.end())
            openWindow (found->second);
    }, true);
}

//==============================================================================
void WindowManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (listedCommands, (int) std::size (listedCommands));
}

bool WindowManager::isFocusedAndShowing (const juce::Identifier& id) const
{
    auto* window = getOpenWindow (id);
    // Focus on a component inside the window counts too, since true includes the children.
    return window != nullptr && window->isShowing() && window->hasKeyboardFocus (true);
}

void WindowManager::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    const auto* text = findCommand (commandId);

    if (text == nullptr)
        return;

    result.setInfo (text->name, text->description, text->category, 0);

    // The entry for the metering window, 'm', becomes Ctrl+Shift+M; an entry with 0 gets no
    // default key.
    if (text->keyCode != 0)
        result.addDefaultKeypress (text->keyCode, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    // A window's command is inactive while that window has the focus, as there would be nothing to
    // show. The mixer and EQ cases also test what their makers need, so the command is not offered
    // when no window could be created.
    switch (commandId)
    {
        case ids::showMeteringWindow:        result.setActive (! isFocusedAndShowing (meteringWindowId)); break;
        case ids::showMixerWindow:           result.setActive (deviceHasMixer && ! isFocusedAndShowing (mixerWindowId)); break;
        case ids::showEqWindow:              result.setActive (device.getChildWithName (treeIds::State).isValid() && ! isFocusedAndShowing (eqWindowId)); break;
        case ids::installStreamDeckPlugin:   result.setActive (true); break;   // without a host it says what to do
        default:                        result.setActive (true); break;
    }
}

bool WindowManager::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case ids::showMeteringWindow:        openWindow (meteringWindowId); return true;
        case ids::showMixerWindow:           openWindow (mixerWindowId); return true;
        case ids::showEqWindow:              openWindow (eqWindowId); return true;
        case ids::showAboutBox:              showAboutBox(); return true;
        case ids::importSoundIdProfile:      chooseSoundIdProfile(); return true;
        case ids::installStreamDeckPlugin:   streamDeckOffer->launchInstaller(); return true;
        case ids::checkForFirmwareUpdate:    requestFirmwareUpdate(); return true;
        // Takes the same path as the main window's close button, so both end in one quit request.
        case ids::exitApplication:           closeWindow (mainWindowId); return true;

        case ids::importProfile:
            // Without the expected application class nothing is imported, but the command still
            // counts as handled.
            if (auto* app = getApplication())
                app->importProfile ({});
            return true;

        case ids::exportProfile:
            if (auto* app = getApplication())
                app->exportProfile (-1, {});
            return true;

        default:
            return false;
    }
}

void WindowManager::globalFocusChanged (juce::Component* focusedComponent)
{
    // Whether the window commands are active depends on the focus, so menus and buttons must ask
    // again after it moves. A null component means that nothing has the focus now, and the last
    // state is kept.
    if (focusedComponent != nullptr)
        commandManager.commandStatusChanged();
}

//==============================================================================
void WindowManager::showAboutBox()
{
    const auto year = juce::Time::getCurrentTime().getYear();
    // The component is owned here and the alert gets only a plain pointer, so it must live as long
    // as the alert shows it. The destructor takes the alerts down in its body, before this member
    // goes.
    aboutBox = std::make_unique<AboutComponent> ("ABOUT", AboutComponent::composeText (TeskClientApplication::applicationVersion, device, year),
                                                 ProductArtwork::wordmark);
    aboutBox->setSize (450, 220);
    alerts->showAlertWindow ({}, {}, { { "CLOSE", true } }, juce::MessageBoxIconType::NoIcon, getOpenWindow (mainWindowId),
                            [] (int, juce::String) {}, {}, aboutBox.get());
}

void WindowManager::chooseSoundIdProfile()
{
    soundIdChooser = std::make_unique<juce::FileChooser> ("Please select the profile you want to load...",
                                                          juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                          "*.bin", true);

    // The call returns at once and the result comes later, so the chooser has to be a member: a
    // local one would be gone before the user had picked a file.
    soundIdChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [this] (const juce::FileChooser& chooser)
    {
        // A failure here must not reach the message loop.
        try
        {
            importSoundIdProfile (chooser.getResult());
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog (juce::String ("SoundID profile not imported: ") + e.what());
        }
    });
}

void WindowManager::importSoundIdProfile (const juce::File& file)
{
    // Cancelled: nothing was asked for.
    if (file == juce::File())
        return;

    // Logs the reason and shows it to the user. It uses the file by reference, so it may only be
    // called while this method runs.
    const auto refuse = [this, &file] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("SoundID profile not imported: " + file.getFullPathName() + ": " + reason);
        alerts->showAlertWindow ("Import Error", "The file " + file.getFullPathName() + " cannot be imported: " + reason + ".",
                                 { { "OKAY", true } }, juce::MessageBoxIconType::WarningIcon, getOpenWindow (mainWindowId), nullptr);
    };

    if (! DeviceCommandSender::findServerNode (device).isValid())
        return refuse ("no TAVRA is connected to take it");

    const auto limit = DeviceCommandSender::getLargestBlockArgument();

    // A file of exactly the limit passes. A missing file has size 0 and passes as well, to be
    // refused by the existence test below.
    if (file.getSize() > limit)
        return refuse ("it is too large: a SoundID Reference profile can have at most " + juce::String (limit)
                       + " bytes (" + juce::File::descriptionOfSizeInBytes (limit) + ")");

    juce::MemoryBlock data;

    // An empty text means that the bytes are in data; anything else is the reason for the refusal.
    // The limit is given to the read as well, since the file can change after its size was
    // checked.
    if (const auto problem = ! file.exists() ? juce::String ("there is no such file")
                                             : tavra::platform::readLocalRegularFile (file, limit, data);
        problem.isNotEmpty())
        return refuse (problem);

    // The file's bytes themselves: a server that reads the payload as the file takes anything else for an empty one.
    sendCommand (device, shared::CommandManager::importSoundIdProfile, juce::var (std::move (data)));
}

void WindowManager::requestFirmwareUpdate()
{
    // Only the device's own server: another server would take the key for one of its own devices.
    if (device.isValid())
        sendCommand (device, shared::CommandManager::launchDfu, juce::var());

    // Asked for in either case, after the command if there is a device and directly if there is
    // none.
    requestQuit();
}

//==============================================================================
void WindowManager::onMeasurementRequest (maronel::network::INode&, int questionToken)
{
    // The network callbacks from here on only pass their arguments to the notices, which exist
    // from the constructor until the destructor resets them. The node that called is not passed
    // on.
    soundIdNotices->onMeasurementRequest (questionToken);
}

void WindowManager::onImportProfileRequest (maronel::network::INode&, const juce::String& profileName, int questionToken)
{
    soundIdNotices->onImportProfileRequest (profileName, questionToken);
}

void WindowManager::onImportStatus (maronel::network::INode&, const juce::String& statusText)
{
    soundIdNotices->onImportStatus (statusText);
}

void WindowManager::onConnectedDevices (maronel::network::INode&)
{
    soundIdNotices->onConnectedDevices();
}

// The text that comes with the abort is dropped; the notices are told only that it happened.
void WindowManager::onExportAborted (maronel::network::INode&, const juce::String&)
{
    soundIdNotices->onExportAborted();
}
