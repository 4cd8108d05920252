/*
 * Lays out the main window's panels, binds them to one device at a time and slides the set-up
 * panel in and out. setDevice splits the device's tree into branches for the panels and makes the
 * command callback that belongs to this binding. layOut places the fixed panels at once but only
 * works out targets for the room and set-up panels; resized applies these directly, while
 * runModeAnimation moves the panels towards them. layoutMode decides the targets, the hidden flag
 * and the focus order.
 */
#include "control_app/shell/ContentPanel.h"

#include "control_app/panels/meters/FindMeterSet.h"
#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/TeskClientApplication.h"
#include "control_app/shell/TeskWindow.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

namespace
{
    const juce::Identifier profilesId ("Profiles"), commandsId ("CMDs");

    // Null when the running application is of another class or there is none, so callers test the
    // result before use.
    TeskClientApplication* applicationOf()
    {
        return dynamic_cast<TeskClientApplication*> (juce::JUCEApplicationBase::getInstance());
    }

    constexpr int defaultWidth = 1260, defaultHeight = 840;
    // Between the limits the left column is the width divided by 5.8: 1400 gives 241. Up to about
    // 1287 it stays at 222, from about 1526 on at 263.
    constexpr double leftColumnDivisor = 5.8, minimumLeftColumn = 222.0, maximumLeftColumn = 263.0;
    constexpr int maximumTopHeight = 275;
    constexpr double topHeightShare = 0.295;
    constexpr int groupsHeight = 185, roomyLeftRest = 430, profilesShareOfShortRest = 245;
    constexpr int minimumMasterWidth = 416;
    constexpr double masterShare = 0.4;

    const juce::Identifier renderersId { "Renderers" };

    /** The main window's command routing, for the set-up panel's EQ editor; none without a window. */
    EqPanel::CommandHost commandHostOf (UI::TeskWindow* window)
    {
        if (window == nullptr)
            return {};

        return { window->getCommandManager(),
                 [window] (juce::CommandID id, juce::ApplicationCommandTarget* target) { window->setCommandTarget (id, target); } };
    }

    /** The arguments a payload stands for: an array as it is, void as none, anything else as the one. */
    juce::Array<juce::var> argumentsOf (const juce::var& payload)
    {
        // An array [3, 0.5] gives two arguments, a plain 7 gives one; a single argument that is
        // itself an array must come wrapped in another.
        if (const auto* array = payload.getArray())
            return *array;

        if (payload.isVoid())
            return {};

        return { payload };
    }
}

ContentPanel::ContentPanel (shared::NetworkDeviceClient& deviceClient, maronel::network::NetworkController& networkController,
                            shared::MeterClient& client, const juce::ValueTree& windowState, UI::TeskWindow* window)
    : controller (networkController),
      mirrors (deviceClient),
      meterClient (client),
      meterBridge (client, false),
      profilesPanel (windowState),
      roomPanel (windowState, true, -1, -1),
      setupPanel (windowState, commandHostOf (window))
{
    setComponentID ("ContentPanel");

    profilesPanel.onImportProfile = []
    {
        if (auto* application = applicationOf())
            application->importProfile ({});
    };

    profilesPanel.onExportProfile = [] (int slot, const juce::String& name)
    {
        if (auto* application = applicationOf())
            application->exportProfile (slot, name);
    };

    sendCommand = [this] (const juce::ValueTree& device, int commandId, const juce::Array<juce::var>& arguments)
    {
        return DeviceCommandSender (controller, &mirrors).send (device, commandId, arguments);
    };

    if (window != nullptr)
    {
        roomPanel.setScalingWatcher (&window->getScalingWatcher());

        meterBridge.onOpenMeteringWindow = [window]
        {
            if (auto* commands = window->getCommandManager())
                commands->invokeDirectly (ApplicationCommandIds::showMeteringWindow, true);
        };

        // Along the window's own command chain, which ends at the window manager, whatever has the focus.
        setupPanel.onOpenEqWindow = [window]
        {
            window->invoke (juce::ApplicationCommandTarget::InvocationInfo (ApplicationCommandIds::showEqWindow), false);
        };
    }

    // The callback has to be callable before the first binding: an empty std::function would
    // throw, this one returns false.
    profileCommandCallback = makeProfileCommandCallback ({});
    setSetupPanelHidden (true);

    for (auto* panel : { (juce::Component*) &monitorPanel, (juce::Component*) &masterPanel, (juce::Component*) &meterBridge,
                         (juce::Component*) &profilesPanel, (juce::Component*) &groupsPanel, (juce::Component*) &roomPanel, (juce::Component*) &setupPanel })
        addAndMakeVisible (panel);

    setSize (defaultWidth, defaultHeight);
    updateFocusOrder();
}

ContentPanel::~ContentPanel()
{
    animator.cancelAllAnimations (false);
}

void ContentPanel::setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr newService)
{
    // The old clipboard goes only once the groups panel holds the new one.
    auto previousClipboard = std::move (clipboard);
    clipboard = std::make_unique<EqClipboard>();
    service = newService;

    // A lookup in an invalid tree gives another invalid tree, so with no device the same lines run
    // and pass invalid branches on.
    const auto meters = device.getChildWithName (ids::Meters);
    const auto state = device.getChildWithName (ids::State);
    const auto outputs = state.getChildWithName (ids::Outputs);
    const auto roomCorrection = state.getChildWithName (ids::RoomCorrection);

    meterBridge.setMeters (meters);
    monitorPanel.setRouters (state.getChildWithName (ids::Routers), service);

    if (auto* application = applicationOf(); application != nullptr && application->getWindowManager() != nullptr)
        profilesPanel.setWindowAlerts (&application->getWindowManager()->getAlertWindowManager());
    setupPanel.setDevice (state, service, clipboard.get());

    roomPanel.onOutputSelected = [this] (int index, int groupIndex)
    {
        // The output index counts from 1 and the meters from 0: index 1 highlights meter 0.
        meterBridge.highlightMeter (index - 1, speakerGroups::getColour (groupIndex));
    };
    roomPanel.setOutputs (outputs, service);

    groupsPanel.setModel (roomCorrection, outputs, service, clipboard.get());
    masterPanel.setOutputs (outputs, roomCorrection.getChildWithName (ids::MasterInput), service);
    profileCommandCallback = makeProfileCommandCallback (device);

    // The profiles panel gets its own copy of the callback, so its commands stay with this device
    // until it is bound again or cleared.
    if (state.isValid())
        profilesPanel.setProfiles (state.getChildWithName (profilesId), device.getChildWithName (commandsId), service,
                                   [send = profileCommandCallback] (int commandId, const juce::var& value) { send (commandId, value); });
    else
        profilesPanel.clear();

    meterBridge.setRenderers (state.getChildWithName (renderersId), service);

    shared::MeterGroupInfo post;
    juce::int64 nodeUid = 0;
    int deviceKey = 0;

    if (findMeterSet (meters, post, nodeUid, deviceKey, MeterBridge::post))
        roomPanel.createOutputWaves (post, nodeUid, deviceKey, meterClient);
}

ContentPanel::ProfileCommandCallback ContentPanel::makeProfileCommandCallback (const juce::ValueTree& device)
{
    // The device of this binding: a command never reaches a device bound later, nor one that is gone.
    return [this, device] (int commandId, const juce::var& payload)
    {
        // sendCommand is read at call time, so replacing it also changes callbacks already handed
        // out. An invalid device, an unset sender or a failed send gives false.
        return device.isValid() && sendCommand != nullptr && sendCommand (device, commandId, argumentsOf (payload));
    };
}

void ContentPanel::setLayoutMode (int mode)
{
    // Repeating the current mode starts no new slide but still renews the focus order. A value
    // other than setupLayout is laid out as the normal view.
    if (mode != layoutMode)
    {
        layoutMode = mode;
        roomPanel.setSetupMode (layoutMode == setupLayout);
        runModeAnimation();
    }

    updateFocusOrder();
}

void ContentPanel::runModeAnimation()
{
    // Cancelling with false stops the panels where they are, so a switch made halfway goes on from
    // there without a jump. layOut has to run before the animations, since it sets the targets
    // they move to.
    animator.cancelAllAnimations (false);
    layOut();

    animator.animateComponent (&roomPanel, roomTarget, 1.0f, modeAnimationMs, false, 0.0, 0.0);
    animator.animateComponent (&setupPanel, setupTarget, 1.0f, modeAnimationMs, false, 0.0, 0.0);

    // Takes effect at the start of the slide, not its end: an outgoing set-up panel counts as
    // hidden while it can still be seen.
    setSetupPanelHidden (layoutMode != setupLayout);
}

void ContentPanel::setSetupPanelHidden (bool shouldBeHidden)
{
    setupPanelHidden = shouldBeHidden;
    setupPanel.setHidden (shouldBeHidden);
}

void ContentPanel::updateFocusOrder()
{
    monitorPanel.setExplicitFocusOrder (1);
    masterPanel.setExplicitFocusOrder (2);
    meterBridge.setExplicitFocusOrder (3);
    profilesPanel.setExplicitFocusOrder (4);
    roomPanel.setExplicitFocusOrder (5);

    if (layoutMode == setupLayout)
    {
        setupPanel.setExplicitFocusOrder (6);
        groupsPanel.setExplicitFocusOrder (7);
    }
    else
    {
        groupsPanel.setExplicitFocusOrder (6);
    }
}

void ContentPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void ContentPanel::resized()
{
    // The room panel stands for both, as the two slides start together and last equally long. A
    // running slide would override bounds set here, so it is started again from the present
    // positions towards the new targets.
    if (animator.isAnimating (&roomPanel))
    {
        runModeAnimation();
        return;
    }

    layOut();
    roomPanel.setBounds (roomTarget);
    setupPanel.setBounds (setupTarget);
}

void ContentPanel::layOut()
{
    auto area = getLocalBounds();
    const auto width = area.getWidth(), height = area.getHeight();

    const auto leftWidth = juce::jmin (width, (int) juce::jlimit (minimumLeftColumn, maximumLeftColumn, width / leftColumnDivisor));
    const auto topHeight = juce::jmin (maximumTopHeight, juce::roundToInt (height * topHeightShare));

    auto left = area.removeFromLeft (leftWidth);
    monitorPanel.setBounds (left.removeFromTop (juce::jmin (left.getHeight(), topHeight)));

    const auto rest = left.getHeight();
    // The groups panel gives way first in a short column: with 400 left it gets 155 and profiles
    // keeps 245. Below 245 the limit stops it at 0. At 430 both rules give 185, so the height does
    // not jump.
    const auto groups = juce::jlimit (0, rest, rest >= roomyLeftRest ? groupsHeight : rest - profilesShareOfShortRest);
    groupsPanel.setBounds (left.removeFromBottom (groups));
    profilesPanel.setBounds (left);

    auto strip = area.removeFromTop (juce::jmin (area.getHeight(), topHeight));
    // At 1260 wide the strip is 1038 and 40 % of it 415, so the minimum of 416 applies and the
    // meter bridge gets 622. The outer jmin holds the minimum within a narrower strip.
    const auto masterWidth = juce::jmin (strip.getWidth(), juce::jmax (minimumMasterWidth, (int) (strip.getWidth() * masterShare)));
    masterPanel.setBounds (strip.removeFromLeft (masterWidth));
    meterBridge.setBounds (strip);

    if (layoutMode == setupLayout)
    {
        // Uses the width just given to the master panel, so it must come after that panel's
        // setBounds; the set-up panel then lines up below the meter bridge.
        roomTarget = area.removeFromLeft (juce::jmin (masterPanel.getWidth(), area.getWidth()));
        setupTarget = area;
    }
    else
    {
        roomTarget = area;
        // The size of the room area, but starting at the window's right edge, so the set-up panel
        // lies out of sight and slides in from there.
        setupTarget = area.withX (width);
    }
}
