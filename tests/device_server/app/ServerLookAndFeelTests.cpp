#include "device_server/app/TeskDarkLookAndFeel.h"
#include "device_server/app/TeskLightLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    struct SchemeColour
    {
        int id;
        juce::uint32 dark, light;
    };

    // The device server's own tables, shared colours included.
    const SchemeColour serverColours[] = {
        { 0x2000001, 0xff141414, 0xff141414 }, { 0x2000002, 0xfff2f2f2, 0xfff2f2f2 }, { 0x2000003, 0xffc20000, 0xffc20000 },
        { 0x2000008, 0xff2d82d7, 0xff2d82d7 }, { 0x1001700, 0x00000000, 0x00000000 }, { 0x1002800, 0xff1c1c1c, 0xff1c1c1c },
        { 0x1002820, 0xfff2f2f2, 0xfff2f2f2 }, { 0x1001820, 0x00000000, 0x00000000 },
        { 0x1005700, 0xff222222, 0xffd5d5d5 }, { 0x1000100, 0xff222222, 0xffd5d5d5 }, { 0x1000101, 0xfff0f0f0, 0xffffffff },
        { 0x1000102, 0xfff2f2f2, 0xff4d4d4c }, { 0x1000103, 0xff4d4d4c, 0xff4d4d4c }, { 0x1000281, 0xffdadada, 0xff1d1d18 },
        { 0x1005410, 0xff757575, 0xff575756 }, { 0x1001200, 0xff0e0e0e, 0xffeaeaea }, { 0x1001300, 0xffffffff, 0xffffffff },
        { 0x1001310, 0xff555555, 0xff555555 }, { 0x1001311, 0xffffffff, 0xffffffff }, { 0x1001400, 0xffffffff, 0xff000000 },
        { 0x1000700, 0xff141414, 0xffffffff }, { 0x1000600, 0xff555555, 0xff555555 }, { 0x1000601, 0xff555555, 0xff555555 },
        { 0x1000900, 0xffeaeaea, 0xffd3d3d3 }, { 0x1000800, 0xff000000, 0xff555555 }, { 0x1000a00, 0xffffffff, 0xff000000 },
        { 0x1000b00, 0xff141414, 0xffd5d5d5 }, { 0x1000c00, 0xff757575, 0xffbfbfbf }, { 0x1000300, 0xff141414, 0xff141414 },
        { 0x1000400, 0xff3c3c3b, 0xff3c3c3b }, { 0x1001800, 0xff0c0c0c, 0xfff2f2f2 }, { 0x1001810, 0xffffffff, 0xff0c0c0c },
        { 0x1000200, 0xff0c0c0c, 0xfff2f2f2 }, { 0x1000201, 0xfff2f2f2, 0xff0c0c0c }, { 0x1000205, 0xfff2f2f2, 0xff0c0c0c },
        { 0x1000206, 0x66f2f2f2, 0x660c0c0c }, { 0x1005812, 0xff141414, 0xffbfbfbf },
        { 0x2000000, 0xff141414, 0xffd5d5d5 }, { 0x2000004, 0xff757575, 0xff575756 }, { 0x2000005, 0xff222222, 0xfff6f6f6 },
        { 0x2000006, 0xfff2f2f2, 0xff1d1d1b }, { 0x2000007, 0xff575756, 0xfff2f2f2 }, { 0x2000009, 0xff1b1b19, 0xffeaeaea },
        { 0x200000a, 0xffc7c7c7, 0xff6a6a6a }, { 0x200000b, 0xff141414, 0xffd5d5d5 }, { 0x200000c, 0xff000000, 0xff757575 },
        { 0x200000d, 0xff0c0c0c, 0xffededed }, { 0x200000e, 0xffffffff, 0xff757575 }, { 0x200000f, 0xff222222, 0xffededed },
        { 0x2000012, 0xffffffff, 0xff575756 }, { 0x2000013, 0xff757575, 0xff757575 }, { 0x2000014, 0xffc20000, 0xffc20000 },
        { 0x2000015, 0xff3c3c3b, 0xffededed }, { 0x2000016, 0xffffffff, 0xff3c3c3b }, { 0x2000017, 0xff262626, 0xffffffff },
    };
}

TEST (ServerLookAndFeel, EachSchemeAnswersItsColumnOfTheServersTables)
{
    TeskDarkLookAndFeel dark;
    TeskLightLookAndFeel light;

    for (const auto& c : serverColours)
    {
        EXPECT_EQ (dark.findColour (c.id).getARGB(), c.dark) << "dark 0x" << juce::String::toHexString (c.id);
        EXPECT_EQ (light.findColour (c.id).getARGB(), c.light) << "light 0x" << juce::String::toHexString (c.id);
    }

    // The program's accent and grid-label colours are not part of the server's tables.
    EXPECT_FALSE (dark.isColourSpecified (0x200001a));
    EXPECT_FALSE (light.isColourSpecified (0x200001b));
}

TEST (ServerLookAndFeel, AlertButtonsUseTheServersOwnSizesAndTheDefaultTypeface)
{
    TeskDarkLookAndFeel lf;

    juce::TextButton button ("ACCEPT");
    button.getProperties().set (TeskLookAndFeel::styleProperty, 1);

    EXPECT_NEAR (lf.getTextButtonFont (button, 20).getHeight(), 10.6f, 1.0e-4f);
    EXPECT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 18.0f);
    EXPECT_EQ (lf.getTextButtonFont (button, 40).getTypefaceStyle(), "Regular");
    EXPECT_NEAR (lf.getTextButtonFont (button, 40).getExtraKerningFactor(), 0.13f, 1.0e-6f);

    juce::ComboBox box;
    box.setSize (100, 30);
    EXPECT_EQ (lf.getComboBoxFont (box).getHeight(), 16.0f);

    const auto typeface = lf.getTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 425);
}

TEST (ServerLookAndFeel, PressedAlertButtonIsMixedTowardsItsContrastingColour)
{
    TeskDarkLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    juce::TextButton button;
    button.getProperties().set (TeskLookAndFeel::styleProperty, 1);
    button.setSize (100, 40);

    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, juce::Colours::white, false, true);
    }

    EXPECT_EQ (image.getPixelAt (50, 20).getARGB(), juce::Colours::white.interpolatedWith (juce::Colours::black, 0.2f).getARGB());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
