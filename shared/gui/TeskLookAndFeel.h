#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace shared::ui
{
    /** The flat look of every window: the drawing and font rules both colour schemes share. Panels and
        widgets steer it through component properties (see the property names below); the schemes
        (TeskDarkLookAndFeel, TeskLightLookAndFeel) only set colours.

        Every font resolves to one of the four embedded Open Sans faces, whatever its family name, while
        this object is the framework's default look-and-feel.

        Message thread only.
    */
    class TeskLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        /** The program's own colour ids, looked up like the framework's (component, parents, then here). */
        enum ColourIds : int
        {
            outlineColourId                     = 0x2000000, // group outlines, button edges, dividers
            compactMeterBackgroundColourId      = 0x2000001,
            meterLowerZoneColourId              = 0x2000002,
            meterOverZoneColourId               = 0x2000003,
            secondaryTextColourId               = 0x2000004,
            eqCurveBackgroundColourId           = 0x2000005,
            eqBandNumberColourId                = 0x2000006,
            eqSelectedBandNumberColourId        = 0x2000007,
            panelBackgroundColourId             = 0x2000009,
            popupMenuBorderColourId             = 0x200000a,
            extendedMeterBackgroundColourId     = 0x200000b,
            extendedMeterUnlitColourId          = 0x200000c,
            extendedMeterValueBackgroundColourId = 0x200000d,
            extendedMeterNameTextColourId       = 0x200000e,
            eqBannerColourId                    = 0x2000010, // set by the banner on itself
            eqBannerTextColourId                = 0x2000011, // set by the banner on itself
            currentProfileTextColourId          = 0x2000012,
            otherProfileTextColourId            = 0x2000013,
            profileWarningTextColourId          = 0x2000014,
            speakerGroupOffColourId             = 0x2000015,
            speakerGroupOnColourId              = 0x2000016,
            speakerGroupOnTextColourId          = 0x2000017,
            eqGridColourId                      = 0x2000018,
            headerBandColourId                  = 0x2000019,
            accentColourId                      = 0x200001a,
            eqGridLabelColourId                 = 0x200001b,
            mixerBackgroundColourId             = 0x200001c,
            stereoLinkColourId                  = 0x200001d,
            mixerLineColourId                   = 0x200001e,
            mainMixColourId                     = 0x200001f,
            cueMixAColourId                     = 0x2000020,
            cueMixBColourId                     = 0x2000021,
            mixerMeterValueBackgroundColourId   = 0x2000024,
            faderTrackAboveColourId             = 0x2000026,
            faderTrackBelowColourId             = 0x2000027,
            mixNameTextColourId                 = 0x200002a,
            meterHistoryBackgroundColourId      = 0x200002b,
            mixHeaderBackgroundColourId         = 0x200002c,
            meterHistoryTopColourId             = 0x200002d,
            meterHistoryBottomColourId          = 0x200002e,
            faderThumbColourId                  = 0x200002f
        };

        /** Component properties read by the drawing; a missing one reads as the default given. */
        static constexpr const char* styleProperty = "style";           // int, 0
        static constexpr const char* modeProperty = "mode";             // int, 0
        static constexpr const char* minLabelProperty = "minLabel";     // text, empty
        static constexpr const char* maxLabelProperty = "maxLabel";     // text, empty
        static constexpr const char* unitsLabelProperty = "unitsLabel"; // text, empty
        static constexpr const char* hasIconProperty = "hasIcon";       // bool, false
        static constexpr const char* kerningProperty = "kerning";       // float, -1
        static constexpr const char* fontHeightProperty = "fontHeight"; // int, -1
        static constexpr const char* outlineProperty = "outline";       // float, 1

        static int getStyle (const juce::Component& component);

        /** Typeface styles of the fonts; "SemiBold" is matched exactly, "Light" ignoring case. */
        static constexpr const char* regularStyle = "Regular";
        static constexpr const char* semiBoldStyle = "SemiBold";
        static constexpr const char* boldStyle = "Bold";
        static constexpr const char* lightStyle = "Light";

        enum class Face { regular, semibold, bold, light };

        /** The face a font is drawn with: bold wins, then "SemiBold" (exact case), then "light" (any
            case), else regular. The family name is never looked at.
        */
        static Face chooseFace (const juce::Font& font);

        struct PaletteEntry
        {
            int colourId;
            juce::uint32 argb;
        };

        /** The colours both schemes share, set before the scheme's own. */
        static const std::vector<PaletteEntry>& getCommonPalette();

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

        //==============================================================================
        /** The rectangle a text button's text is drawn in; also used by buttons that draw an icon beside it. */
        juce::Rectangle<int> getButtonTextArea (juce::TextButton&);

        /** Fonts the drawing sets itself, kept beside the other font rules. */
        static juce::Font getGroupTitleFont();
        static juce::Font getTabFont (float textAreaHeight, bool underlined);

        /** Where an alert's text block is drawn: below top, above the buttons' band. */
        juce::Rectangle<int> getAlertTextBox (int width, int height, int top);

        static constexpr int alertButtonWidth = 300;

        /** False for the dark scheme, true for the light one. */
        virtual bool isLightTheme() const = 0;

        /** Whether the framework's default look-and-feel is a light TeskLookAndFeel; any other counts as dark. */
        static bool isDefaultLookAndFeelLight();

    protected:
        TeskLookAndFeel();

        /** For variants whose shared colours differ. */
        explicit TeskLookAndFeel (const std::vector<PaletteEntry>& commonPalette);

        void setColours (const std::vector<PaletteEntry>& palette);

    private:
        juce::GlyphArrangement buttonTextGlyphs;

        JUCE_DECLARE_NON_COPYABLE (TeskLookAndFeel)
    };
}
