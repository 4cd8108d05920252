#include "control_app/shell/MixerWindow.h"

#include "control_app/shell/ApplicationCommandIds.h"
#include "control_app/shell/ProductArtwork.h"

static_assert (MixerComponent::toggleInputControlsCommand == ApplicationCommandIds::toggleChannelInputControls);

MixerWindow::MixerWindow (juce::ValueTree stateNode, std::function<void()> onClose, juce::ApplicationCommandManager& commandManager,
                          shared::MeterClient& meterClient)
    : UI::TeskWindow ("MIXER", minimumWidth, minimumHeight, std::move (stateNode), std::move (onClose), &commandManager)
{
    setUsingNativeTitleBar (true);

    content = std::make_unique<MixerComponent> (meterClient,
                                                MixerComponent::CommandHost { &commandManager,
                                                                              [this] (juce::CommandID id, juce::ApplicationCommandTarget* target)
                                                                              { setCommandTarget (id, target); } },
                                                ProductArtwork::wordmark);
    content->onRequiredWidthChanged = [this] (int width, bool animate) { setContentWidth (width, animate); };
    content->setSize (initialContentWidth, initialContentHeight);
    setContentNonOwned (content.get(), false);

    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true);
    setResizable (true, false);

    // The menu items need the command known to the manager, whichever window registered it first.
    commandManager.registerAllCommandsForTarget (this);
    menuModel.setCommandManager (&commandManager);
    menuModel.setApplicationCommandManagerToWatch (&commandManager);
    content->getMenuBar().setModel (&menuModel);
    menuModel.addWindowItems = [this] (const juce::String& menuName, juce::PopupMenu& menu) { addMenuItems (menuName, menu); };
}

MixerWindow::~MixerWindow()
{
    stopTimer();
    animator.cancelAllAnimations (false);
    menuModel.setApplicationCommandManagerToWatch (nullptr);
    content->getMenuBar().setModel (nullptr);
    clearContentComponent();

    // The content takes its command route back from this window, so it goes while the window is whole.
    content.reset();
}

void MixerWindow::setMixer (const juce::ValueTree& mixer, const juce::ValueTree& inputs, shared::ValueModelServicePtr service)
{
    content->setMixer (mixer, inputs, std::move (service));

    const auto width = content->getRequiredWidth();
    setContentWidth (width, false);

    // A window at the default width shows the two sections and no strip: it takes the width the strips
    // need, as far as the display holds it. A width that shows strips was the user's and stays.
    if (getWidth() <= MixerComponent::sectionsWidth && width > MixerComponent::sectionsWidth)
        setBounds (getWidenedBounds (width));
}

juce::Rectangle<int> MixerWindow::getWidenedBounds (int width)
{
    // It moves left rather than hide strips past the display's edge.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());

    if (display == nullptr)
        return getBounds().withWidth (juce::jmax (minimumWidth, width));

    // Whole slots with room to spare at the display's edges, so that the window is seen to end there and
    // the strips fill it without a gap before the master section.
    const auto area = display->userArea;
    const auto available = juce::jmin (width, area.getWidth() - juce::roundToInt (area.getWidth() * spareShareOfDisplay)
                                                    - getFrame().getLeftAndRight());
    const auto fitted = juce::jmax (minimumWidth, content->getWidthOfWholeSlotsWithin (available));
    const auto x = juce::jmax (area.getX(), juce::jmin (getX(), area.getRight() - fitted));
    return getBounds().withX (x).withWidth (fitted);
}

void MixerWindow::setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service)
{
    content->setMasterInput (masterInput, std::move (service));
}

void MixerWindow::setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service)
{
    content->setOutputs (outputs, std::move (service));
}

void MixerWindow::addMenuItems (const juce::String& menuName, juce::PopupMenu& menu)
{
    if (auto* commandManager = getCommandManager(); commandManager != nullptr && menuName == "Navigation")
        menu.addCommandItem (commandManager, ApplicationCommandIds::toggleChannelInputControls);
}

juce::BorderSize<int> MixerWindow::getFrame()
{
    // Without a window manager (or before the window is on the desktop) there is no frame to report.
    if (auto* peer = getPeer())
        if (auto frame = peer->getFrameSizeIfPresent())
            return *frame;

    return getBorderThickness();
}

void MixerWindow::setContentWidth (int width, bool animate)
{
    const auto total = width + getFrame().getLeftAndRight();

    if (lastRequestedWidth < 0)
        lastRequestedWidth = total;

    if (animate)
    {
        animator.animateComponent (this, getBounds().withWidth (getWidthOnDisplay (width)), 1.0f, animationMs, false, 0.0, 0.0);

        // A narrower window keeps its maximum until it has got there.
        if (total <= lastRequestedWidth)
        {
            startTimer (animationMs);
            lastRequestedWidth = total;
            return;
        }
    }

    if (auto* constrainer = getConstrainer())
        constrainer->setMaximumWidth (total);

    lastRequestedWidth = total;
}

int MixerWindow::getWidthOnDisplay (int width) const
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds()))
        width = juce::jmin (width, display->totalArea.getRight() - getX());

    return juce::jmax (0, width);
}

void MixerWindow::timerCallback()
{
    if (animator.isAnimating())
    {
        startTimer (settleTickMs);
        return;
    }

    stopTimer();

    if (auto* constrainer = getConstrainer())
        constrainer->setMaximumWidth (lastRequestedWidth);
}
