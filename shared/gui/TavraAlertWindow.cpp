/*
 * An alert window that ends with a chosen dismiss result and keeps a layout set from outside.
 * Buttons carry their result as command ID, which is how they are found and ordered. Custom
 * components are watched through a listener, so one deleted early leaves the window before its
 * pointer goes stale.
 */
#include "shared/gui/TavraAlertWindow.h"

#include <algorithm>

namespace shared::ui
{
    TavraAlertWindow::TavraAlertWindow (const juce::String& title, const juce::String& messageText, juce::Component* associatedComponent,
                                        int number, int resultWhenDismissed)
        : juce::AlertWindow (title, messageText, juce::MessageBoxIconType::NoIcon, associatedComponent),
          message (messageText),
          alertNumber (number),
          dismissResult (resultWhenDismissed)
    {
    }

    TavraAlertWindow::~TavraAlertWindow()
    {
        // Custom components aren't owned and may outlive the window, so each must drop its pointer
        // to this listener.
        for (int i = getNumCustomComponents(); --i >= 0;)
            getCustomComponent (i)->removeComponentListener (this);
    }

    // The component must not be null, as it is dereferenced to add the listener.
    void TavraAlertWindow::showCustomComponent (juce::Component* component)
    {
        addCustomComponent (component);
        component->addComponentListener (this);
    }

    void TavraAlertWindow::componentBeingDeleted (juce::Component& component)
    {
        // Counting down keeps the indices still to be visited valid when a removal shifts the
        // later ones.
        for (int i = getNumCustomComponents(); --i >= 0;)
            if (getCustomComponent (i) == &component)
                removeCustomComponent (i);

        repaint();
    }

    // Besides returning the layout, this updates textBottom, which is only as fresh as the last
    // call. The text wraps 100 pixels short of the window's width, so at 430 in a window of 530.
    juce::TextLayout TavraAlertWindow::getTextLayout()
    {
        auto& lf = getLookAndFeel();
        const auto width = juce::jmax (0, getWidth() - 100);

        juce::AttributedString text;
        text.append (getName(), lf.getAlertWindowTitleFont());

        if (message.isNotEmpty())
            text.append ("\n\n" + message, lf.getAlertWindowMessageFont());

        text.setColour (findColour (juce::AlertWindow::textColourId));
        text.setJustification (juce::Justification::centredTop);

        juce::TextLayout layout;
        layout.createLayout (text, (float) width);
        textBottom = layout.getHeight() + (float) textTop;
        return layout;
    }

    juce::TextButton* TavraAlertWindow::findButton (int result) const
    {
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == result)
                return button;

        return nullptr;
    }

    std::vector<juce::TextButton*> TavraAlertWindow::getButtons() const
    {
        std::vector<juce::TextButton*> buttons;

        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (button);

        // Results run 1, 2, ... from the top with 0 for the last button.
        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b)
        {
            // Zero ranks as INT_MAX, so command IDs 0, 2, 1 come out as 1, 2, 0.
            const auto rank = [] (juce::TextButton* button) { return button->getCommandID() == 0 ? INT_MAX : button->getCommandID(); };
            return rank (a) < rank (b);
        });

        return buttons;
    }

    void TavraAlertWindow::paint (juce::Graphics& g)
    {
        // Only the foremost alert paints; one that another modal window covers stays blank.
        if (isCurrentlyModal (true) || ! isCurrentlyModal (false))
            juce::AlertWindow::paint (g);
    }

    bool TavraAlertWindow::keyPressed (const juce::KeyPress& key)
    {
        // Escape is taken before the base class sees it, because JUCE's own handling would end
        // with 0 whatever dismissResult is.
        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            exitModalState (dismissResult);
            return true;
        }

        return juce::AlertWindow::keyPressed (key);
    }

    void TavraAlertWindow::userTriedToCloseWindow()
    {
        exitModalState (dismissResult);
    }

    void TavraAlertWindow::lookAndFeelChanged()
    {
        // The layout comes from the alert manager, not from JUCE's own: put it back as it was.
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed;

        for (auto* child : getChildren())
            placed.emplace_back (child, child->getBounds());

        // The base call lays the window out afresh, so the bounds are taken before it. The
        // children are put back after the window, so that its resizing can't have the last word on
        // their places.
        const auto bounds = getBounds();
        juce::AlertWindow::lookAndFeelChanged();
        setBounds (bounds);

        for (const auto& [child, childBounds] : placed)
            child->setBounds (childBounds);

        for (auto* child : getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                editor->applyColourToAllText (editor->findColour (juce::TextEditor::textColourId), true);

        repaint();
    }
}
