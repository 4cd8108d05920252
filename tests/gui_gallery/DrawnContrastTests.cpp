#include "DrawnContrast.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::test::gallery::DrawnContrast;

namespace
{
    constexpr juce::uint32 background = 0xff262626, faint = 0xff4a4a4a, clear = 0xfff2f2f2;

    /** Paints, on the dark window grey, a text and each kind of shape in a faint grey and in near-white. */
    struct Drawing : public juce::Component
    {
        Drawing()   { setSize (400, 200); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (background));

            for (auto [colour, y] : { std::pair { faint, 10.0f }, std::pair { clear, 100.0f } })
            {
                g.setColour (juce::Colour (colour));
                g.setFont (16.0f);
                g.drawText (colour == faint ? "FAINT" : "CLEAR", juce::Rectangle<float> (10.0f, y, 80.0f, 20.0f), juce::Justification::left);

                juce::Path arc;
                arc.addCentredArc (150.0f, y + 40.0f, 30.0f, 30.0f, 0.0f, -2.0f, 2.0f, true);
                g.strokePath (arc, juce::PathStrokeType (6.0f));   // a value arc: a mark

                g.drawLine (200.0f, y + 5.0f, 390.0f, y + 5.0f, 1.0f);   // a divider: a hairline
                g.fillEllipse (300.0f, y + 20.0f, 40.0f, 40.0f);        // a button's body
                g.fillRect (350.0f, y + 20.0f, 40.0f, 50.0f);           // a box
            }
        }
    };

    std::optional<double> find (const std::vector<DrawnContrast::Finding>& found, DrawnContrast::Kind kind, const juce::String& start,
                                const juce::String& holding = {})
    {
        for (const auto& f : found)
            if (f.kind == kind && f.description.startsWith (start) && f.description.contains (holding))
                return f.contrast;

        return std::nullopt;
    }

    const auto text = DrawnContrast::Kind::text;
    const auto mark = DrawnContrast::Kind::mark;
    const auto dim = DrawnContrast::Kind::dim;

    juce::String hex (juce::uint32 argb)    { return juce::Colour (argb).toDisplayString (true).toLowerCase(); }
}

TEST (DrawnContrast, FindsEachTextAndMarkInTheDrawingWithTheContrastAScreenShowsAndLeavesLinesAndSurfacesOut)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    const tavra::test::ScopedDefaultLookAndFeel scoped (lookAndFeel);
    Drawing drawing;
    const auto found = DrawnContrast::measure (drawing);

    const auto nominal = tavra::test::contrastRatio (juce::Colour (faint), juce::Colour (background));
    const auto faintText = find (found, text, "text 'FAINT'");
    ASSERT_TRUE (faintText.has_value());
    EXPECT_LE (*faintText, nominal + 0.01);
    EXPECT_GT (*faintText, 1.2);
    EXPECT_GE (find (found, text, "text 'CLEAR'").value_or (0.0), 12.0);

    EXPECT_NEAR (find (found, mark, "mark " + hex (faint)).value_or (0.0), nominal, 0.05);
    EXPECT_GE (find (found, mark, "mark " + hex (clear)).value_or (0.0), 12.0);

    // One mark of each colour, the arc: the divider, the body and the box are not marks.
    int marks = 0;

    for (const auto& f : found)
        marks += f.kind == mark ? 1 : 0;

    EXPECT_EQ (marks, 2);
}

TEST (DrawnContrast, ReachesTextsThatCachesAndBuffersKeepAsPicturesAndHoldsADisabledControlToNothing)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    const tavra::test::ScopedDefaultLookAndFeel scoped (lookAndFeel);

    juce::Component holder;
    holder.setSize (300, 160);
    holder.setOpaque (true);

    // A knob's range captions are part of the look-and-feel's cached picture of it; this one is buffered too.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.getProperties().set (shared::ui::ComponentProperties::minLabel, "-12");
    knob.getProperties().set (shared::ui::ComponentProperties::maxLabel, "+12");
    knob.setValue (5.0);
    knob.setBufferedToImage (true);
    knob.setBounds (0, 0, 150, 150);
    holder.addAndMakeVisible (knob);

    juce::Label off ({}, "OFF");
    off.setBounds (160, 10, 100, 30);
    off.setEnabled (false);
    holder.addAndMakeVisible (off);

    // Drawn once as a window draws, so that the cache and the buffer hold their pictures.
    (void) holder.createComponentSnapshot (holder.getLocalBounds());
    const auto found = DrawnContrast::measure (holder);

    EXPECT_TRUE (find (found, text, "text '-12 +12'", "juce::Slider").has_value() || find (found, text, "text '-12'", "juce::Slider").has_value());
    EXPECT_TRUE (find (found, mark, "mark", "juce::Slider").has_value());
    EXPECT_TRUE (find (found, dim, "text 'OFF'").has_value());
    EXPECT_FALSE (find (found, text, "text 'OFF'").has_value());

    // The buffer is back as it was.
    EXPECT_NE (knob.getCachedComponentImage(), nullptr);
}
