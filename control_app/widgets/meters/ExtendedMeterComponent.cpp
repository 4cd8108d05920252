/*
 * Lays out and draws a level bar with its name below, its number above and lines at fixed dB
 * marks. resized() places the labels first, gives the bar the height that is left, then derives
 * the marks' positions and which of their numbers fit; paint() reads those results. Frames arrive
 * through update(), which leaves both the bar and the number to the base class. Text colours are
 * chosen against the background in lookAndFeelChanged() and kept until the scheme changes, except
 * the number's, which also follows the lit height.
 */
#include "control_app/widgets/meters/ExtendedMeterComponent.h"

#include "control_app/widgets/meters/MeterLabels.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/gui/colours/TextContrast.h"

#include <cmath>
#include <optional>

using namespace shared::ui;

const juce::Colour ExtendedMeterComponent::dimTextColour { 0xff757575 };

ExtendedMeterComponent::ExtendedMeterComponent (const juce::String& meterName, int meterIndex, bool shouldShowScale)
    : BaseMeterComponent (meterName, meterIndex),
      showScale (shouldShowScale)
{
    setName ("MeterComponent");
    // JUCE no longer paints what lies behind an opaque component, so paint() has to fill the whole
    // of it.
    setOpaque (true);

    MeterLabels::setUp (nameLabel, "MeterName", meterName);
    MeterLabels::setUp (valueLabel, "MeterValue", {});
    MeterLabels::setUp (dbfsLabel, "dBFSLabel", "dBFS");

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (valueLabel);

    if (showScale)
        addAndMakeVisible (dbfsLabel);

    // Sets the first colours, which would otherwise wait for a change of look and feel.
    lookAndFeelChanged();
}

juce::Rectangle<int> ExtendedMeterComponent::getBarBounds() const
{
    const auto area = getMeterArea();
    // The bar stays 15 px wide even in a narrower area and then reaches past both its sides.
    return area.withSizeKeepingCentre (15, area.getHeight()).withY (area.getY());
}

juce::String ExtendedMeterComponent::getMarkText (int mark)
{
    return mark <= (int) silenceDb ? juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")) : juce::String (mark);
}

// With marks at 0, 5, 10, 15, 20, 30, 40, 50 and 66 px, a spacing of 18 keeps those at 0, 20, 40
// and 66. A spacing of 45 first picks 0 and 50, then drops 50 because the bottom is only 16 px
// away, which leaves 0 and 66.
ExtendedMeterComponent::MarkFlags ExtendedMeterComponent::labelledMarks (const std::array<int, scaleMarks.size()>& positions, int spacing)
{
    MarkFlags shown {};
    const auto last = shown.size() - 1;
    const auto apart = [&] (size_t upper, size_t lower) { return positions[lower] - positions[upper] >= spacing; };
    std::optional<size_t> previous;

    for (size_t i = 0; i < last; ++i)
    {
        if (! previous.has_value() || apart (*previous, i))
        {
            shown[i] = true;
            previous = i;
        }
    }

    // The bottom number makes room for itself, but never takes the place of 0.
    while (previous.has_value() && *previous > 0 && ! apart (*previous, last))
    {
        shown[*previous] = false;

        // Climbs to the next number still shown. It stops at index 0 at the latest, which the
        // first loop always sets.
        do
            --*previous;
        while (! shown[*previous]);
    }

    shown[last] = ! previous.has_value() || apart (*previous, last);
    return shown;
}

int ExtendedMeterComponent::labelSpacing (const juce::Font& font)
{
    constexpr int gap = 2;
    juce::GlyphArrangement digits;
    digits.addLineOfText (font, "0123456789-", 0.0f, 0.0f);
    // Rounded up, so that a part of a pixel cannot make two numbers touch.
    return (int) std::ceil (digits.getBoundingBox (0, -1, false).getHeight()) + gap;
}

juce::Font ExtendedMeterComponent::getScaleFont() const
{
    return nameLabel.getFont().withHeight ((float) juce::jlimit (14, 28, proportionOfHeight (0.025f)));
}

juce::Font ExtendedMeterComponent::getNameFont() const
{
    return nameLabel.getFont().withHeight ((float) juce::jlimit (14, 18, proportionOfHeight (0.025f)));
}

void ExtendedMeterComponent::paint (juce::Graphics& g)
{
    const auto background = findColour (extendedMeterBackgroundColourId);
    g.fillAll (background);

    g.setColour (findColour (extendedMeterLineColourId));
    const auto lineStart = showScale ? proportionOfWidth (0.5f) + 4 : 0;

    for (auto y : markPositions)
        g.fillRect (lineStart, y, getWidth() - lineStart, 1);

    // The lines stop short of the bar.
    const auto area = getMeterArea();
    const auto bar = getBarBounds();
    g.setColour (background);
    // Covers 10 px on either side of the 15 px bar, 35 in all. The extra row below hides the
    // lowest line, which lies at the area's bottom edge and so just outside it. This has to come
    // before drawBar(), or it would wipe out the bar.
    g.fillRect (bar.getX() - 10, area.getY() - 1, 35, area.getHeight() + 2);

    if (showScale)
    {
        // A colour set on this meter itself wins over the legible grey from lookAndFeelChanged().
        g.setColour (isColourSpecified (extendedMeterScaleTextColourId) ? findColour (extendedMeterScaleTextColourId) : scaleTextColour);
        const auto font = getScaleFont();

        for (size_t i = 0; i < scaleMarks.size(); ++i)
            if (labelled[i])
                MeterDrawing::drawScaleMarkText (g, getMarkText (scaleMarks[i]), { proportionOfWidth (0.5f) - 45, markPositions[i] - 15, 60, 30 }, font);
    }

    drawBar (g, findColour (extendedMeterUnlitColourId));
}

void ExtendedMeterComponent::resized()
{
    auto l = juce::jmax (getWidth() - 8, 0);
    auto x = 4;
    const auto e = juce::jmax (getHeight() - 8, 0);
    const auto margin = juce::jmin ((int) (e * 0.1), 75);
    const auto top = margin + 4;
    // From here g is the height still free; each row takes at most what is left, so it cannot go
    // negative. At a height of 508 it starts at 400, is 360 after the name, 346 after the number's
    // row, 322 after the gap and 310 for the bar, which spans y 92 to 402 above a name at 414.
    auto g = juce::jmax (e - 2 * margin, 0);
    const auto nameFont = getNameFont();

    if (showScale)
    {
        const auto m = juce::jmin ((int) (l * 0.5), l);
        x += m;
        l -= m;
    }

    nameLabel.setVisible (l > 10);
    // Below 22 px the index stands in for the name; at 10 px or less the label is hidden.
    nameLabel.setText (l >= 22 ? getMeterName() : juce::String (getIndex()), juce::dontSendNotification);
    nameLabel.setFont (nameFont);
    const auto nameHeight = juce::jmin (g, 40);
    nameLabel.setBounds (x, top + g - nameHeight, l, nameHeight);
    g -= nameHeight;

    valueLabel.setFont (valueLabel.getFont().withHeight ((float) juce::jlimit (12, 16, proportionOfHeight (0.02f))));
    const auto row = juce::jmin (g, 14);
    // In a full 14 px row the box starts 5 px above the row, as 5 + (14 - 35) / 2 is -5, which
    // centres its 25 px on the row to within a pixel.
    valueLabel.setBounds (x + (l - 45) / 2 + 5, top + 5 + (row - 35) / 2, 35, 25);
    g -= row;

    const auto gap = juce::jmin (g, 24);
    g -= gap;
    const auto bottom = juce::jlimit (4, 15, (int) (g * 0.025)) + 4;
    g -= juce::jmin (g, bottom);

    if (showScale)
    {
        dbfsLabel.setFont (FontStyles::withStyle (nameFont.getHeight(), FontStyles::semiBold));
        dbfsLabel.setBounds (proportionOfWidth (0.5f) - 45, valueLabel.getY() + valueLabel.getHeight() / 2 - 20, 60, 40);
    }

    setMeterArea ({ x, top + row + gap, l, g });
    const auto areaBottom = getMeterArea().getBottom();

    // With the bar of 310 px ending at 402, -30 lies 36 / 66 of the height up, 169 px, at y 233.
    // -128 is below the scale and is clamped to 402.
    for (size_t i = 0; i < scaleMarks.size(); ++i)
        markPositions[i] = (int) (areaBottom - juce::jlimit (0, g, (int) ((scaleMarks[i] - bottomDb) / -bottomDb * g)));

    labelled = labelledMarks (markPositions, labelSpacing (getScaleFont()));

    // The new area may have changed the lit height outside a frame; the next update() would see no
    // difference and keep the old colour.
    refreshValueColour (valueLabel, dimTextColour);
}

void ExtendedMeterComponent::update()
{
    updateWithValueLabel (valueLabel, dimTextColour);
}

void ExtendedMeterComponent::lookAndFeelChanged()
{
    // Texts on the meter's background are made legible in either scheme; the grey is dim on both.
    const auto background = findColour (extendedMeterBackgroundColourId);
    scaleTextColour = shared::ui::legibleTextColour (dimTextColour, background, shared::ui::smallTextContrast);
    valueLabel.setColour (juce::Label::backgroundColourId, findColour (extendedMeterValueBackgroundColourId));
    nameLabel.setColour (juce::Label::textColourId, shared::ui::legibleTextColour (findColour (extendedMeterNameTextColourId), background,
                                                                                  shared::ui::smallTextContrast));
    dbfsLabel.setColour (juce::Label::textColourId, scaleTextColour);
    // Has to follow the label's new background, as the number's contrast is worked out against it.
    refreshValueColour (valueLabel, dimTextColour);
    repaint();
}

void ExtendedMeterComponent::colourChanged()
{
    BaseMeterComponent::colourChanged();
    // A new zone colour can change the number's colour while the lit height stays the same, which
    // no frame would notice.
    refreshValueColour (valueLabel, dimTextColour);
}
