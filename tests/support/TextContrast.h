#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <optional>

// Whether drawn text can be read, by the WCAG 2 contrast ratio: from 1 (none) to 21 (black on white).
namespace tavra::test
{
    /** Text at this contrast or more against its background can be read. */
    inline constexpr double legibleContrast = 4.5;

    /** Marks and icons (no text) at this contrast or more against their background can be made out. */
    inline constexpr double visibleMarkContrast = 3.0;

    /** WCAG 2 relative luminance of the colour's red, green and blue; alpha is not looked at. */
    inline double relativeLuminance (juce::Colour colour)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const auto c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
    }

    inline double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    /** The contrast of text drawn into one opaque picture and left out of another of the same size: the
        highest contrast between a pixel with the text and the same pixel without it. Only pixels wholly
        inside a glyph carry the text colour itself, so the pictures are drawn large enough for glyphs to
        have such pixels (4 times the size does for the smallest text). Nothing when no pixel differs:
        the text was not drawn.
    */
    inline std::optional<double> textContrast (const juce::Image& withText, const juce::Image& withoutText)
    {
        jassert (withText.getBounds() == withoutText.getBounds());
        std::optional<double> highest;

        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = 0; x < withText.getWidth(); ++x)
                if (const auto text = withText.getPixelAt (x, y), background = withoutText.getPixelAt (x, y); text != background)
                    highest = juce::jmax (highest.value_or (1.0), contrastRatio (text, background));

        return highest;
    }

    /** Takes the text of a control away while it lives and puts it back after: text buttons (tabs
        included), labels, groups, editors, and a combo box's text for no choice.
    */
    class ScopedTextRemoval
    {
    public:
        explicit ScopedTextRemoval (juce::Component& control) : component (control)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&control))
            {
                text = button->getButtonText();
                button->setButtonText ({});
            }
            else if (auto* label = dynamic_cast<juce::Label*> (&control))
            {
                text = label->getText();
                label->setText ({}, juce::dontSendNotification);
            }
            else if (auto* group = dynamic_cast<juce::GroupComponent*> (&control))
            {
                text = group->getText();
                group->setText ({});
            }
            else if (auto* editor = dynamic_cast<juce::TextEditor*> (&control))
            {
                text = editor->getText();
                editor->setText ({}, false);
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
            {
                text = box->getTextWhenNothingSelected();
                box->setTextWhenNothingSelected ({});
            }
        }

        ~ScopedTextRemoval()
        {
            if (auto* button = dynamic_cast<juce::Button*> (&component))
                button->setButtonText (text);
            else if (auto* label = dynamic_cast<juce::Label*> (&component))
                label->setText (text, juce::dontSendNotification);
            else if (auto* group = dynamic_cast<juce::GroupComponent*> (&component))
                group->setText (text);
            else if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
                editor->setText (text, false);
            else if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
                box->setTextWhenNothingSelected (text);
        }

        /** The text the control shows, or empty when it has none (for a combo box, only while nothing is chosen). */
        static juce::String getText (const juce::Component& control)
        {
            if (auto* button = dynamic_cast<const juce::Button*> (&control))
                return button->getButtonText();

            if (auto* label = dynamic_cast<const juce::Label*> (&control))
                return label->getText();

            if (auto* group = dynamic_cast<const juce::GroupComponent*> (&control))
                return group->getText();

            if (auto* editor = dynamic_cast<const juce::TextEditor*> (&control))
                return editor->getText();

            if (auto* box = dynamic_cast<const juce::ComboBox*> (&control))
                return box->getText().isEmpty() ? box->getTextWhenNothingSelected() : juce::String();

            return {};
        }

    private:
        juce::Component& component;
        juce::String text;

        JUCE_DECLARE_NON_COPYABLE (ScopedTextRemoval)
    };

    /** The contrast of the control's text as it is drawn in its place: its top-level parent drawn over
        the control's bounds at the scale, with and without the text. Give the control a parent that
        paints the background it stands on.
    */
    inline std::optional<double> measureTextContrast (juce::Component& control, float scale = 4.0f)
    {
        auto& top = *control.getTopLevelComponent();
        const auto area = top.getLocalArea (&control, control.getLocalBounds());
        const auto withText = top.createComponentSnapshot (area, true, scale);

        const ScopedTextRemoval removal (control);
        return textContrast (withText, top.createComponentSnapshot (area, true, scale));
    }

    /** The contrast of a component that draws a mark or icon, as it is drawn in its place: its top-level
        parent drawn over the component's bounds at the scale, with the component shown and hidden.
    */
    inline std::optional<double> measureMarkContrast (juce::Component& mark, float scale = 4.0f)
    {
        auto& top = *mark.getTopLevelComponent();
        const auto area = top.getLocalArea (mark.getParentComponent(), mark.getBounds());
        const auto withMark = top.createComponentSnapshot (area, true, scale);

        mark.setVisible (false);
        const auto contrast = textContrast (withMark, top.createComponentSnapshot (area, true, scale));
        mark.setVisible (true);
        return contrast;
    }

    /** One row of a popup menu, as the menu window has the look-and-feel draw it. */
    struct MenuRow
    {
        juce::String text;
        bool isHeader = false, isSeparator = false, isActive = true, isHighlighted = false, isTicked = false, hasSubMenu = false;
        juce::String shortcut;

        void draw (juce::Graphics& g, juce::LookAndFeel& lf, juce::Rectangle<int> area, bool withText = true) const
        {
            if (isHeader)
                lf.drawPopupMenuSectionHeader (g, area, withText ? text : juce::String());
            else
                lf.drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                      withText ? text : juce::String(), withText ? shortcut : juce::String(), nullptr, nullptr);
        }
    };

    /** The contrast of a menu row's text on the menu's background, drawn at the scale in a menu of one row. */
    inline std::optional<double> measureTextContrast (juce::LookAndFeel& lf, const MenuRow& row, float scale = 4.0f)
    {
        const int width = 260, height = 30;

        const auto draw = [&] (bool withText)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            lf.drawPopupMenuBackground (g, width, height);
            row.draw (g, lf, { 0, 0, width, height }, withText);
            return image;
        };

        return textContrast (draw (true), draw (false));
    }
}
