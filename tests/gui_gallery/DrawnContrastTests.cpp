#include "DrawnContrast.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::test::gallery::DrawnContrast;

namespace
{
    constexpr juce::uint32 background = 0xff262626, faint = 0xff4a4a4a, clear = 0xfff2f2f2;

    /** Paints, on the dark window grey, a text and each kind of shape in a faint grey and in near-white, and a
        divider in the outline colour.
    */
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

                g.drawLine (200.0f, y + 5.5f, 390.0f, y + 5.5f, 1.0f);     // a separator: a hairline mark
                g.fillEllipse (300.0f, y + 20.0f, 40.0f, 40.0f);          // a button's body
                g.fillRect (350.0f, y + 20.0f, 40.0f, 50.0f);             // a box

                juce::Path arrow;                                         // a drop-down's arrow, small and flat
                arrow.addTriangle (220.0f, y + 30.0f, 230.0f, y + 30.0f, 225.0f, y + 35.0f);
                g.fillPath (arrow);
            }

            g.setColour (findColour (shared::ui::outlineColourId));
            g.drawLine (10.0f, 190.5f, 390.0f, 190.5f, 1.0f);              // a divider in the outline colour: exempt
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

    // One mark of each colour, the lowest of the arc, the separator and the arrow: the body and the box are
    // not marks. The faint one is as faint as its colour; the arrow's edge pixels are no fainter than a quarter.
    EXPECT_NEAR (find (found, mark, "mark " + hex (faint)).value_or (0.0), nominal, 0.05);
    EXPECT_GE (find (found, mark, "mark " + hex (clear)).value_or (0.0), 12.0);

    int marks = 0;

    for (const auto& f : found)
        marks += f.kind == mark ? 1 : 0;

    EXPECT_EQ (marks, 2);

    // The divider is measured, under the name of a rule for its colour (the dark scheme's outline is its
    // scroll bars' track colour too), and held to nothing.
    const auto outline = hex (lookAndFeel.findColour (shared::ui::outlineColourId).getARGB());
    EXPECT_TRUE (find (found, DrawnContrast::Kind::exempt, "mark " + outline, "(exempt: ").has_value());
    EXPECT_FALSE (find (found, mark, "mark " + outline).has_value());
}

TEST (DrawnContrast, MeasuresAHairlineTickOrArrowAsAMarkOfItsOwnColour)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    const tavra::test::ScopedDefaultLookAndFeel scoped (lookAndFeel);

    // A faint tick and a faint arrow alone, each thinner than a line two pixels wide.
    struct Hairlines : juce::Component
    {
        Hairlines()   { setSize (100, 60); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (background));
            g.setColour (juce::Colour (faint));
            g.drawLine (10.5f, 10.0f, 10.5f, 50.0f, 1.0f);

            g.setColour (juce::Colour (faint).brighter (0.2f));
            juce::Path arrow;
            arrow.addTriangle (40.0f, 20.0f, 50.0f, 20.0f, 45.0f, 25.0f);
            g.fillPath (arrow);
        }
    } hairlines;

    const auto found = DrawnContrast::measure (hairlines);
    const auto nominal = tavra::test::contrastRatio (juce::Colour (faint), juce::Colour (background));
    EXPECT_NEAR (find (found, mark, "mark " + hex (faint)).value_or (0.0), nominal, 0.05) << "the tick";
    EXPECT_TRUE (find (found, mark, "mark " + hex (juce::Colour (faint).brighter (0.2f).getARGB())).has_value()) << "the arrow";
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

TEST (DrawnContrast, MeasuresAGlyphDrawnAsAPictureByItsPixelsAndTakesAPictureThatCoversAllForASurface)
{
    /** Bars in a faint grey on a clear picture, as a room output's wave is drawn; and a picture of a whole box. */
    struct Pictures : public juce::Component
    {
        Pictures()
        {
            setSize (200, 100);
            juce::Graphics bars (glyph);
            bars.setColour (juce::Colour (faint));

            for (int bar = 0; bar < 5; ++bar)
                bars.fillRect (4 + 7 * bar, 6, 2, 28);

            box.clear (box.getBounds(), juce::Colour (faint));
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (background));
            g.drawImageAt (glyph, 10, 10);
            g.drawImageAt (box, 100, 10);
        }

        juce::Image glyph { juce::Image::ARGB, 40, 40, true }, box { juce::Image::ARGB, 40, 40, true };
    } pictures;

    const auto found = DrawnContrast::measure (pictures);
    const auto glyph = find (found, DrawnContrast::Kind::mark, "glyph image");
    ASSERT_TRUE (glyph.has_value()) << "the bars were not measured";
    EXPECT_NEAR (*glyph, tavra::test::contrastRatio (juce::Colour (faint), juce::Colour (background)), 0.05);

    int pictureMarks = 0;

    for (const auto& f : found)
        pictureMarks += f.description.startsWith ("glyph image") ? 1 : 0;

    EXPECT_EQ (pictureMarks, 1) << "the box's picture was taken for a glyph";
}
