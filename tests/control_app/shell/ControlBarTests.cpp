/*
 * Checks the bar at the top of the main window: its buttons, their layout, the binding of BYPASS
 * to the device's room correction parameter, the command behind MIXER, and the colours in both
 * schemes. The tests give the bar a fixture device's state, then act from either side, by clicking
 * a button or by changing the tree, and compare both. BYPASS and MIXER are shown only while the
 * device offers what they stand for, so many tests cut parts out of the fixture tree before or
 * after binding. Clicks and commands travel as messages and have to be pumped.
 */
#include "control_app/shell/ControlBar.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr int barHeight = 50;

    // An invalid tree if the device has no room correction.
    juce::ValueTree roomCorrection (const FixtureDevice& fixture)
    {
        return fixture.state.getChildWithName (shared::treeIds::RoomCorrection);
    }

    // The returned tree refers to the node in the fixture itself, so a test sees what the bar
    // writes and the bar sees what a test writes.
    juce::ValueTree globalBypass (const FixtureDevice& fixture)
    {
        return shared::tree::findChildParameter (roomCorrection (fixture), "byps");
    }

    /** The fixture device without its mixer, as a TAVRA Mini has none. */
    FixtureDevice deviceWithoutMixer()
    {
        auto fixture = loadFixtureDevice();
        fixture.state.removeChild (fixture.state.getChildWithName (shared::treeIds::Mixer), nullptr);
        return fixture;
    }

    // triggerClick() only posts a message, so without the pump the click would not have happened
    // when the caller goes on to check its effect.
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpPostedMessages();
    }

    // Left and right edge. The right edge is the first x past the component, so neighbours without
    // a gap share a number.
    std::pair<int, int> span (const juce::Component& c)   { return { c.getX(), c.getRight() }; }

    /** Counts how often the show-mixer command is performed. */
    struct MixerCommandTarget : juce::ApplicationCommandTarget
    {
        int performed = 0;

        juce::ApplicationCommandTarget* getNextCommandTarget() override   { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override   { commands.add (ApplicationCommandIds::showMixerWindow); }
        // setInfo() does not touch the id, so it is set separately; the command manager files the
        // command under it.
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override   { info.setInfo ("Mixer", {}, {}, 0); info.commandID = id; }
        bool perform (const InvocationInfo& invocation) override
        {
            // Counts this one command only, so another one performed by mistake would not pass for
            // it.
            performed += invocation.commandID == ApplicationCommandIds::showMixerWindow ? 1 : 0;
            return true;
        }
    };
}

TEST (ControlBar, BuildsItsButtonsWithTheirNamesTitlesAndLook)
{
    ControlBar bar;

    EXPECT_EQ (bar.getTitle(), "Control Bar");
    EXPECT_EQ (bar.getLightDarkButton().getName(), "LightDarkButton");
    EXPECT_EQ (bar.getLightDarkButton().getTitle(), "Light / Dark Mode");
    EXPECT_EQ (bar.getLightDarkButton().getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_NE (bar.getLightDarkButton().getNormalImage(), nullptr);
    EXPECT_TRUE (bar.getSystemButton().isAccessibleAsToggle());
    EXPECT_TRUE (bar.getMixerButton().hasIcon());

    struct Expected { juce::Button* button; const char* name; const char* title; bool visible; };
    // The state without any device: SYSTEM and SPEAKERS are there from the start, while BYPASS and
    // MIXER stay hidden until a device with the matching part is bound.
    const Expected buttons[] {
        { &bar.getSystemButton(),   "SYSTEM",   "System Tab",        true  },
        { &bar.getSpeakersButton(), "SPEAKERS", "",                  true  },
        { &bar.getBypassButton(),   "BYPASS",   "Bypass",            false },
        { &bar.getMixerButton(),    "MIXER",    "Open Mixer Window", false },
    };

    for (const auto& expected : buttons)
    {
        EXPECT_EQ (expected.button->getName(), expected.name);
        EXPECT_EQ (expected.button->getButtonText(), expected.name);
        EXPECT_EQ (expected.button->getTitle(), expected.title) << expected.name;
        EXPECT_EQ (expected.button->isVisible(), expected.visible) << expected.name;
        EXPECT_EQ (expected.button->getParentComponent(), &bar) << expected.name;
        EXPECT_EQ (shared::ui::getStyle (*expected.button), shared::ui::ButtonStyle::flat) << expected.name;
        EXPECT_EQ (expected.button->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft) << expected.name;
    }
}

TEST (ControlBar, SpeakersStartsOnAndSystemAndSpeakersTurnEachOtherOff)
{
    ControlBar bar;
    auto& system = bar.getSystemButton();
    auto& speakers = bar.getSpeakersButton();

    EXPECT_EQ (system.getRadioGroupId(), 1);
    EXPECT_EQ (speakers.getRadioGroupId(), 1);
    EXPECT_TRUE (speakers.getToggleState());
    EXPECT_FALSE (system.getToggleState());

    // Turning off the other button of a radio group works without notification as well, provided
    // both have the same parent and the same group id other than 0.
    system.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (speakers.getToggleState());

    speakers.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (system.getToggleState());
}

TEST (ControlBar, LaysOutTheButtonsRightOfTheSmallLogoAtMost120Wide)
{
    struct Case
    {
        int width;
        bool mixer;
        int logoLeft;
        std::pair<int, int> system, mixerSpan, bypass, speakers;
    };

    // The small logo is centred: (1260 - 134) / 2 = 563 and (700 - 134) / 2 = 283. Buttons are
    // placed from the right edge inwards as SYSTEM, MIXER, BYPASS, SPEAKERS. At 1260 the share
    // would be (1260 - 563 - 148) / 4 = 137, so the cap of 120 applies. Without a mixer BYPASS and
    // SPEAKERS each move up one place and leave no gap.
    const Case cases[] {
        { 1260, true,  563, { 1140, 1260 }, { 1020, 1140 }, { 900, 1020 }, { 780, 900 } },
        { 1260, false, 563, { 1140, 1260 }, {},             { 1020, 1140 }, { 900, 1020 } },
        // (700 - 283 - 148) / 4 = 67: narrower than the cap.
        { 700,  true,  283, { 633, 700 },   { 566, 633 },   { 499, 566 },  { 432, 499 } },
    };

    for (const auto& c : cases)
    {
        auto fixture = c.mixer ? loadFixtureDevice() : deviceWithoutMixer();
        ControlBar bar;
        bar.setBounds (0, 0, c.width, barHeight);
        // The size is set before the device and not again, so binding has to lay the buttons out
        // anew when MIXER appears or goes.
        bar.setDevice (fixture.state, fixture.service);
        const auto what = juce::String (c.width) + (c.mixer ? " with mixer" : " without mixer");

        EXPECT_EQ (bar.getSmallLogoBox(), juce::Rectangle<int> (c.logoLeft, 16, 134, 18)) << what;
        EXPECT_EQ (bar.getWordmarkBox(), juce::Rectangle<int> (46, 10, 180, 30)) << what;
        EXPECT_EQ (span (bar.getSystemButton()), c.system) << what;
        EXPECT_EQ (span (bar.getBypassButton()), c.bypass) << what;
        EXPECT_EQ (span (bar.getSpeakersButton()), c.speakers) << what;
        EXPECT_EQ (bar.getMixerButton().isVisible(), c.mixer) << what;

        // A hidden MIXER button has no place that matters, so its span is left empty in the table
        // and not compared.
        if (c.mixer)
        {
            EXPECT_EQ (span (bar.getMixerButton()), c.mixerSpan) << what;
        }

        EXPECT_EQ (span (bar.getLightDarkButton()), std::make_pair (240, 255)) << what;

        // The casts give the list a single element type, which the different button classes would
        // not.
        for (juce::Component* child : { (juce::Component*) &bar.getSystemButton(), (juce::Component*) &bar.getBypassButton(),
                                        (juce::Component*) &bar.getSpeakersButton(), (juce::Component*) &bar.getLightDarkButton() })
        {
            EXPECT_EQ (child->getY(), 0) << what;
            EXPECT_EQ (child->getHeight(), barHeight) << what;
        }
    }
}

TEST (ControlBar, BindsBypassToTheRoomCorrectionBypassAndAClickWritesIt)
{
    auto fixture = loadFixtureDevice();
    auto bypass = globalBypass (fixture);
    ASSERT_TRUE (bypass.isValid());
    ControlBar bar;
    bar.setDevice (fixture.state, fixture.service);
    auto& button = bar.getBypassButton();

    // Equal means the very same node in the tree, not one with the same content.
    EXPECT_EQ (button.getParameter(), bypass);
    EXPECT_FALSE (button.getToggleState());

    click (button);
    EXPECT_EQ (bypass[shared::treeIds::value], juce::var (1));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "BYPASS");

    // The opposite direction: a change in the tree reaches the button at once, with no messages
    // pumped.
    bypass.setProperty (shared::treeIds::value, 0, nullptr);
    EXPECT_FALSE (button.getToggleState());
}

TEST (ControlBar, ANewDeviceReplacesTheBypassBinding)
{
    auto first = loadFixtureDevice();
    auto second = loadFixtureDevice();
    ControlBar bar;
    bar.setDevice (first.state, first.service);
    bar.setDevice (second.state, second.service);

    EXPECT_EQ (bar.getBypassButton().getParameter(), globalBypass (second));
    click (bar.getBypassButton());
    EXPECT_EQ (globalBypass (second)[shared::treeIds::value], juce::var (1));
    // The first device keeps its 0, so the click went to the new binding only. Each call of
    // loadFixtureDevice() yields a tree of its own, which is what makes the two distinguishable.
    EXPECT_EQ (globalBypass (first)[shared::treeIds::value], juce::var (0));
}

TEST (ControlBar, ShowsMixerOnlyForADeviceWithAMixerAndItOpensTheMixerWindow)
{
    // Declared before the bar, which is given its address, and so destroyed after it.
    juce::ApplicationCommandManager commands;
    MixerCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    auto plain = deviceWithoutMixer();
    auto mixing = loadFixtureDevice();
    ControlBar bar (&commands);
    bar.setBounds (0, 0, 1260, barHeight);

    bar.setDevice (plain.state, plain.service);
    EXPECT_FALSE (bar.getMixerButton().isVisible());

    bar.setDevice (mixing.state, mixing.service);
    EXPECT_TRUE (bar.getMixerButton().isVisible());
    // MIXER is a plain command button without a parameter, unlike BYPASS.
    EXPECT_FALSE (bar.getMixerButton().getParameter().isValid());

    click (bar.getMixerButton());
    // The command is performed through a further message after the click, hence the wait.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return target.performed == 1; }));
    // The button does not stay down: it shows nothing about whether the mixer window is open.
    EXPECT_FALSE (bar.getMixerButton().getToggleState());
}

TEST (ControlBar, MixerWithoutACommandManagerDoesNothing)
{
    auto fixture = loadFixtureDevice();
    ControlBar bar;
    bar.setDevice (fixture.state, fixture.service);
    click (bar.getMixerButton());

    juce::ApplicationCommandManager commands;
    MixerCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    bar.setCommandManager (&commands);
    // Any command still under way from the earlier click would arrive here. The count stays 0, so
    // that click was dropped and not kept until a manager was there.
    pumpPostedMessages();
    EXPECT_EQ (target.performed, 0);

    // Given one later, MIXER uses it.
    click (bar.getMixerButton());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return target.performed == 1; }));
}

TEST (ControlBar, LetsGoOfADeviceThatIsGone)
{
    // One way of losing the device or its bypass, run after the bar has been bound, and whether
    // MIXER should still be visible afterwards.
    struct Case
    {
        const char* what;
        std::function<void (ControlBar&, FixtureDevice&)> leave;
        bool mixerAfter;
    };

    // Some cases call setDevice(), others only change the tree, so the bar must also notice by
    // listening. MIXER stays where the state shown still has a mixer: when the bypass alone is
    // removed, or when the bar has moved to a device that lacks only room correction.
    const Case cases[] {
        { "an invalid state",           [] (ControlBar& bar, FixtureDevice& f) { bar.setDevice ({}, f.service); }, false },
        { "the Device leaving its tree", [] (ControlBar&, FixtureDevice& f) { f.device.getParent().removeChild (f.device, nullptr); }, false },
        { "the State leaving its Device", [] (ControlBar&, FixtureDevice& f) { f.device.removeChild (f.state, nullptr); }, false },
        { "the bypass leaving",          [] (ControlBar&, FixtureDevice& f) { roomCorrection (f).removeChild (globalBypass (f), nullptr); }, true },
        { "a device without room correction",
          [] (ControlBar& bar, FixtureDevice& f)
          {
              // The bar moves to the other device first, and only then does the old one leave its
              // tree. MIXER must stay, as it now belongs to the other device and the old one's
              // removal no longer concerns the bar.
              auto other = loadFixtureDevice();
              other.state.removeChild (other.state.getChildWithName (shared::treeIds::RoomCorrection), nullptr);
              bar.setDevice (other.state, other.service);
              f.device.getParent().removeChild (f.device, nullptr);
          }, true },
        { "a device without room correction or mixer",
          [] (ControlBar& bar, FixtureDevice&)
          {
              auto other = deviceWithoutMixer();
              other.state.removeChild (other.state.getChildWithName (shared::treeIds::RoomCorrection), nullptr);
              bar.setDevice (other.state, other.service);
          }, false },
    };

    for (const auto& c : cases)
    {
        auto fixture = loadFixtureDevice();
        auto bypass = globalBypass (fixture);
        // Switched on first, so that the button is lit before the loss and seeing it go out means
        // something.
        bypass.setProperty (shared::treeIds::value, 1, nullptr);
        ControlBar bar;
        bar.setBounds (0, 0, 1260, barHeight);
        bar.setDevice (fixture.state, fixture.service);
        ASSERT_TRUE (bar.getBypassButton().getToggleState()) << c.what;
        ASSERT_TRUE (bar.getMixerButton().isVisible()) << c.what;

        c.leave (bar, fixture);

        EXPECT_FALSE (bar.getBypassButton().getParameter().isValid()) << c.what;
        EXPECT_FALSE (bar.getBypassButton().getToggleState()) << c.what;
        EXPECT_EQ (bar.getMixerButton().isVisible(), c.mixerAfter) << c.what;
        // SYSTEM keeps the rightmost place with or without MIXER, so one figure serves all cases.
        EXPECT_EQ (span (bar.getSystemButton()), std::make_pair (1140, 1260)) << c.what;

        // The gone device's bypass is neither shown nor written.
        click (bar.getBypassButton());
        // A click through a leftover binding would have turned this 1 into 0.
        EXPECT_EQ (bypass[shared::treeIds::value], juce::var (1)) << c.what;
        bypass.setProperty (shared::treeIds::value, 0, nullptr);
        EXPECT_FALSE (bar.getBypassButton().getToggleState()) << c.what;
    }
}

TEST (ControlBar, TheLightSchemeGivesTheOnTextsTheOffTextColourAndDarkItsOwnAgain)
{
    shared::ui::TeskLightLookAndFeel light;
    shared::ui::TeskDarkLookAndFeel dark;
    // Declared after both schemes and before the bar, so the bar goes first and the schemes
    // outlive their use as default.
    ScopedDefaultLookAndFeel scoped (light);
    ControlBar bar;

    const auto lightOff = light.findColour (juce::TextButton::textColourOffId);
    // If the light scheme's two text colours were equal, the checks below would pass without the
    // bar doing anything.
    ASSERT_NE (lightOff, light.findColour (juce::TextButton::textColourOnId));

    for (auto* button : { (juce::Button*) &bar.getSystemButton(), (juce::Button*) &bar.getSpeakersButton(), (juce::Button*) &bar.getBypassButton() })
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), lightOff) << button->getName();

    juce::LookAndFeel::setDefaultLookAndFeel (&dark);
    // Changing the default informs only components on the desktop. The bar here is on none, so it
    // has to be told itself.
    bar.sendLookAndFeelChange();

    // The bar must take its own colour away again here; one left from the light scheme would hide
    // the dark scheme's on colour.
    for (auto* button : { (juce::Button*) &bar.getSystemButton(), (juce::Button*) &bar.getSpeakersButton(), (juce::Button*) &bar.getBypassButton() })
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), dark.findColour (juce::TextButton::textColourOnId)) << button->getName();

    juce::LookAndFeel::setDefaultLookAndFeel (&light);
    bar.sendLookAndFeelChange();
    // Back to light once more, to show that the change works repeatedly and not just the first
    // time.
    EXPECT_EQ (bar.getSpeakersButton().findColour (juce::TextButton::textColourOnId), lightOff);
}

TEST (ControlBar, DrawsItsLogosAndToggleInTheLabelTextColourOfEachScheme)
{
    shared::ui::TeskLightLookAndFeel light;
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (dark);
    ControlBar bar;
    bar.setBounds (0, 0, 1260, barHeight);

    // Paints the whole bar afresh and counts exact matches within the area. Blended pixels along
    // the edges of the artwork do not count, so the limits below are low.
    const auto countIn = [&bar] (juce::Colour colour, juce::Rectangle<int> area)
    {
        return countPixels (paint (bar), [colour] (juce::Colour c) { return c == colour; }, area);
    };

    // Dark, light and dark again, so that both directions of the change are covered.
    for (auto* lf : { (juce::LookAndFeel*) &dark, (juce::LookAndFeel*) &light, (juce::LookAndFeel*) &dark })
    {
        juce::LookAndFeel::setDefaultLookAndFeel (lf);
        bar.sendLookAndFeelChange();
        const auto text = lf->findColour (juce::Label::textColourId);

        EXPECT_EQ (bar.getArtworkColour(), text);
        EXPECT_GT (countIn (text, bar.getWordmarkBox()), 100);
        EXPECT_GT (countIn (text, bar.getSmallLogoBox()), 50);
        // The artwork has to be recoloured in both schemes. Neither scheme's text colour is pure
        // white, or this check and the count above could not both hold.
        EXPECT_EQ (countIn (juce::Colours::white, bar.getWordmarkBox()), 0);
        EXPECT_GT (countIn (text, bar.getLightDarkButton().getBounds()), 10) << "the light/dark symbol";
        // This point lies between the light/dark button, which ends at 255, and the small logo,
        // which starts at 563, so only background is there.
        EXPECT_EQ (paint (bar).getPixelAt (300, 2), lf->findColour (juce::ResizableWindow::backgroundColourId));
    }
}

TEST (ControlBar, ShowsBypassOnlyWhileItIsBoundToTheDevicesBypass)
{
    auto fixture = loadFixtureDevice();
    auto withoutRoomCorrection = loadFixtureDevice();
    withoutRoomCorrection.state.removeChild (withoutRoomCorrection.state.getChildWithName (shared::treeIds::RoomCorrection), nullptr);

    ControlBar bar;
    bar.setBounds (0, 0, 1260, barHeight);
    EXPECT_FALSE (bar.getBypassButton().isVisible()) << "no device yet";

    bar.setDevice (fixture.state, fixture.service);
    EXPECT_TRUE (bar.getBypassButton().isVisible());

    bar.setDevice (withoutRoomCorrection.state, withoutRoomCorrection.service);
    EXPECT_FALSE (bar.getBypassButton().isVisible()) << "a device without a bypass";

    // Bound again after a device without bypass, so the button must be able to come back.
    bar.setDevice (fixture.state, fixture.service);
    // Only the tree changes here and the bar is not called, so it has to hear of the removal by
    // itself.
    fixture.device.getParent().removeChild (fixture.device, nullptr);
    EXPECT_FALSE (bar.getBypassButton().isVisible()) << "the device went";
}
