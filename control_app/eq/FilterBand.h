#pragma once

#include "shared/gui/CentreLimitedDragger.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** One "Band" of a room-correction channel on the EQ curve: its type, frequency, gain and Q parameters and
    its calibrated coefficients, its magnitude response, and its draggable handle.

        auto band = std::make_unique<FilterBand> (bandNode, service, [this] (FilterBand& b) { redraw (b); },
                                                  undoManager, false);
        band->setFrequency (1200);   // shown at once, written through the "F" model, with undo

    A drag or a slider changes the live values at once; the device's answers (the model values) take over
    250 ms after the last live change, so a handle never jumps back and forth while the device catches up.
    Message thread only.
*/
class FilterBand : public juce::Timer
{
public:
    using BandCallback = std::function<void (FilterBand&)>;

    /** The band's handle on the curve, 36 x 36 px; a drag moves its centre within the drag area. */
    class Thumb : public juce::Component
    {
    public:
        Thumb();

        bool isSelected() const noexcept   { return selected; }
        void setSelected (bool shouldBeSelected);

        bool isDragging() const noexcept   { return dragging; }

        /** Where the thumb's centre may go; set by the curve on every layout. */
        void setDragArea (juce::Rectangle<int> area)   { dragArea = area; }
        juce::Rectangle<int> getDragArea() const noexcept   { return dragArea; }

        juce::Label& getLabel() noexcept   { return label; }

        /** Called on every press, before the drag starts. */
        std::function<void (Thumb&)> onPressed;

        /** Called with the thumb's new centre after each drag movement. */
        std::function<void (juce::Point<double>)> onDragged;

        /** Movements this soon after the press are ignored, so a click does not nudge the band. */
        static constexpr double dragDelaySeconds = 0.11;
        static constexpr int size = 36;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        // The disc colours come from the parents and the look-and-feel.
        void colourChanged() override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;
        void updateLabelColour();

        bool selected = false;
        bool dragging = false;
        juce::Rectangle<int> dragArea;
        shared::ui::CentreLimitedDragger dragger;
        juce::Label label { "ThumbLabel" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thumb)
    };

    FilterBand (const juce::ValueTree& band, shared::ValueModelServicePtr service, BandCallback onResponseChanged,
                juce::UndoManager* undoManager, bool coefficientMode);
    ~FilterBand() override;

    /** Binds the band's parameters (only those it has) and reports the response once. */
    void bindBand (const juce::ValueTree& band, const shared::ValueModelServicePtr& service);

    int getIndex() const noexcept        { return index; }
    int getType() const noexcept         { return type; }
    int getFrequency() const noexcept    { return liveFrequency; }
    float getGain() const noexcept       { return liveGain; }
    double getQ() const noexcept         { return liveQ; }
    bool isCoefficientMode() const noexcept   { return coefficientMode; }
    double getSampleRate() const noexcept     { return sampleRate; }

    /** The live frequency (x) and gain (y). */
    juce::Point<double> getLivePoint() const noexcept   { return { (double) liveFrequency, (double) liveGain }; }

    /** The band's gain at a frequency in Hz: the calibrated coefficients in coefficient mode when there are
        five of them, else the band's design; 0 dB for a band without "F".
    */
    double getMagnitudeDb (double frequency) const;

    // Live changes from a drag or a slider: shown at once and written through the parameter's model.
    void setFrequency (int frequency);
    void setGain (float gain);
    void setQ (double q);

    /** Writes "T" through its model, with undo. */
    void setType (int newType);

    /** Takes a JSON array of b0, b1, b2, a1, a2; an empty text is logged and changes nothing. */
    void setCoefficientData (const juce::String& text);

    void updateThumbVisibility();
    void updateThumbLabel();

    Thumb& getThumb() noexcept   { return thumb; }
    const Thumb& getThumb() const noexcept   { return thumb; }

    /** The value models of "F" and "G" (null without the parameter or its model): their ranges bound the drag. */
    shared::ValueModelPtr getFrequencyValueModel() const;
    shared::ValueModelPtr getGainValueModel() const;

    /** Stops every callback to the owner, for a band that is about to go. */
    void detach();

    /** Resyncs the live values with the model values; runs 250 ms after the last live change. */
    void timerCallback() override;

    BandCallback onResponseChanged;
    BandCallback onClicked;
    BandCallback onTypeChanged;

    /** The band's gain in dB at each pixel column of the curve; filled by the curve. */
    std::vector<float> response;

    static constexpr int resyncIntervalMs = 250;
    static constexpr int freeSlotType = 11;

    /** Types 4 and 5, and 6 and 7: the shelves, labelled "LS" and "HS". */
    static bool isLowShelf (int type) noexcept;
    static bool isHighShelf (int type) noexcept;

private:
    void frequencyChanged (int value);
    void gainChanged (float value);
    void qChanged (float value);
    void typeChanged (int value);
    void responseChanged();

    /** Shows the value at once, writes it through the model (when there is one) and holds off the resync. */
    template <typename Value, typename Model>
    void changeLive (Value& live, Model* model, Value value);

    Thumb thumb;

    int liveFrequency = 1000, modelFrequency = 1000;
    float liveGain = 0.0f, modelGain = 0.0f;
    double liveQ = 2.0, modelQ = 2.0;

    int type = 2;
    int index = -1;
    const bool coefficientMode;
    double sampleRate = 44100.0;
    juce::var coefficientData;

    std::unique_ptr<shared::ParameterModel<int>> frequencyModel;
    std::unique_ptr<shared::ParameterModel<float>> gainModel;
    std::unique_ptr<shared::ParameterModel<float>> qModel;
    std::unique_ptr<shared::ParameterModel<int>> typeModel;
    std::unique_ptr<shared::ParameterModel<juce::String>> coefficientModel;

    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBand)
};
