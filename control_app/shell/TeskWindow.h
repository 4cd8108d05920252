#pragma once

#include "control_app/shell/ComponentCommandManager.h"
#include "control_app/shell/ResizableWindow.h"
#include "control_app/widgets/ScalingWatcher.h"
#include "platform/QueuedWindowEvents.h"

namespace UI
{
    /** Every top-level window of the control program: saved bounds, commands routed to the panels that
        registered them and then to the window manager, an optional header, and slider images rendered
        again when the window moves to a display of another scale.

        @code
        auto window = std::make_unique<UI::TeskWindow> ("Metering", 800, 500, stateNode, onClose, &commandManager);
        window->setNextCommandTarget (&windowManager);
        window->setContentComponent (std::make_unique<MeteringComponent>(), true);
        @endcode
    */
    class TeskWindow : public ComponentCommandManager,
                       public ResizableWindow
    {
    public:
        TeskWindow (const juce::String& name, int minimumContentWidth, int minimumContentHeight, juce::ValueTree state,
                    std::function<void()> onClose, juce::ApplicationCommandManager* commandManager);
        ~TeskWindow() override;

        /** Shows the content, below a header with the logos and the window's name when asked for. */
        virtual void setContentComponent (std::unique_ptr<juce::Component> content, bool withHeader);

        /** Adds this window's own command items to one of the menu bar's menus; none by default. */
        virtual void addMenuItems (const juce::String& menuName, juce::PopupMenu& menu);

        /** Where commands that no panel of this window owns go: the window manager. Not owned. */
        void setNextCommandTarget (juce::ApplicationCommandTarget* target) noexcept;
        juce::ApplicationCommandTarget* getNextCommandTarget() override;

        ScalingWatcher& getScalingWatcher() noexcept;
        const juce::String& getHeaderText() const noexcept;

        void lookAndFeelChanged() override;

    private:
        juce::ApplicationCommandTarget* nextCommandTarget = nullptr;
        ScalingWatcher scalingWatcher;

        // Each frame: input that a round trip of another call left queued is handled now, not later.
        juce::VBlankAttachment queuedEvents { this, [] { tavra::platform::QueuedWindowEvents::handleNow(); } };
        juce::String headerText;

        void renderAtScale (float scale);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskWindow)
    };
}
