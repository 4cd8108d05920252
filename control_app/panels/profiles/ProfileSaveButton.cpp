/*
 * Draws a save button that sends the save command and then plays a timed sequence of glyphs: idle,
 * saving, saved and back to idle. The timer alone moves the phase on, so the glyphs follow fixed
 * times and not an answer from the device. Visibility is shared between setShown(), which records
 * what is wanted, and the end of the sequence, which applies it if the timer was running.
 */
#include "control_app/panels/profiles/ProfileSaveButton.h"

#include "shared/gui/colours/ProfileColourIds.h"

namespace
{
    // A floppy disk outline, drawn in the idle grey so that it can be recoloured on hover.
    const char* const idleSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
        "<path d=\"M2 2 H11 L14 5 V14 H2 Z\" fill=\"none\" stroke=\"#757575\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>"
        "<rect x=\"5\" y=\"2.75\" width=\"5\" height=\"3\" fill=\"#757575\"/>"
        "<rect x=\"5\" y=\"9\" width=\"6\" height=\"4.25\" fill=\"none\" stroke=\"#757575\" stroke-width=\"1.2\"/>"
        "</svg>";

    // Three dots: the device is saving.
    const char* const savingSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
        "<circle cx=\"3\" cy=\"8\" r=\"1.6\" fill=\"#ffffff\"/><circle cx=\"8\" cy=\"8\" r=\"1.6\" fill=\"#ffffff\"/>"
        "<circle cx=\"13\" cy=\"8\" r=\"1.6\" fill=\"#ffffff\"/>"
        "</svg>";

    // A tick: saved.
    const char* const savedSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
        "<path d=\"M2.5 8.5 L6.5 12.5 L13.5 3.5\" fill=\"none\" stroke=\"#00a177\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>"
        "</svg>";
}

ProfileSaveButton::ProfileSaveButton (CommandFunction commandFunction)
    : juce::Button ({}), sendCommand (std::move (commandFunction)),
      idleGlyph (juce::Drawable::createFromSVG (*juce::parseXML (idleSvg))),
      savingGlyph (juce::Drawable::createFromSVG (*juce::parseXML (savingSvg))),
      savedGlyph (juce::Drawable::createFromSVG (*juce::parseXML (savedSvg)))
{
    setTitle ("Save");
    lookAndFeelChanged();
    applyShown();
}

// The caller's current colour has to match what the glyph is painted in, because replaceColour
// looks for that exact colour. Each recoloured glyph therefore has its own colour field, updated
// here together with the glyph.
void ProfileSaveButton::recolour (juce::Drawable& glyph, juce::Colour& current, juce::Colour wanted)
{
    if (current != wanted)
        glyph.replaceColour (current, wanted);

    current = wanted;
}

void ProfileSaveButton::lookAndFeelChanged()
{
    recolour (*savingGlyph, savingColour, findColour (shared::ui::currentProfileTextColourId));
    repaint();
}

void ProfileSaveButton::clicked()
{
    if (sendCommand != nullptr)
        sendCommand (saveProfileCommand, 0);

    startAnimation();
}

void ProfileSaveButton::startAnimation()
{
    // The phase is not reset. From idle, the idle glyph stays for idleMs before the dots appear; a
    // call during the sequence restarts the timer with idleMs and goes on from the phase reached.
    startTimer (idleMs);
}

void ProfileSaveButton::timerCallback()
{
    // Each phase has its own length, so the timer is stopped and started again with the next one.
    // After the saved phase it stays stopped, which lets setShown() take effect at once again.
    stopTimer();

    switch (phase)
    {
        case Phase::idle:   phase = Phase::saving; startTimer (savingMs); break;
        case Phase::saving: phase = Phase::saved;  startTimer (savedMs); break;
        case Phase::saved:  phase = Phase::idle;   applyShown(); break;
    }

    repaint();
}

void ProfileSaveButton::setShown (bool shouldBeShown)
{
    if (shown == shouldBeShown)
        return;

    // Recorded even while the timer runs: a button told to hide while the dots show stays visible
    // until the tick has had its time, and the latest request wins.
    shown = shouldBeShown;

    // The animation finishes first; its end applies the state.
    if (! isTimerRunning())
        applyShown();
}

void ProfileSaveButton::applyShown()
{
    setVisible (shown);
    setToggleable (shown);
    repaint();
}

void ProfileSaveButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Done at paint time because the colour depends on hovering. Only the idle glyph reacts to the
    // mouse; the dots and the tick look the same either way.
    recolour (*idleGlyph, idleColour, highlighted ? findColour (shared::ui::currentProfileTextColourId) : findColour (shared::ui::profileHeaderIconColourId));
    const auto area = getLocalBounds().toFloat();

    // One phase is current at a time, so one glyph is drawn opaque and the other two fully
    // transparent.
    idleGlyph->drawWithin (g, area, juce::RectanglePlacement::centred, phase == Phase::idle ? 1.0f : 0.0f);
    savingGlyph->drawWithin (g, area, juce::RectanglePlacement::centred, phase == Phase::saving ? 1.0f : 0.0f);
    savedGlyph->drawWithin (g, area, juce::RectanglePlacement::centred, phase == Phase::saved ? 1.0f : 0.0f);
}
