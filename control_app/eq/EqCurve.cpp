/*
 * Turns the Band nodes of a channel tree into a summed response curve with draggable handles.
 * rebuildBands makes the FilterBand objects and lists those with a handle; each band caches its
 * gain per pixel column, and updateSumPath adds the caches into the line and fill that paint
 * draws. A change report from one band recomputes that band's cache and then the sum. The
 * selection and the navigation list are raw pointers into the owned bands, so a rebuild clears
 * both. While the overlay of a disabled curve exists, resized and paint return early.
 */
#include "control_app/eq/EqCurve.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/drawing/EqCurveDrawing.h"
#include "shared/gui/drawing/LiveDrawingContext.h"
#include "shared/model/filters/FilterType.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <algorithm>
#include <cmath>

namespace
{
    namespace ids = shared::treeIds;
    using shared::FilterType;
    using shared::ui::EqCurveAxes;

    const juce::String visibleParameter { "Visible" };

    constexpr int peakingType = (int) FilterType::parametric;

    // A muting band answers minus infinity; a path cannot hold that, so the sum stops this far down.
    constexpr double lowestDrawnGain = -200.0;

    // NaN has to be tested first, since std::max would hand it back: any comparison with NaN is
    // false. It can arise when one band answers plus infinity and another minus infinity. Minus
    // infinity alone becomes -200.
    double drawable (double gainDb)
    {
        return std::isnan (gainDb) ? 0.0 : std::max (gainDb, lowestDrawnGain);
    }
}

EqCurve::EqCurve (bool withLabels) : curveLabels (withLabels)
{
    setName ("EqComponent");
}

EqCurve::~EqCurve()
{
    // JUCE requires that no update is pending when an AsyncUpdater is destroyed; one is if bands
    // were retired and the message loop has not run since.
    cancelPendingUpdate();
}

void EqCurve::setChannel (const juce::ValueTree& newChannel, shared::ValueModelServicePtr newService,
                          std::shared_ptr<juce::UndoManager> newUndoManager)
{
    channel = newChannel;
    service = std::move (newService);
    undoManager = std::move (newUndoManager);
    // rebuildBands keeps this model when the coefficient node is unchanged. Dropping it here makes
    // sure the new one is built with the new service, even for the same channel.
    coefficientModeModel.reset();
    rebuildBands();
}

FilterBand* EqCurve::getBand (int position) const
{
    // The position counts the bands kept by the last rebuild. Hidden ones are skipped there, so it
    // can differ from the band's getIndex().
    return juce::isPositiveAndBelow (position, (int) bands.size()) ? bands[(size_t) position].get() : nullptr;
}

//==============================================================================
void EqCurve::retireBands()
{
    // Both hold raw pointers to the bands about to be retired, so they are emptied before
    // ownership moves.
    selectedBand = nullptr;
    navigation.clear();

    for (auto& band : bands)
    {
        band->detach();
        retiredBands.push_back (std::move (band));
    }

    bands.clear();

    // A band may be inside its own change report (a type change rebuilds the curve): delete them later.
    if (! retiredBands.empty())
        triggerAsyncUpdate();
}

void EqCurve::handleAsyncUpdate()
{
    retiredBands.clear();
}

void EqCurve::rebuildBands()
{
    retireBands();

    // The limit is stored on the channel's parent. If the property is missing, or the channel is
    // invalid, the previous limit stays in force.
    if (const auto room = channel.getParent(); room.hasProperty (ids::maxFBands))
        bandLimit = (int) room[ids::maxFBands];

    const auto coefficientNode = channel.getChildWithProperty (ids::name, parameterNames::coefficientMode);

    if (! coefficientNode.isValid())
    {
        coefficientModeModel.reset();
    }
    else if (coefficientModeModel == nullptr || coefficientModeModel->param != coefficientNode)
    {
        // Kept while it binds the same node: its own change report runs this rebuild.
        coefficientModeModel = std::make_unique<shared::ParameterModel<int>> (coefficientNode, service);
        coefficientModeModel->onValueChanged = [this] (int) { rebuildBands(); };
    }

    coefficientMode = coefficientModeModel != nullptr && coefficientModeModel->value != 0;

    int n = 0;
    bool lowShelfSeen = false, highShelfSeen = false;
    FilterBand* shelfToSelect = nullptr;

    for (const auto& bandNode : channel)
    {
        if (! bandNode.hasType (ids::Band))
            continue;

        // A hidden band is skipped before n is advanced, so it takes up no place below the limit:
        // with a limit of 16 and one hidden band among the first 16, the 17th band still gets a
        // handle. Coefficient mode keeps hidden bands too.
        if (const auto visible = shared::tree::findParameter (bandNode, visibleParameter);
            visible.isValid() && ! (bool) visible[ids::value] && ! coefficientMode)
            continue;

        auto band = std::make_unique<FilterBand> (bandNode, service,
                                                  [this] (FilterBand& b) { bandResponseChanged (b); },
                                                  undoManager.get(), coefficientMode);
        band->onClicked = [this] (FilterBand& b) { selectBand (b); };
        band->onTypeChanged = [this] (FilterBand& b) { bandTypeChanged (b); };

        // This decides about the handle alone. A band without a type node, or one past the limit
        // that is not the first shelf of its kind, gets no handle and no place in the navigation
        // list, but is still stored and adds to the sum.
        if (const auto typeNode = shared::tree::findParameter (bandNode, parameterNames::bandType); typeNode.isValid())
        {
            const auto type = (int) typeNode[ids::value];

            if (n < bandLimit)
            {
                attachThumb (*band, false);
                navigation.push_back (band.get());
                band->updateThumbVisibility();
            }
            else if (! coefficientMode && FilterBand::isLowShelf (type) && ! lowShelfSeen)
            {
                lowShelfSeen = true;
                attachThumb (*band, true);
                shelfToSelect = band.get();
                navigation.insert (navigation.begin(), band.get());
            }
            else if (! coefficientMode && FilterBand::isHighShelf (type) && ! highShelfSeen)
            {
                highShelfSeen = true;
                attachThumb (*band, true);
                navigation.push_back (band.get());
            }
        }

        bands.push_back (std::move (band));
        ++n;
    }

    // The handles were just added in front of the overlay, so it has to be raised again to cover
    // them.
    if (overlay != nullptr)
        overlay->toFront (false);

    // Gives the new bands their drag areas, responses and handle positions. With no size yet it
    // does nothing, and the first real layout does this work.
    resized();

    if (! bands.empty())
    {
        // selectBand clears the mark on the other handles but does not set it on the chosen one,
        // so that is done here, as in addBand and removeSelectedBand.
        auto& chosen = shelfToSelect != nullptr ? *shelfToSelect : *bands.front();
        selectBand (chosen);
        chosen.getThumb().setSelected (true);
        chosen.getThumb().repaint();
    }
}

void EqCurve::attachThumb (FilterBand& band, bool visible)
{
    auto& thumb = band.getThumb();
    thumb.onDragged = [this, &band] (juce::Point<double> centre) { thumbDragged (band, centre); };
    addChildComponent (thumb);

    // The shelves beyond the limit show at once, but like every handle never over a disabled curve.
    if (visible)
        band.updateThumbVisibility();
}

//==============================================================================
void EqCurve::selectBand (FilterBand& band)
{
    for (auto& each : bands)
    {
        auto& thumb = each->getThumb();

        if (each.get() == &band)
        {
            selectedBand = &band;

            // Removing and adding the handle again puts it in front of its siblings, so it can be
            // grabbed where handles overlap. The parent check leaves out bands that were given no
            // handle on this curve, which can still be selected.
            if (thumb.getParentComponent() == this)
            {
                const auto wasVisible = thumb.isVisible();
                removeChildComponent (&thumb);
                addChildComponent (thumb);
                thumb.setVisible (wasVisible);
            }
        }
        else
        {
            thumb.setSelected (false);
            thumb.repaint();
        }
    }

    if (overlay != nullptr)
        overlay->toFront (false);

    if (onBandSelected != nullptr && selectedBand != nullptr)
        onBandSelected (selectedBand->getIndex());
}

bool EqCurve::selectNextBand()
{
    return selectAlongFrequency (true);
}

bool EqCurve::selectPreviousBand()
{
    return selectAlongFrequency (false);
}

bool EqCurve::selectAlongFrequency (bool ascending)
{
    // No listed band (or none showing its handle) means no band to move to: the selection stays.
    if (navigation.empty())
        return false;

    // Sorted on each call because drags change the frequencies. The descending order lets one
    // forward search serve both directions: with bands at 100, 1000 and 5000 Hz and 1000 selected,
    // next takes 5000 and previous takes 100. The stable sort keeps bands of equal frequency in a
    // fixed order, so stepping reaches both.
    std::stable_sort (navigation.begin(), navigation.end(), [ascending] (const FilterBand* a, const FilterBand* b)
    {
        return ascending ? a->getFrequency() < b->getFrequency() : a->getFrequency() > b->getFrequency();
    });

    const auto shows = [] (const FilterBand* b) { return b->getThumb().isVisible(); };
    const auto current = std::find (navigation.begin(), navigation.end(), selectedBand);
    FilterBand* taken = nullptr;

    if (current == navigation.end())
    {
        taken = navigation.front();
    }
    else if (auto after = std::find_if (current + 1, navigation.end(), shows); after != navigation.end())
    {
        taken = *after;
    }
    else if (auto first = std::find_if (navigation.begin(), navigation.end(), shows); first != navigation.end())
    {
        taken = *first;
    }

    if (taken == nullptr)
        return false;

    takeBand (*taken);
    return true;
}

// Goes through the handle's own press callback instead of calling selectBand, so stepping acts
// like a press on the handle. Without a callback only the mark changes.
void EqCurve::takeBand (FilterBand& band)
{
    auto& thumb = band.getThumb();
    thumb.setSelected (true);
    thumb.repaint();

    if (thumb.onPressed != nullptr)
        thumb.onPressed (thumb);
}

void EqCurve::addBand()
{
    // No band is created and no type is changed here: a free slot is an existing band whose type
    // is freeSlotType. When none lies below the limit, the selection stays as it is.
    for (auto& band : bands)
    {
        if (band->getIndex() < bandLimit && band->getType() == FilterBand::freeSlotType)
        {
            band->getThumb().setSelected (true);
            band->getThumb().repaint();
            selectBand (*band);
            return;
        }
    }
}

void EqCurve::removeSelectedBand()
{
    if (selectedBand == nullptr || selectedBand->getType() != peakingType)
        return;

    auto* removed = selectedBand;
    const auto frequency = removed->getFrequency();

    // Distance is measured in Hz, not octaves: after removing 1000 Hz, a band at 400 (600 away)
    // comes before one at 1700 (700 away). The removed band is at distance 0, so the search below
    // has to exclude it by pointer. The next step through the bands sorts the list by frequency
    // again.
    std::stable_sort (navigation.begin(), navigation.end(), [frequency] (const FilterBand* a, const FilterBand* b)
    {
        return std::abs (a->getFrequency() - frequency) < std::abs (b->getFrequency() - frequency);
    });

    const auto nearest = std::find_if (navigation.begin(), navigation.end(), [removed] (const FilterBand* b)
    {
        return b != removed && b->getType() != FilterBand::freeSlotType;
    });

    // The iterator found above must outlive this call. It does as long as the navigation list is
    // not rebuilt, and bandTypeChanged rebuilds it just for shelf types.
    removed->setType (FilterBand::freeSlotType);

    // With only free slots left the selection stays where it was.
    if (nearest == navigation.end())
        return;

    auto& next = **nearest;
    next.getThumb().setSelected (true);
    next.getThumb().repaint();
    selectBand (next);
}

//==============================================================================
void EqCurve::bandResponseChanged (FilterBand& band)
{
    // The order matters: the sum reads the cached responses, so this band's cache has to be fresh
    // first. The other bands' caches are reused, which keeps a drag cheap.
    computeBandResponse (band);
    updateSumPath();
    updateThumbPosition (band);
}

void EqCurve::bandTypeChanged (FilterBand& band)
{
    const auto type = band.getType();

    // A new shelf can change which bands past the limit get a handle, so the whole list is built
    // again. That retires the reporting band too, so nothing may use it as the current band
    // afterwards.
    if (FilterBand::isLowShelf (type) || FilterBand::isHighShelf (type))
    {
        rebuildBands();
        return;
    }

    computeBandResponse (band);
    updateSumPath();
}

void EqCurve::thumbDragged (FilterBand& band, juce::Point<double> centre)
{
    band.setFrequency (juce::roundToInt (axes.frequencyAt (centre.x)));
    band.setGain ((float) axes.gainAt (centre.y));
}

void EqCurve::computeBandResponse (FilterBand& band)
{
    const auto columns = axes.numColumns();
    band.response.resize ((size_t) columns);

    for (int i = 0; i < columns; ++i)
        band.response[(size_t) i] = (float) band.getMagnitudeDb (axes.columnFrequency (i));
}

void EqCurve::updateSumPath()
{
    sumPath.clear();
    fillPath.clear();

    const auto columns = axes.numColumns();

    if (columns > 0)
    {
        // Adding decibels multiplies the magnitudes, as for filters in series: +6 dB and -2 dB in
        // a column give +4 dB. The size check lets a band whose response has not been computed for
        // this width add nothing.
        const auto sumAt = [this] (int i)
        {
            double sum = 0.0;

            for (const auto& band : bands)
                if ((size_t) i < band->response.size())
                    sum += band->response[(size_t) i];

            return (float) axes.yOf (drawable (sum));
        };

        // A path stores three floats for each point, a marker and two coordinates.
        sumPath.preallocateSpace (3 * columns);
        sumPath.startNewSubPath (axes.margin, sumAt (0));

        for (int i = 1; i < columns; ++i)
            sumPath.lineTo ((float) i + axes.margin, sumAt (i));

        // Two corners on the 0 dB line close the curve into an area, so a boost is filled down to
        // that line and a cut up to it.
        fillPath = sumPath;
        const auto zeroY = (float) axes.yOf (0.0);
        fillPath.lineTo (axes.margin + axes.plotWidth - 1.0f, zeroY);
        fillPath.lineTo (axes.margin, zeroY);
        fillPath.closeSubPath();
    }

    repaint();
}

void EqCurve::updateThumbPosition (FilterBand& band)
{
    auto& thumb = band.getThumb();

    // During a drag the mouse places the handle. Moving it to the model's point as well would make
    // it jump, since thumbDragged rounds the frequency to whole Hz.
    if (thumb.isDragging())
        return;

    const auto point = band.getLivePoint();
    thumb.setCentrePosition (juce::roundToInt (axes.xOf (point.x)), juce::roundToInt (axes.yOf (point.y)));
    thumb.repaint();
}

void EqCurve::updateDragArea (FilterBand& band)
{
    const auto frequencyModel = band.getFrequencyValueModel();
    const auto gainModel = band.getGainValueModel();

    if (frequencyModel == nullptr || gainModel == nullptr)
    {
        band.getThumb().setDragArea (axes.getPlotArea().toNearestInt());
        return;
    }

    const auto frequencies = frequencyModel->getRange();
    const auto gains = gainModel->getRange();
    const auto lowestFrequency = std::min ((int) frequencies.getStart(), (int) frequencies.getEnd());
    const auto highestFrequency = std::max ((int) frequencies.getStart(), (int) frequencies.getEnd());
    const auto lowestGain = std::min ((float) gains.getStart(), (float) gains.getEnd());
    const auto highestGain = std::max ((float) gains.getStart(), (float) gains.getEnd());

    // Pixel y grows downwards, so the highest gain gives the top edge. The right edge of a
    // rectangle is exclusive; the extra pixel keeps the column of the highest frequency inside.
    band.getThumb().setDragArea (juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (axes.xOf (lowestFrequency)),
                                                                           juce::roundToInt (axes.yOf (highestGain)),
                                                                           juce::roundToInt (axes.xOf (highestFrequency) + 1.0),
                                                                           juce::roundToInt (axes.yOf (lowestGain))));
}

//==============================================================================
void EqCurve::resized()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;

    // The picture is only stretched to the new size. Axes and responses stay as they were until
    // enablementChanged drops the overlay and calls this again.
    if (overlay != nullptr)
    {
        overlay->setBounds (getLocalBounds());
        return;
    }

    // The axes come first because the drag areas, responses, paths and handle positions below are
    // all computed from them.
    axes = EqCurveAxes::forSize (getWidth(), getHeight(), curveLabels);
    background = {};

    for (auto& band : bands)
        updateDragArea (*band);

    for (auto& band : bands)
        computeBandResponse (*band);

    updateSumPath();

    for (auto& band : bands)
        updateThumbPosition (*band);
}

void EqCurve::paint (juce::Graphics& g)
{
    if (overlay != nullptr)
        return;

    if (shared::ui::LiveDrawingContext::isLive (g))
    {
        shared::ui::EqCurveDrawing::drawBackground (g, *this, axes);
    }
    else
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        // The cache holds physical pixels, so it is redrawn when the display scale changes: a 300
        // x 200 curve at scale 1.5 gets a 450 x 300 image, drawn back at 1/1.5. The image has no
        // alpha and is not cleared, so drawBackground must cover all of it.
        if (background.isNull() || ! juce::approximatelyEqual (scale, backgroundScale))
        {
            backgroundScale = scale;
            background = juce::Image (juce::Image::RGB, juce::roundToInt ((float) getWidth() * scale),
                                      juce::roundToInt ((float) getHeight() * scale), false);
            juce::Graphics cache (background);
            cache.addTransform (juce::AffineTransform::scale (scale));
            shared::ui::EqCurveDrawing::drawBackground (cache, *this, axes);
        }

        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / backgroundScale));
    }

    const auto outlined = coefficientModeModel != nullptr && coefficientModeModel->value != 0;
    shared::ui::EqCurveDrawing::drawResponse (g, *this, axes, sumPath, fillPath,
                                              outlined ? shared::ui::EqCurveDrawing::Response::outlined
                                                       : shared::ui::EqCurveDrawing::Response::edited,
                                              ! isEnabled());
}

void EqCurve::lookAndFeelChanged()
{
    forgetDrawing();
}

void EqCurve::colourChanged()
{
    forgetDrawing();
}

void EqCurve::forgetDrawing()
{
    background = {};

    // The blurred picture was drawn in the colours before: drawn again in the new ones.
    if (overlay != nullptr)
        enablementChanged();
}

void EqCurve::parentHierarchyChanged()
{
    // Colours are inherited from the parents.
    background = {};
}

void EqCurve::enablementChanged()
{
    const auto enabled = isEnabled();
    setInterceptsMouseClicks (enabled, enabled);

    if (overlay != nullptr)
        removeChildComponent (overlay.get());

    // The old overlay has to go before anything is laid out or captured: while it exists, resized
    // skips the axes and paint draws nothing, so the snapshot would miss the curve.
    overlay.reset();

    // Must come before the snapshot, which also captures child components: handles still showing
    // would end up in the blurred picture.
    for (auto& band : bands)
        if (band->getThumb().getParentComponent() == this)
            band->updateThumbVisibility();

    if (! enabled && ! getLocalBounds().isEmpty())
    {
        // The size may have changed under the previous overlay, so the layout is brought up to
        // date. It also fills the paths, so the flat line at half height that stands in for the
        // response can be set only after it.
        resized();

        sumPath.clear();
        fillPath.clear();
        sumPath.startNewSubPath (axes.margin, (float) getHeight() / 2.0f);
        sumPath.lineTo ((float) getWidth() - axes.margin, (float) getHeight() / 2.0f);

        auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        juce::ImageConvolutionKernel blur (9);
        blur.createGaussianBlur (4.0f);
        blur.applyToImage (image, image, image.getBounds());

        overlay = std::make_unique<juce::ImageComponent>();
        overlay->setImage (image, juce::RectanglePlacement::stretchToFit);
        overlay->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*overlay);
    }

    // With a new overlay this just sets its bounds. When the curve is enabled again it recomputes
    // the responses and replaces the flat line with the real sum.
    resized();
}
