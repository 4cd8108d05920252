/*
 * Builds the accessibility handler through which a screen reader sees the button, and decides
 * whether it appears as a plain button or as a switch. State, title and help are read from the
 * button on each query, while role, actions and value interface are settled once, when the handler
 * is constructed. A change of presentation therefore has to discard the handler, and the next one
 * is made from the new setting.
 */
#include "control_app/widgets/AccessibleTextButton.h"

namespace
{
    class ToggleValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ToggleValue (juce::Button& b) : button (b) {}

        bool isReadOnly() const override                       { return true; }
        juce::String getCurrentValueAsString() const override  { return button.getToggleState() ? "On" : "Off"; }
        // Does nothing, in keeping with isReadOnly: the state changes through the press and toggle
        // actions instead.
        void setValueAsString (const juce::String&) override   {}

    private:
        juce::Button& button;
    };

    class Handler final : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (AccessibleTextButton& b)
            : juce::AccessibilityHandler (b,
                                          b.getRadioGroupId() != 0 ? juce::AccessibilityRole::radioButton
                                                                   : juce::AccessibilityRole::button,
                                          makeActions (b),
                                          makeInterfaces (b)),
              button (b)
        {
        }

        // Adds to the base state (focus and the like) instead of replacing it. A button that is
        // off is still checkable, which lets a screen reader tell "off" from "not a switch".
        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();

            if (button.presentsAsToggle())
            {
                state = state.withCheckable();

                if (button.getToggleState())
                    state = state.withChecked();
            }

            return state;
        }

        juce::String getTitle() const override
        {
            const auto title = juce::AccessibilityHandler::getTitle();
            return title.isNotEmpty() ? title : button.getButtonText();
        }

        juce::String getHelp() const override  { return button.getTooltip(); }

    private:
        // Static, like makeInterfaces, because both run for the base class's constructor
        // arguments, before this handler's own members exist. The actions hold the button by
        // reference, which works because the button owns its handler.
        static juce::AccessibilityActions makeActions (AccessibleTextButton& b)
        {
            // Both go through the click, so a bound button writes its parameter either way.
            auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });

            if (b.presentsAsToggle())
                actions.addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });

            return actions;
        }

        static Interfaces makeInterfaces (AccessibleTextButton& b)
        {
            if (b.presentsAsToggle())
                return { std::make_unique<ToggleValue> (b) };

            return {};
        }

        AccessibleTextButton& button;
    };
}

void AccessibleTextButton::setAccessibleAsToggle (bool shouldPresentAsToggle)
{
    // Setting the same value again keeps the current handler, so a screen reader on the button
    // isn't disturbed for nothing.
    if (accessibleAsToggle == shouldPresentAsToggle)
        return;

    accessibleAsToggle = shouldPresentAsToggle;
    // Actions and interfaces are fixed when a handler is made.
    invalidateAccessibilityHandler();
}

bool AccessibleTextButton::presentsAsToggle() const
{
    return isToggleable() || accessibleAsToggle; // isToggleable covers clicks that toggle
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleTextButton::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
