/*
 * Checks the look of the updater window and its device table without opening a window. The look
 * tests make a LumoLookAndFeel the default, then ask it for fonts, sizes and shapes, or draw a
 * component into an image and read single pixels. The table tests fill a DeviceTableComponent from
 * text rows and query its cells, its columns and the row that a firmware image fits.
 */
#include "firmware_updater/window/DeviceTableComponent.h"
#include "firmware_updater/window/LumoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // The whole component is drawn at scale 1, so a pixel in the image has the same coordinates as
    // in the component.
    juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    }

    // Values below 8 leave room for blending at edges. The alpha is checked too, because an
    // undrawn transparent pixel also has black colour values.
    bool isBlack (juce::Colour c) { return c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8 && c.getAlpha() > 250; }

    class UpdaterLookTest : public ::testing::Test
    {
    protected:
        UpdaterLookTest()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }

        // The body runs before look is destroyed, so the default is put back while the object
        // still exists.
        ~UpdaterLookTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        LumoLookAndFeel look;
    };
}

TEST_F (UpdaterLookTest, TextButtonFontsGrowWithTheButtonFromEighteenPoints)
{
    juce::TextButton button;
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 100).getHeight(), 20.0f);
}

TEST_F (UpdaterLookTest, AlertButtonsShareTheWidthUpToAHundredAndTwenty)
{
    juce::AlertWindow alert ("title", "message", juce::MessageBoxIconType::NoIcon);
    juce::TextButton a, b, c;
    const juce::Array<juce::TextButton*> three { &a, &b, &c };

    alert.setSize (500, 200);
    // Three buttons of 120 take 360, which fits into 500. In a window of 300 each gets 80 instead,
    // 240 in all.
    EXPECT_EQ (look.getWidthsForTextButtons (alert, three), juce::Array<int> ({ 120, 120, 120 }));

    alert.setSize (300, 200);
    EXPECT_EQ (look.getWidthsForTextButtons (alert, three), juce::Array<int> ({ 80, 80, 80 }));
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 50);
    EXPECT_EQ (look.getAlertBoxWindowFlags(), 393);
}

TEST_F (UpdaterLookTest, TypefacesFollowTheFontsName)
{
    const auto regular = look.getTypefaceForFont (juce::Font (12.0f));
    const auto medium = look.getTypefaceForFont (juce::Font (LumoLookAndFeel::mediumName, 12.0f, juce::Font::plain));
    const auto bold = look.getTypefaceForFont (juce::Font ("Poppins Bold Display", 12.0f, juce::Font::plain));

    ASSERT_NE (regular, nullptr);
    EXPECT_NE (medium, regular);
    EXPECT_NE (bold, regular);
    EXPECT_NE (bold, medium);
    // An unknown name falls back to the regular typeface. The comparison is by pointer, so the
    // look has to hand out the same object each time.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Helvetica", 12.0f, juce::Font::plain)), regular);
}

TEST_F (UpdaterLookTest, AnIndeterminateProgressBarDrawsOnlyItsOutline)
{
    double value = -1.0;
    juce::ProgressBar bar (value);
    bar.setPercentageDisplay (false);
    bar.setSize (200, 20);
    const auto empty = render (bar).getPixelAt (100, 10);

    value = 1.0;
    // A bar takes over a changed value in its timer callback, which does not run here, so a second
    // bar is built once the value is 1.0.
    juce::ProgressBar full (value);
    full.setPercentageDisplay (false);
    full.setSize (200, 20);

    EXPECT_EQ (empty.getAlpha(), 0);
    EXPECT_EQ (render (full).getPixelAt (100, 10), juce::Colour (0xff797a7c));
}

TEST_F (UpdaterLookTest, AToggleWithTextHasItsKnobAtTheRight)
{
    const auto knob = LumoLookAndFeel::getToggleKnobBounds (200.0f, 26.0f, true);
    // The knob is 0.88 of the height: 0.88 * 26 = 22.88. Centred vertically it starts at (26 -
    // 22.88) / 2 = 1.56, and it ends 1 short of the right edge.
    EXPECT_NEAR (knob.getWidth(), 22.88f, 1e-4f);
    EXPECT_NEAR (knob.getRight(), 199.0f, 1e-4f);
    EXPECT_NEAR (knob.getY(), 1.56f, 1e-4f);

    juce::ToggleButton toggle ("Local file");
    toggle.setSize (200, 26);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto image = render (toggle);

    // The knob spans x from 176.12 to 199, so its centre is near 188. The pixel at 179 is about 9
    // to the left, still inside the radius of 11.44.
    EXPECT_EQ (image.getPixelAt (188, 13), juce::Colour (0xff4eb38a)); // the lit centre
    EXPECT_TRUE (isBlack (image.getPixelAt (179, 13)));                // the knob around it
}

TEST_F (UpdaterLookTest, TheWarningMarkFitsItsBox)
{
    const auto bounds = LumoLookAndFeel::createExclamationMark().getBounds();
    EXPECT_NEAR (bounds.getWidth(), 17.6f, 0.1f);
    EXPECT_NEAR (bounds.getHeight(), 80.9f, 0.1f);
}

TEST (DeviceTableTest, RowsKeepTheirProductIdsAndShowTheirCells)
{
    DeviceTableComponent table;
    // A row holds vendor id, product id, manufacturer, product, version and latest version. The
    // second one splits at its colon and its comma into eight tokens instead of six, so "Lumo"
    // lands in the last column and two tokens are dropped.
    table.setRows ({ "2587:14:Maronel:TAVRA:v1.1.4:1.2.0", "2587:10:Maro:nel,Inc:Lumo:v1.0.0:N/A" });

    EXPECT_EQ (table.getNumRows(), 2);
    EXPECT_EQ (table.getProductIdText (0), "14");
    // Row 2 is one past the end and gives an empty string.
    EXPECT_EQ (table.getProductIdText (2), "");
    EXPECT_EQ (table.getCellText (0, DeviceTableComponent::latestVersionColumn), "1.2.0");

    // Separators inside a name shift the following cells; the extra tokens fall off the end.
    EXPECT_EQ (table.getCellText (1, DeviceTableComponent::manufacturerColumn), "Maro");
    EXPECT_EQ (table.getCellText (1, DeviceTableComponent::productColumn), "nel");
    EXPECT_EQ (table.getCellText (1, DeviceTableComponent::latestVersionColumn), "Lumo");
}

TEST (DeviceTableTest, FindsTheFirstRowTheImageFitsRowsOfItsOwnIdFirstAndNeverARowOfAnotherModel)
{
    DeviceTableComponent table;
    // 4110 is 4096 + 14, the row that the messages below call the DFU mode of product 14. It
    // stands above the rows with id 14, so an exact id must be sought in all rows before this one
    // is taken. Of the two exact rows, 3 and 4, the upper one wins.
    table.setRows ({ "2587:10:Maronel:Lumo:v1:N/A", "2587:20499:Maronel:TAVRA Mini:v1:N/A", "2587:4110:Maronel:TAVRA:v1:N/A",
                     "2587:14:Maronel:TAVRA:v1:N/A", "2587:14:Maronel:TAVRA:v2:N/A", "2587:30000:Maronel:TAVRA Loader:v1:N/A" });
    const std::uint16_t maker = 2587;

    EXPECT_EQ (table.findDevice (maker, 14, "TAVRA"), 3) << "the upper row of its own id, before its DFU-mode row";
    EXPECT_EQ (table.findDevice (maker, 14, {}), 3);
    EXPECT_EQ (table.findDevice (maker, 0x0013, "TAVRA Mini"), 1) << "a boot loader of an unknown id, by its name";
    EXPECT_EQ (table.findDevice (maker, 10, "Lumo"), 0);
    EXPECT_EQ (table.findDevice (maker, 6, "Lumo 6"), -1) << "a Lumo is not a Lumo 6";
    EXPECT_EQ (table.findDevice (maker, 99, "Lumo"), -1) << "a row of a known model takes only its model's ids";
    // Rows 2 to 4 are named TAVRA but belong to a known model that does not have id 99. That
    // leaves row 5, whose own id 30000 is unknown and whose name begins with TAVRA.
    EXPECT_EQ (table.findDevice (maker, 99, "TAVRA"), 5) << "not the TAVRA Mini above it";
    EXPECT_EQ (table.findDevice (0x1234, 14, "TAVRA"), -1) << "another vendor";
    // Without a name, an id that fits no row has nothing else to go by.
    EXPECT_EQ (table.findDevice (maker, 99, {}), -1);
    EXPECT_EQ (table.findDevice (maker, 99, "Nothing"), -1);

    // With the exact rows gone, id 14 now settles for the DFU-mode row it passed over before.
    table.setRows ({ "2587:4110:Maronel:TAVRA:v1:N/A" });
    EXPECT_EQ (table.findDevice (maker, 14, "TAVRA"), 0) << "its own model in DFU mode";
    EXPECT_EQ (table.findDevice (maker, 0x0013, "TAVRA Mini"), -1) << "a TAVRA in DFU mode";
}

TEST (DeviceTableTest, ColumnsShareTheWidthOnEveryLayout)
{
    DeviceTableComponent table;
    table.setSize (816, 300);

    // Column ids start at 1. A margin of 8 on each side leaves 816 - 16 = 800, which is 200 for
    // each of the four columns.
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ (table.getTable().getHeader().getColumnWidth (id), 200);

    EXPECT_EQ (table.getTable().getHeader().getColumnName (4), "Latest Version Available");
    EXPECT_EQ (table.getTable().getBounds(), juce::Rectangle<int> (8, 8, 800, 284));
}
