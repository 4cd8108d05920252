/*
 * Compares the device server's dark and light schemes with the shared ones they are made from,
 * first as tables of colours and then as painted pixels. The scheme tests pass both palettes and a
 * list of expected differences to one helper, which sorts each id into left out, changed or the
 * same. The later tests make a scheme the default look and feel, paint real controls into images
 * and read single pixels or text contrast back. The default look and feel is global state, so a
 * test that sets it has to put it back before its scheme object goes.
 */
#include "device_server/app/RemoteClientApprovalDialog.h"
#include "device_server/app/TeskDarkLookAndFeel.h"
#include "device_server/app/TeskLightLookAndFeel.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/ColourIds.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

#include <set>

using namespace shared::ui;

namespace
{
    using tavra::test::paint;
    using ScopedDefault = tavra::test::ScopedDefaultLookAndFeel;

    // Drops the colours and keeps the ids, sorted and without repeats, so that two palettes can be
    // compared whatever the order of their entries.
    std::set<int> idsOf (const Palette& palette)
    {
        std::set<int> ids;

        for (const auto& entry : palette)
            ids.insert (entry.colourId);

        return ids;
    }

    /** The ids in hex, for readable failures. */
    std::string hexList (const std::set<int>& ids)
    {
        // A std::set is walked in ascending order, so equal sets always give equal strings; an
        // empty set gives an empty string.
        juce::StringArray hex;

        for (const auto id : ids)
            hex.add ("0x" + juce::String::toHexString (id));

        return hex.joinIntoString (", ").toStdString();
    }

    // Both ends belong to the range, as in the loop that ends expectOverridesOf.
    bool isOwnId (int id)
    {
        return id >= firstOwnColourId && id <= lastOwnColourId;
    }

    /** The program's colours that the server's older tables never had, in both schemes. */
    const std::set<int> leftOutByTheServer {
        juce::TabbedComponent::backgroundColourId,
        accentColourId, headerBandColourId,
        eqGridColourId, eqGridLabelColourId,
        faderTrackAboveColourId, faderTrackBelowColourId, faderThumbColourId,
        mixerBackgroundColourId, stereoLinkColourId, mixerLineColourId, mainMixColourId, cueMixAColourId, cueMixBColourId,
        mixerMeterValueBackgroundColourId, mixNameTextColourId, mixHeaderBackgroundColourId,
        meterHistoryBackgroundColourId, meterHistoryTopColourId, meterHistoryBottomColourId,
    };

    /** Checks a server scheme against the control program's scheme it is made from: the ids it leaves
        out, the ids whose colour differs, and that every other colour is the program's.
    */
    void expectOverridesOf (const shared::ui::TeskLookAndFeel& server, const shared::ui::TeskLookAndFeel& program,
                            const Palette& serverPalette, const Palette& programPalette, const std::set<int>& expectedDifferences)
    {
        // A plain LookAndFeel_V4 gives the reference colours for framework ids that the server's
        // palette leaves out.
        const juce::LookAndFeel_V4 framework;
        const auto serverIds = idsOf (serverPalette);
        std::set<int> leftOut, differences;

        for (const auto id : idsOf (programPalette))
        {
            // Only ids that the server's palette lacks go on from here; those it has are compared
            // in the second loop.
            if (serverIds.count (id) > 0)
                continue;

            // The program's own ids are then not set at all, the framework's keep LookAndFeel_V4's colour.
            leftOut.insert (id);
            const auto hex = "0x" + juce::String::toHexString (id);

            // The two kinds of id need different checks: JUCE's findColour asserts on an id that
            // nobody has set, so for the program's own ids only isColourSpecified can be asked.
            if (isOwnId (id))
                EXPECT_FALSE (server.isColourSpecified (id)) << hex;
            else
                EXPECT_EQ (server.findColour (id), framework.findColour (id)) << hex;
        }

        // Comparing the hex texts instead of the sets makes a failure print the ids themselves,
        // both the missing and the surplus ones.
        EXPECT_EQ (hexList (leftOut), hexList (leftOutByTheServer));

        for (const auto id : serverIds)
        {
            // A failed ASSERT returns from this helper only. The test that called it carries on
            // with its own checks after the call.
            ASSERT_TRUE (server.isColourSpecified (id)) << juce::String::toHexString (id);

            // An id that the program does not set counts as a difference. That test has to come
            // first, because it keeps findColour from being asked for a colour the program does
            // not have.
            if (! program.isColourSpecified (id) || server.findColour (id) != program.findColour (id))
                differences.insert (id);
        }

        // Every other colour is the program's.
        EXPECT_EQ (hexList (differences), hexList (expectedDifferences));

        // Of the program's own range, the server sets exactly the ids its palette has.
        for (int id = firstOwnColourId; id <= lastOwnColourId; ++id)
            EXPECT_EQ (server.isColourSpecified (id), serverIds.count (id) > 0) << juce::String::toHexString (id);
    }
}

TEST (ServerLookAndFeel, DarkSchemeIsTheProgramsWithTheServersOverrides)
{
    deviceserver::TeskDarkLookAndFeel server;
    shared::ui::TeskDarkLookAndFeel program;

    // The list has to be exact: a colour that the server overrides without being named here fails,
    // and so does a named one that equals the program's. The order does not matter, since the list
    // becomes a set.
    expectOverridesOf (server, program, deviceserver::TeskDarkLookAndFeel::getPalette(), shared::ui::TeskDarkLookAndFeel::getPalette(),
                       { juce::ResizableWindow::backgroundColourId, juce::TextButton::buttonColourId,
                         juce::TextButton::buttonOnColourId, juce::TextButton::textColourOnId,
                         juce::TextEditor::focusedOutlineColourId, juce::AlertWindow::outlineColourId,
                         eqCurveBackgroundColourId, eqSelectedBandNumberColourId, legacyAccentColourId, legacySurfaceColourId });

    EXPECT_FALSE (server.isLightTheme());
}

TEST (ServerLookAndFeel, LightSchemeIsTheProgramsWithTheServersOverrides)
{
    deviceserver::TeskLightLookAndFeel server;
    shared::ui::TeskLightLookAndFeel program;

    // This is not the dark list with additions. eqCurveBackgroundColourId and
    // eqSelectedBandNumberColourId are absent, so a light server palette that gave either one a
    // colour other than the program's would fail here.
    expectOverridesOf (server, program, deviceserver::TeskLightLookAndFeel::getPalette(), shared::ui::TeskLightLookAndFeel::getPalette(),
                       { juce::ResizableWindow::backgroundColourId, juce::TextButton::buttonColourId,
                         juce::TextButton::textColourOffId, juce::TextButton::textColourOnId,
                         juce::Slider::thumbColourId, juce::Slider::textBoxTextColourId, juce::ComboBox::backgroundColourId,
                         juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId,
                         juce::TextEditor::focusedOutlineColourId, juce::AlertWindow::outlineColourId,
                         outlineColourId, compactMeterBackgroundColourId, eqBandNumberColourId, extendedMeterBackgroundColourId,
                         legacyAccentColourId, legacySurfaceColourId });

    EXPECT_TRUE (server.isLightTheme());
}

TEST (ServerLookAndFeel, TheProgramsNewerColoursAreNotPartOfTheServersTables)
{
    deviceserver::TeskDarkLookAndFeel dark;
    deviceserver::TeskLightLookAndFeel light;

    // These checks ask the look and feel objects directly and do not go through getPalette, so
    // they hold the left-out colours to account even if a palette and its expected list were
    // changed together.
    EXPECT_FALSE (dark.isColourSpecified (accentColourId));
    EXPECT_FALSE (light.isColourSpecified (eqGridLabelColourId));
    EXPECT_FALSE (dark.isColourSpecified (faderThumbColourId));
    // This id belongs to the framework, whose constructor sets it, so it is compared by value and
    // not expected to be unset.
    EXPECT_EQ (dark.findColour (juce::TabbedComponent::backgroundColourId), juce::LookAndFeel_V4().findColour (juce::TabbedComponent::backgroundColourId));
}

TEST (ServerLookAndFeel, DrawnControlsShowTheSchemesColours)
{
    // The colours are written out as opaque ARGB numbers and not read from the palettes, so a
    // changed palette entry shows up as a failure here.
    struct Expected { juce::uint32 window, alert, alertText, menu, menuBorder, outline; };

    deviceserver::TeskDarkLookAndFeel dark;
    deviceserver::TeskLightLookAndFeel light;

    // Pointers to the common base let both schemes run through the same loop; the objects
    // themselves stay on the stack above.
    const std::pair<deviceserver::TeskLookAndFeel*, Expected> schemes[] = {
        { &dark, { 0xff222222, 0xff0c0c0c, 0xffffffff, 0xff141414, 0xffc7c7c7, 0xff141414 } },
        { &light, { 0xffd5d5d5, 0xfff2f2f2, 0xff0c0c0c, 0xffffffff, 0xff6a6a6a, 0xffd5d5d5 } },
    };

    for (const auto& [lf, expected] : schemes)
    {
        // The button and the group below are given no look and feel of their own, so they draw
        // with the default one. It has to be in place before they are painted.
        ScopedDefault scoped (*lf);
        const auto scheme = lf->isLightTheme() ? "light" : "dark";

        // A flat button is filled with the window colour, the server's own.
        juce::TextButton button;
        setStyle (button, ButtonStyle::flat);
        button.setSize (40, 20);
        // The button has no text, so its centre pixel shows the fill and not part of a letter.
        EXPECT_EQ (paint (button).getPixelAt (20, 10).getARGB(), expected.window) << scheme;

        // An alert: its background, and its last button filled with the text colour's opposite.
        AlertWindowManager::Request request;
        request.title = "IMPORT FAILED";
        request.message = "The profile file could not be read.";
        request.buttons = { { "OK", true } };
        const auto alert = AlertWindowManager::createAlertWindow (request, 0);
        // The text colour is looked up and not sampled, because the edges of painted letters are
        // blended with the background.
        EXPECT_EQ (alert->findColour (juce::AlertWindow::textColourId).getARGB(), expected.alertText) << scheme;
        // Five pixels in from the corner, the background is expected, not the outline or a text.
        EXPECT_EQ (paint (*alert).getPixelAt (5, 5).getARGB(), expected.alert) << scheme;

        // The tray menu.
        juce::Image menu (juce::Image::ARGB, 100, 40, true);
        {
            // The inner block ends the Graphics object before the pixels are read, since some of
            // JUCE's native renderers finish the image only when their context goes.
            juce::Graphics g (menu);
            lf->drawPopupMenuBackground (g, 100, 40);
        }
        EXPECT_EQ (menu.getPixelAt (50, 20).getARGB(), expected.menu) << scheme;
        // The left column at half height is the border, while the pixel in the middle above is the
        // fill.
        EXPECT_EQ (menu.getPixelAt (0, 20).getARGB(), expected.menuBorder) << scheme;

        // Outlines, read through a component.
        juce::GroupComponent group;
        group.setSize (20, 40);
        // Halfway down the left edge the outline runs straight, away from the corners and from the
        // place of a title at the top.
        EXPECT_EQ (paint (group).getPixelAt (0, 20).getARGB(), expected.outline) << scheme;
        // This colour is the same in both schemes, which is why it is not a member of Expected.
        EXPECT_EQ (group.findColour (legacyAccentColourId).getARGB(), 0xff2d82d7u) << scheme;
    }
}

TEST (ServerLookAndFeel, TrayMenuAndAlertTextCanBeReadAndInactiveEntriesStayDimmer)
{
    using tavra::test::legibleContrast;
    using tavra::test::measureTextContrast;

    deviceserver::TeskDarkLookAndFeel dark;
    deviceserver::TeskLightLookAndFeel light;

    // The casts give both pointers one type. Without them the braced list would hold two different
    // pointer types and the loop would not compile.
    for (auto* lf : { static_cast<deviceserver::TeskLookAndFeel*> (&dark), static_cast<deviceserver::TeskLookAndFeel*> (&light) })
    {
        ScopedDefault scoped (*lf);
        const auto scheme = lf->isLightTheme() ? "light" : "dark";

        const auto entry = measureTextContrast (*lf, { .text = "Open" });
        const auto inactive = measureTextContrast (*lf, { .text = "Open", .isActive = false });
        // Both measurements must exist before they are dereferenced below.
        ASSERT_TRUE (entry.has_value() && inactive.has_value()) << scheme;
        EXPECT_GE (*entry, legibleContrast) << scheme;
        // An inactive entry only has to be dimmer than an active one; no lowest contrast is asked
        // of it.
        EXPECT_LT (*inactive, *entry) << scheme;
        // A text that could not be measured counts as 0.0, lower than any real contrast ratio, so
        // it fails the check instead of being passed over.
        EXPECT_GE (measureTextContrast (*lf, { .text = "TAVRA", .isHeader = true }).value_or (0.0), legibleContrast) << scheme;
        EXPECT_GE (measureTextContrast (*lf, { .text = "Quit", .isHighlighted = true }).value_or (0.0), legibleContrast) << scheme;

        // The approval dialog's buttons, on the alert.
        const auto alert = AlertWindowManager::createAlertWindow (RemoteClientApprovalDialog::createRequest ("192.0.2.7", {}, {}), 0);

        for (auto* button : alert->getButtons())
            EXPECT_GE (measureTextContrast (*button).value_or (0.0), legibleContrast) << scheme << " " << button->getButtonText();
    }
}

TEST (ServerLookAndFeel, AlertButtonsUseTheServersOwnSizesAndTheDefaultTypeface)
{
    deviceserver::TeskDarkLookAndFeel lf;

    juce::TextButton button ("ACCEPT");
    setStyle (button, ButtonStyle::outlinedPill);

    // A height of 20 gives 10.6, a factor of 0.53. The same factor would give 21.2 at a height of
    // 40, yet 18 is expected there, so the font does not keep growing in proportion to the button.
    // The tolerance is for 10.6, which a float cannot hold exactly.
    EXPECT_NEAR (lf.getTextButtonFont (button, 20).getHeight(), 10.6f, 1.0e-4f);
    EXPECT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 18.0f);
    EXPECT_EQ (lf.getTextButtonFont (button, 40).getTypefaceStyle(), "Regular");
    EXPECT_NEAR (lf.getTextButtonFont (button, 40).getExtraKerningFactor(), 0.13f, 1.0e-6f);

    juce::ComboBox box;
    box.setSize (100, 30);
    EXPECT_EQ (lf.getComboBoxFont (box).getHeight(), 16.0f);

    // The name is JUCE's placeholder for the default sans-serif font, and which typeface it leads
    // to depends on the machine. So the test only asks that there is one.
    const auto typeface = lf.getTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 425);
}

TEST (ServerLookAndFeel, PressedAlertButtonIsMixedTowardsItsContrastingColour)
{
    deviceserver::TeskDarkLookAndFeel lf;
    // Set by hand here, so the last line of the test has to undo it. The checks in between are all
    // EXPECTs, which do not return early; an ASSERT that failed would leave the default pointing
    // at a destroyed object.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    juce::TextButton button;
    setStyle (button, ButtonStyle::outlinedPill);
    button.setSize (100, 40);

    // The image starts out cleared to transparent, which the check of the corner pixel relies on.
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        // The last two arguments say not highlighted, but pressed. Calling the drawing method
        // directly shows the pressed state without a mouse.
        lf.drawButtonBackground (g, button, juce::Colours::white, false, true);
    }

    // White moved a fifth of the way to black leaves about 204 of 255 in each channel.
    EXPECT_EQ (image.getPixelAt (50, 20).getARGB(), juce::Colours::white.interpolatedWith (juce::Colours::black, 0.2f).getARGB());
    // The rounded end of the pill leaves the corner unpainted.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    // JUCE goes back to its own default before lf is destroyed at the end of this block.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
