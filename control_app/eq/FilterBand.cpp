/*
 * Ties one EQ band's parameter models to the response it adds to the curve and to the handle that
 * moves it. Live setters and model callbacks update separate copies of frequency, gain and Q, and
 * both report through responseChanged so that the owner can redraw. A running timer marks a recent
 * live change: until timerCallback has run, values coming back from the models are stored but not
 * shown. The thumb itself only reports presses and centre positions, so the owner has to connect
 * onDragged before a drag can change the band.
 */
#include "control_app/eq/FilterBand.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/drawing/EqCurveDrawing.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <array>
#include <utility>

namespace
{
    namespace ids = shared::treeIds;
    using shared::FilterType;

    /** The calibrated coefficient parameters and the sample rate each is for. */
    const std::array<std::pair<const char*, double>, 4> coefficientRates { { { "coef44_1", 44100.0 },
                                                                              { "coef48", 48000.0 },
                                                                              { "coef88_2", 88200.0 },
                                                                              { "coef96", 96000.0 } } };

    bool hasParameterBelow (const juce::ValueTree& band, const juce::String& name)
    {
        return shared::tree::findParameter (band, name).isValid();
    }

    // The caller must have checked that the var is an array with more than i elements, as
    // getMagnitudeDb does with its test for five.
    double elementOf (const juce::var& array, int i)
    {
        return (double) array[i];
    }
}

bool FilterBand::isLowShelf (int type) noexcept
{
    return type == (int) FilterType::lowShelf1stOrder || type == (int) FilterType::lowShelf2ndOrder;
}

bool FilterBand::isHighShelf (int type) noexcept
{
    return type == (int) FilterType::highShelf1stOrder || type == (int) FilterType::highShelf2ndOrder;
}

//==============================================================================
FilterBand::Thumb::Thumb()
{
    label.setFont (shared::ui::FontStyles::withStyle (13.0f, shared::ui::FontStyles::semiBold).withExtraKerningFactor (0.01f));
    label.setJustificationType (juce::Justification::centred);
    // Without this the label, which covers the whole thumb, would take the presses meant for the
    // thumb and no drag could start.
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
    addAndMakeVisible (label);
    setSize (size, size);
    updateLabelColour();
}

// Changes the state and the label's colour only; mouseDown follows it with its own repaint of the
// thumb.
void FilterBand::Thumb::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    updateLabelColour();
}

void FilterBand::Thumb::paint (juce::Graphics& g)
{
    shared::ui::EqCurveDrawing::drawThumb (g, *this, selected);
}

void FilterBand::Thumb::resized()
{
    label.setBounds (getLocalBounds());
}

void FilterBand::Thumb::colourChanged()
{
    updateLabelColour();
}

void FilterBand::Thumb::lookAndFeelChanged()
{
    updateLabelColour();
}

// The disc colour can depend on the parents, so the text colour is worked out again once the thumb
// is added to the curve.
void FilterBand::Thumb::parentHierarchyChanged()
{
    updateLabelColour();
}

void FilterBand::Thumb::updateLabelColour()
{
    // Black on a light disc, white on a dark one.
    label.setColour (juce::Label::textColourId,
                     shared::ui::EqCurveDrawing::getThumbDiscColour (*this, selected).contrasting (1.0f));
}

void FilterBand::Thumb::mouseDown (const juce::MouseEvent& event)
{
    setSelected (true);
    repaint();
    // Set before onPressed so that model values arriving from here on leave the live frequency and
    // gain alone until mouseUp.
    dragging = true;

    if (onPressed != nullptr)
        onPressed (*this);

    dragger.startDraggingComponent (this, event);
}

void FilterBand::Thumb::mouseDrag (const juce::MouseEvent& event)
{
    if ((event.eventTime - event.mouseDownTime).inSeconds() < dragDelaySeconds)
        return;

    dragger.dragComponent (this, event, dragArea);

    // The position is in the parent's coordinates: a thumb whose left edge is at x = 100 reports
    // 100 + 36 / 2 = 118.
    if (onDragged != nullptr)
        onDragged ({ getX() + size / 2.0, getY() + size / 2.0 });
}

void FilterBand::Thumb::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

//==============================================================================
FilterBand::FilterBand (const juce::ValueTree& band, shared::ValueModelServicePtr service, BandCallback responseCallback,
                        juce::UndoManager* undo, bool isCoefficientMode)
    : onResponseChanged (std::move (responseCallback)), coefficientMode (isCoefficientMode), undoManager (undo)
{
    // Reports the response while the constructor is still running, so the callback must work with
    // the reference it gets and not look for the band in the owner's own list. The undo manager is
    // already set, since the models take it over here.
    bindBand (band, service);

    thumb.onPressed = [this] (Thumb&)
    {
        if (onClicked != nullptr)
            onClicked (*this);

        // Each press opens a new undo step, so one undo takes back this drag and not the one
        // before it as well.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction();
    };
}

FilterBand::~FilterBand()
{
    stopTimer();
}

// A parameter the band lacks leaves its model null and its live value at the default: 1000 Hz, 0
// dB, Q 2, type 2. The other methods therefore test each model before using it.
void FilterBand::bindBand (const juce::ValueTree& band, const shared::ValueModelServicePtr& service)
{
    index = band.hasProperty (ids::index) ? (int) band[ids::index] : -1;

    if (hasParameterBelow (band, parameterNames::frequency))
    {
        frequencyModel = shared::makeIntParameterModel (band, parameterNames::frequency, service);
        frequencyModel->onValueChanged = [this] (int v) { frequencyChanged (v); };
        frequencyModel->undoManager = undoManager;
        // Both copies start equal, so the first value from the model that differs is seen as a
        // change.
        liveFrequency = modelFrequency = frequencyModel->value;
    }

    if (hasParameterBelow (band, parameterNames::gain))
    {
        gainModel = shared::makeFloatParameterModel (band, parameterNames::gain, service);
        gainModel->onValueChanged = [this] (float v) { gainChanged (v); };
        gainModel->undoManager = undoManager;
        liveGain = modelGain = gainModel->value;
    }

    if (hasParameterBelow (band, parameterNames::quality))
    {
        qModel = shared::makeFloatParameterModel (band, parameterNames::quality, service);
        qModel->onValueChanged = [this] (float v) { qChanged (v); };
        qModel->undoManager = undoManager;
        liveQ = modelQ = qModel->value;
    }

    if (hasParameterBelow (band, parameterNames::bandType))
    {
        typeModel = shared::makeIntParameterModel (band, parameterNames::bandType, service);
        typeModel->onValueChanged = [this] (int v) { typeChanged (v); };
        typeModel->undoManager = undoManager;
        type = typeModel->value;
        updateThumbLabel();
    }

    // The band's own child order decides, not the order of the table: the first child with a known
    // name wins and the rest are ignored. The sample rate found also serves the design in
    // getMagnitudeDb; with no such child it stays at 44100.
    for (const auto& child : band)
    {
        const auto name = child[ids::name].toString();
        const auto found = std::find_if (coefficientRates.begin(), coefficientRates.end(),
                                         [&name] (const auto& entry) { return name == entry.first; });

        if (found == coefficientRates.end())
            continue;

        sampleRate = found->second;
        coefficientModel = std::make_unique<shared::ParameterModel<juce::String>> (child, service);
        coefficientModel->onValueChanged = [this] (const juce::String& text) { setCoefficientData (text); };
        break;
    }

    // The handler only hears later changes, so the value already there is read by hand.
    if (coefficientModel != nullptr)
        setCoefficientData (coefficientModel->value);

    responseChanged();
}

void FilterBand::responseChanged()
{
    if (onResponseChanged != nullptr)
        onResponseChanged (*this);
}

// The thumb leaves its parent but still belongs to the band. The models stay bound too; with the
// callbacks null, their changes update values without reaching the owner.
void FilterBand::detach()
{
    stopTimer();
    onResponseChanged = nullptr;
    onClicked = nullptr;
    onTypeChanged = nullptr;
    thumb.onPressed = nullptr;
    thumb.onDragged = nullptr;

    if (auto* parent = thumb.getParentComponent())
        parent->removeChildComponent (&thumb);
}

//==============================================================================
void FilterBand::frequencyChanged (int value)
{
    // Stored even when the change is not shown, because timerCallback later takes the live value
    // from here.
    modelFrequency = value;

    if (thumb.isDragging() || isTimerRunning() || value == liveFrequency)
        return;

    liveFrequency = value;
    responseChanged();
}

void FilterBand::gainChanged (float value)
{
    modelGain = value;

    if (thumb.isDragging() || isTimerRunning() || value == liveGain)
        return;

    liveGain = value;
    responseChanged();
}

void FilterBand::qChanged (float value)
{
    modelQ = value;

    // No test for dragging, unlike frequency and gain: the thumb's position stands for those two
    // only.
    if (isTimerRunning() || (double) value == liveQ)
        return;

    liveQ = value;
    responseChanged();
}

void FilterBand::typeChanged (int value)
{
    if (value == type)
        return;

    type = value;
    updateThumbVisibility();
    updateThumbLabel();

    // Called last, so the owner finds type, visibility and label already up to date. The response
    // is not reported separately here.
    if (onTypeChanged != nullptr)
        onTypeChanged (*this);
}

template <typename Value, typename Model>
void FilterBand::changeLive (Value& live, Model* model, Value value)
{
    // Started before the write, so a model that calls back at once finds the timer running and
    // only stores its value; the response is then reported once, below. Each further change
    // restarts the 250 ms, which keeps the resync away during a continuous movement.
    startTimer (resyncIntervalMs);
    live = value;

    // Written before the report, since getMagnitudeDb reads the models and not the live copies.
    if (model != nullptr)
        model->setValue (value, shared::ParameterModelBase::notifyIfChanged);

    responseChanged();
}

void FilterBand::setFrequency (int frequency)
{
    changeLive (liveFrequency, frequencyModel.get(), frequency);
}

void FilterBand::setGain (float gain)
{
    changeLive (liveGain, gainModel.get(), gain);
}

void FilterBand::setQ (double q)
{
    // The model holds a float; the live value keeps what the slider gave.
    startTimer (resyncIntervalMs);
    liveQ = q;

    if (qModel != nullptr)
        qModel->setValue ((float) q, shared::ParameterModelBase::notifyIfChanged);

    responseChanged();
}

void FilterBand::setType (int newType)
{
    // There is no live copy of the type: it changes in typeChanged, when the model reports the new
    // value.
    if (typeModel != nullptr)
        typeModel->setValue (newType, shared::ParameterModelBase::notifyIfChanged);
}

void FilterBand::timerCallback()
{
    // Makes the timer a single shot; while it ran on, every model change would be held back.
    stopTimer();

    // Q can differ by rounding alone: a live 0.7 comes back from the float model as about
    // 0.69999999, so the live value takes that over and the response is reported once more.
    if (liveFrequency == modelFrequency && liveGain == modelGain && liveQ == modelQ)
        return;

    liveFrequency = modelFrequency;
    liveGain = modelGain;
    liveQ = modelQ;
    responseChanged();
}

//==============================================================================
double FilterBand::getMagnitudeDb (double frequency) const
{
    // This comes first, so a band without a frequency stays flat even when it has calibrated
    // coefficients.
    if (frequencyModel == nullptr)
        return 0.0;

    // The stored order is b0, b1, b2, a1, a2 with a0 taken as 1, while the function wants the a
    // values first: hence elements 3 and 4, then 0 to 2. An array of another length falls through
    // to the design below.
    if (coefficientMode && coefficientData.isArray() && coefficientData.size() == 5)
        return shared::biquadMagnitudeDb (frequency, 1.0, elementOf (coefficientData, 3), elementOf (coefficientData, 4),
                                          elementOf (coefficientData, 0), elementOf (coefficientData, 1),
                                          elementOf (coefficientData, 2), sampleRate);

    // A band lacking one of the parameters draws with the live value it started with.
    const auto designType = typeModel != nullptr ? typeModel->value : type;
    const auto gain = gainModel != nullptr ? gainModel->value : liveGain;
    const auto q = qModel != nullptr ? qModel->value : (float) liveQ;
    const auto coefficients = shared::calculateBiquadCoefficients ((float) sampleRate, designType, (float) frequencyModel->value,
                                                                   gain, q);
    return shared::biquadMagnitudeDb (frequency, coefficients, sampleRate);
}

void FilterBand::setCoefficientData (const juce::String& text)
{
    if (text.isEmpty())
    {
        juce::Logger::writeToLog ("FilterBand Error: Empty coef data!");
        return;
    }

    // The text comes from the device: read with the bounds every peer's JSON is read with.
    juce::String error;
    // Replaces the old data whatever the text held. If the result is not an array, getMagnitudeDb
    // goes back to the band's design.
    coefficientData = shared::parseBoundedJson (text, error);

    if (coefficientData.isArray() && coefficientMode)
        responseChanged();
}

void FilterBand::updateThumbVisibility()
{
    const auto* parent = thumb.getParentComponent();
    // A free slot (type 11) and coefficient mode have nothing to drag. A thumb not yet in a parent
    // counts as enabled, so this has to be called again once it has one.
    thumb.setVisible (type != freeSlotType && ! coefficientMode && (parent == nullptr || parent->isEnabled()));
}

// Only the shelves are named here; for other types the label's text and visibility are left as
// they are.
void FilterBand::updateThumbLabel()
{
    if (isLowShelf (type))
        thumb.getLabel().setText ("LS", juce::dontSendNotification);
    else if (isHighShelf (type))
        thumb.getLabel().setText ("HS", juce::dontSendNotification);
    else
        return;

    thumb.getLabel().setVisible (true);
}

shared::ValueModelPtr FilterBand::getFrequencyValueModel() const
{
    return frequencyModel != nullptr ? frequencyModel->valueModel : nullptr;
}

shared::ValueModelPtr FilterBand::getGainValueModel() const
{
    return gainModel != nullptr ? gainModel->valueModel : nullptr;
}
