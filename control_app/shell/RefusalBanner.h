#pragma once

#include "control_app/widgets/AccessibleTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The line across the foot of the main window that tells the user, in the device server's words, that
    the device refused a change: once for each run of refusals, however many writes the run refused.

        RefusalBanner notice;
        addChildComponent (notice);
        notice.setDevice (device);      // the bound "Device" node; an invalid tree when it went

    The server sets two properties on the device's node: "refusal", what the device refused and what it
    keeps, and "refusalNumber", which goes up by one when a new run of refusals starts. A number above the
    one last seen starts a run: the line comes up with the text and follows it while the run lasts (the
    server updates it during a run). The number the node holds when it is bound belongs to a run the user
    did not see happen and is not shown. OK takes the line down until the next run; a device that goes
    takes its line along. It looks like the program's alerts, without stopping the user. A run's first
    text is logged and announced to screen readers once the message that started it is handled, so that
    a number set before its text announces the text.

    Message thread only.
*/
class RefusalBanner : public juce::Component,
                      private juce::ValueTree::Listener,
                      private juce::AsyncUpdater
{
public:

    static constexpr int height = 40;
    static constexpr int okButtonWidth = 80, okButtonHeight = 26, margin = 20;

    RefusalBanner();
    ~RefusalBanner() override;

    /** The bound device's node, or an invalid tree. Binding the node bound already changes nothing. */
    void setDevice (const juce::ValueTree& device);

    /** Takes the line down until the next run: what OK does. */
    void dismiss();

    /** How many runs the line came up for since it was made. */
    int getNumRunsShown() const noexcept            { return runsShown; }

    const juce::Label& getTextLabel() const noexcept    { return textLabel; }
    AccessibleTextButton& getOkButton() noexcept        { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void handleAsyncUpdate() override;
    void startRun();
    void showText();

    juce::ValueTree device;
    int lastRunNumber = 0;
    bool runShown = false;  // the current run's line is up, or comes up once it has a text
    int runsShown = 0;
    juce::Label textLabel;
    AccessibleTextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefusalBanner)
};
