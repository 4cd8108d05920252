#include "shared/gui/IRoomOutputButton.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"

#include <gtest/gtest.h>

using namespace shared::ui;

#include <tuple>

namespace
{
    struct SchemeColour
    {
        int id;
        juce::uint32 dark, light;
    };

    // Every colour the two schemes set, by numeric id.
    const SchemeColour schemeColours[] = {
        { 0x1005700, 0xff262626, 0xffdadada }, { 0x1000100, 0xff262626, 0xffdadada }, { 0x1000101, 0xfff2f2f2, 0xffffffff },
        { 0x1000102, 0xfff2f2f2, 0xff6a6a6a }, { 0x1000103, 0xff141414, 0xfff0f0f0 }, { 0x1000281, 0xffdadada, 0xff1d1d18 },
        { 0x1005410, 0xff757575, 0xff575756 }, { 0x1001200, 0xff0e0e0e, 0xffeaeaea }, { 0x1001300, 0xffffffff, 0xffc5c5c5 },
        { 0x1001310, 0xff555555, 0xff555555 }, { 0x1001311, 0xffffffff, 0xffffffff }, { 0x1001400, 0xffffffff, 0xff575756 },
        { 0x1001700, 0x00000000, 0x00000000 }, { 0x1000700, 0xff141414, 0xffffffff }, { 0x1000600, 0xff555555, 0xff555555 },
        { 0x1000601, 0xff555555, 0xff555555 }, { 0x1000900, 0xffeaeaea, 0xffd3d3d3 }, { 0x1000800, 0xff000000, 0xff555555 },
        { 0x1000a00, 0xffffffff, 0xff000000 }, { 0x1000b00, 0xff141414, 0xffdadada }, { 0x1000c00, 0xff757575, 0xffbfbfbf },
        { 0x1000300, 0xff141414, 0xffc5c5c5 }, { 0x1000400, 0xff3c3c3b, 0xff757575 }, { 0x1001800, 0xff0c0c0c, 0xfff2f2f2 },
        { 0x1001810, 0xffffffff, 0xff0c0c0c }, { 0x1000200, 0xff0c0c0c, 0xfff2f2f2 }, { 0x1000201, 0xfff2f2f2, 0xff0c0c0c },
        { 0x1000205, 0xfff2f2f2, 0xff0c0c0c }, { 0x1000206, 0xffacacac, 0xff515151 }, { 0x1005800, 0xff262626, 0xffdadada },
        { 0x1005812, 0xff141414, 0xffbfbfbf }, { 0x1002800, 0xff1c1c1c, 0xff1c1c1c }, { 0x1002820, 0xfff2f2f2, 0xfff2f2f2 },
        { 0x2000000, 0xff141414, 0xffbfbfbf }, { 0x2000001, 0xff141414, 0xff1a1b1e }, { 0x2000002, 0xfff2f2f2, 0xfff2f2f2 },
        { 0x2000003, 0xffc20000, 0xffc20000 }, { 0x2000004, 0xff757575, 0xff575756 }, { 0x2000005, 0xff262626, 0xfff6f6f6 },
        { 0x2000006, 0xfff2f2f2, 0xff575756 }, { 0x2000007, 0xfff2f2f2, 0xfff2f2f2 }, { 0x2000009, 0xff1b1b19, 0xffeaeaea },
        { 0x200000a, 0xffc7c7c7, 0xff6a6a6a }, { 0x200000b, 0xff141414, 0xffdadada }, { 0x200000c, 0xff000000, 0xff757575 },
        { 0x200000d, 0xff0c0c0c, 0xffededed }, { 0x200000e, 0xffffffff, 0xff757575 }, { 0x2000012, 0xffffffff, 0xff575756 },
        { 0x2000013, 0xff757575, 0xff757575 }, { 0x2000014, 0xffc20000, 0xffc20000 }, { 0x2000015, 0xff3c3c3b, 0xffededed },
        { 0x2000016, 0xffffffff, 0xff3c3c3b }, { 0x2000017, 0xff262626, 0xffffffff }, { 0x2000018, 0xff1a1a1a, 0xffcacaca },
        { 0x2000019, 0xff262626, 0xffeaeaea }, { 0x200001a, 0xff2d82d7, 0xff2d82d7 }, { 0x200001b, 0xff757575, 0xff757575 },
        { 0x200001c, 0xff262626, 0xffdadada }, { 0x200001d, 0xff141414, 0xffc5c5c5 }, { 0x200001e, 0xff141414, 0xffbfbfbf },
        { 0x200001f, 0xfff2f2f2, 0xfff2f2f2 }, { 0x2000020, 0xff00a177, 0xff00a177 }, { 0x2000021, 0xff7c63f7, 0xff7c63f7 },
        { 0x2000024, 0xff000000, 0xff757575 }, { 0x2000026, 0xff000000, 0xff757575 }, { 0x2000027, 0xfff2f2f2, 0xfff2f2f2 },
        { 0x200002a, 0xfff1f1f1, 0xff757575 }, { 0x200002b, 0xff141414, 0xffcbcbcb }, { 0x200002c, 0xff1d1d1b, 0xffececec },
        { 0x200002d, 0xffff0000, 0xffff0000 }, { 0x200002e, 0xfffafa00, 0xfffafa00 }, { 0x200002f, 0xffa5a5a5, 0xffc5c5c5 },
    };

    /** Makes the look-and-feel the framework default while a test runs, as the program does. */
    struct ScopedDefault
    {
        explicit ScopedDefault (juce::LookAndFeel& lf)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lf);
            juce::Typeface::clearTypefaceCache();
        }

        ~ScopedDefault()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }
    };

    juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    bool hasOpaquePixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }

    struct StyledButton : public juce::TextButton
    {
        StyledButton (int style, const juce::String& text, int width = 100, int height = 30)
            : juce::TextButton (text)
        {
            getProperties().set (TeskLookAndFeel::styleProperty, style);
            setSize (width, height);
        }
    };
}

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

    for (auto id : { 0x2000008, 0x200000f, 0x2000010, 0x2000011, 0x2000022, 0x2000030 })
        EXPECT_FALSE (dark.isColourSpecified (id)) << juce::String::toHexString (id);
}

TEST (TeskLookAndFeel, ComponentsReadOwnIdsFromTheDefaultSchemeUnlessTheySetTheirOwn)
{
    juce::Component component;

    {
        TeskDarkLookAndFeel dark;
        ScopedDefault scoped (dark);
        EXPECT_EQ (component.findColour (TeskLookAndFeel::secondaryTextColourId).getARGB(), 0xff757575u);
        EXPECT_FALSE (TeskLookAndFeel::isDefaultLookAndFeelLight());
    }
    {
        TeskLightLookAndFeel light;
        ScopedDefault scoped (light);
        EXPECT_EQ (component.findColour (TeskLookAndFeel::secondaryTextColourId).getARGB(), 0xff575756u);
        EXPECT_TRUE (TeskLookAndFeel::isDefaultLookAndFeelLight());

        component.setColour (TeskLookAndFeel::secondaryTextColourId, juce::Colours::red);
        EXPECT_EQ (component.findColour (TeskLookAndFeel::secondaryTextColourId), juce::Colours::red);
    }

    juce::LookAndFeel_V4 other;
    ScopedDefault scoped (other);
    EXPECT_FALSE (TeskLookAndFeel::isDefaultLookAndFeelLight());
}

TEST (TeskLookAndFeel, TypefaceIsChosenByStyleNameBoldFirstSemiBoldExactLightInAnyCase)
{
    using Face = TeskLookAndFeel::Face;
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
    EXPECT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);
}

TEST (TeskLookAndFeel, TextButtonFontFollowsStyleHeightToggleAndProperties)
{
    TeskDarkLookAndFeel lf;

    struct Case { int style; int height; bool on; float fontHeight; const char* typefaceStyle; float kerning; };
    const Case cases[] = {
        { 0, 20, false, 8.8f, "SemiBold", 0.2f },  { 0, 50, true, 15.0f, "Bold", 0.2f },
        { 1, 30, false, 15.0f, "Regular", 0.13f }, { 1, 40, false, 18.0f, "Regular", 0.13f },
        { 3, 20, false, 8.4f, "Regular", 0.2f },   { 3, 40, false, 10.0f, "Regular", 0.2f },
        { 4, 10, false, 10.0f, "SemiBold", 0.1f }, { 4, 40, false, 16.0f, "SemiBold", 0.1f },
        { 5, 40, false, 16.0f, "SemiBold", 0.1f }, { 7, 40, false, 16.0f, "SemiBold", 0.1f },
        { 2, 20, false, 8.8f, "SemiBold", 0.2f },  { 9, 50, false, 14.0f, "SemiBold", 0.2f },
        { -1, 50, false, 14.0f, "SemiBold", 0.2f },
    };

    for (const auto& c : cases)
    {
        StyledButton button (c.style, "TEXT", 100, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto font = lf.getTextButtonFont (button, c.height);

        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << "style " << c.style << " height " << c.height;
        EXPECT_EQ (font.getTypefaceStyle(), c.typefaceStyle) << "style " << c.style;
        EXPECT_NEAR (font.getExtraKerningFactor(), c.kerning, 1.0e-6f) << "style " << c.style;
    }

    StyledButton single (1, "X");
    single.getProperties().set (TeskLookAndFeel::kerningProperty, 0.5);
    EXPECT_EQ (lf.getTextButtonFont (single, 30).getExtraKerningFactor(), 0.0f);

    StyledButton button (1, "XY");
    button.getProperties().set (TeskLookAndFeel::kerningProperty, 0.5);
    button.getProperties().set (TeskLookAndFeel::fontHeightProperty, 22);
    EXPECT_NEAR (lf.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.5f, 1.0e-6f);
    EXPECT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 22.0f);

    button.getProperties().set (TeskLookAndFeel::kerningProperty, 0);
    button.getProperties().set (TeskLookAndFeel::fontHeightProperty, 0);
    EXPECT_NEAR (lf.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.13f, 1.0e-6f);
    EXPECT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 15.0f);
}

TEST (TeskLookAndFeel, LabelComboAndAlertFonts)
{
    TeskDarkLookAndFeel lf;

    juce::Component slider;
    slider.setSize (60, 39);
    juce::Label label;
    slider.addAndMakeVisible (label);
    label.setFont (juce::Font (11.0f));

    const std::tuple<int, float, const char*> labelCases[] = {
        { 1, 36.0f, "Bold" }, { 2, 12.5f, "SemiBold" }, { 3, 10.0f, "SemiBold" }, { 4, 39.0f * 0.28f, "Light" },
        { 5, 20.0f, "Bold" }, { 6, 24.0f, "Bold" }, { 0, 11.0f, "Regular" }, { 7, 11.0f, "Regular" },
    };

    for (const auto& [style, height, typefaceStyle] : labelCases)
    {
        label.getProperties().set (TeskLookAndFeel::styleProperty, style);
        EXPECT_NEAR (lf.getLabelFont (label).getHeight(), height, 1.0e-4f) << "style " << style;
        EXPECT_EQ (lf.getLabelFont (label).getTypefaceStyle(), typefaceStyle) << "style " << style;
    }

    juce::ComboBox box;
    box.setSize (200, 30);
    EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), 13.5f, 1.0e-4f);
    EXPECT_NEAR (lf.getComboBoxFont (box).getExtraKerningFactor(), 0.08f, 1.0e-6f);
    box.getProperties().set (TeskLookAndFeel::styleProperty, 2);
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

    StyledButton plain (0, "OK", 120, 40);
    EXPECT_EQ (lf.getButtonTextArea (plain), plain.getLocalBounds());

    StyledButton withIcon (0, "OK", 120, 40);
    withIcon.getProperties().set (TeskLookAndFeel::hasIconProperty, true);
    withIcon.getProperties().set (TeskLookAndFeel::fontHeightProperty, 20);
    const auto area = lf.getButtonTextArea (withIcon);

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
    for (int style : { 0, 1, 4, 7 })
    {
        StyledButton tiny (style, {}, 2, 30);
        EXPECT_FALSE (hasOpaquePixel (paint (tiny), tiny.getLocalBounds())) << style;
    }

    // A pill's straight edge runs between the two half circles.
    StyledButton pill (1, {}, 100, 30);
    pill.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    auto image = paint (pill);
    EXPECT_EQ (image.getPixelAt (50, 15), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (20, 1).getAlpha(), 0);

    // Style 7 inverts when on: dark fill with white text off, white with black on.
    StyledButton circle (7, {}, 40, 40);
    EXPECT_EQ (paint (circle).getPixelAt (20, 20).getARGB(), 0xff0e0e0eu);
    circle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paint (circle).getPixelAt (20, 20).getARGB(), 0xffffffffu);

    // Styles above 7 draw no background.
    StyledButton none (9, {}, 60, 30);
    EXPECT_FALSE (hasOpaquePixel (paint (none), none.getLocalBounds()));
    StyledButton withText (9, "TEXT", 60, 30);
    EXPECT_TRUE (hasOpaquePixel (paint (withText), withText.getLocalBounds()));

    // Style 0 draws edge lines only on connected edges.
    StyledButton flat (0, {}, 60, 30);
    flat.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    flat.setColour (TeskLookAndFeel::outlineColourId, juce::Colours::blue);
    EXPECT_EQ (paint (flat).getPixelAt (0, 15), juce::Colours::red);
    flat.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
    flat.getProperties().set (TeskLookAndFeel::outlineProperty, 3.0);
    image = paint (flat);
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (30, 29), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (30, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (59, 15), juce::Colours::red);
}

namespace
{
    struct OutputButton : public juce::TextButton, public IRoomOutputButton
    {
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
    button.getProperties().set (TeskLookAndFeel::styleProperty, 6);
    button.setSize (62, 62);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::blue);

    // Dot of diameter 0.6 x 50 = 30 centred at (32, 26).
    EXPECT_EQ (paint (button).getPixelAt (32, 26), juce::Colours::blue);

    button.state = IRoomOutputButton::muted;
    EXPECT_EQ (paint (button).getPixelAt (32, 26), juce::Colours::red);

    button.state = IRoomOutputButton::soloed;
    auto image = paint (button);
    EXPECT_EQ (image.getPixelAt (32, 26).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (32, 12).getAlpha(), 0);

    button.state = IRoomOutputButton::selected;
    button.setupMode = true;
    button.setToggleState (true, juce::dontSendNotification);
    image = paint (button);
    EXPECT_EQ (image.getPixelAt (32, 26), juce::Colours::blue); // a selected output is lit with the on colour
    EXPECT_NEAR (image.getPixelAt (32, 5).getFloatAlpha(), 0.5f, 0.02f);
}

TEST (TeskLookAndFeel, CombosLabelsGroupsAndScrollBars)
{
    TeskDarkLookAndFeel lf;
    ScopedDefault scoped (lf);

    juce::ComboBox box;
    box.setBounds (0, 0, 200, 30);
    box.setColour (juce::ComboBox::buttonColourId, juce::Colours::red);
    lf.positionComboBoxText (box, *dynamic_cast<juce::Label*> (box.getChildComponent (0)));
    EXPECT_EQ (dynamic_cast<juce::Label*> (box.getChildComponent (0))->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (dynamic_cast<juce::Label*> (box.getChildComponent (0))->getBounds(), juce::Rectangle<int> (5, 1, 178, 28));

    auto image = paint (box);
    EXPECT_FALSE (hasOpaquePixel (image, { 0, 0, 150, 30 }));
    EXPECT_TRUE (hasOpaquePixel (image, { 150, 0, 50, 30 }));

    box.setEnabled (false);
    EXPECT_FALSE (hasOpaquePixel (paint (box), box.getLocalBounds()));

    box.setEnabled (true);
    box.getProperties().set (TeskLookAndFeel::styleProperty, 1);
    EXPECT_EQ (paint (box).getPixelAt (100, 15).getARGB(), 0xff141414u);
    EXPECT_EQ (paint (box).getPixelAt (0, 15).getARGB(), 0xff757575u);

    juce::Label label ({}, "TEXT");
    label.setBounds (0, 0, 80, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.showEditor();
    image = paint (label);
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::red);

    juce::GroupComponent group ({}, "GROUP");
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

    EXPECT_EQ (lf.getAlertTextBox (530, 300, 70), juce::Rectangle<int> (1, 70, 528, 238));
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 425);
    EXPECT_EQ (lf.getAlertWindowButtonHeight(), 40);
    EXPECT_EQ (lf.getTabButtonOverlap (30), 0);

    const auto tick = lf.getTickShape (10.0f).getBounds();
    EXPECT_NEAR (tick.getHeight(), 10.0f, 0.01f);
    EXPECT_NEAR (tick.getCentreX(), 10.0f, 0.01f);
}
