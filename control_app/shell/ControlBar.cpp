/*
 * Draws the bar's logos, sizes its buttons and ties BYPASS and MIXER to the current device.
 * setDevice binds them and listens at the root of the device's tree; a removal there leads through
 * letGoIfDeviceGone to clear, which undoes the binding. Both setDevice and clear finish with
 * resized(), as the number of visible buttons decides their width. Colours take a separate path:
 * applySchemeColours recolours the drawings in place and relies on artworkColour naming the colour
 * they have now.
 */
#include "control_app/shell/ControlBar.h"

#include "control_app/shell/ProductArtwork.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace
{
    // The room correction's global bypass, one level below "RoomCorrection".
    const juce::String bypassParameter { "byps" };

    constexpr int smallLogoWidth = 134, smallLogoHeight = 18;
    constexpr int leftStripWidth = 240;
    constexpr int wordmarkLeft = 46, wordmarkWidth = 180, wordmarkHeight = 30;
    // The gap counts from the small logo's left edge: the logo is 134 wide, so the buttons stay at
    // least 14 pixels clear of it.
    constexpr int buttonGapRightOfLogo = 148, maxButtonWidth = 120;
    constexpr int toggleWidth = 15;
}

ControlBar::ControlBar (juce::ApplicationCommandManager* manager)
    : commandManager (manager)
{
    lightDarkImage = ProductArtwork::createDrawable (ProductArtwork::lightDarkSymbol);
    smallLogo = ProductArtwork::createDrawable (ProductArtwork::smallLogo);
    wordmark = ProductArtwork::createDrawable (ProductArtwork::wordmark);

    setTitle ("Control Bar");
    lightDarkButton.setTitle ("Light / Dark Mode");
    systemButton.setTitle ("System Tab");
    bypassButton.setTitle ("Bypass");
    mixerButton.setTitle ("Open Mixer Window");
    systemButton.setAccessibleAsToggle (true);

    addAndMakeVisible (lightDarkButton);
    addAndMakeVisible (systemButton);
    addAndMakeVisible (speakersButton);
    addChildComponent (bypassButton);
    addChildComponent (mixerButton);

    for (juce::Button* button : { (juce::Button*) &systemButton, (juce::Button*) &speakersButton,
                                  (juce::Button*) &bypassButton, (juce::Button*) &mixerButton })
    {
        shared::ui::setStyle (*button, shared::ui::ButtonStyle::flat);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft);
    }

    systemButton.setRadioGroupId (1);
    speakersButton.setRadioGroupId (1);
    speakersButton.setToggleState (true, juce::dontSendNotification);

    // The symbol fills the toggle's width, so it is drawn 15 x 15 in the middle of it.
    lightDarkButton.setEdgeIndent (0);
    lightDarkButton.setImages (lightDarkImage.get());

    mixerButton.setIcon (ProductArtwork::mixerIcon, juce::Colours::white, ParameterIconButton::defaultIconScale);
    mixerButton.onClick = [this]
    {
        // The manager is read on each click, so one set after construction is used; without one
        // the click does nothing.
        if (commandManager != nullptr)
            commandManager->invokeDirectly (ApplicationCommandIds::showMixerWindow, true);
    };

    applySchemeColours();
}

ControlBar::~ControlBar()
{
    // The bypass attachment goes later, with the members: it is declared after the button, so it
    // is destroyed while the button it clears still exists.
    if (deviceRoot.isValid())
        deviceRoot.removeListener (this);
}

void ControlBar::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service)
{
    if (! state.isValid())
    {
        clear();
        return;
    }

    watchDevice (state);
    setMixerVisible (state.getChildWithName (shared::treeIds::Mixer).isValid());

    // The old attachment goes first: its destructor clears the button, which would undo a new binding.
    bypassAttachment.reset();
    bypassButton.clearParameter();

    const auto roomCorrection = state.getChildWithName (shared::treeIds::RoomCorrection);

    if (service != nullptr && shared::tree::findChildParameter (roomCorrection, bypassParameter).isValid())
        bypassAttachment = std::make_unique<ParameterButtonAttachment> (bypassButton, roomCorrection, bypassParameter,
                                                                        std::move (service), "BYPASS", "BYPASS");

    bypassButton.setVisible (bypassAttachment != nullptr);
    // Showing or hiding a button does not change the bar's own size, so the layout has to be run
    // by hand.
    resized();
}

void ControlBar::clear()
{
    if (deviceRoot.isValid())
        deviceRoot.removeListener (this);

    deviceRoot = {};
    deviceState = {};
    bypassAttachment.reset();
    bypassButton.clearParameter();
    bypassButton.setVisible (false);
    setMixerVisible (false);
    resized();
}

void ControlBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    if (smallLogo != nullptr)
        smallLogo->drawWithin (g, smallLogoBox.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    if (wordmark != nullptr)
        wordmark->drawWithin (g, wordmarkBox.toFloat(), juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
}

void ControlBar::resized()
{
    auto area = getLocalBounds();
    const auto height = area.getHeight();

    smallLogoBox = { area.getX() + (area.getWidth() - smallLogoWidth) / 2, area.getY() + (height - smallLogoHeight) / 2,
                     smallLogoWidth, smallLogoHeight };

    const auto strip = area.removeFromLeft (juce::jmin (area.getWidth(), leftStripWidth));
    wordmarkBox = { strip.getX() + wordmarkLeft, area.getY() + (height - wordmarkHeight) / 2, wordmarkWidth, wordmarkHeight };

    const auto count = 2 + (bypassButton.isVisible() ? 1 : 0) + (mixerButton.isVisible() ? 1 : 0);
    // At 1260 wide with four buttons the logo starts at 563, which gives (1260 - 563 - 148) / 4 =
    // 137, cut to 120; at 1000 wide it is (1000 - 433 - 148) / 4 = 104. In a very narrow bar the
    // sum turns negative and the limit gives 0.
    const auto buttonWidth = juce::jlimit (0, maxButtonWidth, (area.getRight() - smallLogoBox.getX() - buttonGapRightOfLogo) / count);

    // Slices come off the right edge in turn, so SPEAKERS ends up leftmost whichever of MIXER and
    // BYPASS show.
    systemButton.setBounds (area.removeFromRight (buttonWidth));

    if (mixerButton.isVisible())
        mixerButton.setBounds (area.removeFromRight (buttonWidth));

    if (bypassButton.isVisible())
        bypassButton.setBounds (area.removeFromRight (buttonWidth));

    speakersButton.setBounds (area.removeFromRight (buttonWidth));
    lightDarkButton.setBounds (area.removeFromLeft (juce::jmin (toggleWidth, area.getWidth())));
}

void ControlBar::lookAndFeelChanged()
{
    applySchemeColours();
}

void ControlBar::applySchemeColours()
{
    const auto target = findColour (juce::Label::textColourId);

    // The toggle's symbol too: drawn white it would hardly show on the light scheme's bar.
    for (auto* logo : { smallLogo.get(), wordmark.get(), lightDarkImage.get() })
        if (logo != nullptr)
            logo->replaceColour (artworkColour, target);

    // The next scheme change searches for this colour: after white has become dark, the way back
    // must look for the dark one, and a stale value would find nothing to replace.
    artworkColour = target;

    if (lightDarkImage != nullptr)
        lightDarkButton.setImages (lightDarkImage.get());   // the button draws copies

    // The light scheme's on-state text would vanish on the lit buttons; the dark scheme's own colour is
    // legible, so it applies again when the scheme goes back to dark.
    const auto light = shared::ui::TeskLookAndFeel::isDefaultLookAndFeelLight();
    const auto offText = findColour (juce::TextButton::textColourOffId);

    for (juce::Button* button : { (juce::Button*) &systemButton, (juce::Button*) &speakersButton, (juce::Button*) &bypassButton })
    {
        // A colour set on the button itself wins over the look and feel's, so going back to dark
        // means removing it.
        if (light)
            button->setColour (juce::TextButton::textColourOnId, offText);
        else
            button->removeColour (juce::TextButton::textColourOnId);
    }

    repaint();
}

void ControlBar::setMixerVisible (bool shouldBeVisible)
{
    mixerButton.setVisible (shouldBeVisible);
}

void ControlBar::watchDevice (const juce::ValueTree& state)
{
    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data. It
    // must therefore come off deviceRoot before that member is assigned anew, and the root has to
    // be kept as a member.
    if (deviceRoot.isValid())
        deviceRoot.removeListener (this);

    // Removals anywhere below the root reach its listeners, so one listener sees the device leave.
    deviceState = state;
    deviceRoot = state.getRoot();
    deviceRoot.addListener (this);
}

// Tests whether the state is still the watched root or below it, which tells the device's own
// departure from that of another node.
void ControlBar::letGoIfDeviceGone()
{
    // A root that is given a parent has not left.
    if (deviceState.isValid() && (deviceState == deviceRoot || deviceState.isAChildOf (deviceRoot)))
        return;

    clear();
}

// Runs for removals at any depth, even of a node inside the device; the child is already detached
// by then, so the ancestry test sees the new state.
void ControlBar::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    letGoIfDeviceGone();
}

void ControlBar::valueTreeParentChanged (juce::ValueTree&)
{
    letGoIfDeviceGone();
}
