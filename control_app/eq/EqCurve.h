#pragma once

#include "control_app/eq/FilterBand.h"
#include "shared/gui/drawing/EqCurveAxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The summed magnitude response of one room-correction channel's EQ bands, on a log frequency axis
    (18 Hz - 22 kHz) and a linear gain axis (-16 .. +16 dB), with one draggable handle per editable band.

        EqCurve curve (true);                                 // with axis labels
        curve.onBandSelected = [this] (int index) { bindSliders (index); };
        curve.setChannel (channelNode, service, UndoManagerRegistry::getSharedUndoManager (output));
        curve.selectNextBand();

    It owns a FilterBand per "Band" of the channel and keeps the selected one. The navigation list holds the
    bands whose handles are on the curve: the first band-limit bands, and beyond the limit the first low
    shelf (at the front, selected after every rebuild) and the first high shelf. In calibrated-coefficient
    mode ("coefMd") no handle shows and the curve draws the coefficients the device was given.
    Message thread only.
*/
class EqCurve : public juce::Component,
                private juce::AsyncUpdater
{
public:
    explicit EqCurve (bool curveLabels);
    ~EqCurve() override;

    /** Binds the channel (an invalid tree unbinds) and rebuilds its bands. */
    void setChannel (const juce::ValueTree& channel, shared::ValueModelServicePtr service,
                     std::shared_ptr<juce::UndoManager> undoManager);

    FilterBand* getSelectedBand() const noexcept   { return selectedBand; }

    /** Makes the band the selected one, on top of the others, and reports its index. */
    void selectBand (FilterBand& band);

    /** The next band up (down) in frequency whose handle shows, wrapping round; false, changing nothing,
        when no listed band shows its handle.
    */
    bool selectNextBand();
    bool selectPreviousBand();

    /** Selects the first free slot below the band limit, if any; the panel then tells the device. */
    void addBand();

    /** Frees the selected peaking band and selects the nearest band in frequency that is not free. */
    void removeSelectedBand();

    /** Called with the selected band's "index". */
    std::function<void (int)> onBandSelected;

    int getNumBands() const noexcept   { return (int) bands.size(); }
    FilterBand* getBand (int position) const;
    const std::vector<FilterBand*>& getNavigationList() const noexcept   { return navigation; }
    int getBandLimit() const noexcept   { return bandLimit; }
    bool isCoefficientMode() const noexcept   { return coefficientMode; }
    const shared::ui::EqCurveAxes& getAxes() const noexcept   { return axes; }
    const juce::Path& getSumPath() const noexcept    { return sumPath; }
    const juce::Path& getFillPath() const noexcept   { return fillPath; }

    /** The blurred picture shown while disabled, or null. */
    juce::ImageComponent* getOverlay() const noexcept   { return overlay.get(); }

    static constexpr int defaultBandLimit = 16;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;
    void parentHierarchyChanged() override;

private:
    void forgetDrawing();
    void rebuildBands();
    void retireBands();
    void handleAsyncUpdate() override;

    void bandResponseChanged (FilterBand& band);
    void bandTypeChanged (FilterBand& band);
    void thumbDragged (FilterBand& band, juce::Point<double> centre);
    void attachThumb (FilterBand& band, bool visible);
    bool selectAlongFrequency (bool ascending);
    void takeBand (FilterBand& band);

    void computeBandResponse (FilterBand& band);
    void updateSumPath();
    void updateThumbPosition (FilterBand& band);
    void updateDragArea (FilterBand& band);

    const bool curveLabels;
    shared::ui::EqCurveAxes axes;
    int bandLimit = defaultBandLimit;
    bool coefficientMode = false;

    juce::Path sumPath, fillPath;

    // Background, labels and grid change only with the size and the colours; redrawing the labels'
    // text on every drag event would cost more than the response itself.
    juce::Image background;
    float backgroundScale = 0.0f;

    shared::ValueModelServicePtr service;
    juce::ValueTree channel;
    std::shared_ptr<juce::UndoManager> undoManager;
    std::unique_ptr<shared::ParameterModel<int>> coefficientModeModel;

    std::unique_ptr<juce::ImageComponent> overlay;

    std::vector<std::unique_ptr<FilterBand>> bands;
    std::vector<FilterBand*> navigation;
    FilterBand* selectedBand = nullptr;

    // Bands replaced while one of them was still reporting a change; deleted once that call has returned.
    std::vector<std::unique_ptr<FilterBand>> retiredBands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurve)
};
