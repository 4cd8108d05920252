/*
 * Lays out the main window's views and decides which of them shows. setDevice works out whether
 * the given tree counts as a bound device, then binds or clears the panels, and the SYSTEM and
 * SETUP handlers consult that flag before they turn anything on. The handlers set toggle states
 * without notification, so none triggers another, record in systemPanelShown where the system
 * panel belongs, and call slide to move it there. The system panel is made on demand and bound
 * through bindSystemPanel, while the other panels live as long as this component.
 */
#include "control_app/shell/MainComponent.h"

#include "control_app/panels/meters/FindMeterSet.h"
#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/system/SystemPanel.h"
#include "control_app/shell/TeskClientApplication.h"
#include "control_app/shell/TeskWindow.h"
#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

namespace
{
    // Used in the initialiser list, where the main window may be null; the control bar then gets a
    // null command manager.
    juce::ApplicationCommandManager* commandManagerOf (UI::TeskWindow* window)
    {
        return window != nullptr ? window->getCommandManager() : nullptr;
    }

    void importIntoApplication (const juce::File& file)
    {
        if (auto* application = dynamic_cast<TeskClientApplication*> (juce::JUCEApplicationBase::getInstance()))
            application->importProfile (file);
    }

    /** The program's alert helper, for the system panel's questions; none without the program (tests). */
    shared::ui::AlertWindowManager* findAlerts()
    {
        if (auto* application = dynamic_cast<TeskClientApplication*> (juce::JUCEApplicationBase::getInstance()))
            if (auto* windows = application->getWindowManager())
                return &windows->getAlertWindowManager();

        return nullptr;
    }
}

MainComponent::MainComponent (shared::NetworkDeviceClient& deviceClient, maronel::network::NetworkController& controller,
                              shared::MeterClient& meterClient, const juce::ValueTree& windowState, UI::TeskWindow* mainWindow)
    : importProfile (importIntoApplication),
      panelMeterClient (meterClient),
      controlBar (commandManagerOf (mainWindow)),
      contentPanel (deviceClient, controller, meterClient, windowState, mainWindow),
      connectionStatus (deviceClient),
      autoConnect (controller.getNodeStateManager())
{
    setComponentID ("MainComponent");

    // First, so that it lies under everything it covers.
    addAndMakeVisible (AccessibilityModelAnnouncer::getInstance());

    controlBar.getSpeakersButton().onClick = [this] { showSpeakers(); };
    controlBar.getSystemButton().onClick = [this] { toggleSystemPanel(); };
    contentPanel.getRoomPanel().setupButton.onClick = [this] { toggleSetup(); };

    addAndMakeVisible (controlBar);
    // Hidden at first, in step with deviceBound being false; setDevice swaps it with the
    // connection status.
    addChildComponent (contentPanel);
    addAndMakeVisible (connectionStatus);
    addChildComponent (refusalBanner);
}

MainComponent::~MainComponent()
{
    animator.cancelAllAnimations (false);
    // The announcer is a shared instance, not a member, so it is detached here rather than
    // destroyed with this component.
    removeChildComponent (&AccessibilityModelAnnouncer::getInstance());
}

void MainComponent::setDevice (const juce::ValueTree& newDevice, shared::ValueModelServicePtr newService)
{
    // Stored before anything is bound, because bindSystemPanel reads the members service, device
    // and deviceBound instead of taking parameters.
    service = std::move (newService);
    // A device another program holds has no values to show: the status says so until it is free.
    deviceBound = newDevice.hasType (ids::Device) && ! (bool) newDevice[ids::heldByOtherProgram];

    // The panels show a bound device only; until then the status says what is going on.
    contentPanel.setVisible (deviceBound);
    connectionStatus.setVisible (! deviceBound);
    refusalBanner.setDevice (deviceBound ? newDevice : juce::ValueTree());

    if (deviceBound)
    {
        device = newDevice;
        AccessibilityModelAnnouncer::getInstance().bindDevice (device, service);
        contentPanel.setDevice (device, service);
        controlBar.setDevice (device.getChildWithName (ids::State), service);
        bindSystemPanel();
    }
    else
    {
        device = {};
        service.reset();
        contentPanel.setDevice ({}, nullptr);
        controlBar.clear();

        // SYSTEM first: leaving the set-up view would only slide the system panel out and keep it.
        if (controlBar.getSystemButton().getToggleState())
            toggleSystemPanel();

        // deviceBound is already false here, so this toggle and the one above can only switch off.
        if (contentPanel.getRoomPanel().setupButton.getToggleState())
            toggleSetup();
    }
}

// Called from setDevice for a panel that is already alive and from toggleSystemPanel for one just
// made, so either may come first; without a panel or a bound device it does nothing.
void MainComponent::bindSystemPanel()
{
    auto* panel = dynamic_cast<SystemPanel*> (systemPanel.get());

    if (panel == nullptr || ! deviceBound)
        return;

    panel->setDevice (device.getChildWithName (ids::State), service);

    const auto meters = device.getChildWithName (ids::Meters);
    shared::MeterGroupInfo post;
    juce::int64 nodeUid = 0;
    int deviceKey = 0;

    // The call fills in the group, node and key that setMeters needs, so the panel's meters are
    // set only when a set was found.
    if (findMeterSet (meters, post, nodeUid, deviceKey, MeterBridge::post))
        panel->setMeters (meters, post, nodeUid, deviceKey, panelMeterClient);
}

void MainComponent::setThemeToggleCallback (std::function<void()> callback)
{
    controlBar.getLightDarkButton().onClick = std::move (callback);
}

void MainComponent::setMenuBarHeightAbove (int height)
{
    menuBarHeightAbove = juce::jmax (0, height);
    // A change of the menu bar's height does not resize this component, so the layout is run by
    // hand.
    resized();
}

int MainComponent::getControlBarHeight() const
{
    // With 830 px here and a 23 px menu bar, 853 / 10 gives 85. The cap of 100 holds from 1000 px
    // in all, and the last bound keeps the bar inside a very low component.
    return juce::jmin ((getHeight() + menuBarHeightAbove) / 10, maximumControlBarHeight, getHeight());
}

void MainComponent::resized()
{
    auto area = getLocalBounds();

    // The shared announcer can have only one parent; if another component has taken it over, its
    // bounds are left alone.
    if (auto& announcer = AccessibilityModelAnnouncer::getInstance(); announcer.getParentComponent() == this)
        announcer.setBounds (area);

    controlBar.setBounds (area.removeFromTop (getControlBarHeight()));
    contentPanel.setBounds (area);
    connectionStatus.setBounds (area);
    refusalBanner.setBounds (getLocalBounds().removeFromBottom (RefusalBanner::height));

    if (systemPanel != nullptr)
        systemPanel->setBounds (getSystemPanelTarget (systemPanelShown));
}

juce::Rectangle<int> MainComponent::getSystemPanelTarget (bool shown) const
{
    // For 1200 x 830 with a bar of 85, the shown place is 1200 x 745 at (0, 85); the hidden one
    // has the same size at x = 1200, just past the right edge.
    auto area = getLocalBounds().withTrimmedTop (getControlBarHeight());
    return shown ? area : area.withX (area.getRight());
}

void MainComponent::slide()
{
    animator.cancelAllAnimations (false);

    // Through a snapshot: the panel itself stays hidden while it moves.
    if (systemPanel != nullptr)
        animator.animateComponent (systemPanel.get(), getSystemPanelTarget (systemPanelShown), 1.0f, slideMs, true, 0.0, 0.0);

    // While the system panel covers the content, assistive technology must not reach the controls
    // behind it.
    contentPanel.setAccessible (! systemPanelShown);
}

// Only slides the system panel out: the object stays alive and a later SYSTEM can bring it back,
// unlike switching SYSTEM off, which deletes it.
void MainComponent::showSpeakers()
{
    controlBar.getSpeakersButton().setToggleState (true, juce::dontSendNotification);
    systemPanelShown = false;
    slide();
}

void MainComponent::toggleSystemPanel()
{
    auto& system = controlBar.getSystemButton();
    auto& speakers = controlBar.getSpeakersButton();
    auto show = false;

    // A lit SYSTEM closes the panel whether or not a device is bound; setDevice relies on this
    // when the device goes.
    if (system.getToggleState())
    {
        system.setToggleState (false, juce::dontSendNotification);
        speakers.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        system.setToggleState (deviceBound, juce::dontSendNotification);

        if (! deviceBound)
        {
            speakers.setToggleState (true, juce::dontSendNotification);
        }
        else
        {
            if (systemPanel == nullptr)
            {
                // Made when first shown, with the room view of its AES routing from the room panel's area.
                systemPanel = std::make_unique<SystemPanel> (AesOutputView::factoryFor<RoomPanel>(), findAlerts());
                bindSystemPanel();
                addChildComponent (*systemPanel);
                // The new panel was added on top, so the refusal notice is raised over it again,
                // without taking the keyboard focus.
                refusalBanner.toFront (false);
                // systemPanelShown is still false here, so this puts the new panel just off the
                // right edge, where its slide in starts. Setting the flag earlier would place it
                // at its target at once.
                resized();
            }

            show = true;
        }
    }

    systemPanelShown = show;
    slide();

    // The slide moves its snapshot; a new panel comes with the next SYSTEM.
    if (! systemPanelShown)
        systemPanel.reset();
}

// Switching SETUP either way slides the system panel out but keeps it alive. SETUP comes on only
// from off and with a bound device.
void MainComponent::toggleSetup()
{
    auto& setup = contentPanel.getRoomPanel().setupButton;
    const auto setupOn = setup.getToggleState() ? false : deviceBound;

    setup.setToggleState (setupOn, juce::dontSendNotification);
    contentPanel.setLayoutMode (setupOn ? ContentPanel::setupLayout : ContentPanel::normalLayout);

    // SYSTEM stays lit only while its panel shows.
    if (systemPanelShown)
        controlBar.getSpeakersButton().setToggleState (true, juce::dontSendNotification);

    systemPanelShown = false;
    slide();
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The path is tested before a juce::File is made from it, since that class expects an absolute
    // path.
    if (files.size() != 1 || ! juce::File::isAbsolutePath (files[0]))
        return false;

    const juce::File file (files[0]);
    return file.getFileExtension().equalsIgnoreCase (".tpf") && ! file.isDirectory();
}

void MainComponent::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Not JUCE's copying cursor: on Linux it is decoded from a GIF with a read past its table.
    if (isInterestedInFileDrag (files))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // The files are checked again, as the drop is handled on its own and does not depend on what
    // fileDragEnter saw.
    if (isInterestedInFileDrag (files) && importProfile != nullptr)
        importProfile (juce::File (files[0]));
}
