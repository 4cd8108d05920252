/*
 * Checks a parameter button that also draws an SVG icon. The icon is recoloured from the button's
 * on or off text colour, dimmed when disabled, hovered or pressed, and placed beside the text or
 * in the centre. Most drawing tests suppress background and text and read the centre pixel, so
 * they compare what is painted as well as the colour the button reports. Colours come from the
 * button itself or its look-and-feel, and changes of either must reach the icon.
 */
#include "control_app/widgets/ParameterIconButton.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/ButtonColourIds.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    // Differs from the on and off colours below, so an icon left in its artwork's colour would
    // fail the pixel checks.
    const auto drawn = juce::Colour (0xff123456);
    const auto onColour = juce::Colour (0xff00ff00), offColour = juce::Colour (0xffff0000);

    // Reads the flag stored in the component's properties, taking a missing one as false.
    bool hasIconProperty (const juce::Component& c)
    {
        return shared::ui::ComponentProperties::get (c, shared::ui::ComponentProperties::hasIcon, false);
    }

    /** Draws neither background nor text: what is left is the icon. */
    struct IconOnlyLookAndFeel : juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    };

    /** A 100 x 100 icon button without text, bound to the master mute, with its icon at the centre, so
        that the centre pixel is the icon's.
    */
    struct IconOnMute
    {
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree mute = shared::tree::findChildParameter (outputChannel (fixture, "MASTER"), "Mute");
        // Declared before the button, so it is destroyed after it; JUCE does not own a
        // look-and-feel set on a component.
        IconOnlyLookAndFeel lookAndFeel;
        ParameterIconButton button { mute, fixture.service, "" };

        IconOnMute()
        {
            button.setLookAndFeel (&lookAndFeel);
            button.setColour (juce::TextButton::textColourOnId, onColour);
            button.setColour (juce::TextButton::textColourOffId, offColour);
            button.setIcon (squareSvg (drawn), drawn);
            button.setBounds (0, 0, 100, 100);
        }

        // Detaches the look-and-feel while both objects still exist.
        ~IconOnMute()   { button.setLookAndFeel (nullptr); }

        juce::Colour centre()   { return pixelOf (button, 50, 50); }
    };
}

TEST (ParameterIconButton, HasIconOnlyWithAnIconThatParses)
{
    ParameterIconButton button ("MUTE");
    EXPECT_FALSE (hasIconProperty (button));

    button.setIcon ("<svg not closed", drawn);
    // Artwork that fails to parse counts as no icon, for the button and for the stored flag alike.
    EXPECT_FALSE (button.hasIcon());
    EXPECT_FALSE (hasIconProperty (button));

    button.setIcon (squareSvg (drawn), drawn);
    EXPECT_TRUE (button.hasIcon());
    EXPECT_TRUE (hasIconProperty (button));

    // A later icon that does not parse takes the old one away, and the room kept for it.
    button.setIcon ("", drawn);
    EXPECT_FALSE (button.hasIcon());
    EXPECT_FALSE (hasIconProperty (button));
}

TEST (ParameterIconButton, RecoloursItsIconByStateAndEnablement)
{
    IconOnMute b;
    // A new icon shows the state's colour at once, not the colour its artwork was drawn in.
    EXPECT_EQ (b.button.getIconColour(), offColour);
    EXPECT_TRUE (closeTo (b.centre(), offColour));

    struct Step { const char* what; std::function<void()> act; juce::Colour expected; };
    // The steps build on one another: each starts from the state the previous one left. "enabled"
    // expects the on colour because the value became 1 while the button was disabled.
    const Step steps[] {
        { "switched on",       [&] { b.mute.setProperty (shared::treeIds::value, 1, nullptr); }, onColour },
        { "switched off",      [&] { b.mute.setProperty (shared::treeIds::value, 0, nullptr); }, offColour },
        { "disabled",          [&] { b.button.setEnabled (false); },                           offColour.withMultipliedAlpha (0.5f) },
        { "on while disabled", [&] { b.mute.setProperty (shared::treeIds::value, 1, nullptr); }, onColour.withMultipliedAlpha (0.5f) },
        { "enabled",           [&] { b.button.setEnabled (true); },                            onColour },
        { "on colour changed", [&] { b.button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue); }, juce::Colours::blue },
    };

    for (const auto& step : steps)
    {
        step.act();
        // The reported colour is compared exactly, the painted pixel with a tolerance, since
        // rendering may round it.
        EXPECT_EQ (b.button.getIconColour(), step.expected) << step.what;
        EXPECT_TRUE (closeTo (b.centre(), step.expected)) << step.what << ": " << b.centre().toDisplayString (true);
    }
}

TEST (ParameterIconButton, DrawsItsIconDimmerWhileHoveredAndPressed)
{
    IconOnMute b;
    b.mute.setProperty (shared::treeIds::value, 1, nullptr);

    struct Case { juce::Button::ButtonState state; float opacity; };

    for (const auto& c : { Case { juce::Button::buttonNormal, 1.0f }, Case { juce::Button::buttonOver, 0.9f },
                           Case { juce::Button::buttonDown, 0.8f } })
    {
        // Sets the hover or press state directly, without needing a mouse.
        b.button.setState (c.state);
        EXPECT_FLOAT_EQ (b.button.getIconOpacity(), c.opacity) << (int) c.state;
        // The opacity ends up in the pixel's alpha, as nothing else is drawn behind the icon: 0.8
        // while pressed gives the on colour at 80 % alpha.
        EXPECT_TRUE (closeTo (b.centre(), onColour.withMultipliedAlpha (c.opacity))) << (int) c.state;
    }
}

TEST (ParameterIconButton, PlacesItsIconBesideTheTextOrInTheCentre)
{
    ParameterIconButton button ("SOLO");
    // The last argument scales the icon against the height of the text area: 0.5 makes it half as
    // high.
    button.setIcon (squareSvg (drawn), drawn, 0.5f);
    button.setBounds (0, 0, 200, 40);

    // With a look-and-feel other than the program's, and without text: a centred box of 0.37.
    EXPECT_EQ (button.getIconArea(), juce::Rectangle<float> (63.0f, 12.6f, 74.0f, 14.8f));

    shared::ui::TeskDarkLookAndFeel tesk;
    // The button has no look-and-feel of its own, so it follows the default one.
    juce::LookAndFeel::setDefaultLookAndFeel (&tesk);
    const auto text = tesk.getButtonTextArea (button).toFloat();
    const auto icon = button.getIconArea();
    button.setButtonText ({});
    const auto withoutText = button.getIconArea();
    // The default must be reset before the local object goes out of scope. The areas were copied
    // beforehand, so the checks below no longer depend on it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_FLOAT_EQ (icon.getX(), text.getRight() + 5.0f);
    EXPECT_FLOAT_EQ (icon.getHeight(), text.getHeight() * 0.5f);
    EXPECT_FLOAT_EQ (icon.getWidth(), icon.getHeight());
    EXPECT_FLOAT_EQ (icon.getCentreY(), text.getCentreY());
    // 0.37 of 200 x 40 is 74 x 14.8; centring leaves (200 - 74) / 2 = 63 on the left and (40 -
    // 14.8) / 2 = 12.6 above.
    EXPECT_EQ (withoutText, juce::Rectangle<float> (63.0f, 12.6f, 74.0f, 14.8f));
}

TEST (ParameterIconButton, FollowsTheTextColoursOfANewLookAndFeel)
{
    struct Scheme : IconOnlyLookAndFeel
    {
        explicit Scheme (juce::Colour off)  { setColour (juce::TextButton::textColourOffId, off); }
    };

    Scheme red (juce::Colours::red), blue (juce::Colours::blue);
    ParameterIconButton button ("MIXER");
    button.setLookAndFeel (&red);
    button.setIcon (squareSvg (drawn), drawn);
    EXPECT_EQ (button.getIconColour(), juce::Colours::red);

    // Setting another look-and-feel notifies the component by itself, so no explicit message is
    // needed here.
    button.setLookAndFeel (&blue);
    EXPECT_EQ (button.getIconColour(), juce::Colours::blue);

    // A scheme with a colour for icons gives it to them, unless the button has a text colour of its own.
    blue.setColour (shared::ui::iconOffColourId, juce::Colours::green);
    // Changing a colour inside a look-and-feel does not notify the components that use it, so the
    // test sends the change.
    button.sendLookAndFeelChange();
    EXPECT_EQ (button.getIconColour(), juce::Colours::green);

    // The button's own colour wins over the scheme's icon colour, which is still set to green.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::yellow);
    button.sendLookAndFeelChange();
    EXPECT_EQ (button.getIconColour(), juce::Colours::yellow);
    button.setLookAndFeel (nullptr);
}
