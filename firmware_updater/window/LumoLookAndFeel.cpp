/*
 * Gives the updater's widgets their dark colours, embedded typefaces and custom shapes. The
 * constructor loads three typefaces and registers a colour table; JUCE then calls the draw and
 * size methods whenever a component needs painting or laying out. Most colours are looked up
 * through the component being drawn, so one that sets its own colour overrides the table. Fonts
 * are chosen by name alone, which is why drawing code that wants the medium face puts its name
 * into the font. Apart from the typefaces and the colour table, the only state kept between calls
 * is the progress bar's fill colour.
 */
#include "firmware_updater/window/LumoLookAndFeel.h"

#include <UpdaterFontData.h>

// getInstance creates the object on its first call and returns the same one afterwards, so the
// window can ask it for the background colour while it is being constructed.
JUCE_IMPLEMENT_SINGLETON (LumoLookAndFeel)

namespace
{
    using juce::Colour;

    struct ColourSetting
    {
        int id;
        juce::uint32 argb;
    };

    // Values are ARGB with alpha first, so 0x00000000 leaves the scroll bar's background fully
    // transparent. An id that the drawing code looks up needs an entry here or in the base class:
    // findColour falls back to black for an unknown id. The disabled button text uses an id of
    // this class's own and so depends on its line in this table.
    const ColourSetting colourScheme[] = {
        { juce::ResizableWindow::backgroundColourId,           0xff262626 },
        { juce::Slider::rotarySliderFillColourId,              0xffffffff },
        { juce::Slider::rotarySliderOutlineColourId,           0xff151515 },
        { juce::Slider::thumbColourId,                         0xff757575 },
        { juce::Slider::trackColourId,                         0xff09090c },
        { juce::Slider::textBoxOutlineColourId,                0xffff0000 },
        { juce::Slider::backgroundColourId,                    0xff757575 },
        { juce::Slider::textBoxTextColourId,                   0xff757575 },
        { juce::TextButton::buttonColourId,                    0xff09090c },
        { juce::TextButton::buttonOnColourId,                  0xffffffff },
        { juce::TextButton::textColourOffId,                   0xffb0b0b0 },
        { juce::TextButton::textColourOnId,                    0xffffffff },
        { LumoLookAndFeel::disabledButtonTextColourId,         0xff3e3e3e },
        { juce::ScrollBar::backgroundColourId,                 0x00000000 },
        { juce::ScrollBar::thumbColourId,                      0xff2f3032 },
        { juce::ScrollBar::trackColourId,                      0xff121213 },
        { juce::ProgressBar::foregroundColourId,               0xff797a7c },
        { juce::PopupMenu::backgroundColourId,                 0xff262626 },
        { juce::PopupMenu::textColourId,                       0xffffffff },
        { juce::PopupMenu::headerTextColourId,                 0xff808080 },
        { juce::PopupMenu::highlightedBackgroundColourId,      0xff404040 },
        { juce::PopupMenu::highlightedTextColourId,            0xffffffff },
        { juce::TextEditor::focusedOutlineColourId,            0xff262626 },
        { juce::TextEditor::highlightColourId,                 0xff7f7f7f },
        { juce::TextEditor::outlineColourId,                   0xffffffff },
        { juce::Label::textColourId,                           0xffa0a0a0 },
        { juce::Label::textWhenEditingColourId,                0xffffffff },
        { juce::Label::outlineWhenEditingColourId,             0xffffffff },
        { juce::GroupComponent::textColourId,                  0xffffffff },
        { juce::GroupComponent::outlineColourId,               0xff2f3032 },
        { juce::ToggleButton::textColourId,                    0xffffffff },
        { juce::ComboBox::backgroundColourId,                  0xff1b1c1e },
        { juce::ComboBox::textColourId,                        0xffffffff },
        { juce::ComboBox::outlineColourId,                     0xff2f3032 },
        { juce::ComboBox::arrowColourId,                       0xff2f3032 },
        { juce::ListBox::backgroundColourId,                   0xff262626 },
        { juce::ListBox::outlineColourId,                      0xffff0000 },
        { juce::ListBox::textColourId,                         0xffffffff },
        { juce::AlertWindow::backgroundColourId,               0xff262626 },
        { juce::AlertWindow::textColourId,                     0xffffffff },
        { juce::AlertWindow::outlineColourId,                  0xff262626 },
    };

    constexpr juce::uint32 toggleGreen = 0xff4eb38a;
    constexpr juce::uint32 progressOutline = 0xff4b4b4b;

    // Each channel c becomes 255 - (255 - c) / 1.4.
    Colour brighterByPointFour (Colour c)
    {
        // A channel of 38 is 217 below white; 217 / 1.4 is 155, so it rises to about 100. White
        // stays white, and no channel can overflow. Alpha is passed on unchanged.
        auto channel = [] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - v) / 1.4f); };
        return Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }
}

LumoLookAndFeel::LumoLookAndFeel()
{
    // The faces are built from data inside the program, so the text does not depend on which fonts
    // are installed. The members keep them alive, and getTypefaceForFont hands out these same
    // objects.
    regular = juce::Typeface::createSystemTypefaceFor (UpdaterFontData::regular_ttf, static_cast<size_t> (UpdaterFontData::regular_ttfSize));
    medium = juce::Typeface::createSystemTypefaceFor (UpdaterFontData::medium_ttf, static_cast<size_t> (UpdaterFontData::medium_ttfSize));
    bold = juce::Typeface::createSystemTypefaceFor (UpdaterFontData::bold_ttf, static_cast<size_t> (UpdaterFontData::bold_ttfSize));

    for (const auto& setting : colourScheme)
        setColour (setting.id, Colour (setting.argb));

    setDefaultSansSerifTypefaceName (regularName);
}

LumoLookAndFeel::~LumoLookAndFeel()
{
    // Clears the singleton's pointer, so that it does not go on pointing at the destroyed object.
    clearSingletonInstance();
}

// Decides by the typeface name only, and by substring. A font with a bold style flag but no
// matching name still gets the regular face, and so does any unknown name, a monospaced one
// included.
juce::Typeface::Ptr LumoLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();

    if (name.contains (mediumName))
        return medium;

    if (name.contains (boldName))
        return bold;

    return regular;
}

void LumoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour& backgroundColour,
                                            bool isHighlighted, bool isDown)
{
    // The pill is 10 pixels narrower and 2 lower than the button, which leaves 5 pixels at each
    // side and 1 above and below. The one-pixel outline is centred on the pill's edge and would be
    // clipped without that room.
    const auto width = static_cast<float> (button.getWidth() - 10);
    const auto height = static_cast<float> (button.getHeight() - 2);

    // A button 10 pixels wide or less, or 2 high or less, has no room for a pill and draws no
    // background.
    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto pill = juce::Rectangle<float> (width, height).withCentre (button.getLocalBounds().toFloat().getCentre());
    const auto corner = height / 2.0f;
    // Passing true counts the mouse over child components as well, so the brighter fill stays
    // while the pointer is on a child.
    const bool hovering = button.isMouseOver (true);

    g.setColour (hovering ? backgroundColour.withMultipliedBrightness (1.1f) : backgroundColour);
    g.fillRoundedRectangle (pill, corner);

    // The outline lights up for hover, press and toggled-on alike. drawButtonText uses the same
    // condition, so a change here belongs there too, or outline and text will disagree.
    const bool lit = isHighlighted || isDown || button.getToggleState();
    g.setColour (button.findColour (lit ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    g.drawRoundedRectangle (pill, corner, 1.0f);
}

juce::Font LumoLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size is 18 up to a button height of 90 and grows only beyond that: a height of 100 gives
    // 20.
    return juce::Font (juce::jmax (0.2f * static_cast<float> (buttonHeight), 18.0f), juce::Font::plain);
}

void LumoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    const bool lit = isHighlighted || isDown || button.getToggleState();
    // Disabled is tested before lit, so a toggled-on button that is disabled still shows the
    // dimmed text.
    const auto colourId = ! button.isEnabled() ? disabledButtonTextColourId
                        : lit                  ? juce::TextButton::textColourOnId
                                               : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId));

    // For a button of 120 by 40 with the 18-pixel font, yIndent is 4, cornerSize 20 and fontHeight
    // 11. Each side indent is then min (11, 2 + 20 / 2) = 11, leaving 98 pixels for the text. A
    // side connected to a neighbour uses 2 + 20 / 4 = 7 instead, as the text may come closer to
    // that edge.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // In a very narrow button the indents can use up the whole width; the text is then left out.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

juce::Rectangle<float> LumoLookAndFeel::getToggleKnobBounds (float width, float height, bool hasText)
{
    // The knob takes 88% of the height with 6% above and below. With text it sits at the right
    // end: a button of 100 by 20 gives a diameter of 17.6 at x = 81.4. Without text it is centred,
    // less the one-pixel margin.
    const auto diameter = 0.88f * height;
    const auto x = hasText ? width - 1.0f - diameter : (width - 1.0f - diameter) / 2.0f;
    return { x, 0.06f * height, diameter, diameter };
}

void LumoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const auto height = static_cast<float> (button.getHeight());
    const auto text = button.getButtonText();
    const auto knob = getToggleKnobBounds (static_cast<float> (button.getWidth()), height, text.isNotEmpty());

    g.setColour (Colour (0xff000000));
    g.fillEllipse (knob);

    // The green dot, half the knob's size, is solid when the button is on and half transparent
    // when an off button is hovered over. An off button without hover shows just the black knob.
    if (button.getToggleState() || isHighlighted)
    {
        const auto green = Colour (toggleGreen);
        g.setColour (button.getToggleState() ? green : green.withAlpha (0.5f));
        g.fillEllipse (knob.withSizeKeepingCentre (knob.getWidth() / 2.0f, knob.getHeight() / 2.0f));
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (juce::Font (0.6f * height, juce::Font::plain).withExtraKerningFactor (0.1f));

    // The text begins at x = 2 and must stop short of the knob. At 100 by 20 it gets 100 - 17.6 -
    // 12, rounded to 70, so it ends at 72 while the knob starts at 81.4. The lower limit of 0
    // keeps a narrow button from giving a negative width.
    const auto textWidth = juce::jmax (0, juce::roundToInt (static_cast<float> (button.getWidth()) - knob.getWidth() - 12.0f));
    g.drawFittedText (text, 2, 0, textWidth, button.getHeight(), juce::Justification::centredLeft, 10);
}

juce::Path LumoLookAndFeel::createExclamationMark()
{
    juce::Path mark;
    // The bar: full width at the top, narrowing towards its foot at about 53.
    mark.startNewSubPath (0.0f, 0.0f);
    // Bar and dot share the centre line x = 8.8. The units are arbitrary, since drawAlertBox
    // scales the whole path to its icon area; only the proportions matter.
    mark.lineTo (17.6f, 0.0f);
    mark.lineTo (13.6f, 53.0f);
    mark.lineTo (4.0f, 53.0f);
    mark.closeSubPath();
    // The dot.
    mark.addRectangle (0.65f, 63.2f, 16.3f, 17.7f);
    return mark;
}

void LumoLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                    juce::TextLayout& layout)
{
    // Just the warning type is drawn here; the other types keep the stock V4 look.
    if (alert.getAlertType() != juce::MessageBoxIconType::WarningIcon)
    {
        LookAndFeel_V4::drawAlertBox (g, alert, textArea, layout);
        return;
    }

    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.fillAll (background);

    // The icon is 60 pixels unless the alert is less than 40 high. With extra components or more
    // than two buttons it is also held to the text height plus 50, so it shrinks only for text
    // areas under 10 pixels high.
    auto iconSize = juce::jmin (alert.getHeight() + 20, 60);

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    // The left edge is half the icon's size, and the icon is centred on half the text area's
    // height. An icon of 60 beside 100 pixels of text covers x 30 to 90 and y 20 to 80.
    const juce::Rectangle<float> iconArea (static_cast<float> (iconSize) / 2.0f,
                                           static_cast<float> (textArea.getHeight()) / 2.0f - static_cast<float> (iconSize) / 2.0f,
                                           static_cast<float> (iconSize), static_cast<float> (iconSize));
    auto mark = createExclamationMark();
    // The true keeps the proportions: the mark is 17.6 by 80.9, so in a square of 60 it becomes
    // about 13 wide and 60 high, centred in the square.
    mark.applyTransform (mark.getTransformToScaleToFit (iconArea, true, juce::Justification::centred));
    g.setColour (brighterByPointFour (background));
    g.fillPath (mark);

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The block is centred by the width the text was laid out to: 300 pixels of text in a window
    // of 400 starts at x = 50. It is drawn after the mark, so it stays readable if the two
    // overlap.
    layout.draw (g, juce::Rectangle<int> ((alert.getWidth() - juce::roundToInt (layout.getWidth())) / 2, 30,
                                          juce::roundToInt (layout.getWidth()),
                                          alert.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

int LumoLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
         | juce::ComponentPeer::windowHasCloseButton | juce::ComponentPeer::windowHasDropShadow;
}

juce::Array<int> LumoLookAndFeel::getWidthsForTextButtons (juce::AlertWindow& alert, const juce::Array<juce::TextButton*>& buttons)
{
    const int count = buttons.size();
    juce::Array<int> widths;

    if (count == 0)
        return widths;

    // The buttons share what is left after a 15-pixel gap before, between and after them, up to
    // 120 each. Three buttons in a window of 300 get (300 - 60) / 3 = 80; two in a window of 400
    // could have 177 and are held to 120. The early return above keeps this from dividing by zero.
    const int each = juce::jmin (120, (alert.getWidth() - (15 * count + 15)) / count);

    for (int i = 0; i < count; ++i)
        widths.add (each);

    return widths;
}

int LumoLookAndFeel::getAlertWindowButtonHeight()
{
    // drawAlertBox subtracts this height when it sizes the text block, so changing it moves more
    // than the buttons.
    return 50;
}

void LumoLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                       const juce::String& textToShow)
{
    // The fill colour is taken from the first bar drawn and kept from then on. Later bars share
    // it, and changing a bar's colour afterwards has no effect on the fill.
    if (! progressForegroundKnown)
    {
        progressForeground = bar.findColour (juce::ProgressBar::foregroundColourId);
        progressForegroundKnown = true;
    }

    g.setColour (Colour (progressOutline));
    g.drawRoundedRectangle (bar.getLocalBounds().toFloat(), 5.0f, 2.0f);

    // A negative progress, which JUCE uses for work of unknown length, shows the outline and any
    // text but no fill.
    if (progress >= 0.0)
    {
        // The fill stays 2 pixels inside the bar on every side. A bar 204 wide has 200 to fill, so
        // 0.5 draws 100; progress above 1 is clipped to the full 200.
        const auto inner = static_cast<float> (width - 4);
        g.setColour (progressForeground);
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jlimit (0.0f, inner, inner * static_cast<float> (progress)),
                                static_cast<float> (height - 4), 5.0f);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (Colour (0xffffffff));
        g.setFont (juce::Font (0.8f * static_cast<float> (height)));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void LumoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // A box anywhere inside a choice property gets square corners; all others get a radius of 3.
    const bool square = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr;
    // Half a pixel in from each edge puts the one-pixel outline on whole pixels, where it stays
    // sharp and is not cut off.
    const auto bounds = juce::Rectangle<int> (width, height).toFloat().reduced (0.5f);
    const auto corner = square ? 0.0f : 3.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    // The arrow's area is 20 pixels wide and ends 10 from the right edge. In a box of 100 by 24 it
    // spans x 70 to 90, and the chevron runs from (73, 10) down to (80, 15) and up to (87, 10).
    const juce::Rectangle<float> arrow (static_cast<float> (width - 30), 0.0f, 20.0f, static_cast<float> (height));
    juce::Path chevron;
    chevron.startNewSubPath (arrow.getX() + 3.0f, arrow.getCentreY() - 2.0f);
    chevron.lineTo (arrow.getCentreX(), arrow.getCentreY() + 3.0f);
    chevron.lineTo (arrow.getRight() - 3.0f, arrow.getCentreY() - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

void LumoLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                 const juce::Justification& justification, juce::GroupComponent& group)
{
    // The group is shown as a filled rounded panel and no border line is stroked. The fill comes
    // from this look-and-feel, so a background colour set on the group itself is not used.
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 4.0f);

    g.setColour (group.findColour (juce::GroupComponent::textColourId));
    // Naming the medium face in the font is what makes getTypefaceForFont return it.
    g.setFont (juce::Font (mediumName, 15.0f, juce::Font::plain).withExtraKerningFactor (0.05f));
    g.drawText (text, 8, 0, width - 16, 20, justification, true);
}

int LumoLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    const auto tabs = button.getTabbedButtonBar().getNumTabs();
    // The tabs share the bar's width evenly: three tabs in 400 pixels get 133 each, and the
    // remainder stays empty. Without tabs the button keeps its width, which also avoids a division
    // by zero.
    return tabs > 0 ? button.getTabbedButtonBar().getWidth() / tabs : button.getWidth();
}

void LumoLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto depth = static_cast<float> (button.getTabbedButtonBar().getThickness());
    g.setColour (button.isFrontTab() ? Colour (0xffffffff) : Colour (0xff737373));
    // The text size follows the bar's thickness: 40 pixels give a size of 12.8. Only the text is
    // drawn, so the front tab stands out by its white colour alone.
    g.setFont (juce::Font (mediumName, 0.32f * depth, juce::Font::plain).withExtraKerningFactor (0.1f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
