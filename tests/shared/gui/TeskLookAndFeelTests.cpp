/*
 * Checks the dark and light look-and-feels from their colour tables up to painted controls. The
 * first tests compare colours, id numbers, stored style numbers, typefaces and font measures with
 * written-out values; the middle ones paint buttons, combo boxes, groups and scroll bars into
 * images and sample pixels. The last part measures contrast in both schemes, with forEachScheme
 * making each look-and-feel the framework default in turn and OnWindow giving a control the
 * background it would stand on. StyledButton and OutputButton supply controls whose style, size
 * and state the tests choose.
 */
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/IRoomOutputButton.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/ColourIds.h"
#include "shared/gui/drawing/ButtonDrawing.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

using namespace shared::ui;

#include <tuple>

namespace
{
    using tavra::test::paint;
    using ScopedDefault = tavra::test::ScopedDefaultLookAndFeel;

    // One row per colour id, with the answer expected from each scheme. The values are full ARGB,
    // so 0x00000000 asks for a transparent colour and does not mean a missing entry.
    struct SchemeColour
    {
        int id;
        juce::uint32 dark, light;
    };

    // Every colour the two schemes set.
    const SchemeColour schemeColours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff262626, 0xffdadada },
        { juce::TextButton::buttonColourId, 0xff262626, 0xffdadada },
        { juce::TextButton::buttonOnColourId, 0xfff2f2f2, 0xffffffff },
        { juce::TextButton::textColourOffId, 0xfff2f2f2, 0xff575756 },
        { juce::TextButton::textColourOnId, 0xff141414, 0xff262626 },
        { onTextOverWindowColourId, 0xffffffff, 0xff262626 },
        { juce::Label::textColourId, 0xffdadada, 0xff1d1d18 },
        { juce::GroupComponent::textColourId, 0xff9a9a9a, 0xff575756 },
        { juce::Slider::backgroundColourId, 0xff0e0e0e, 0xffeaeaea },
        { juce::Slider::thumbColourId, 0xffffffff, 0xff000000 },
        { juce::Slider::trackColourId, 0xff555555, 0xff555555 },
        { juce::Slider::rotarySliderFillColourId, 0xffffffff, 0xff3c3c3b },
        { juce::Slider::textBoxTextColourId, 0xffffffff, 0xff262626 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xff141414, 0xffffffff },
        { juce::PopupMenu::textColourId, 0xffaaaaaa, 0xff555555 },
        { juce::PopupMenu::headerTextColourId, 0xff8a8a8a, 0xff555555 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffeaeaea, 0xffd3d3d3 },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000, 0xff555555 },
        { juce::ComboBox::textColourId, 0xffffffff, 0xff000000 },
        { juce::ComboBox::backgroundColourId, 0xff141414, 0xffdadada },
        { juce::ComboBox::outlineColourId, 0xff757575, 0xffbfbfbf },
        { juce::ComboBox::buttonColourId, 0xff8e989b, 0xff575756 },
        { juce::ScrollBar::backgroundColourId, 0xff141414, 0xffc5c5c5 },
        { juce::ScrollBar::thumbColourId, 0xff8a8a8a, 0xff5e5e5e },
        { juce::AlertWindow::backgroundColourId, 0xff0c0c0c, 0xfff2f2f2 },
        { juce::AlertWindow::textColourId, 0xffffffff, 0xff0c0c0c },
        { juce::TextEditor::backgroundColourId, 0xff0c0c0c, 0xfff2f2f2 },
        { juce::TextEditor::textColourId, 0xfff2f2f2, 0xff0c0c0c },
        { juce::TextEditor::outlineColourId, 0xfff2f2f2, 0xff0c0c0c },
        { juce::TextEditor::focusedOutlineColourId, 0xffacacac, 0xff515151 },
        { juce::TabbedComponent::backgroundColourId, 0xff262626, 0xffdadada },
        { juce::TabbedButtonBar::tabOutlineColourId, 0xff141414, 0xffbfbfbf },
        { juce::ListBox::backgroundColourId, 0xff1c1c1c, 0xff1c1c1c },
        { juce::ListBox::textColourId, 0xfff2f2f2, 0xfff2f2f2 },
        { outlineColourId, 0xff141414, 0xffbfbfbf },
        { compactMeterBackgroundColourId, 0xff141414, 0xffeaeaea },
        { compactMeterUnlitColourId, 0xff000000, 0xfffafafa },
        { compactMeterNameTextColourId, 0xffffffff, 0xff3c3c3b },
        { meterLowerZoneColourId, 0xfff2f2f2, 0xff3c3c3b },
        { meterOverZoneColourId, 0xffe53935, 0xffc20000 },
        { secondaryTextColourId, 0xff757575, 0xff575756 },
        { eqCurveBackgroundColourId, 0xff262626, 0xfff6f6f6 },
        { eqBandNumberColourId, 0xfff2f2f2, 0xff575756 },
        { eqSelectedBandNumberColourId, 0xfff2f2f2, 0xfff2f2f2 },
        { panelBackgroundColourId, 0xff1b1b19, 0xffeaeaea },
        { popupMenuBorderColourId, 0xffc7c7c7, 0xff6a6a6a },
        { extendedMeterBackgroundColourId, 0xff141414, 0xffdadada },
        { extendedMeterUnlitColourId, 0xff000000, 0xfff7f7f7 },
        { extendedMeterValueBackgroundColourId, 0xff0c0c0c, 0xffededed },
        { extendedMeterNameTextColourId, 0xffffffff, 0xff757575 },
        { currentProfileTextColourId, 0xffffffff, 0xff3c3c3b },
        { otherProfileTextColourId, 0xff9a9a9a, 0xff525252 },
        { profileHeaderIconColourId, 0xffb0b0b0, 0xff4a4a4a },
        { profileWarningTextColourId, 0xffc20000, 0xffc20000 },
        { speakerGroupOffColourId, 0xff3c3c3b, 0xffededed },
        { speakerGroupOnColourId, 0xffffffff, 0xff3c3c3b },
        { speakerGroupOnTextColourId, 0xff262626, 0xffffffff },
        { eqGridColourId, 0xff1a1a1a, 0xffcacaca },
        { headerBandColourId, 0xff262626, 0xffeaeaea },
        { accentColourId, 0xff2d82d7, 0xff2d82d7 },
        { eqGridLabelColourId, 0xff757575, 0xff757575 },
        { mixerBackgroundColourId, 0xff262626, 0xffdadada },
        { stereoLinkColourId, 0xff141414, 0xffc5c5c5 },
        { mixerLineColourId, 0xff141414, 0xffbfbfbf },
        { mainMixColourId, 0xfff2f2f2, 0xff3c3c3b },
        { cueMixAColourId, 0xff00a177, 0xff00855f },
        { cueMixBColourId, 0xff7c63f7, 0xff6a4fe8 },
        { mixerMeterValueBackgroundColourId, 0xff000000, 0xffededed },
        { faderTrackAboveColourId, 0xff000000, 0xfff7f7f7 },
        { faderTrackBelowColourId, 0xfff2f2f2, 0xff3c3c3b },
        { mixNameTextColourId, 0xfff1f1f1, 0xff757575 },
        { meterHistoryBackgroundColourId, 0xff141414, 0xffcbcbcb },
        { mixHeaderBackgroundColourId, 0xff1d1d1b, 0xffececec },
        { meterHistoryTopColourId, 0xffff0000, 0xffc20000 },
        { meterHistoryBottomColourId, 0xfffafa00, 0xff8a6400 },
        { faderThumbColourId, 0xffa5a5a5, 0xffc5c5c5 },
        { knobCaptionColourId, 0xffa8a8a8, 0xff262626 },
        { whiteTickKnobCaptionColourId, 0xffffffff, 0xff262626 },
        { whiteTickKnobValueColourId, 0xffffffff, 0xff262626 },
        { faderScaleTextColourId, 0xffc8c8c8, 0xff303030 },
        { gradientArcInnerColourId, 0xff7dc0a1, 0xff2e8a66 },
        { gradientArcOuterColourId, 0xff3a7bd5, 0xff215fb6 },
        { engagedSwitchColourId, 0xffc07400, 0xffa65200 },
        { engagedSwitchTextColourId, 0xff000000, 0xffffffff },
    };

    // The right and bottom edges of the area are excluded, and the scan ends at the first pixel
    // that is not fully transparent. Faint pixels count, so false is the stronger answer: nothing
    // at all was drawn in the area.
    bool hasOpaquePixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }

    // Height matters to fonts and backgrounds alike, so the size is a constructor argument. An
    // empty text leaves the fill free to be sampled at the centre.
    struct StyledButton : public juce::TextButton
    {
        StyledButton (ButtonStyle style, const juce::String& text, int width = 100, int height = 30)
            : juce::TextButton (text)
        {
            setStyle (*this, style);
            setSize (width, height);
        }

        /** A button whose "style" property holds a number no ButtonStyle has, as a stored value may. */
        static std::unique_ptr<StyledButton> withStoredStyle (int storedStyle, const juce::String& text, int width, int height)
        {
            // setStyle accepts only a ButtonStyle, so the button starts out flat and the raw
            // number then replaces the property that setStyle stored. That is how 9 or -1 can get
            // there.
            auto button = std::make_unique<StyledButton> (ButtonStyle::flat, text, width, height);
            button->getProperties().set (ComponentProperties::style, storedStyle);
            return button;
        }
    };
}

// Asks both look-and-feels directly, with no component in between and no default set, so a failure
// points at the colour tables and not at the lookup through a component.
TEST (TeskLookAndFeel, EachSchemeAnswersItsColumnOfTheColourTables)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    for (const auto& c : schemeColours)
    {
        EXPECT_EQ (dark.findColour (c.id).getARGB(), c.dark) << "dark 0x" << juce::String::toHexString (c.id);
        EXPECT_EQ (light.findColour (c.id).getARGB(), c.light) << "light 0x" << juce::String::toHexString (c.id);
    }

    EXPECT_FALSE (dark.isLightTheme());
    EXPECT_TRUE (light.isLightTheme());
}

TEST (TeskLookAndFeel, OwnIdsOutsideThePalettesAreNotSet)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    // Of the program's own range, a scheme sets exactly the ids its palette has.
    for (int id = firstOwnColourId; id <= lastOwnColourId; ++id)
    {
        // Compares two answers for one id: whether the look-and-feel has a colour registered and
        // whether its palette lists one. A palette entry that is not applied fails, and so does a
        // colour set outside the palette. The range runs from 0x2000000 to 0x2000030 inclusive, 49
        // ids; those from 0x2001010 up lie beyond it.
        EXPECT_EQ (dark.isColourSpecified (id), findPaletteColour (TeskDarkLookAndFeel::getPalette(), id).has_value())
            << juce::String::toHexString (id);
        EXPECT_EQ (light.isColourSpecified (id), findPaletteColour (TeskLightLookAndFeel::getPalette(), id).has_value())
            << juce::String::toHexString (id);
    }

    // These ids, and the two banner ids below, are inside the loop's range, but the loop would
    // accept them if the palette gained them. Naming them pins that the dark scheme leaves them
    // unset.
    for (auto id : { legacyAccentColourId, legacySurfaceColourId })
        EXPECT_FALSE (dark.isColourSpecified (id)) << juce::String::toHexString (id);

    for (auto id : { eqBannerTextColourId, eqBannerBackgroundColourId })
        EXPECT_FALSE (dark.isColourSpecified (id)) << juce::String::toHexString (id);
}

// A renumbered id still compiles wherever its name is used, so written-out numbers are what
// notices the change. The bounds of the range are listed too, which is why outlineColourId and
// firstOwnColourId both stand at 0x2000000.
TEST (TeskLookAndFeel, ColourIdsKeepThePartsNumbers)
{
    // The one place the numbers stand: palettes, drawing and components use the names.
    const std::pair<int, int> ids[] = {
        { outlineColourId, 0x2000000 }, { compactMeterBackgroundColourId, 0x2000001 }, { meterLowerZoneColourId, 0x2000002 },
        { meterOverZoneColourId, 0x2000003 }, { secondaryTextColourId, 0x2000004 }, { eqCurveBackgroundColourId, 0x2000005 },
        { eqBandNumberColourId, 0x2000006 }, { eqSelectedBandNumberColourId, 0x2000007 }, { legacyAccentColourId, 0x2000008 },
        { panelBackgroundColourId, 0x2000009 }, { popupMenuBorderColourId, 0x200000a }, { extendedMeterBackgroundColourId, 0x200000b },
        { extendedMeterUnlitColourId, 0x200000c }, { extendedMeterValueBackgroundColourId, 0x200000d },
        { extendedMeterNameTextColourId, 0x200000e }, { legacySurfaceColourId, 0x200000f }, { eqBannerTextColourId, 0x2000010 },
        { eqBannerBackgroundColourId, 0x2000011 }, { currentProfileTextColourId, 0x2000012 }, { otherProfileTextColourId, 0x2000013 },
        { profileWarningTextColourId, 0x2000014 }, { speakerGroupOffColourId, 0x2000015 }, { speakerGroupOnColourId, 0x2000016 },
        { speakerGroupOnTextColourId, 0x2000017 }, { eqGridColourId, 0x2000018 }, { headerBandColourId, 0x2000019 },
        { accentColourId, 0x200001a }, { eqGridLabelColourId, 0x200001b }, { mixerBackgroundColourId, 0x200001c },
        { stereoLinkColourId, 0x200001d }, { mixerLineColourId, 0x200001e }, { mainMixColourId, 0x200001f },
        { cueMixAColourId, 0x2000020 }, { cueMixBColourId, 0x2000021 }, { onTextOverWindowColourId, 0x2000022 },
        { mixerMeterValueBackgroundColourId, 0x2000024 },
        { faderTrackAboveColourId, 0x2000026 }, { faderTrackBelowColourId, 0x2000027 }, { mixNameTextColourId, 0x200002a },
        { meterHistoryBackgroundColourId, 0x200002b }, { mixHeaderBackgroundColourId, 0x200002c },
        { meterHistoryTopColourId, 0x200002d }, { meterHistoryBottomColourId, 0x200002e }, { faderThumbColourId, 0x200002f },
        { firstOwnColourId, 0x2000000 }, { lastOwnColourId, 0x2000030 },
        { knobCaptionColourId, 0x2001010 }, { whiteTickKnobCaptionColourId, 0x2001011 },
        { whiteTickKnobValueColourId, 0x2001012 }, { faderScaleTextColourId, 0x2001013 },
        { profileHeaderIconColourId, 0x2001020 }, { extendedMeterScaleTextColourId, 0x2001030 },
    };

    for (const auto& [id, number] : ids)
        EXPECT_EQ (id, number) << juce::String::toHexString (number);
}

TEST (TeskLookAndFeel, StylesAreStoredAsThePartsNumbers)
{
    // The "style" property keeps the numbers it always held, so stored values draw as before.
    juce::TextButton button;
    // One button serves all the rows, so setStyle also has to replace the number stored by the row
    // before. Reading the raw property checks what is stored; getStyle checks the way back.
    const std::pair<ButtonStyle, int> buttonStyles[] = {
        { ButtonStyle::flat, 0 }, { ButtonStyle::outlinedPill, 1 }, { ButtonStyle::pill, 2 }, { ButtonStyle::smallTextCircle, 3 },
        { ButtonStyle::outlinedCircle, 4 }, { ButtonStyle::circle, 5 }, { ButtonStyle::roomOutput, 6 },
        { ButtonStyle::invertingCircle, 7 }, { ButtonStyle::textOnly, 8 },
    };

    for (const auto& [style, number] : buttonStyles)
    {
        setStyle (button, style);
        EXPECT_EQ ((int) button.getProperties()[ComponentProperties::style], number);
        EXPECT_TRUE (getStyle (button) == style) << number;
    }

    juce::Label label;
    // Asked before a style is set: a label without the property counts as ownFont, the same as one
    // that holds 0.
    EXPECT_TRUE (getStyle (label) == LabelStyle::ownFont);
    const std::pair<LabelStyle, int> labelStyles[] = {
        { LabelStyle::ownFont, 0 }, { LabelStyle::title, 1 }, { LabelStyle::caption, 2 }, { LabelStyle::sliderValue, 3 },
        { LabelStyle::sliderValueLight, 4 }, { LabelStyle::heading, 5 }, { LabelStyle::largeHeading, 6 },
    };

    for (const auto& [style, number] : labelStyles)
    {
        setStyle (label, style);
        EXPECT_EQ ((int) label.getProperties()[ComponentProperties::style], number);
        EXPECT_TRUE (getStyle (label) == style) << number;
    }

    juce::ComboBox box;
    EXPECT_TRUE (getStyle (box) == ComboBoxStyle::plain);
    const std::pair<ComboBoxStyle, int> boxStyles[] = {
        { ComboBoxStyle::plain, 0 }, { ComboBoxStyle::filled, 1 }, { ComboBoxStyle::large, 2 },
    };

    for (const auto& [style, number] : boxStyles)
    {
        setStyle (box, style);
        EXPECT_EQ ((int) box.getProperties()[ComponentProperties::style], number);
        EXPECT_TRUE (getStyle (box) == style) << number;
    }
}

TEST (TeskLookAndFeel, ComponentsReadOwnIdsFromTheDefaultSchemeUnlessTheySetTheirOwn)
{
    // Without a colour or a look-and-feel of its own, a component asks the framework default. The
    // same object therefore answers 757575 inside the dark block and 575756 inside the light one.
    juce::Component component;

    {
        TeskDarkLookAndFeel dark;
        // The guard is declared after the look-and-feel and so is destroyed before it, which keeps
        // the framework default from pointing at an object that is gone. The other tests that use
        // a guard keep this order.
        ScopedDefault scoped (dark);
        EXPECT_EQ (component.findColour (secondaryTextColourId).getARGB(), 0xff757575u);
        EXPECT_FALSE (TeskLookAndFeel::isDefaultLookAndFeelLight());
    }
    {
        TeskLightLookAndFeel light;
        ScopedDefault scoped (light);
        EXPECT_EQ (component.findColour (secondaryTextColourId).getARGB(), 0xff575756u);
        EXPECT_TRUE (TeskLookAndFeel::isDefaultLookAndFeelLight());

        // A colour set on the component wins over the scheme. This comes last because the colour
        // stays on the component and would hide what later schemes answer.
        component.setColour (secondaryTextColourId, juce::Colours::red);
        EXPECT_EQ (component.findColour (secondaryTextColourId), juce::Colours::red);
    }

    // A plain framework look-and-feel has no theme to report, and the answer then has to be false.
    juce::LookAndFeel_V4 other;
    ScopedDefault scoped (other);
    EXPECT_FALSE (TeskLookAndFeel::isDefaultLookAndFeelLight());
}

TEST (TeskLookAndFeel, TypefaceIsChosenByStyleNameBoldFirstSemiBoldExactLightInAnyCase)
{
    using Face = TeskLookAndFeel::Face;
    // The rows fix the order of the checks. Bold comes first and has to be a word of its own, so
    // Bold Light is bold while SemiBold is not. Semibold needs its exact spelling, hence
    // lower-case semibold falls through to regular. Light ignores case but must be the whole name,
    // which leaves Extra Light regular.
    const std::tuple<juce::Font, Face> cases[] = {
        { juce::Font (12.0f), Face::regular },
        { juce::Font (12.0f).withTypefaceStyle ("SemiBold"), Face::semibold },
        { juce::Font (12.0f).withTypefaceStyle ("semibold"), Face::regular },
        { juce::Font (12.0f).withTypefaceStyle ("SEMIBOLD"), Face::regular },
        { juce::Font (12.0f).withTypefaceStyle ("Light"), Face::light },
        { juce::Font (12.0f).withTypefaceStyle ("LIGHT"), Face::light },
        { juce::Font (12.0f).withTypefaceStyle ("light"), Face::light },
        { juce::Font (12.0f).withTypefaceStyle ("Bold"), Face::bold },
        { juce::Font (12.0f, juce::Font::bold), Face::bold },
        { juce::Font (12.0f).withTypefaceStyle ("Bold Light"), Face::bold },
        { juce::Font (12.0f).withTypefaceStyle ("Extra Light"), Face::regular },
    };

    for (const auto& [font, face] : cases)
        EXPECT_EQ (TeskLookAndFeel::chooseFace (font), face) << font.getTypefaceStyle();
}

TEST (TeskLookAndFeel, EveryFamilyResolvesToAnEmbeddedOpenSansFace)
{
    TeskDarkLookAndFeel dark;

    // The families asked for are a serif one, the framework's default sans-serif name and one that
    // does not exist; the face depends on the style alone. Spelling differs on the way: a font
    // asks for SemiBold, and the face calls itself Semibold.
    const std::tuple<juce::Font, const char*> cases[] = {
        { juce::Font ("DejaVu Serif", "SemiBold", 12.0f), "Semibold" },
        { juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 12.0f), "Regular" },
        { juce::Font ("Nothing Such", "Bold", 12.0f), "Bold" },
        { juce::Font ("Nothing Such", "light", 12.0f), "Light" },
    };

    for (const auto& [font, style] : cases)
    {
        const auto typeface = dark.getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), style);
    }

    // The same face object is handed out every time.
    EXPECT_EQ (dark.getTypefaceForFont (juce::Font (10.0f)).get(), TeskLightLookAndFeel().getTypefaceForFont (juce::Font (20.0f)).get());
    // With a factor of 1 the framework does not squeeze text to make it fit, so letters keep their
    // shape and text that is too long is shortened instead.
    EXPECT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);
}

TEST (TeskLookAndFeel, TextButtonFontFollowsStyleHeightToggleAndProperties)
{
    TeskDarkLookAndFeel lf;

    struct Case { ButtonStyle style; int height; bool on; float fontHeight; const char* typefaceStyle; float kerning; };
    // Second heights reach a limit. An outlined pill of 30 gives 0.5 x 30 = 15, but one of 40
    // gives 18 and not 20; a small circle of 20 gives 0.42 x 20 = 8.4, but one of 40 stops at 10
    // and not 16.8. The outlined circle has a floor: 40 gives 16, yet 10 still gives 10.
    const Case cases[] = {
        { ButtonStyle::flat, 20, false, 8.8f, "SemiBold", 0.2f },
        { ButtonStyle::flat, 50, true, 15.0f, "Bold", 0.2f },
        { ButtonStyle::outlinedPill, 30, false, 15.0f, "Regular", 0.13f },
        { ButtonStyle::outlinedPill, 40, false, 18.0f, "Regular", 0.13f },
        { ButtonStyle::smallTextCircle, 20, false, 8.4f, "SemiBold", 0.2f },    // the regular face is too thin at 10 and below
        { ButtonStyle::smallTextCircle, 40, false, 10.0f, "SemiBold", 0.2f },
        { ButtonStyle::outlinedCircle, 10, false, 10.0f, "SemiBold", 0.1f },
        { ButtonStyle::outlinedCircle, 40, false, 16.0f, "SemiBold", 0.1f },
        { ButtonStyle::circle, 40, false, 16.0f, "SemiBold", 0.1f },
        { ButtonStyle::invertingCircle, 40, false, 16.0f, "SemiBold", 0.1f },
        { ButtonStyle::pill, 20, false, 8.8f, "SemiBold", 0.2f },
        { ButtonStyle::roomOutput, 50, false, 14.0f, "SemiBold", 0.2f },
        { ButtonStyle::textOnly, 50, false, 14.0f, "SemiBold", 0.2f },
    };

    for (const auto& c : cases)
    {
        StyledButton button (c.style, "TEXT", 100, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto font = lf.getTextButtonFont (button, c.height);
        const auto stored = (int) button.getProperties()[ComponentProperties::style];

        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << "style " << stored << " height " << c.height;
        EXPECT_EQ (font.getTypefaceStyle(), c.typefaceStyle) << "style " << stored;
        EXPECT_NEAR (font.getExtraKerningFactor(), c.kerning, 1.0e-6f) << "style " << stored;
    }

    // A stored number that no style has gets the font of the styles without a rule of their own.
    for (int stored : { 9, -1 })
    {
        // The button is a temporary that lives to the end of this statement, long enough for the
        // font to be worked out. The font is a value of its own and can be used after the button
        // is gone.
        const auto font = lf.getTextButtonFont (*StyledButton::withStoredStyle (stored, "TEXT", 100, 50), 50);
        EXPECT_NEAR (font.getHeight(), 14.0f, 1.0e-4f) << stored;
        EXPECT_EQ (font.getTypefaceStyle(), "SemiBold") << stored;
        EXPECT_NEAR (font.getExtraKerningFactor(), 0.2f, 1.0e-6f) << stored;
    }

    // With a single letter there is nothing to space, so the property's 0.5 is overruled and the
    // kerning is 0.
    StyledButton single (ButtonStyle::outlinedPill, "X");
    single.getProperties().set (ComponentProperties::kerning, 0.5);
    EXPECT_EQ (lf.getTextButtonFont (single, 30).getExtraKerningFactor(), 0.0f);

    StyledButton button (ButtonStyle::outlinedPill, "XY");
    button.getProperties().set (ComponentProperties::kerning, 0.5);
    button.getProperties().set (ComponentProperties::fontHeight, 22);
    EXPECT_NEAR (lf.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.5f, 1.0e-6f);
    EXPECT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 22.0f);

    // Zero in either property means not set: the kerning falls back to the pill's own 0.13 and the
    // height to 0.5 x 30 = 15. The properties do exist here, so looking for their presence alone
    // would give text of height 0.
    button.getProperties().set (ComponentProperties::kerning, 0);
    button.getProperties().set (ComponentProperties::fontHeight, 0);
    EXPECT_NEAR (lf.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.13f, 1.0e-6f);
    EXPECT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 15.0f);
}

TEST (TeskLookAndFeel, LabelComboAndAlertFonts)
{
    TeskDarkLookAndFeel lf;

    // Takes the place of the slider around a value label. The label is given no size of its own,
    // so a height that depends on one comes from the parent: 0.28 x 39 = 10.92 for the light value
    // style.
    juce::Component slider;
    slider.setSize (60, 39);
    juce::Label label;
    slider.addAndMakeVisible (label);
    label.setFont (juce::Font (11.0f));

    const std::tuple<LabelStyle, float, const char*> labelCases[] = {
        { LabelStyle::title, 36.0f, "Bold" }, { LabelStyle::caption, 12.5f, "SemiBold" }, { LabelStyle::sliderValue, 10.0f, "SemiBold" },
        { LabelStyle::sliderValueLight, 39.0f * 0.28f, "SemiBold" }, { LabelStyle::heading, 20.0f, "Bold" },
        { LabelStyle::largeHeading, 24.0f, "Bold" }, { LabelStyle::ownFont, 11.0f, "Regular" },
    };

    for (const auto& [style, height, typefaceStyle] : labelCases)
    {
        setStyle (label, style);
        const auto stored = (int) label.getProperties()[ComponentProperties::style];
        EXPECT_NEAR (lf.getLabelFont (label).getHeight(), height, 1.0e-4f) << "style " << stored;
        EXPECT_EQ (lf.getLabelFont (label).getTypefaceStyle(), typefaceStyle) << "style " << stored;
    }

    // The Light face only from 14 up: below, its strokes are too thin to read.
    slider.setSize (60, 60);
    // The same style now gives 0.28 x 60 = 16.8. A parent has to be 50 high to reach 14, so the 39
    // px one above got SemiBold.
    setStyle (label, LabelStyle::sliderValueLight);
    EXPECT_NEAR (lf.getLabelFont (label).getHeight(), 60.0f * 0.28f, 1.0e-4f);
    EXPECT_EQ (lf.getLabelFont (label).getTypefaceStyle(), "Light");

    // A stored number that no style has gives the label's own font.
    label.getProperties().set (ComponentProperties::style, 7);
    EXPECT_NEAR (lf.getLabelFont (label).getHeight(), 11.0f, 1.0e-4f);
    EXPECT_EQ (lf.getLabelFont (label).getTypefaceStyle(), "Regular");

    juce::ComboBox box;
    box.setSize (200, 30);
    // The text takes 0.45 of the box height, 0.45 x 30 = 13.5. The large style gives 22 for the
    // same box.
    EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), 13.5f, 1.0e-4f);
    EXPECT_NEAR (lf.getComboBoxFont (box).getExtraKerningFactor(), 0.08f, 1.0e-6f);
    setStyle (box, ComboBoxStyle::large);
    EXPECT_EQ (lf.getComboBoxFont (box).getHeight(), 22.0f);
    EXPECT_TRUE (lf.getComboBoxFont (box).isBold());

    EXPECT_EQ (lf.getAlertWindowTitleFont().getHeight(), 38.0f);
    EXPECT_EQ (lf.getAlertWindowTitleFont().getTypefaceStyle(), "SemiBold");
    EXPECT_EQ (lf.getAlertWindowMessageFont().getHeight(), 16.0f);
    EXPECT_EQ (lf.getAlertWindowFont().getTypefaceStyle(), "Regular");
}

TEST (TeskLookAndFeel, ButtonTextAreaLeavesRoomForAnIconWithOddSizes)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    StyledButton plain (ButtonStyle::flat, "OK", 120, 40);
    EXPECT_EQ (lf.getButtonTextArea (plain), plain.getLocalBounds());

    StyledButton withIcon (ButtonStyle::flat, "OK", 120, 40);
    withIcon.getProperties().set (ComponentProperties::hasIcon, true);
    withIcon.getProperties().set (ComponentProperties::fontHeight, 20);
    const auto area = lf.getButtonTextArea (withIcon);

    // The text stands beside an icon 19 px wide, and the two are centred as a pair: half of their
    // joint width is taken from 60, the middle of the 120 px button. Vertically, 19 / 2 rounds
    // down to 9, so the area starts at 20 - 9 = 11. Odd sizes have a middle pixel to centre on.
    EXPECT_EQ (area.getHeight(), 19);
    EXPECT_EQ (area.getWidth() % 2, 1);
    EXPECT_EQ (area.getX(), 60 - (area.getWidth() + 19) / 2);
    EXPECT_EQ (area.getY(), 20 - 19 / 2);
}

TEST (TeskLookAndFeel, ButtonBackgroundsByStyle)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    // Too small to draw anything, whatever the style.
    for (auto style : { ButtonStyle::flat, ButtonStyle::outlinedPill, ButtonStyle::outlinedCircle, ButtonStyle::invertingCircle })
    {
        // The empty text leaves the background as the only thing that could touch a pixel, so even
        // a faint trace of it fails the check.
        StyledButton tiny (style, {}, 2, 30);
        EXPECT_FALSE (hasOpaquePixel (paint (tiny), tiny.getLocalBounds())) << (int) tiny.getProperties()[ComponentProperties::style];
    }

    // A pill's straight edge runs between the two half circles.
    StyledButton pill (ButtonStyle::outlinedPill, {}, 100, 30);
    pill.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    auto image = paint (pill);
    // The half circles of a 30 px high pill have a radius of 15. Pixel (1, 1) is in the corner
    // outside them, while x = 20 is past the left one, where the top edge is straight and reaches
    // row 1.
    EXPECT_EQ (image.getPixelAt (50, 15), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (20, 1).getAlpha(), 0);

    // Style 7 inverts when on: dark fill with white text off, white with black on.
    StyledButton circle (ButtonStyle::invertingCircle, {}, 40, 40);
    EXPECT_EQ (paint (circle).getPixelAt (20, 20).getARGB(), 0xff0e0e0eu);
    circle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paint (circle).getPixelAt (20, 20).getARGB(), 0xffffffffu);

    // Text only: no background, nor for a stored number that no style has.
    StyledButton none (ButtonStyle::textOnly, {}, 60, 30);
    // Text would touch pixels too, so the background is checked on a button without any. The
    // button with text that follows proves that this style is still drawn and not skipped.
    EXPECT_FALSE (hasOpaquePixel (paint (none), none.getLocalBounds()));
    StyledButton withText (ButtonStyle::textOnly, "TEXT", 60, 30);
    EXPECT_TRUE (hasOpaquePixel (paint (withText), withText.getLocalBounds()));

    for (int stored : { 9, -1 })
    {
        const auto unknown = StyledButton::withStoredStyle (stored, {}, 60, 30);
        EXPECT_FALSE (hasOpaquePixel (paint (*unknown), unknown->getLocalBounds())) << stored;
    }

    // Style 0 draws edge lines only on connected edges.
    StyledButton flat (ButtonStyle::flat, {}, 60, 30);
    flat.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    flat.setColour (outlineColourId, juce::Colours::blue);
    EXPECT_EQ (paint (flat).getPixelAt (0, 15), juce::Colours::red);
    // Lines belong to single edges: left and bottom turn blue, while top and right keep the red
    // fill. With no edge connected, the paint above had red even in column 0.
    flat.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
    flat.getProperties().set (ComponentProperties::outline, 3.0);
    image = paint (flat);
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (30, 29), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (30, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (59, 15), juce::Colours::red);
}

namespace
{
    // Implements the interface next to TextButton, so one object carries both the button's toggle
    // and the output's state. Tests write state and setupMode directly; solo dimming is fixed at
    // false and not varied.
    struct OutputButton : public juce::TextButton, public IRoomOutputButton
    {
        // Held as an int, the type the interface returns, which also lets a loop step through the
        // states by number.
        int state = plain;
        bool setupMode = false;
        int getOutputState() const override  { return state; }
        bool isInSetupMode() const override  { return setupMode; }
        bool isSoloDimmed() const override   { return false; }
    };
}

TEST (TeskLookAndFeel, RoomOutputButtonShowsMutedSoloedAndSetUpOutputs)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    OutputButton button;
    setStyle (button, ButtonStyle::roomOutput);
    button.setSize (62, 62);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::blue);

    // Dot of diameter 0.6 x 50 = 30 centred at (32, 26).
    EXPECT_EQ (paint (button).getPixelAt (32, 26), juce::Colours::blue);

    button.state = IRoomOutputButton::muted;
    EXPECT_EQ (paint (button).getPixelAt (32, 26), juce::Colours::red);

    button.state = IRoomOutputButton::soloed;
    auto image = paint (button);
    // A soloed output is an open ring. With a radius of 15 about (32, 26) the dot's top is at y =
    // 11, so row 12 lies just inside the rim: something is drawn there while the middle is empty.
    EXPECT_EQ (image.getPixelAt (32, 26).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (32, 12).getAlpha(), 0);

    button.state = IRoomOutputButton::selected;
    button.setupMode = true;
    button.setToggleState (true, juce::dontSendNotification);
    image = paint (button);
    EXPECT_EQ (image.getPixelAt (32, 26), juce::Colours::blue); // a selected output is lit with the on colour
    // Row 5 is above the dot, whose top is at 11, so this half-transparent pixel belongs to the
    // mark that set-up mode adds around it.
    EXPECT_NEAR (image.getPixelAt (32, 5).getFloatAlpha(), 0.5f, 0.02f);
}

TEST (TeskLookAndFeel, CombosLabelsGroupsAndScrollBars)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    juce::ComboBox box;
    box.setBounds (0, 0, 200, 30);
    box.setColour (juce::ComboBox::buttonColourId, juce::Colours::red);
    // The label is the box's first child. It gets 178 of the 200 px from x = 5, which leaves 17 px
    // at the right, and keeps 1 px free above and below.
    lf.positionComboBoxText (box, *dynamic_cast<juce::Label*> (box.getChildComponent (0)));
    EXPECT_EQ (dynamic_cast<juce::Label*> (box.getChildComponent (0))->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (dynamic_cast<juce::Label*> (box.getChildComponent (0))->getBounds(), juce::Rectangle<int> (5, 1, 178, 28));

    auto image = paint (box);
    // A plain box has no fill, and there is no text in it here, so only the arrow in the
    // right-hand 50 px leaves pixels.
    EXPECT_FALSE (hasOpaquePixel (image, { 0, 0, 150, 30 }));
    EXPECT_TRUE (hasOpaquePixel (image, { 150, 0, 50, 30 }));

    box.setEnabled (false);
    // Disabled, the plain box loses its arrow as well. It is enabled again before the next style
    // is painted.
    EXPECT_FALSE (hasOpaquePixel (paint (box), box.getLocalBounds()));

    box.setEnabled (true);
    setStyle (box, ComboBoxStyle::filled);
    EXPECT_EQ (paint (box).getPixelAt (100, 15).getARGB(), 0xff141414u);
    EXPECT_EQ (paint (box).getPixelAt (0, 15).getARGB(), 0xff757575u);

    juce::Label label ({}, "TEXT");
    label.setBounds (0, 0, 80, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    // With the editor open, the label's outline colour still has to appear at its left edge.
    label.showEditor();
    image = paint (label);
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::red);

    juce::GroupComponent group ({}, "GROUP");
    // A width of 20 leaves no room for the title: the line in column 0 is drawn, but nothing from
    // column 1 and row 1 onward. At 200 the title appears in the band from y = 14 to 30.
    group.setBounds (0, 0, 20, 40);
    image = paint (group);
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), 0xff141414u);
    EXPECT_FALSE (hasOpaquePixel (image, { 1, 1, 19, 39 }));
    group.setBounds (0, 0, 200, 40);
    EXPECT_TRUE (hasOpaquePixel (paint (group), { 20, 14, 180, 16 }));

    juce::ScrollBar bar (true);
    bar.setBounds (0, 0, 8, 100);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::red);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::blue);
    juce::Image scroll (juce::Image::ARGB, 8, 100, true);
    {
        // The inner block ends the drawing context before the pixels are read. Calling
        // drawScrollbar directly lets the test choose the thumb, 30 px long from 10, so rows 10 to
        // 39. Row 25 is inside it and row 45 below it; column 0 stays track because the thumb is
        // narrower than the bar.
        juce::Graphics g (scroll);
        lf.drawScrollbar (g, bar, 0, 0, 8, 100, true, 10, 30, false, false);
    }
    EXPECT_EQ (scroll.getPixelAt (4, 25), juce::Colours::blue);
    EXPECT_EQ (scroll.getPixelAt (0, 25), juce::Colours::red);
    EXPECT_EQ (scroll.getPixelAt (4, 45), juce::Colours::red);
    EXPECT_EQ (lf.getMinimumScrollbarThumbSize (bar), 1);
}

TEST (TeskLookAndFeel, AlertGeometryAndTabMeasures)
{
    TeskDarkLookAndFeel lf;

    // The box takes the first argument less one pixel at both sides, 530 - 2 = 528, and starts at
    // the y passed in as 70.
    EXPECT_EQ (lf.getAlertTextBox (530, 300, 70), juce::Rectangle<int> (1, 70, 528, 238));
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 425);
    EXPECT_EQ (lf.getAlertWindowButtonHeight(), 40);
    EXPECT_EQ (lf.getTabButtonOverlap (30), 0);

    // The tick is scaled to the height asked for. The small tolerance allows for float rounding
    // when the path is transformed.
    const auto tick = lf.getTickShape (10.0f).getBounds();
    EXPECT_NEAR (tick.getHeight(), 10.0f, 0.01f);
    EXPECT_NEAR (tick.getCentreX(), 10.0f, 0.01f);
}

//==============================================================================
// Legibility: enabled text reads at 4.5:1 or more where it is drawn, disabled text stays dimmer.
namespace
{
    using tavra::test::legibleContrast;
    using tavra::test::measureTextContrast;

    /** A control standing on the window background of the default look-and-feel, as in a window. */
    struct OnWindow : public juce::Component
    {
        // The control needs its size beforehand, and it is moved first because getRight() and
        // getBottom() include the position: a 100 x 30 control then ends at (110, 40) and gets a
        // 120 x 50 window with a margin of 10 all round. The window does not own the control, so
        // the control has to be declared first and outlive it.
        explicit OnWindow (juce::Component& control)
        {
            control.setTopLeftPosition (10, 10);
            setSize (control.getRight() + 10, control.getBottom() + 10);
            addAndMakeVisible (control);
        }

        void paint (juce::Graphics& g) override
        {
            // The fill is opaque in both schemes, so a half-transparent shade or dimmed text is
            // seen blended with the window colour, as a user would see it.
            g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        }
    };

    struct Legibility
    {
        // Zero stands for no measurement. Contrast ratios start at 1, so a missing value cannot
        // pass a minimum.
        double enabled = 0.0, disabled = 0.0;
    };

    /** The contrast of the control's text on the window, enabled and disabled. */
    Legibility measureOnWindow (juce::Component& control)
    {
        // The window lasts for this call only. When it goes, the framework detaches the control
        // and leaves it with its owner.
        OnWindow window (control);
        const auto enabled = measureTextContrast (control);
        control.setEnabled (false);
        const auto disabled = measureTextContrast (control);
        control.setEnabled (true);

        EXPECT_TRUE (enabled.has_value() && disabled.has_value()) << "no text drawn";
        return { enabled.value_or (0.0), disabled.value_or (0.0) };
    }

    /** Each scheme in turn the framework default. */
    void forEachScheme (const std::function<void (TeskLookAndFeel&, const char* scheme)>& test)
    {
        TeskDarkLookAndFeel dark;
        TeskLightLookAndFeel light;

        for (auto* lf : { static_cast<TeskLookAndFeel*> (&dark), static_cast<TeskLookAndFeel*> (&light) })
        {
            // Components made inside the callback are drawn in the scheme it was given. The guard
            // ends with the turn, before the next scheme takes over.
            ScopedDefault scoped (*lf);
            test (*lf, lf->isLightTheme() ? "light" : "dark");
        }
    }
}

TEST (TeskLookAndFeel, ButtonTextCanBeReadInEveryStyleOnAndOffAtRestUnderTheMouseAndPressedAndDimsWhenDisabled)
{
    struct Case { const char* text; ButtonStyle style; int width; };
    // Room outputs are not in these rows, because their look depends on further states; they are
    // measured in a test of their own.
    const Case cases[] = {
        { "FLAT", ButtonStyle::flat, 120 }, { "PILL", ButtonStyle::outlinedPill, 140 }, { "PILL", ButtonStyle::pill, 140 },
        { "3", ButtonStyle::smallTextCircle, 40 }, { "4", ButtonStyle::outlinedCircle, 40 }, { "5", ButtonStyle::circle, 40 },
        { "7", ButtonStyle::invertingCircle, 40 }, { "NONE", ButtonStyle::textOnly, 100 },
    };

    forEachScheme ([&] (TeskLookAndFeel&, const char* scheme)
    {
        for (const auto& c : cases)
        {
            for (const bool on : { false, true })
            {
                // The fill shades under the mouse and while pressed; the text must read on every shade.
                for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
                {
                    StyledButton button (c.style, c.text, c.width, 40);
                    button.setToggleState (on, juce::dontSendNotification);
                    OnWindow window (button);
                    // The state is set once the button is on the window. Becoming visible makes a
                    // framework button work out its state again, and with no mouse over it that
                    // would put it back to normal.
                    button.setState (state);
                    const auto enabled = measureTextContrast (button);

                    const auto what = juce::String (scheme) + " style " + juce::String ((int) c.style) + (on ? " on" : " off")
                                    + " in state " + juce::String ((int) state);
                    EXPECT_GE (enabled.value_or (0.0), legibleContrast) << what;

                    // Disabling also returns a button to its normal state, so dimmed text can be
                    // compared like for like only with the text at rest.
                    if (state == juce::Button::buttonNormal)
                    {
                        button.setEnabled (false);
                        EXPECT_LT (measureTextContrast (button).value_or (0.0), enabled.value_or (0.0)) << what;
                    }
                }
            }
        }
    });
}

TEST (TeskLookAndFeel, AnOnButtonUnderTheMouseOrPressedStillLooksOnBesideTheOffOnes)
{
    forEachScheme ([] (TeskLookAndFeel&, const char* scheme)
    {
        // The control bar's buttons: flat, side by side on the window.
        const auto fillOf = [] (bool on, juce::Button::ButtonState state)
        {
            StyledButton button (ButtonStyle::flat, {}, 60, 30);
            button.setToggleState (on, juce::dontSendNotification);
            OnWindow window (button);
            button.setState (state);
            // The snapshot is of the window, cut to the button, so a half-transparent fill is
            // already mixed with the window colour. There is no text, which leaves plain fill in
            // the middle at (30, 15).
            return window.createComponentSnapshot (button.getBounds()).getPixelAt (30, 15);
        };

        const auto off = fillOf (false, juce::Button::buttonNormal);
        const auto apart = tavra::test::contrastRatio (fillOf (true, juce::Button::buttonNormal), off);

        // Equal colours have a ratio of 1, so 1 is taken off to get a distance. If on and off
        // stood at 9 at rest, for example, the shaded on fill could go down to 5, because (9 - 1)
        // / 2 = 4 has to remain.
        for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
            EXPECT_GE (tavra::test::contrastRatio (fillOf (true, state), off) - 1.0, (apart - 1.0) / 2.0) << scheme << " state " << (int) state;
    });
}

TEST (TeskLookAndFeel, RoomOutputCaptionsCanBeReadInEveryStateAndDimWhenDisabled)
{
    forEachScheme ([] (TeskLookAndFeel&, const char* scheme)
    {
        // Walks through the states as consecutive numbers. The selected ones come last, so setting
        // the toggle from selected upward keeps the button's toggle in step with its output state.
        for (int state = IRoomOutputButton::plain; state <= IRoomOutputButton::selectedSoloed; ++state)
        {
            for (const bool setupMode : { false, true })
            {
                OutputButton button;
                setStyle (button, ButtonStyle::roomOutput);
                button.setButtonText ("LFE");
                button.setSize (62, 62);
                button.state = state;
                button.setupMode = setupMode;
                button.setToggleState (state >= IRoomOutputButton::selected, juce::dontSendNotification);
                const auto contrast = measureOnWindow (button);

                const auto what = juce::String (scheme) + " state " + juce::String (state) + (setupMode ? " in setup" : "");
                EXPECT_GE (contrast.enabled, legibleContrast) << what;
                EXPECT_LT (contrast.disabled, contrast.enabled) << what;
            }
        }
    });
}

TEST (TeskLookAndFeel, MenuItemsAndHeadersCanBeReadAndInactiveItemsStayDimmer)
{
    using tavra::test::MenuRow;

    forEachScheme ([] (TeskLookAndFeel& lf, const char* scheme)
    {
        // Members that a row leaves out keep the defaults of MenuRow, so a row switches on just
        // the features it is about, such as a tick, a shortcut or the arrow of a submenu.
        const MenuRow rows[] = {
            { .text = "DEVICES", .isHeader = true },
            { .text = "TAVRA" },
            { .text = "48 kHz", .isTicked = true },
            { .text = "Highlighted", .isHighlighted = true, .shortcut = "Ctrl+H" },
            { .text = "Sample rate", .hasSubMenu = true },
        };

        for (const auto& row : rows)
            EXPECT_GE (measureTextContrast (lf, row).value_or (0.0), legibleContrast) << scheme << " " << row.text;

        const auto enabled = measureTextContrast (lf, { .text = "Quit" });
        const auto disabled = measureTextContrast (lf, { .text = "Quit", .isActive = false });
        // Both values are dereferenced below, so a missing one has to stop here. The assertion
        // leaves the lambda only, and the next scheme is still measured.
        ASSERT_TRUE (enabled.has_value() && disabled.has_value());
        EXPECT_LT (*disabled, *enabled) << scheme;
    });
}

TEST (TeskLookAndFeel, GroupTitlesAndLabelsCanBeRead)
{
    forEachScheme ([] (TeskLookAndFeel&, const char* scheme)
    {
        juce::GroupComponent group ({}, "SPEAKER GROUP");
        // The group needs enough width for its title: at 20 px the title is left out, and there
        // would be no text to measure.
        group.setSize (300, 60);
        EXPECT_GE (measureOnWindow (group).enabled, legibleContrast) << scheme;

        juce::Label label ({}, "STYLE 2");
        setStyle (label, LabelStyle::caption);
        label.setSize (160, 30);
        EXPECT_GE (measureOnWindow (label).enabled, legibleContrast) << scheme;
    });
}

TEST (TeskLookAndFeel, MarksStandOutFromWhatTheyAreDrawnOnInBothSchemes)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    // The value of a knob, fader, meter or scroll bar over the track or panel it sits on.
    const struct { int mark; std::vector<int> behind; const char* what; } marks[] {
        { juce::Slider::rotarySliderFillColourId, { juce::ResizableWindow::backgroundColourId, panelBackgroundColourId, mixerBackgroundColourId,
                                                    juce::Slider::backgroundColourId }, "a knob's value arc" },
        { gradientArcInnerColourId, { juce::ResizableWindow::backgroundColourId, mixHeaderBackgroundColourId, juce::Slider::backgroundColourId },
          "a gradient knob's arc at its start" },
        { gradientArcOuterColourId, { juce::ResizableWindow::backgroundColourId, mixHeaderBackgroundColourId, juce::Slider::backgroundColourId },
          "a gradient knob's arc at its end" },
        { juce::Slider::thumbColourId, { juce::Slider::backgroundColourId }, "a knob's pointer on its disc" },
        { juce::Slider::thumbColourId, { gradientArcOuterColourId }, "a gradient knob's pointer on its arc" },
        { juce::ScrollBar::thumbColourId, { juce::ScrollBar::backgroundColourId }, "a scroll bar's thumb" },
        { meterLowerZoneColourId, { extendedMeterUnlitColourId, compactMeterUnlitColourId }, "a meter's level" },
        { meterOverZoneColourId, { extendedMeterUnlitColourId, compactMeterUnlitColourId, mixerBackgroundColourId }, "a meter's over-level" },
        { meterHistoryBottomColourId, { meterHistoryBackgroundColourId }, "the level history" },
        { meterHistoryTopColourId, { meterHistoryBackgroundColourId }, "the level history's peaks" },
        { faderTrackBelowColourId, { mixerBackgroundColourId, juce::ResizableWindow::backgroundColourId }, "a fader's level below its thumb" },
        { engagedSwitchColourId, { juce::ResizableWindow::backgroundColourId, headerBandColourId, juce::TextButton::buttonOnColourId },
          "an engaged switch beside the tabs" },
    };

    // Marks have a limit of their own, apart from the one for text. The loop after this one
    // compares two ratios instead of using a limit: in the dark scheme the lit f2f2f2 has to stand
    // out more from the meter background 141414 than the unlit 000000 does.
    for (auto* lf : { static_cast<juce::LookAndFeel*> (&dark), static_cast<juce::LookAndFeel*> (&light) })
        for (const auto& m : marks)
            for (auto behind : m.behind)
                EXPECT_GE (tavra::test::contrastRatio (lf->findColour (m.mark), lf->findColour (behind)), tavra::test::visibleMarkContrast)
                    << m.what << " on 0x" << juce::String::toHexString (behind) << (lf == &light ? ", light" : ", dark");

    // A lit meter reads from the bottom up in both schemes: the level stands out more than the empty part.
    for (auto* lf : { static_cast<juce::LookAndFeel*> (&dark), static_cast<juce::LookAndFeel*> (&light) })
        for (auto [unlit, background] : { std::pair { extendedMeterUnlitColourId, extendedMeterBackgroundColourId },
                                          std::pair { compactMeterUnlitColourId, compactMeterBackgroundColourId } })
            EXPECT_GT (tavra::test::contrastRatio (lf->findColour (meterLowerZoneColourId), lf->findColour (background)),
                       tavra::test::contrastRatio (lf->findColour (unlit), lf->findColour (background)))
                << "0x" << juce::String::toHexString (unlit) << (lf == &light ? ", light" : ", dark");
}

TEST (TeskLookAndFeel, AnEngagedSwitchStandsOutAsAStateBesideTheSelectedTabInBothSchemes)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    for (auto* lf : { static_cast<TeskLookAndFeel*> (&dark), static_cast<TeskLookAndFeel*> (&light) })
    {
        const ScopedDefault scoped (*lf);
        const auto scheme = lf == &light ? "light" : "dark";

        // A row of flat buttons: a tab chosen in its radio group, and a switch (the bypass) that is on.
        StyledButton tab (ButtonStyle::flat, "SPEAKERS", 120, 84), engaged (ButtonStyle::flat, "BYPASS", 120, 84);
        // Both buttons are flat and on, and apart from their text they differ just in this group
        // id. It makes the tab one choice among several, while a button that is on without a group
        // counts as an engaged switch.
        tab.setRadioGroupId (1);

        for (auto* button : { &tab, &engaged })
        {
            button->setToggleState (true, juce::dontSendNotification);
            // An engaged switch has to ignore this colour. In the light scheme, 575756 text on the
            // switch's a65200 fill would hardly be readable, so the contrast check below would
            // fail if it were used.
            button->setColour (juce::TextButton::textColourOnId, lf->findColour (juce::TextButton::textColourOffId)); // as the control bar does
        }

        // Pixel (5, 5) is well away from the centred text, so it gives the plain fill.
        const auto tabFill = paint (tab).getPixelAt (5, 5), switchFill = paint (engaged).getPixelAt (5, 5);
        EXPECT_TRUE (ButtonDrawing::isEngagedSwitch (engaged)) << scheme;
        EXPECT_FALSE (ButtonDrawing::isEngagedSwitch (tab)) << scheme;
        EXPECT_EQ (switchFill, lf->findColour (engagedSwitchColourId)) << scheme;
        EXPECT_GE (tavra::test::contrastRatio (switchFill, tabFill), tavra::test::visibleMarkContrast) << scheme;

        // Its text reads on it at rest and under the mouse, whatever on-text colour the button set.
        for (auto over : { false, true })
        {
            engaged.setState (over ? juce::Button::buttonOver : juce::Button::buttonNormal);
            const auto contrast = tavra::test::measureTextContrast (engaged);
            ASSERT_TRUE (contrast.has_value()) << scheme;
            EXPECT_GE (*contrast, tavra::test::legibleContrast) << scheme << (over ? " under the mouse" : "");
        }

        // Off, it is a flat button like the others.
        engaged.setState (juce::Button::buttonNormal);
        engaged.setToggleState (false, juce::dontSendNotification);
        EXPECT_FALSE (ButtonDrawing::isEngagedSwitch (engaged)) << scheme;
        // The comparison is exact, which is why the mouse state was put back to normal first: the
        // fill is shaded while the mouse is over the button.
        EXPECT_EQ (paint (engaged).getPixelAt (5, 5), lf->findColour (juce::TextButton::buttonColourId)) << scheme;
    }
}
