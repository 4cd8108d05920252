#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace shared::ui
{
    /** The alert window of AlertWindowManager: the framework's alert with the program's own text block
        (title and message, centred, from textTop down) and a result of its own for Escape and the close
        button.
    */
    class TavraAlertWindow : public juce::AlertWindow,
                             private juce::ComponentListener
    {
    public:
        /** The text block starts this far below the window's top. */
        static constexpr int textTop = 70;

        TavraAlertWindow (const juce::String& title, const juce::String& message, juce::Component* associatedComponent,
                          int alertNumber, int dismissResult);
        ~TavraAlertWindow() override;

        /** The title in the alert title font and, after an empty line, the message; laid out to the width
            of the window less 50 pixels on either side. Stores the block's bottom edge (its height + 70).
        */
        juce::TextLayout getTextLayout();

        /** The bottom edge of the text block as last laid out: its height plus textTop. */
        float getTextBottom() const noexcept        { return textBottom; }

        int getAlertNumber() const noexcept         { return alertNumber; }
        int getDismissResult() const noexcept       { return dismissResult; }
        const juce::String& getMessage() const      { return message; }

        /** Shows a component that someone else owns. When its owner deletes it first, the window lets go
            of it (the framework's alert would keep painting and laying out a deleted component).
        */
        void showCustomComponent (juce::Component* component);

        /** The button that ends the alert with this result, or null. */
        juce::TextButton* findButton (int result) const;

        /** The buttons, top to bottom. */
        std::vector<juce::TextButton*> getButtons() const;

        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void userTriedToCloseWindow() override;

        /** A scheme switched while the alert is up: it keeps its own layout (JUCE's would lay it out anew
            at its default size) and its editors' text takes the new colours. */
        void lookAndFeelChanged() override;

    private:
        void componentBeingDeleted (juce::Component&) override;

        const juce::String message;
        float textBottom = 0.0f;
        const int alertNumber;
        const int dismissResult;

        JUCE_DECLARE_NON_COPYABLE (TavraAlertWindow)
    };
}
