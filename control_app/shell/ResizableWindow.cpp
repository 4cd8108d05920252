#include "control_app/shell/ResizableWindow.h"

#include "control_app/shell/WindowPlacement.h"

namespace UI
{
    const juce::Identifier ResizableWindow::windowXId { "windowX" };
    const juce::Identifier ResizableWindow::windowYId { "windowY" };
    const juce::Identifier ResizableWindow::windowWidthId { "windowWidth" };
    const juce::Identifier ResizableWindow::windowHeightId { "windowHeight" };

    ResizableWindow::ResizableWindow (const juce::String& name, juce::Colour backgroundColour, int requiredButtons,
                                      int minimumContentWidth, int minimumContentHeight, juce::ValueTree state,
                                      std::function<void()> onClose)
        : WindowWithState (name, backgroundColour, requiredButtons, std::move (onClose), std::move (state))
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);

        const auto areas = WindowPlacement::getDesktopUsableAreas();
        const auto minimum = WindowPlacement::fitMinimumContentSize ({ minimumContentWidth, minimumContentHeight }, areas);
        const auto defaultSize = WindowPlacement::getDefaultSize (areas);

        const auto frame = getNativeFrame();
        constrainer.setMinimumSize (minimum.x + frame.getLeftAndRight(), minimum.y + frame.getTopAndBottom());
        setConstrainer (&constrainer);

        setVisible (true);

        const auto saved = readSavedBounds (getBounds().withSize (defaultSize.x, defaultSize.y));
        const auto mainArea = WindowPlacement::getMainDesktopUsableArea().value_or (juce::Rectangle<int>());
        const auto areaAtTopLeft = WindowPlacement::getDesktopUsableAreaFor (saved.getPosition()).value_or (mainArea);

        setBounds (WindowPlacement::getRestoredBounds (saved, areaAtTopLeft, mainArea));
        placed = true;
    }

    ResizableWindow::~ResizableWindow()
    {
        writeBounds();
    }

    void ResizableWindow::moved()
    {
        WindowWithState::moved();

        if (placed)
            writeBounds();
    }

    void ResizableWindow::resized()
    {
        WindowWithState::resized();

        if (placed)
            writeBounds();
    }

    void ResizableWindow::writeBounds()
    {
        setStateProperty (windowXId, getX());
        setStateProperty (windowYId, getY());
        setStateProperty (windowWidthId, getWidth());
        setStateProperty (windowHeightId, getHeight());
    }

    void ResizableWindow::setMinimumContentSize (int width, int height)
    {
        const auto frame = getNativeFrame();
        constrainer.setMinimumSize (width + frame.getLeftAndRight(), height + frame.getTopAndBottom());

        if (auto area = WindowPlacement::getMainDesktopUsableArea())
            constrainer.setMaximumSize (area->getWidth() + frame.getLeftAndRight(), area->getHeight() + frame.getTopAndBottom());
    }

    void ResizableWindow::restoreFromState()
    {
        setBounds (readSavedBounds (getBounds()));
    }

    juce::BorderSize<int> ResizableWindow::getNativeFrame() const
    {
        if (auto* peer = getPeer())
            if (auto frame = peer->getFrameSizeIfPresent())
                return *frame;

        return {};
    }

    juce::Rectangle<int> ResizableWindow::readSavedBounds (juce::Rectangle<int> defaults) const
    {
        // A damaged or hand-edited state file must not leave a window too small to see or grab.
        return { (int) getStateProperty (windowXId, defaults.getX()),
                 (int) getStateProperty (windowYId, defaults.getY()),
                 juce::jmax ((int) getStateProperty (windowWidthId, defaults.getWidth()), constrainer.getMinimumWidth()),
                 juce::jmax ((int) getStateProperty (windowHeightId, defaults.getHeight()), constrainer.getMinimumHeight()) };
    }
}
