/*
 * Draws a combo box in the look given by its ComboBoxStyle, which also decides the font and the
 * side the text stands on. The box's background and arrow, the placing of its label and the
 * placeholder text are separate steps without shared state. The placeholder takes its area, font
 * and justification from the label, so it follows what positionText() has set there.
 */
#include "shared/gui/drawing/ComboBoxDrawing.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    juce::Font ComboBoxDrawing::getFont (juce::ComboBox& box)
    {
        if (getStyle (box) == ComboBoxStyle::large)
            return juce::Font (22.0f, juce::Font::bold).withExtraKerningFactor (0.11f);

        // Grows with the box up to a limit: a height of 30 gives 13.5, and from 40 on it stays at
        // 18.
        return juce::Font (juce::jmin (0.45f * (float) box.getHeight(), 18.0f)).withExtraKerningFactor (0.08f);
    }

    void ComboBoxDrawing::draw (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height, bool isButtonDown,
                                int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        if (getStyle (box) == ComboBoxStyle::filled)
        {
            g.setColour (lookAndFeel.findColour (juce::ComboBox::backgroundColourId));
            g.fillRect (0, 0, width, height);
            g.setColour (lookAndFeel.findColour (juce::ComboBox::outlineColourId));
            g.drawRect (0, 0, width, height, 1);
        }

        // A disabled box shows no arrow, though a filled one keeps its background and outline.
        if (! box.isEnabled())
            return;

        // The arrow scales with the button's height and hangs from its right edge. For a button at
        // x 100, 20 wide and 20 high, its centre is at x 114.4 and it is 5.6 wide and 2.8 high.
        const auto bh = (float) buttonH;
        const auto cx = (float) buttonX + (float) buttonW - 0.28f * bh;
        const auto cy = (float) buttonY + 0.5f * bh;

        juce::Path arrow;
        arrow.addTriangle (cx - 0.14f * bh, cy - 0.07f * bh, cx + 0.14f * bh, cy - 0.07f * bh, cx, cy + 0.07f * bh);

        g.setColour (box.findColour (isButtonDown ? juce::ComboBox::backgroundColourId : juce::ComboBox::buttonColourId));
        g.fillPath (arrow);
    }

    void ComboBoxDrawing::positionText (juce::ComboBox& box, juce::Label& label, const juce::Font& font)
    {
        // Leaves 17 pixels free at the right for the arrow: in a box 100 wide the label spans 5 to
        // 83.
        label.setBounds (5, 1, box.getWidth() - 22, box.getHeight() - 2);
        label.setFont (font);
        label.setJustificationType (getStyle (box) == ComboBoxStyle::plain ? juce::Justification::centredRight
                                                                            : juce::Justification::centredLeft);
    }

    void ComboBoxDrawing::drawTextWhenNothingSelected (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::ComboBox& box,
                                                       juce::Label& label)
    {
        // Full alpha, however translucent the text colour was set.
        g.setColour (lookAndFeel.findColour (juce::ComboBox::textColourId).withAlpha (1.0f));

        const auto font = label.getLookAndFeel().getLabelFont (label);
        g.setFont (font);

        const auto area = label.getBorderSize().subtractedFrom (juce::Rectangle<int> (label.getWidth(), label.getHeight()));
        g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                          FontStyles::getFittedLines (area, font), label.getMinimumHorizontalScale());
    }
}
