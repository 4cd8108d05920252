/*
 * Gives a top-level window its command routing, its optional header and its rendering scale. Key
 * presses left unused inside the window go to the command manager's key mappings, and the target
 * set with setNextCommandTarget is where the command search goes on after this window. A scaling
 * watcher reports a new display scale, which is handed to the program's look and feel. A change of
 * look and feel brings in another object, so the current scale is then handed over once more.
 */
#include "control_app/shell/TeskWindow.h"

#include "control_app/shell/TeskWindowContent.h"
#include "shared/gui/TeskLookAndFeel.h"

namespace UI
{
    namespace
    {
        // Null while the default is not a TeskLookAndFeel, for example JUCE's own after the
        // default has been reset, so both callers test it.
        shared::ui::TeskLookAndFeel* getProgramLookAndFeel()
        {
            return dynamic_cast<shared::ui::TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        }
    }

    TeskWindow::TeskWindow (const juce::String& name, int minimumContentWidth, int minimumContentHeight, juce::ValueTree state,
                            std::function<void()> onClose, juce::ApplicationCommandManager* commandManager)
        : ComponentCommandManager (commandManager),
          ResizableWindow (name,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::allButtons, minimumContentWidth, minimumContentHeight,
                           std::move (state), std::move (onClose)),
          scalingWatcher (*this, [this] (float scale) { renderAtScale (scale); }),
          headerText (name)
    {
        // Keys a component inside leaves unused rise to the window: the commands' shortcuts work in every window.
        if (commandManager != nullptr)
            addKeyListener (commandManager->getKeyMappings());
    }

    TeskWindow::~TeskWindow()
    {
        if (auto* commandManager = getCommandManager())
            removeKeyListener (commandManager->getKeyMappings());
    }

    void TeskWindow::setContentComponent (std::unique_ptr<juce::Component> content, bool withHeader)
    {
        if (withHeader)
            setContent (std::make_unique<TeskWindowContent> (headerText, std::move (content)));
        else
            setContent (std::move (content));
    }

    void TeskWindow::addMenuItems (const juce::String&, juce::PopupMenu&)
    {
    }

    // Kept as a plain pointer: the target must outlive the window or be replaced before it goes.
    void TeskWindow::setNextCommandTarget (juce::ApplicationCommandTarget* target) noexcept
    {
        nextCommandTarget = target;
    }

    juce::ApplicationCommandTarget* TeskWindow::getNextCommandTarget()
    {
        return nextCommandTarget;
    }

    ScalingWatcher& TeskWindow::getScalingWatcher() noexcept
    {
        return scalingWatcher;
    }

    const juce::String& TeskWindow::getHeaderText() const noexcept
    {
        return headerText;
    }

    void TeskWindow::lookAndFeelChanged()
    {
        ResizableWindow::lookAndFeelChanged();

        // A new scheme starts with an empty render cache at its own scale.
        if (auto* lf = getProgramLookAndFeel())
            lf->setRenderScale (scalingWatcher.getCurrentScale());
    }

    // The scale is kept in the shared look and feel, not in this window. Without the repaint, the
    // content would keep what it drew at the old scale until something else redrew it.
    void TeskWindow::renderAtScale (float scale)
    {
        if (auto* lf = getProgramLookAndFeel())
        {
            lf->setRenderScale (scale);

            if (auto* content = getContentComponent())
                content->repaint();
        }
    }
}
