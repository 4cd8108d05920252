#pragma once

#include "control_app/widgets/meters/BaseMeterComponent.h"

#include <array>

/** A bar with dB marks, its name under it and its level as a number above it: the meters of the
    metering window. The first meter of a set shows the marks' numbers and "dBFS" in its left half.
*/
class ExtendedMeterComponent : public BaseMeterComponent
{
public:
    ExtendedMeterComponent (const juce::String& name, int index, bool showScale);

    static constexpr std::array<int, 9> scaleMarks { 0, -5, -10, -15, -20, -30, -40, -50, -128 };
    static const juce::Colour dimTextColour;

    bool showsScale() const noexcept                            { return showScale; }
    const std::array<int, scaleMarks.size()>& getMarkPositions() const noexcept { return markPositions; }
    juce::Label& getNameLabel() noexcept                        { return nameLabel; }
    juce::Label& getValueLabel() noexcept                       { return valueLabel; }
    juce::Label& getDbfsLabel() noexcept                        { return dbfsLabel; }
    juce::Rectangle<int> getBarBounds() const override;

    /** A mark's text: "-∞" for silence, else its number. */
    static juce::String getMarkText (int mark);

    using MarkFlags = std::array<bool, scaleMarks.size()>;

    /** Which marks show their number, for marks at these heights (top down) and numbers that need this
        many pixels from one to the next: going down from 0, a number that would overlap the last one
        shown is left out (its line stays). "-∞" at the bottom is kept at the cost of the numbers just
        above it, unless it would overlap 0 itself.
    */
    static MarkFlags labelledMarks (const std::array<int, scaleMarks.size()>& positions, int spacing);

    /** The pixels one scale number needs from the next in this font: a digit's height and a gap. */
    static int labelSpacing (const juce::Font& font);

    const MarkFlags& getLabelledMarks() const noexcept          { return labelled; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

protected:
    void update() override;

private:
    const bool showScale;
    juce::Colour scaleTextColour { dimTextColour };
    std::array<int, scaleMarks.size()> markPositions {};
    MarkFlags labelled {};
    juce::Label nameLabel, valueLabel, dbfsLabel;

    juce::Font getNameFont() const;
    juce::Font getScaleFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedMeterComponent)
};
