#pragma once

#include "shared/gui/colours/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** The flat look of every window: the drawing and font rules both colour schemes share. Panels and
        widgets steer it through component properties (ComponentProperties.h: styles as ButtonStyle,
        LabelStyle, ComboBoxStyle); the schemes (TeskDarkLookAndFeel, TeskLightLookAndFeel) only give a
        palette. The program's own colour ids are in colours/ (ColourIds.h lists the families).

        Each override forwards to the drawing of its widget family in drawing/ (buttons, room output
        buttons, labels and text editors, combo boxes, menus, alerts, tabs/groups/scroll bars, sliders); a
        new widget's drawing goes in a file of its family there, not here. The static parts of sliders are
        kept as images in the render cache (TeskLookAndFeelRenderCache.h).

        Every font resolves to one of the four embedded Open Sans faces, whatever its family name, while
        this object is the framework's default look-and-feel.

        Message thread only.
    */
    class TeskLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        enum class Face { regular, semibold, bold, light };

        /** The face a font is drawn with: bold wins, then "SemiBold" (exact case), then "light" (any
            case), else regular. The family name is never looked at.
        */
        static Face chooseFace (const juce::Font& font);

        /** The colours both schemes share; each scheme's palette starts from it. */
        static const Palette& getCommonPalette();

        class RenderCache;
        class SliderLabelCompMouseEventPassThrough;

        ~TeskLookAndFeel() override;

        //==============================================================================
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
        juce::Path getTickShape (float height) override;

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getLabelFont (juce::Label&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

        void drawLabel (juce::Graphics&, juce::Label&) override;

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        int getAlertBoxWindowFlags() override;
        juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
        void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
        void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                              bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;

        int getTabButtonOverlap (int tabDepth) override;
        int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

        void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                        const juce::Justification&, juce::GroupComponent&) override;

        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;

        int getSliderThumbRadius (juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

        //==============================================================================
        /** The rectangle a text button's text is drawn in; also used by buttons that draw an icon beside it. */
        juce::Rectangle<int> getButtonTextArea (juce::TextButton&);

        /** Where an alert's text block is drawn: below top, above the buttons' band. */
        juce::Rectangle<int> getAlertTextBox (int width, int height, int top);

        static constexpr int alertButtonWidth = 300;

        /** The display scale (device pixels per component pixel) the cached slider images are rendered at;
            empties the cache. The windows set it from the screen they are on.
        */
        void setRenderScale (float scale);

        /** The listening-position badge ("USER") in the area, from the render cache. */
        void drawUserIcon (juce::Graphics&, juce::Rectangle<float> area, int variant);

        RenderCache& getRenderCache() noexcept;

        /** False for the dark scheme, true for the light one. */
        virtual bool isLightTheme() const = 0;

        /** Whether the framework's default look-and-feel is a light TeskLookAndFeel; any other counts as dark. */
        static bool isDefaultLookAndFeelLight();

    protected:
        /** Sets the palette over LookAndFeel_V4's colours. */
        explicit TeskLookAndFeel (const Palette& palette);

    private:
        juce::GlyphArrangement buttonTextGlyphs;
        std::unique_ptr<RenderCache> renderCache;

        JUCE_DECLARE_NON_COPYABLE (TeskLookAndFeel)
    };

    /** The value box of every slider. It passes the mouse on to its slider (its parent), so that dragging on
        the box turns the knob and the knob lights up while the mouse is over the box; a double-click still
        edits. Assistive technology is not shown the box: the slider presents the value.
    */
    class TeskLookAndFeel::SliderLabelCompMouseEventPassThrough : public juce::Label
    {
    public:
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        /** The slider to pass events to; none when the slider already listens to its box itself (bar styles). */
        juce::Slider* getSliderToForwardTo() const;
        void repaintSlider();
    };
}
