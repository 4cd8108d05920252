/*
 * Picks label fonts by style and paints labels, plus the fill and outline of text editors that sit
 * in alert windows. drawLabel takes its font from the look-and-feel passed in and derives the line
 * count from that same font. The functions keep no state of their own and read colours from the
 * component being painted, but drawLabel also changes a font default shared by the whole program.
 */
#include "shared/gui/drawing/TextDrawing.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    juce::Font TextDrawing::getLabelFont (juce::Label& label)
    {
        // Slider value boxes size their text by their parent, the slider.
        const auto parentSize = [&label]
        {
            // The shorter side counts, and a label that has no parent measures 0.
            const auto* parent = label.getParentComponent();
            return parent != nullptr ? (float) juce::jmin (parent->getWidth(), parent->getHeight()) : 0.0f;
        };

        switch (getStyle (label))
        {
            case LabelStyle::title:             return juce::Font (36.0f, juce::Font::bold).withExtraKerningFactor (0.25f);
            case LabelStyle::caption:           return FontStyles::withStyle (12.5f, FontStyles::semiBold).withExtraKerningFactor (0.2f);
            // The text scales with the slider: one of 78 by 100 pixels gives a height of 20.
            case LabelStyle::sliderValue:       return FontStyles::withStyle (parentSize() / 3.9f, FontStyles::semiBold);
            case LabelStyle::sliderValueLight:  return FontStyles::lightUnlessSmall (parentSize() * 0.28f);
            case LabelStyle::heading:           return FontStyles::withStyle (20.0f, FontStyles::bold).withExtraKerningFactor (0.15f);
            case LabelStyle::largeHeading:      return FontStyles::withStyle (24.0f, FontStyles::bold).withExtraKerningFactor (0.15f);
            case LabelStyle::ownFont:
            default:                            return label.getFont();
        }
    }

    void TextDrawing::drawLabel (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Label& label)
    {
        // Transparent fills and outlines are skipped: the software renderer would still walk their edges,
        // and a knob's value box, painted on every value change, has both.
        if (const auto background = label.findColour (juce::Label::backgroundColourId); ! background.isTransparent())
            g.fillAll (background);

        // This default is process-wide, not tied to the Graphics. JUCE falls back on it when a
        // label's own minimum scale is 0, so at 1.0 such text is not squeezed sideways; it has to
        // be set before drawFittedText runs.
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

        if (! label.isBeingEdited())
        {
            const auto font = lookAndFeel.getLabelFont (label);
            g.setFont (font);
            g.setColour (label.findColour (juce::Label::textColourId));

            const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              FontStyles::getFittedLines (area, font), label.getMinimumHorizontalScale());
        }

        // While a disabled label is edited the outline keeps the context's colour, as it always has.
        if (! label.isBeingEdited() || label.isEnabled())
        {
            const auto outline = label.findColour (juce::Label::outlineColourId);

            if (outline.isTransparent())
                return;

            g.setColour (outline);
        }

        g.drawRect (label.getLocalBounds());
    }

    bool TextDrawing::isAlertEditor (const juce::TextEditor& editor)
    {
        // Only the direct parent is tested, so an editor nested deeper in an alert gives false, as
        // does one with no parent.
        return dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr;
    }

    void TextDrawing::fillAlertEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);
    }

    void TextDrawing::drawAlertEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        if (! editor.isEnabled())
            return;

        // Focus in a child component counts too, while a read-only editor keeps the plain outline
        // even when focused.
        const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
        g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
        // The corner radius follows the height: 30 pixels give 9.9.
        g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.33f * (float) height, 2.0f);
    }
}
