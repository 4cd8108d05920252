#include "shared/gui/TeskLookAndFeel.h"

#include "shared/gui/IRoomOutputButton.h"
#include "shared/gui/OpenSansTypefaces.h"
#include "shared/gui/TavraAlertWindow.h"

namespace shared::ui
{
    namespace
    {
        template <typename Type>
        Type getProperty (const juce::Component& component, const char* name, Type defaultValue)
        {
            const auto* value = component.getProperties().getVarPointer (juce::Identifier (name));
            return value != nullptr ? static_cast<Type> (*value) : defaultValue;
        }

        juce::Colour pressedOrHighlighted (juce::Colour colour, bool highlighted, bool down)
        {
            if (down)
                return colour.contrasting (0.2f);

            return highlighted ? colour.contrasting (0.15f) : colour;
        }

        juce::Font withStyle (float height, const char* typefaceStyle)
        {
            return juce::Font (height).withTypefaceStyle (typefaceStyle);
        }

        int makeOdd (int value)
        {
            return value % 2 == 0 ? value + 1 : value;
        }

        int getFittedLines (const juce::Rectangle<int>& area, const juce::Font& font)
        {
            return juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        }
    }

    TeskLookAndFeel::TeskLookAndFeel()
        : TeskLookAndFeel (getCommonPalette())
    {
    }

    TeskLookAndFeel::TeskLookAndFeel (const std::vector<PaletteEntry>& commonPalette)
    {
        setColours (commonPalette);
    }

    const std::vector<TeskLookAndFeel::PaletteEntry>& TeskLookAndFeel::getCommonPalette()
    {
        static const std::vector<PaletteEntry> palette {
            { meterLowerZoneColourId, 0xfff2f2f2 },
            { meterOverZoneColourId, 0xffc20000 },
            { juce::Slider::textBoxOutlineColourId, 0x00000000 },
            { accentColourId, 0xff2d82d7 },
            { eqGridLabelColourId, 0xff757575 },
            { juce::ListBox::backgroundColourId, 0xff1c1c1c },
            { juce::ListBox::textColourId, 0xfff2f2f2 }
        };

        return palette;
    }

    TeskLookAndFeel::~TeskLookAndFeel() = default;

    void TeskLookAndFeel::setColours (const std::vector<PaletteEntry>& palette)
    {
        for (const auto& entry : palette)
            setColour (entry.colourId, juce::Colour (entry.argb));
    }

    int TeskLookAndFeel::getStyle (const juce::Component& component)
    {
        return getProperty (component, styleProperty, 0);
    }

    bool TeskLookAndFeel::isDefaultLookAndFeelLight()
    {
        const auto* tesk = dynamic_cast<const TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        return tesk != nullptr && tesk->isLightTheme();
    }

    //==============================================================================
    TeskLookAndFeel::Face TeskLookAndFeel::chooseFace (const juce::Font& font)
    {
        if (font.isBold())
            return Face::bold;

        const auto style = font.getTypefaceStyle();

        if (style == semiBoldStyle)
            return Face::semibold;

        if (style.equalsIgnoreCase (lightStyle))
            return Face::light;

        return Face::regular;
    }

    juce::Typeface::Ptr TeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        // Fitted text is shortened, never squeezed sideways.
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
        return OpenSansTypefaces::get (chooseFace (font));
    }

    juce::Path TeskLookAndFeel::getTickShape (float height)
    {
        juce::Path tick;
        tick.startNewSubPath (6.21f, 0.0f);
        tick.lineTo (2.33f, 3.88f);
        tick.lineTo (0.37f, 2.09f);
        tick.lineTo (0.0f, 2.49f);
        tick.lineTo (2.35f, 4.64f);
        tick.lineTo (6.6f, 0.39f);
        tick.closeSubPath();

        tick.applyTransform (tick.getTransformToScaleToFit (0.0f, 0.0f, 2.0f * height, height, true, juce::Justification::centred));
        return tick;
    }

    //==============================================================================
    juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto h = (float) buttonHeight;
        float height = 0.0f, kerning = 0.2f;
        const char* typefaceStyle = semiBoldStyle;

        switch (getStyle (button))
        {
            case 0:
                height = juce::jmin (0.44f * h, 15.0f);
                typefaceStyle = button.getToggleState() ? boldStyle : semiBoldStyle;
                break;
            case 1:
                height = juce::jmin (0.5f * h, 18.0f);
                typefaceStyle = regularStyle;
                kerning = 0.13f;
                break;
            case 3:
                height = juce::jmin (0.42f * h, 10.0f);
                typefaceStyle = regularStyle;
                break;
            case 4: case 5: case 7:
                height = juce::jmax (0.4f * h, 10.0f);
                kerning = 0.1f;
                break;
            default:
                height = juce::jmin (0.44f * h, 14.0f);
                break;
        }

        auto font = withStyle (height, typefaceStyle);

        if (button.getButtonText().length() > 1)
        {
            const auto k = getProperty (button, kerningProperty, -1.0f);
            font = font.withExtraKerningFactor (k > 0.0f ? k : kerning);
        }

        const auto fontHeight = getProperty (button, fontHeightProperty, -1);

        if (fontHeight > 0)
            font = font.withHeight ((float) fontHeight);

        return font;
    }

    juce::Font TeskLookAndFeel::getLabelFont (juce::Label& label)
    {
        const auto parentSize = [&label]
        {
            const auto* parent = label.getParentComponent();
            return parent != nullptr ? (float) juce::jmin (parent->getWidth(), parent->getHeight()) : 0.0f;
        };

        switch (getStyle (label))
        {
            case 1:     return juce::Font (36.0f, juce::Font::bold).withExtraKerningFactor (0.25f);
            case 2:     return withStyle (12.5f, semiBoldStyle).withExtraKerningFactor (0.2f);
            case 3:     return withStyle (parentSize() / 3.9f, semiBoldStyle);
            case 4:     return withStyle (parentSize() * 0.28f, lightStyle);
            case 5:     return withStyle (20.0f, boldStyle).withExtraKerningFactor (0.15f);
            case 6:     return withStyle (24.0f, boldStyle).withExtraKerningFactor (0.15f);
            default:    return label.getFont();
        }
    }

    juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        if (getStyle (box) == 2)
            return juce::Font (22.0f, juce::Font::bold).withExtraKerningFactor (0.11f);

        return juce::Font (juce::jmin (0.45f * (float) box.getHeight(), 18.0f)).withExtraKerningFactor (0.08f);
    }

    juce::Font TeskLookAndFeel::getAlertWindowTitleFont()     { return withStyle (38.0f, semiBoldStyle).withExtraKerningFactor (0.1f); }
    juce::Font TeskLookAndFeel::getAlertWindowMessageFont()   { return withStyle (16.0f, regularStyle); }
    juce::Font TeskLookAndFeel::getAlertWindowFont()          { return withStyle (16.0f, regularStyle); }

    juce::Font TeskLookAndFeel::getGroupTitleFont()
    {
        return juce::Font (16.0f, juce::Font::bold).withExtraKerningFactor (0.13f);
    }

    juce::Font TeskLookAndFeel::getTabFont (float textAreaHeight, bool underlined)
    {
        auto font = withStyle (juce::jmin (0.5f * textAreaHeight, 30.0f), boldStyle).withExtraKerningFactor (0.12f);
        font.setUnderline (underlined);
        return font;
    }

    //==============================================================================
    void TeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
    {
        const auto c = pressedOrHighlighted (backgroundColour, highlighted, down);
        const auto width = (float) button.getWidth(), height = (float) button.getHeight();
        const auto w = width - 2.0f, h = height - 2.0f;

        if (w <= 0.0f || h <= 0.0f)
            return;

        const auto outline = button.findColour (outlineColourId);
        const auto d = juce::jmin (w, h);
        const juce::Rectangle<float> circle ((w - d) / 2.0f + 1.0f, (h - d) / 2.0f + 1.0f, d, d);
        const juce::Rectangle<float> pill (1.0f, 1.0f, w, h);

        switch (getStyle (button))
        {
            case 0:
            {
                g.setColour (c);
                g.fillRect (button.getLocalBounds());

                const auto thickness = getProperty (button, outlineProperty, 1.0f);
                g.setColour (outline);

                if (button.isConnectedOnLeft())
                    g.drawLine (0.0f, 0.0f, 0.0f, height, thickness);

                if (button.isConnectedOnBottom())
                    g.drawLine (0.0f, height, width, height, thickness);

                break;
            }
            case 1:
                g.setColour (c);
                g.fillRoundedRectangle (pill, h / 2.0f);
                g.setColour (outline);
                g.drawRoundedRectangle (pill, h / 2.0f, 1.0f);
                break;
            case 2:
                g.setColour (c);
                g.fillRoundedRectangle (pill, h / 2.0f);
                break;
            case 3: case 5:
                g.setColour (c);
                g.fillEllipse (circle);
                break;
            case 4:
                g.setColour (c);
                g.fillEllipse (circle);
                g.setColour (outline);
                g.drawEllipse (circle, 1.0f);
                break;
            case 7:
            {
                auto fill = findColour (juce::Slider::backgroundColourId);

                if (button.getToggleState())
                    fill = fill.contrasting (1.0f);

                g.setColour (pressedOrHighlighted (fill, highlighted, down));
                g.fillEllipse (circle);
                break;
            }
            case 6:
            {
                const auto* output = dynamic_cast<const IRoomOutputButton*> (&button);

                if (output == nullptr)
                    break;

                const auto state = output->getOutputState();
                const auto isSelected = button.getToggleState();
                const auto isSoloState = state == IRoomOutputButton::soloed || state == IRoomOutputButton::selectedSoloed;
                auto dot = c;

                if (! isSelected && state != IRoomOutputButton::muted && ! output->isSoloDimmed())
                    dot = pressedOrHighlighted (button.findColour (juce::TextButton::buttonOnColourId), highlighted, down);

                // The bottom strip is the caption's.
                const auto hc = height - 12.0f, full = juce::jmin (hc, width), dotSize = 0.6f * full;
                const juce::Rectangle<float> dotArea ((width - dotSize) / 2.0f + 1.0f, (hc - dotSize) / 2.0f + 1.0f, dotSize, dotSize);

                if (isSoloState)
                {
                    g.setColour (dot);
                    g.drawEllipse (dotArea, 2.0f);
                }

                if (isSelected && output->isInSetupMode())
                {
                    juce::Path halo;
                    halo.addEllipse ((width - full) / 2.0f + 1.0f, (hc - full) / 2.0f + 1.0f, full, full);
                    halo.addEllipse (dotArea);
                    halo.setUsingNonZeroWinding (false);
                    g.setColour (dot.withAlpha (0.5f));
                    g.fillPath (halo);
                }

                if (state == IRoomOutputButton::selectedMuted || (state == IRoomOutputButton::selected && output->isSoloDimmed()))
                    dot = pressedOrHighlighted (button.findColour (juce::TextButton::buttonColourId), highlighted, down);

                if (! isSoloState)
                {
                    g.setColour (dot);
                    g.fillEllipse (dotArea);
                }

                break;
            }
            default:
                break;
        }
    }

    void TeskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        const auto text = button.getButtonText();

        if (text.isEmpty())
            return;

        const auto font = getTextButtonFont (button, button.getHeight());
        const auto isOn = button.getToggleState();

        auto colour = button.findColour (isOn ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

        if (getStyle (button) == 7)
        {
            colour = findColour (juce::Slider::textBoxTextColourId);

            if (isOn)
                colour = colour.contrasting (1.0f);
        }

        g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

        const auto area = getButtonTextArea (button).toFloat();
        buttonTextGlyphs.clear();
        buttonTextGlyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Justification::centred, 1, 1.0f);
        buttonTextGlyphs.draw (g);
    }

    juce::Rectangle<int> TeskLookAndFeel::getButtonTextArea (juce::TextButton& button)
    {
        const auto font = getTextButtonFont (button, button.getHeight());
        const auto style = getStyle (button);
        const auto hasIcon = getProperty (button, hasIconProperty, false);
        const auto bounds = button.getLocalBounds();

        if (style != 6 && ! hasIcon)
            return bounds;

        const auto th = makeOdd ((int) (font.getHeight() - 2.0f));
        const auto tw = makeOdd (font.getStringWidth (button.getButtonText()));
        const auto width = bounds.getWidth(), height = bounds.getHeight();

        if (hasIcon)
            return { width / 2 - (tw + th) / 2, height / 2 - th / 2, tw, th };

        const auto strip = bounds.withTop (bounds.getBottom() - juce::jmin (12, height));
        return { width / 2 - tw / 2, strip.getY() + strip.getHeight() / 2 - th / 2, tw, th };
    }

    //==============================================================================
    void TeskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        if (getStyle (box) == 1)
        {
            g.setColour (findColour (juce::ComboBox::backgroundColourId));
            g.fillRect (0, 0, width, height);
            g.setColour (findColour (juce::ComboBox::outlineColourId));
            g.drawRect (0, 0, width, height, 1);
        }

        if (! box.isEnabled())
            return;

        const auto bh = (float) buttonH;
        const auto cx = (float) buttonX + (float) buttonW - 0.28f * bh;
        const auto cy = (float) buttonY + 0.5f * bh;

        juce::Path arrow;
        arrow.addTriangle (cx - 0.14f * bh, cy - 0.07f * bh, cx + 0.14f * bh, cy - 0.07f * bh, cx, cy + 0.07f * bh);

        g.setColour (box.findColour (isButtonDown ? juce::ComboBox::backgroundColourId : juce::ComboBox::buttonColourId));
        g.fillPath (arrow);
    }

    void TeskLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        label.setBounds (5, 1, box.getWidth() - 22, box.getHeight() - 2);
        label.setFont (getComboBoxFont (box));
        label.setJustificationType (getStyle (box) == 0 ? juce::Justification::centredRight : juce::Justification::centredLeft);
    }

    void TeskLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
    {
        g.setColour (findColour (juce::ComboBox::textColourId).withAlpha (1.0f));

        const auto font = label.getLookAndFeel().getLabelFont (label);
        g.setFont (font);

        const auto area = label.getBorderSize().subtractedFrom (juce::Rectangle<int> (label.getWidth(), label.getHeight()));
        g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                          getFittedLines (area, font), label.getMinimumHorizontalScale());
    }

    void TeskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

        if (! label.isBeingEdited())
        {
            const auto font = getLabelFont (label);
            g.setFont (font);
            g.setColour (label.findColour (juce::Label::textColourId));

            const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              getFittedLines (area, font), label.getMinimumHorizontalScale());

            g.setColour (label.findColour (juce::Label::outlineColourId));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }

    //==============================================================================
    void TeskLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) == nullptr)
            return LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);

        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);
    }

    void TeskLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) == nullptr)
            return LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);

        if (! editor.isEnabled())
            return;

        const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
        g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.33f * (float) height, 2.0f);
    }

    //==============================================================================
    void TeskLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& frameworkLayout)
    {
        g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
        g.setColour (alert.findColour (juce::AlertWindow::textColourId));

        auto* tavraAlert = dynamic_cast<TavraAlertWindow*> (&alert);
        const auto layout = tavraAlert != nullptr ? tavraAlert->getTextLayout() : frameworkLayout;
        const auto top = tavraAlert != nullptr ? TavraAlertWindow::textTop : 20;

        layout.draw (g, getAlertTextBox (alert.getWidth(), alert.getHeight(), top).toFloat());
    }

    juce::Rectangle<int> TeskLookAndFeel::getAlertTextBox (int width, int height, int top)
    {
        return { 1, top, juce::jmax (0, width - 2), juce::jmax (0, height - 2) - getAlertWindowButtonHeight() - 20 };
    }

    int TeskLookAndFeel::getAlertBoxWindowFlags()
    {
        return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
             | juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasCloseButton
             | juce::ComponentPeer::windowHasDropShadow;
    }

    juce::Array<int> TeskLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
    {
        juce::Array<int> widths;
        widths.insertMultiple (0, alertButtonWidth, buttons.size());
        return widths;
    }

    //==============================================================================
    void TeskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
        g.setColour (findColour (popupMenuBorderColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    void TeskLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                             const juce::Colour* textColourToUse)
    {
        if (isSeparator)
        {
            auto r = area.reduced (5, 0);
            r.removeFromTop (juce::jmin (area.getHeight(), juce::roundToInt (0.5f * (float) area.getHeight() - 0.5f)));

            g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
            g.fillRect (r.removeFromTop (1));
            return;
        }

        auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
        auto r = area.reduced (1);

        if (! isActive)
        {
            textColour = textColour.withMultipliedAlpha (0.5f);
        }
        else if (isHighlighted)
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            textColour = findColour (juce::PopupMenu::highlightedTextColourId);
        }

        g.setColour (textColour);

        r.reduce (juce::jmin (9, area.getWidth() / 20), 0);

        auto font = getPopupMenuFont().withTypefaceStyle (semiBoldStyle);
        const auto maxFontHeight = (float) r.getHeight() / 1.3f;

        if (font.getHeight() > maxFontHeight)
            font.setHeight (maxFontHeight);

        g.setFont (font);

        const auto m = font.getHeight();
        const auto iconArea = r.removeFromLeft (juce::roundToInt (m)).toFloat();

        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
            r.removeFromLeft (juce::roundToInt (m / 2.0f));
        }
        else if (isTicked)
        {
            const auto tick = getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
        }

        if (hasSubMenu)
        {
            const auto a = 0.6f * getPopupMenuFont().getAscent();
            const auto x = (float) r.removeFromRight ((int) a).getX();
            const auto y = (float) r.getCentreY();

            juce::Path arrow;
            arrow.startNewSubPath (x, y - a / 2.0f);
            arrow.lineTo (x + 0.6f * a, y);
            arrow.lineTo (x, y + a / 2.0f);
            g.strokePath (arrow, juce::PathStrokeType (2.0f));
        }

        r.removeFromRight (3);
        g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            auto shortcutFont = font;
            shortcutFont.setHeight (0.75f * font.getHeight());
            shortcutFont.setHorizontalScale (0.95f);
            g.setFont (shortcutFont);
            g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
        }
    }

    void TeskLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
    {
        g.setFont (getPopupMenuFont().withHeight (12.0f).boldened());
        g.setColour (findColour (juce::PopupMenu::headerTextColourId));
        g.drawFittedText (sectionName, area.getX() + 10, area.getY(), area.getWidth() - 16, (int) (0.8f * (float) area.getHeight()),
                          juce::Justification::centredLeft, 1);
    }

    void TeskLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }

    void TeskLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                           bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& bar)
    {
        if (! bar.isEnabled())
        {
            g.setColour (bar.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (0.5f));
        }
        else if (isMenuOpen || isMouseOverItem)
        {
            g.fillAll (bar.findColour (juce::TextButton::buttonOnColourId));
            g.setColour (juce::Colour (0xff0c0c0c));
        }
        else
        {
            g.setColour (bar.findColour (juce::TextButton::textColourOffId));
        }

        g.setFont (getMenuBarFont (bar, 0, itemText));
        g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
    }

    //==============================================================================
    int TeskLookAndFeel::getTabButtonOverlap (int)                          { return 0; }
    int TeskLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)   { return 139; }

    void TeskLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
    {
        const auto active = button.getActiveArea();
        const auto background = findColour (juce::ResizableWindow::backgroundColourId);
        const auto isFront = button.getToggleState();

        g.setColour (isFront ? background.contrasting (1.0f) : background);
        g.fillRect (active);

        g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));

        auto r = active;
        const auto orientation = button.getTabbedButtonBar().getOrientation();

        if (orientation != juce::TabbedButtonBar::TabsAtBottom)   g.fillRect (r.removeFromTop (1));
        if (orientation != juce::TabbedButtonBar::TabsAtTop)      g.fillRect (r.removeFromBottom (1));
        if (orientation != juce::TabbedButtonBar::TabsAtRight)    g.fillRect (r.removeFromLeft (1));
        if (orientation != juce::TabbedButtonBar::TabsAtLeft)     g.fillRect (r.removeFromRight (1));

        auto colour = isFront ? background
                              : background.contrasting (1.0f).withMultipliedAlpha ((isMouseOver || isMouseDown) ? 1.0f : 0.8f);

        if (! button.isEnabled())
            colour = colour.withMultipliedAlpha (0.05f);

        const auto textColourId = isFront ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
        auto& bar = button.getTabbedButtonBar();

        if (bar.isColourSpecified (textColourId))
            colour = bar.findColour (textColourId);
        else if (isColourSpecified (textColourId))
            colour = findColour (textColourId);

        const auto textArea = button.getTextArea();
        const auto font = getTabFont ((float) textArea.getHeight(), button.hasKeyboardFocus (false));

        juce::AttributedString text;
        text.append (button.getButtonText().trim(), font, colour);
        text.setJustification (juce::Justification::centred);

        juce::TextLayout layout;
        layout.createLayout (text, (float) textArea.getWidth());
        layout.draw (g, textArea.toFloat());
    }

    void TeskLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                     const juce::Justification&, juce::GroupComponent& group)
    {
        if (width > 0)
        {
            g.setColour (group.findColour (outlineColourId));
            g.drawRect (0, 0, width + 1, height + 1, 1);
        }

        if (width - 20 > 0)
        {
            g.setColour (group.findColour (juce::GroupComponent::textColourId));
            g.setFont (getGroupTitleFont());
            g.drawText (text, 20, 14, width - 20, 16, juce::Justification::centredLeft, true);
        }
    }

    void TeskLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
    {
        g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
        g.fillRoundedRectangle (bar.getLocalBounds().toFloat(), 4.0f);

        auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);

        if (isMouseOver || isMouseDown)
            thumb = thumb.brighter (0.25f);

        const auto area = isScrollbarVertical
            ? juce::Rectangle<int> (x + 1, thumbStartPosition + 1, juce::jmax (0, width - 2), juce::jmax (0, thumbSize - 2))
            : juce::Rectangle<int> (thumbStartPosition + 1, y + 1, juce::jmax (0, thumbSize - 2), juce::jmax (0, height - 2));

        g.setColour (thumb);
        g.fillRoundedRectangle (area.toFloat(), 4.0f);
    }

    int TeskLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)    { return 1; }
}
