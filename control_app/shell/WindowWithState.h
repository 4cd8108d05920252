#pragma once

#include "control_app/shell/OnDemandTooltips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace UI
{
    /** A top-level window that records in its window-state node whether it is open. The window manager
        keeps the node in the state file and may listen with this window to its node: a change of the node
        then moves the window (restoreFromState). The window's own writes never come back to it.

        Closing does not delete the window: the close callback decides.
    */
    class WindowWithState : public juce::DocumentWindow,
                            public juce::ValueTree::Listener
    {
    public:
        WindowWithState (const juce::String& name, juce::Colour backgroundColour, int requiredButtons,
                         std::function<void()> onClose, juce::ValueTree state);
        ~WindowWithState() override;

        /** Owns the component and shows it as the content, sized to the window rather than the window to it. */
        virtual void setContent (std::unique_ptr<juce::Component> content);

        /** Sets the window from its state node. */
        virtual void restoreFromState() = 0;

        juce::ValueTree getState() const;
        juce::var getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const;

        /** Sets a state property without telling this window and without undo. */
        void setStateProperty (const juce::Identifier& name, const juce::var& value);

        void closeButtonPressed() override;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        static const juce::Identifier windowOpenId;

    private:
        std::function<void()> onClose;
        juce::ValueTree state;
        std::unique_ptr<juce::Component> ownedContent;

        // Tooltips come with the pointer moving over a window, and go when it rests.
        juce::SharedResourcePointer<OnDemandTooltips> tooltips;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowWithState)
    };
}
