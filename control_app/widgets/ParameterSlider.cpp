#include "control_app/widgets/ParameterSlider.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "control_app/widgets/HeadphoneTaper.h"
#include "control_app/widgets/ShownUnit.h"
#include "control_app/widgets/SliderAccessibilityHandler.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/RangeValueModel.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ids = shared::treeIds;
using shared::ui::ComponentProperties;

namespace
{
    constexpr int headphoneOutputType = 1;
    constexpr double thousand = 1000.0;

    // The value-box text of a whole value never shows decimals, even for a value that a float
    // conversion left a hair off (3.00000001 shows as 3).
    constexpr double wholeTolerance = 0.0000001;

    // Below this a whole number is written with all its digits rather than in exponent form.
    constexpr double largestPlainWhole = 1.0e15;

    bool isWhole (double x)
    {
        return std::isfinite (x) && std::fmod (x, 1.0) == 0.0 && std::abs (x) < largestPlainWhole;
    }

    int truncatedToInt (double x)
    {
        if (std::isnan (x))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), x);
    }

    /** Up to six significant digits, as printf's %g writes them. */
    juce::String generalText (double x)
    {
        if (isWhole (x))
            return juce::String ((juce::int64) x);

        char text[32];
        std::snprintf (text, sizeof (text), "%g", x);
        return text;
    }

    /** The shortest text that reads back as the same number. */
    juce::String shortestText (double x)
    {
        if (isWhole (x))
            return juce::String ((juce::int64) x);

        char text[32];
        const auto result = std::to_chars (text, text + sizeof (text), x);
        return juce::String (text, (size_t) (result.ptr - text));
    }

    void setCaptions (juce::Component& slider, const juce::String& minText, const juce::String& maxText)
    {
        slider.getProperties().set (ComponentProperties::minLabel, minText);
        slider.getProperties().set (ComponentProperties::maxLabel, maxText);
    }
}

//==============================================================================
ParameterSlider::ClickHandler::ClickHandler (ParameterSlider& owner, Callback onMouseUp)
    : slider (&owner), callback (std::move (onMouseUp))
{
    slider->addMouseListener (this, true);
}

ParameterSlider::ClickHandler::~ClickHandler()
{
    slider->removeMouseListener (this);
}

void ParameterSlider::ClickHandler::mouseUp (const juce::MouseEvent& event)
{
    if (callback != nullptr)
        callback (event);
}

//==============================================================================
ParameterSlider::ParameterSlider()
    : ParameterSlider (RotaryHorizontalVerticalDrag, TextBoxBelow)
{
}

ParameterSlider::ParameterSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    initialise();
}

ParameterSlider::ParameterSlider (const juce::ValueTree& node, shared::ValueModelServicePtr service)
    : ParameterSlider()
{
    setParameter (node, std::move (service), nullptr);
}

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::initialise()
{
    // A value from elsewhere that matched an earlier edit was not shown: the node has the last word.
    settleTimer.onSettled = [this]
    {
        unansweredWrites.clear();

        if (! isTimerRunning() && ! isMouseButtonDown (true) && lastReportedValue != getValue())
            showValue (lastReportedValue);
    };

    onDragEnd = [this]
    {
        juce::Logger::writeToLog ("onDragEnd startTimer()");
        startTimer (holdOffMs);
    };

    // A report held while the mouse was down waits out the hold-off after the release, also when the press
    // started no drag (a press on the value box that the look-and-feel does not pass on to the slider).
    releaseHandler = std::make_unique<ClickHandler> (*this, [this] (const juce::MouseEvent&)
    {
        if (reportHeld && ! isTimerRunning())
            startTimer (holdOffMs);
    });

    // A fader's thumb must be grabbed, not jumped to; the other styles are drawn from a cached image.
    if (getSliderStyle() == LinearBarVertical)
        setSliderSnapsToMousePosition (false);
    else
        setBufferedToImage (true);
}

void ParameterSlider::setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service, juce::UndoManager* undo)
{
    if (! node.isValid() || service == nullptr)
    {
        setValue (0.0, juce::dontSendNotification);
        repaint();
        return;
    }

    parameter = node;
    undoManager = undo;
    valueListener = std::make_unique<shared::PropertyListener> (node, ids::value, [this] (const juce::var& v) { handleReportedValue (v); }, true);
    editableListener = std::make_unique<shared::PropertyListener> (node, ids::editable, [this] (const juce::var& v) { handleEditable (v); }, true);
    model = node.hasProperty (ids::key) ? service->getValueModel ((int) node[ids::key]) : nullptr;

    onDragStart = [this]
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction();

        stopTimer();
    };

    if (model == nullptr)
    {
        // Without a model there is no range to edit in: the slider follows the node and writes nothing.
        onValueChange = nullptr;
        clickHandler.reset();
        setCaptions (*this, {}, {});
        getProperties().set (ComponentProperties::unitsLabel, juce::String());
        repaint();
        return;
    }

    applyRange();

    // The listener's first report came before the range was set and may have been clamped to the old one.
    if (const auto value = node[ids::value]; ! value.isVoid() && std::isfinite ((double) value))
        setValue ((double) value, juce::dontSendNotification);

    onValueChange = [this] { writeValue (getValue()); };

    clickHandler = std::make_unique<ClickHandler> (*this, [this] (const juce::MouseEvent& event)
    {
        if (! event.mods.isAltDown() || model == nullptr || ! parameter.isValid())
            return;

        if (const auto defaultValue = model->getDefaultValue(); ! defaultValue.isVoid())
            parameter.setProperty (ids::value, defaultValue, undoManager);
    });

    if (getSliderStyle() != LinearBarVertical)
        applyRangeTexts();

    repaint();
}

void ParameterSlider::clearParameter()
{
    stopTimer();
    valueListener.reset();
    editableListener.reset();
    clickHandler.reset();
    model.reset();
    parameter = {};
    undoManager = nullptr;
    onValueChange = nullptr;
    onDragStart = nullptr;
    lastReportedValue = 0.0;
    reportHeld = false;
    unansweredWrites.clear();
    settleTimer.stopTimer();

    setNormalisableRange ({ 0.0, 1.0 });
    setValue (0.0, juce::dontSendNotification);
    setCaptions (*this, {}, {});
    getProperties().set (ComponentProperties::unitsLabel, juce::String());
    setTextValueSuffix ({});
    repaint();
}

void ParameterSlider::applyRange()
{
    const auto range = model->getRange();
    auto start = (double) range.getStart();
    auto end = (double) range.getEnd();
    auto interval = (double) model->getInterval();

    // The slider divides by its length: an empty or broken range still gets one, and writes are
    // constrained back into the model's range anyway.
    if (! std::isfinite (start))
        start = 0.0;

    if (! (std::isfinite (end) && end > start))
        end = start + 1.0;

    if (! (std::isfinite (interval) && interval > 0.0))
        interval = 0.0;

    setRange (start, end, interval);

    const auto output = parameter.getParent();

    if (output.hasProperty (ids::outputType) && (int) output[ids::outputType] == headphoneOutputType)
        setNormalisableRange (HeadphoneTaper (getMinimum(), getMaximum()).makeNormalisableRange());
    else
        setSkewFactor (model->getSkew());
}

void ParameterSlider::applyRangeTexts()
{
    const auto range = model->getRange();
    const auto minimum = (double) range.getStart();
    const auto maximum = (double) range.getEnd();

    auto maxText = shortestText (maximum);

    if (truncatedToInt (maximum) > (int) thousand)
        maxText = generalText ((double) (float) (maximum / thousand)) + "k";

    if (truncatedToInt (maximum) > 0 && truncatedToInt (minimum) < 0)
        maxText = "+" + maxText;

    const auto unit = shownUnitOf (model.get());
    setTextValueSuffix (unit);
    setCaptions (*this, shortestText (minimum), maxText);
    getProperties().set (ComponentProperties::unitsLabel, unit);
}

void ParameterSlider::handleReportedValue (const juce::var& reported)
{
    // A node without a value, or one holding no number, leaves the thumb where it is.
    if (reported.isVoid() || ! std::isfinite ((double) reported))
        return;

    lastReportedValue = (double) reported;

    if (isTimerRunning() || isMouseButtonDown (true))
        reportHeld = true;
    else if (writingEdit || ! unansweredWrites.isOvertaken (reported))
        showValue (lastReportedValue);
}

void ParameterSlider::handleEditable (const juce::var& editable)
{
    if (editable.isBool())
        setEnabled ((bool) editable);
}

void ParameterSlider::enablementChanged()
{
    juce::Slider::enablementChanged();

    // JUCE makes a value box that comes back editable edit on a single click, which would take the clicks
    // that turn the knob: it edits on a double-click only.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isEditableOnSingleClick())
            box->setEditable (false, true, false);
}

void ParameterSlider::showValue (double value)
{
    setValue (value, juce::dontSendNotification);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ParameterSlider::writeValue (const juce::var& value)
{
    {
        const juce::ScopedValueSetter<bool> ownWrite (writingEdit, true);

        if (! writeConstrained (parameter, model, value, undoManager))
            return;
    }

    unansweredWrites.noteWritten (parameter[ids::value]);
    settleTimer.startTimer (shared::UnansweredWrites::settleMs);
}

void ParameterSlider::setParameterValue (const juce::var& value)
{
    writeValue (value);
}

void ParameterSlider::setRangeLabels (const juce::String& minText, const juce::String& maxText)
{
    setCaptions (*this, minText, maxText);
}

void ParameterSlider::setUnitsLabelVisible (bool shouldBeVisible)
{
    if (! shouldBeVisible)
        getProperties().set (ComponentProperties::unitsLabel, juce::String());
}

void ParameterSlider::setAbbreviateThousands (bool shouldAbbreviate)
{
    abbreviateThousands = shouldAbbreviate;
}

juce::String ParameterSlider::getTextFromValue (double value)
{
    const bool thousands = abbreviateThousands && value >= thousand;

    // Rounded to one decimal of a thousand first, so that 1050 reads 1.1k rather than 1.05k.
    if (thousands)
        value = std::round (value / thousand * 10.0) / 10.0;

    if (const auto fraction = std::fmod (value, 1.0); fraction > -wholeTolerance && fraction < wholeTolerance)
        value = std::trunc (value);

    if (! thousands)
        return generalText (value);

    return (isWhole (value) ? juce::String ((juce::int64) value) : juce::String (value, 1)) + "k";
}

void ParameterSlider::timerCallback()
{
    stopTimer();
    reportHeld = false;
    showValue (lastReportedValue);
}

void ParameterSlider::resized()
{
    // A fader moves over its whole range in one drag of its height less the 28 pixels its thumb takes.
    constexpr int thumbSpan = 28;

    if (getSliderStyle() == LinearBarVertical && getHeight() > thumbSpan)
        setMouseDragSensitivity (getHeight() - thumbSpan);

    juce::Slider::resized();
}

std::unique_ptr<juce::AccessibilityHandler> ParameterSlider::createAccessibilityHandler()
{
    return std::make_unique<SliderAccessibilityHandler> (*this);
}
