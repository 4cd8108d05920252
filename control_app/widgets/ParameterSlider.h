#pragma once

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/devices/UnansweredWrites.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A slider bound to one numeric "param" node of a device tree.

    It shows the node's "value", takes range, step, skew, default and unit from the node's value model,
    and writes what the user sets through the model's constrain, with the undo manager it was given
    (one transaction per drag). While the mouse is down on it or its value box (a drag or a press held
    still), and for 250 ms after the release, values the node reports (the slider's own echo and the
    device's read-back) are only remembered, so the thumb does not jump; the last one is shown when the
    hold-off ends. Every edit steps on from the slider's own value (the wheel, keys): answers of the
    server to earlier edits that later ones have overtaken are not shown (shared::UnansweredWrites),
    and once the answers are due the slider shows what the node holds. Alt-click sets the model's
    default. A node whose
    parent has "outputType" 1 (a headphone output) uses the HeadphoneTaper curve. "editable" (a bool)
    enables and disables it.

    The look-and-feel draws the range captions from the component properties "minLabel", "maxLabel"
    and "unitsLabel"; getTextFromValue leaves the unit out for that reason.

        ParameterSlider trim;
        ParameterSliderAttachment attachment (trim, channel, "Trim", service, &undoManager);

    Bind through an attachment (ParameterSliderAttachment), which also lets go when the node leaves the
    tree. Message thread only.
*/
class ParameterSlider : public juce::Slider,
                        public juce::Timer
{
public:
    /** Calls back on every mouse-up on its slider or a child of it; removes itself when destroyed. */
    class ClickHandler : public juce::MouseListener
    {
    public:
        using Callback = std::function<void (const juce::MouseEvent&)>;

        ClickHandler (ParameterSlider& owner, Callback onMouseUp);
        ~ClickHandler() override;

        void mouseUp (const juce::MouseEvent& event) override;

    private:
        ParameterSlider* slider;
        Callback callback;

        JUCE_DECLARE_NON_COPYABLE (ClickHandler)
    };

    /** Rotary (horizontal and vertical drag) with the text box below; unbound. */
    ParameterSlider();
    ParameterSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);

    /** The default style, bound to the node without undo. */
    ParameterSlider (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    ~ParameterSlider() override;

    /** Binds to the node, replacing any earlier binding. An invalid node or a null service only shows 0.
        A node whose key has no model in the service is followed but cannot be edited.
    */
    void setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service, juce::UndoManager* undoManager);

    /** Lets go of the node: no more reports, no writes, no reset; shows 0 with empty captions. */
    void clearParameter();

    /** Writes a value as a user edit does: constrained by the model, with the undo manager. */
    void setParameterValue (const juce::var& value);

    /** Overrides the range captions that binding set. */
    void setRangeLabels (const juce::String& minText, const juce::String& maxText);

    /** false hides the unit caption; true leaves it as binding set it. */
    void setUnitsLabelVisible (bool shouldBeVisible);

    /** Shows values of 1000 and more as "2.5k" (frequencies). */
    void setAbbreviateThousands (bool shouldAbbreviate);

    /** The bound node, invalid while unbound. */
    juce::ValueTree getParameter() const      { return parameter; }

    /** The Alt-click handler of the binding, null while unbound. */
    ClickHandler* getClickHandler() const     { return clickHandler.get(); }

    /** The value without its unit: integral values without decimals, else up to six significant digits. */
    juce::String getTextFromValue (double value) override;

    /** Ends the hold-off after a drag: shows the value the node reported last. */
    void timerCallback() override;

    void resized() override;
    void enablementChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** How long reports are held off after a drag ends. */
    static constexpr int holdOffMs = 250;

private:
    void initialise();
    void handleReportedValue (const juce::var& value);
    void handleEditable (const juce::var& editable);
    void applyRange();
    void applyRangeTexts();
    void writeValue (const juce::var& value);
    void showValue (double value);

    bool abbreviateThousands = false;
    juce::ValueTree parameter;
    std::unique_ptr<shared::PropertyListener> valueListener, editableListener;
    juce::UndoManager* undoManager = nullptr;
    shared::ValueModelPtr model;
    std::unique_ptr<ClickHandler> clickHandler, releaseHandler;
    double lastReportedValue = 0.0;
    bool reportHeld = false, writingEdit = false;
    shared::UnansweredWrites unansweredWrites;

    /** Ends the wait for the answers to the edits. */
    struct SettleTimer : juce::Timer
    {
        void timerCallback() override   { stopTimer(); onSettled(); }
        std::function<void()> onSettled;
    } settleTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
