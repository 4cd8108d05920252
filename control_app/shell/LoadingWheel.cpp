/*
 * Shows a turning arc above a centred line of text. The arc is drawn into an image once per
 * resize; each timer tick only advances the angle and asks for a repaint, so that paint just draws
 * the finished image rotated. Before the first resize there is no image and paint draws nothing.
 */
#include "control_app/shell/LoadingWheel.h"

namespace
{
    constexpr float fullTurn = 6.2831855f;
    constexpr float textHeight = 20.0f;
}

LoadingWheel::LoadingWheel (const juce::String& text)
{
    textLabel.setText (text, juce::dontSendNotification);
    textLabel.setJustificationType (juce::Justification::centred);
    textLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
    textLabel.setFont (juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont()
                           .withTypefaceStyle ("SemiBold").withHeight (textHeight));
    addAndMakeVisible (textLabel);

    // Integer division gives 16 ms, so 90 ticks of 4 degrees make a turn in about 1.44 s.
    startTimer (1000 / 60);
}

LoadingWheel::~LoadingWheel()
{
    stopTimer();
}

juce::Rectangle<float> LoadingWheel::getSpinnerArea() const
{
    const auto bounds = getLocalBounds();
    const auto centre = bounds.getX() + bounds.getWidth() / 2;
    return { (float) (centre - spinnerSize / 2), (float) bounds.getY(), (float) spinnerSize, (float) spinnerSize };
}

void LoadingWheel::paint (juce::Graphics& g)
{
    if (! spinner.isValid())
        return;

    const auto area = getSpinnerArea();
    g.addTransform (juce::AffineTransform::rotation (angle, area.getCentreX(), area.getY() + spinnerSize / 2));
    g.drawImage (spinner, area, juce::RectanglePlacement::stretchToFit);
}

void LoadingWheel::resized()
{
    const auto bounds = getLocalBounds();
    // The text starts 60 px down; in a lower component its height is held at 0 instead of going
    // negative.
    textLabel.setBounds (bounds.getX(), bounds.getY() + textTop, bounds.getWidth(), juce::jmax (bounds.getHeight() - textTop, 0));

    spinner = juce::Image (juce::Image::ARGB, spinnerSize, spinnerSize, true);
    juce::Graphics g (spinner);

    // Three quarters of a turn from 9 o'clock over the top to 6 o'clock, fading in towards its end.
    juce::Path arc;
    // Radius 23 plus half of the 4 px stroke reaches 25, just the edge of the 50 px image.
    arc.addCentredArc (25.0f, 25.0f, 23.0f, 23.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::pi, true);

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 2.0f, 25.0f, juce::Colours::white, 25.0f, 48.0f, false));
    g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LoadingWheel::timerCallback()
{
    angle += anglePerTick;

    if (angle > fullTurn)
        angle -= fullTurn;

    repaint();
}
