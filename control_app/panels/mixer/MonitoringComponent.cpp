/*
 * Shows the monitoring controls: three buttons that hide or show channel groups, a logo, the
 * master volume knob and a row of mute, dim, polarity and mono. The group buttons are bound to no
 * parameter; they report through onChannelVisibilityChanged, which MixerComponent passes on to the
 * channel strips. The other controls do nothing to the model until setMasterInput (polarity, mono)
 * and setOutputs (volume, dim, mute) bind them. The logo is not a child: resized works out
 * logoArea, lookAndFeelChanged recolours the drawing and paint draws it.
 */
#include "control_app/panels/mixer/MonitoringComponent.h"

#include "control_app/panels/mixer/StripSourceControlComponent.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

using shared::ui::FontStyles;

namespace
{
    // Drawn in the two-colour button's off colours: the eye first, the disc second.
    constexpr const char* visibilityIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 27.53 27.53\" width=\"27.53\" height=\"27.53\">"
        "<circle cx=\"13.765\" cy=\"13.765\" r=\"13.77\" fill=\"#141414\"/>"
        "<path d=\"M6.6 13.77C8.9 10.5 11.2 9.3 13.77 9.3S18.6 10.5 20.9 13.77C18.6 17 16.3 18.2 13.77 18.2S8.9 17 6.6 13.77Z"
        "M8.1 13.77C10 16.2 11.8 17.1 13.77 17.1S17.5 16.2 19.4 13.77C17.5 11.3 15.7 10.4 13.77 10.4S10 11.3 8.1 13.77Z\" fill=\"#f1f1f1\"/>"
        "<circle cx=\"13.765\" cy=\"13.765\" r=\"2.3\" fill=\"#f1f1f1\"/>"
        "<circle cx=\"13.765\" cy=\"13.765\" r=\"0.9\" fill=\"#141414\"/>"
        "</svg>";

    // The ring just fills its box: radius 3.77 plus half the stroke, 0.375, is 4.145, half of
    // 8.29.
    constexpr const char* monoIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8.29 8.29\" width=\"8.29\" height=\"8.29\">"
        "<circle cx=\"4.14\" cy=\"4.14\" r=\"3.77\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"0.75\"/></svg>";

    // The first two repeat the fills written into visibilityIcon, so a change to one needs the
    // other. All four serve only until the constructor's call of lookAndFeelChanged hands the
    // buttons the colours of the theme.
    const juce::Colour eyeOff { 0xfff1f1f1 }, discOff { 0xff141414 }, eyeOn { 0xff262626 }, discOn { 0xff000000 };
    const juce::Colour labelColour { 0xff757575 };
    const juce::Colour iconColour { 0xffffffff };

    // A look and feel that is not a TeskLookAndFeel counts as dark.
    bool isLight (const juce::LookAndFeel& lookAndFeel)
    {
        const auto* tesk = dynamic_cast<const shared::ui::TeskLookAndFeel*> (&lookAndFeel);
        return tesk != nullptr && tesk->isLightTheme();
    }

    // Null for null text and for text that does not parse as XML, so every use of the result has
    // to check it, as paint and lookAndFeelChanged do for the logo.
    std::unique_ptr<juce::Drawable> drawableFrom (const char* svgText)
    {
        if (svgText == nullptr)
            return {};

        const auto svg = juce::parseXML (juce::String (svgText));
        return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
    }

    std::unique_ptr<ExtendedDrawableButton> makeVisibilityButton()
    {
        return std::make_unique<ExtendedDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted, visibilityIcon,
                                                         eyeOff, discOff, eyeOn, discOn);
    }
}

MonitoringComponent::MonitoringComponent (const char* logoSvg)
    : micButton (makeVisibilityButton()),
      opticalButton (makeVisibilityButton()),
      dawButton (makeVisibilityButton()),
      logo (drawableFrom (logoSvg))
{
    setTitle ("Monitor Controls");
    setFocusContainerType (FocusContainerType::focusContainer);

    // The titles carry the names for screen readers, since the visibility buttons are made with
    // empty names, two others show only icons, and the labels are taken out of the accessibility
    // tree below.
    volumeKnob.setTitle ("Master Volume");
    micButton->setTitle ("Mic Channel Visibility");
    opticalButton->setTitle ("Optical Channel Visibility");
    dawButton->setTitle ("DAW Channel Visibility");
    muteButton.setTitle ("Mute");
    dimButton.setTitle ("Dim");
    polarityButton.setTitle ("Polarity");
    monoButton.setTitle ("Mono");

    for (auto* label : { &micLabel, &opticalLabel, &dawLabel, &volumeLabel })
        label->setAccessible (false);

    setUpVisibilityButton (*micButton, mic);
    setUpVisibilityButton (*opticalButton, optical);
    setUpVisibilityButton (*dawButton, daw);

    shared::ui::setStyle (volumeKnob, shared::ui::KnobStyle::gradientArc);
    addAndMakeVisible (volumeKnob);

    polarityButton.setIcon (StripSourceControlComponent::polarityIcon, iconColour, ParameterIconButton::defaultIconScale);
    monoButton.setIcon (monoIcon, iconColour, ParameterIconButton::defaultIconScale);

    for (auto* button : getMonitorButtons())
    {
        styleMonitorButton (*button);
        addAndMakeVisible (*button);
    }

    for (auto* label : { &micLabel, &opticalLabel, &dawLabel })
    {
        label->setFont (FontStyles::withStyle (18.0f, FontStyles::semiBold).withExtraKerningFactor (0.05f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    volumeLabel.setFont (FontStyles::withStyle (18.0f, FontStyles::semiBold).withExtraKerningFactor (0.1f));
    volumeLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (volumeLabel);

    // Has to come last: it recolours the logo, the knob, the buttons and the labels, and replaces
    // the first styling done above.
    lookAndFeelChanged();
}

MonitoringComponent::~MonitoringComponent() = default;

ExtendedDrawableButton& MonitoringComponent::getVisibilityButton (Group group) noexcept
{
    return group == mic ? *micButton : group == optical ? *opticalButton : *dawButton;
}

juce::Array<juce::Button*> MonitoringComponent::getMonitorButtons()
{
    // The order is the order on screen, from left to right. The constructor, resized and
    // lookAndFeelChanged all go through this list, so a button added here is shown, placed and
    // styled; the row width of 225 in resized counts four and would have to grow.
    return { &muteButton, &dimButton, &polarityButton, &monoButton };
}

juce::Label& MonitoringComponent::getGroupLabel (Group group) noexcept
{
    return group == mic ? micLabel : group == optical ? opticalLabel : dawLabel;
}

void MonitoringComponent::setUpVisibilityButton (ExtendedDrawableButton& button, int groupIndex)
{
    // The groups start out shown. The state is set without a notification, as nothing has changed
    // that the owner would need to hear of.
    button.setToggleState (true, juce::dontSendNotification);
    button.setClickingTogglesState (true);
    shared::ui::setStyle (button, shared::ui::ButtonStyle::pill);
    // The button toggles before onClick runs, so getToggleState gives the new state: the first
    // click reports false, hide. Capturing the button by reference holds because this component
    // owns it.
    button.onClick = [this, &button, groupIndex]
    {
        if (onChannelVisibilityChanged)
            onChannelVisibilityChanged (groupIndex, button.getToggleState());
    };
    addAndMakeVisible (button);
}

// Colours set on a button stay with it and win over the look and feel, so they do not follow a
// change of theme by themselves; lookAndFeelChanged calls this again for each button. Each text
// colour is matched to the background of the same state.
void MonitoringComponent::styleMonitorButton (juce::Button& button)
{
    const auto light = isLight (getLookAndFeel());
    const auto background = juce::Colour (light ? 0xffffffff : 0xff0e0e0e);
    const auto backgroundOn = juce::Colour (light ? 0xff343434 : 0xffeaeaea);

    shared::ui::setStyle (button, shared::ui::ButtonStyle::pill);
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, backgroundOn);
    button.setColour (juce::TextButton::textColourOffId,
                      shared::ui::legibleTextColour (juce::Colour (light ? 0xff757575 : 0xfff0f0f0), background));
    button.setColour (juce::TextButton::textColourOnId,
                      shared::ui::legibleTextColour (juce::Colour (light ? 0xfff0f0f0 : 0xff4d4d4c), backgroundOn));
}

void MonitoringComponent::setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service)
{
    // A parameter that is not found leaves its button as it was. The texts are empty because these
    // two buttons show icons.
    if (const auto polarity = shared::tree::findParameter (masterInput, parameterNames::polarity); polarity.isValid())
        polarityButton.setParameter (polarity, service, {}, {});

    if (const auto mono = shared::tree::findParameter (masterInput, parameterNames::mono); mono.isValid())
        monoButton.setParameter (mono, service, {}, {});
}

void MonitoringComponent::setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service)
{
    // The first child of that type is taken as the master; without one, the knob and both buttons
    // stay as they were.
    const auto master = outputs.getChildWithName (shared::treeIds::Channel);

    if (! master.isValid())
        return;

    if (const auto volume = shared::tree::findParameter (master, parameterNames::volume); volume.isValid())
        volumeKnob.setParameter (volume, service, nullptr);

    // The same text is given twice, so the wording does not tell on from off; the button's colours
    // do.
    if (const auto dim = shared::tree::findParameter (master, parameterNames::dim); dim.isValid())
        dimButton.setParameter (dim, service, "DIM", "DIM");

    if (const auto mute = shared::tree::findParameter (master, parameterNames::mute); mute.isValid())
        muteButton.setParameter (mute, service, "M", "M");
}

void MonitoringComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::mixHeaderBackgroundColourId));

    if (logo != nullptr)
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void MonitoringComponent::resized()
{
    // Every row below takes at most the height that is left, so in a short window the lower rows
    // shrink to nothing instead of getting negative heights. At 385 x 800 the margins are 19 and
    // 88, which leaves 347 x 624.
    auto r = getLocalBounds().reduced (proportionOfWidth (0.05f), proportionOfHeight (0.11f));
    r.setSize (juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()));

    auto groupRow = r.removeFromTop (juce::jmin (75, r.getHeight()));
    // 198 is three buttons of 50 at a step of 74 (2 * 74 + 50). With the 347 px above, x0 is 19 +
    // 74 = 93 and the buttons start at 93, 167 and 241.
    const auto x0 = r.getX() + (r.getWidth() - 198) / 2;
    const auto buttonHeight = juce::jmin (50, groupRow.getHeight());
    const auto labelHeight = groupRow.getHeight() - buttonHeight;
    int x = x0;

    for (auto group : { mic, optical, daw })
    {
        getGroupLabel (group).setBounds (x, groupRow.getY(), 50, labelHeight);
        getVisibilityButton (group).setBounds (x, groupRow.getY() + labelHeight, 50, buttonHeight);
        x += 74;
    }

    const auto empty = juce::jmin (100, r.getHeight());
    r.removeFromTop (empty);
    const auto band = r.removeFromTop (juce::jmin (58, r.getHeight()));
    // Kept for paint, which has no layout of its own. The width is 0 up to 20 px and w - 20 from
    // there on, so it never goes negative.
    logoArea = { r.getX() + 10, band.getY() + 12, r.getWidth() < 21 ? 0 : r.getWidth() - 20, juce::jmax (0, band.getHeight() - 24) };

    volumeLabel.setBounds (r.removeFromTop (juce::jmin (30, r.getHeight())));

    // The knob keeps its size even when too little height is left. It then moves up by half of
    // what is missing: 20 px short puts it 10 px higher, so the overlap is shared between above
    // and below.
    const auto shortfall = juce::jmax (0, knobSize - r.getHeight());
    volumeKnob.setBounds (r.getX() + (r.getWidth() - knobSize) / 2, r.getY() - shortfall / 2, knobSize, knobSize);
    r.removeFromTop (juce::jmin (knobSize, r.getHeight()));

    r.removeFromTop (juce::jmin (36, r.getHeight()));
    const auto buttonRow = r.removeFromTop (juce::jmin (45, r.getHeight()));
    // 225 is four buttons of 45 with gaps of 15, hence the step of 60: with a width of 347 they
    // start at 80, 140, 200 and 260.
    const auto j = r.getX() + (r.getWidth() - 225) / 2;
    int column = 0;

    for (auto* button : getMonitorButtons())
        button->setBounds (j + 60 * column++, buttonRow.getY(), 45, buttonRow.getHeight());
}

void MonitoringComponent::lookAndFeelChanged()
{
    const auto light = shared::ui::TeskLookAndFeel::isDefaultLookAndFeelLight();

    // logoColour holds the colour now in the drawing, which the next change has to look for. It
    // therefore moves on only when replaceColour did replace something; otherwise a later switch
    // would search for a colour the logo never had.
    if (const auto newColour = juce::Colour (light ? 0xff757575 : 0xffffffff); logo != nullptr && logo->replaceColour (logoColour, newColour))
        logoColour = newColour;

    // The dark colour is looked up on this component and not on the knob, which would give back
    // the white set on it under a light theme.
    volumeKnob.setColour (juce::Slider::backgroundColourId,
                          light ? juce::Colours::white : findColour (juce::Slider::backgroundColourId));

    for (auto group : { mic, optical, daw })
    {
        if (light)
            getVisibilityButton (group).setColours (juce::Colour (0xffd9d9d9), juce::Colours::white, juce::Colour (0xff757575), juce::Colours::white);
        else
            getVisibilityButton (group).setColours (juce::Colour (0xff262626), juce::Colour (0xff141414), juce::Colour (0xfff7f7f7), juce::Colour (0xff141414));
    }

    for (auto* button : getMonitorButtons())
        styleMonitorButton (*button);

    // Matched to the colour that paint fills the background with.
    const auto legibleLabel = shared::ui::legibleTextColour (labelColour, findColour (shared::ui::mixHeaderBackgroundColourId));

    for (auto* label : { &micLabel, &opticalLabel, &dawLabel, &volumeLabel })
        label->setColour (juce::Label::textColourId, legibleLabel);

    // The logo and the background are drawn by paint, so their new colours show only after a
    // repaint.
    repaint();
}
