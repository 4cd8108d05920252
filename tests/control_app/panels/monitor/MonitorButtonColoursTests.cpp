/*
 * Checks the four colours of a monitor button from two sides. The first test styles a real button
 * under each default look-and-feel and reads the colours back with findColour; the second asks
 * MonitorButtonColours::forScheme directly and measures the contrast of text against background. A
 * stock LookAndFeel_V4 has to give the same colours as the dark one.
 */
#include "control_app/panels/monitor/MonitorButtonColours.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/drawing/ButtonDrawing.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

using namespace tavra::test;

TEST (MonitorButtonColours, TakesTheSchemeOfTheDefaultLookAndFeelAndCountsAForeignOneAsDark)
{
    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;
    juce::LookAndFeel_V4 foreign;

    const struct { juce::LookAndFeel& lf; const char* what; juce::uint32 background, backgroundOn, text, textOn; } table[] {
        { dark,    "dark",    0xff0e0e0e, 0xffeaeaea, 0xfff0f0f0, 0xff262626 },
        { light,   "light",   0xffeaeaea, 0xff343434, 0xff696969, 0xfff0f0f0 },
        { foreign, "foreign", 0xff0e0e0e, 0xffeaeaea, 0xfff0f0f0, 0xff262626 },
    };

    for (const auto& row : table)
    {
        // The look-and-feel has to be the default before the button is made and styled, as nothing
        // here sends the button a change afterwards. The button is declared later, so it is
        // destroyed before the scope ends.
        ScopedDefaultLookAndFeel scoped (row.lf);
        juce::TextButton button;
        setComponentStyle (button, shared::ui::ButtonStyle::circle);

        EXPECT_EQ (shared::ui::getStyle (button), shared::ui::ButtonStyle::circle) << row.what;
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (row.background)) << row.what;
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (row.backgroundOn)) << row.what;
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (row.text)) << row.what;
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colour (row.textOn)) << row.what;
    }
}

TEST (MonitorButtonColours, EveryTextCanBeReadOnItsBackground)
{
    for (const auto light : { false, true })
    {
        // Text and background both change when the button lights, so the off pair and the on pair
        // are measured separately.
        const auto c = MonitorButtonColours::forScheme (light);
        EXPECT_GE (contrastRatio (c.text, c.background), 4.5) << (light ? "light" : "dark") << " off";
        EXPECT_GE (contrastRatio (c.textOn, c.backgroundOn), 4.5) << (light ? "light" : "dark") << " on";

        // Lit and under the mouse, or pressed: the disc shades, the text must still read on it.
        for (const auto down : { false, true })
            EXPECT_GE (contrastRatio (c.textOn, shared::ui::ButtonDrawing::onFillPressedOrHighlighted (c.backgroundOn, c.background, true, down)), 4.5)
                << (light ? "light" : "dark") << " on, " << (down ? "pressed" : "under the mouse");
    }
}
