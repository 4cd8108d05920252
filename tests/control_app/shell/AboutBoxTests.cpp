/*
 * Checks the about box in two parts: the text that composeText builds from the program version, a
 * device tree and a year, and the AboutComponent that shows a title, a wordmark and a text. The
 * component tests set a default look and feel before they build the box, because its fonts and
 * colours are compared with that one. Layout is read from the bounds of the parts, colour from a
 * painted image.
 */
#include "control_app/shell/AboutComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;

TEST (AboutComponent, WithoutADeviceShowsOnlyTheProgramVersionAndTheNotices)
{
    const auto text = AboutComponent::composeText ("1.3.5", {}, 2031);

    // Nothing may come between the version and the blank line before the notices.
    EXPECT_TRUE (text.startsWith ("Version: 1.3.5\n\n ")) << text;
    EXPECT_FALSE (text.contains ("Device Manager")) << text;
    EXPECT_FALSE (text.contains ("Firmware")) << text;
    EXPECT_TRUE (text.contains ("-2031.")) << text;
}

TEST (AboutComponent, WithADeviceAddsTheServerAndFirmwareVersions)
{
    auto fixture = loadFixtureDevice();
    // The server's version is read from the device's parent node, the firmware's from the device
    // itself.
    fixture.device.getParent().setProperty ("version", "1.3.5", nullptr);
    fixture.device.setProperty ("version", "2.7.1", nullptr);

    const auto text = AboutComponent::composeText ("1.3.5", fixture.device, 2031);

    EXPECT_TRUE (text.startsWith ("Version: 1.3.5\nDevice Manager Version: 1.3.5\nFirmware Version: 2.7.1\n\n ")) << text;
    EXPECT_TRUE (text.contains ("-2031.")) << text;
}

TEST (AboutComponent, LaysOutTitleWordmarkAndTextLeavingTheBottom20PixelsEmpty)
{
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (dark);

    struct Case
    {
        const char* what;
        // Null still gives a wordmark, the component's own; text that is no SVG gives none.
        const char* wordmarkSvg;
        int width, height;
        juce::Rectangle<int> title, text;
        juce::Rectangle<float> logoArea;   // empty: no wordmark
    };

    // The bottom 20 pixels come off first, then the title takes up to 18 and the wordmark up to
    // 50, with a margin of 12 on each side. At a height of 220 the text runs from 68 to 200. At 60
    // only 22 are left for the wordmark, less than its two margins, so its area is 0 high. Without
    // a wordmark the text starts right below the title.
    const Case cases[] {
        { "the alert's 450 x 220",   nullptr,     450, 220, { 0, 0, 450, 18 }, { 0, 68, 450, 132 }, { 12, 30, 426, 26 } },
        { "a short box",              nullptr,     450, 60,  { 0, 0, 450, 18 }, { 0, 40, 450, 0 },   { 12, 30, 426, 0 } },
        { "no room but the margin",   nullptr,     450, 30,  { 0, 0, 450, 10 }, { 0, 10, 450, 0 },   { 12, 22, 426, 0 } },
        { "an unreadable wordmark",   "not svg",   450, 220, { 0, 0, 450, 18 }, { 0, 18, 450, 182 }, {} },
    };

    for (const auto& c : cases)
    {
        AboutComponent about ("ABOUT", "Version: 1.3.5", c.wordmarkSvg);
        about.setSize (c.width, c.height);

        EXPECT_EQ (about.getTitleLabel().getBounds(), c.title) << c.what;
        EXPECT_EQ (about.getTextLabel().getBounds(), c.text) << c.what;
        EXPECT_EQ (about.getWordmark() != nullptr, ! c.logoArea.isEmpty() || c.wordmarkSvg == nullptr) << c.what;

        if (auto* wordmark = about.getWordmark(); wordmark != nullptr && ! c.logoArea.isEmpty())
        {
            // Fitted and centred, keeping its proportions: it fills one side of the area.
            const auto drawn = wordmark->getDrawableBounds().transformedBy (wordmark->getTransform());
            EXPECT_NEAR (drawn.getCentreX(), c.logoArea.getCentreX(), 0.01f) << c.what;
            EXPECT_NEAR (drawn.getCentreY(), c.logoArea.getCentreY(), 0.01f) << c.what;
            EXPECT_NEAR (drawn.getHeight(), c.logoArea.getHeight(), 0.01f) << c.what;
            // The height is the tight side: 26 high gives about 228.8 wide, well inside the 426.
            EXPECT_NEAR (drawn.getWidth(), drawn.getHeight() * 2714.7f / 308.5f, 0.01f) << c.what;
        }
    }
}

TEST (AboutComponent, UsesTheAlertFontsAndCentresBothTexts)
{
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (dark);
    AboutComponent about ("ABOUT", "Version: 1.3.5");

    EXPECT_EQ (about.getTitleLabel().getText(), "ABOUT");
    EXPECT_EQ (about.getTitleLabel().getFont(), dark.getAlertWindowTitleFont().withHeight (18.0f));
    EXPECT_EQ (about.getTextLabel().getFont(), dark.getAlertWindowMessageFont());
    EXPECT_EQ (about.getTitleLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (about.getTextLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (about.getTitleLabel().isVisible() && about.getTextLabel().isVisible());
}

TEST (AboutComponent, DrawsTheWordmarkInTheLabelTextColourSoItShowsOnTheLightAlert)
{
    shared::ui::TeskLightLookAndFeel light;
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (light);
    AboutComponent about ("ABOUT", {});
    about.setSize (450, 220);
    const juce::Rectangle<int> logoArea (12, 30, 426, 26);

    for (auto* lf : { (juce::LookAndFeel*) &light, (juce::LookAndFeel*) &dark })
    {
        // The box is not on the desktop, so a new default does not reach it until it is told. The
        // second round shows that a box already built takes the new colour.
        juce::LookAndFeel::setDefaultLookAndFeel (lf);
        about.sendLookAndFeelChange();
        const auto text = lf->findColour (juce::Label::textColourId);
        const auto image = paint (about);

        // Only exact matches count, so blended pixels at the edges of the letters are left out.
        EXPECT_GT (countPixels (image, [text] (juce::Colour c) { return c == text; }, logoArea), 100);
        // This holds in both rounds, so the dark label colour cannot be pure white either.
        EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c == juce::Colours::white; }, logoArea), 0);
    }
}
