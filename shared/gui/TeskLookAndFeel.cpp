/*
 * Connects the framework's drawing callbacks to the program's own drawing helpers and sets the
 * colours of the scheme it is given. Most callbacks only pass their arguments on, many with this
 * object so that the helper can ask it for colours, fonts or cached images; the few decisions made
 * here concern typefaces, alert editors, button widths and the sliders' value boxes. One render
 * cache belongs to each look and feel and is emptied whenever a slider is laid out. The value box
 * class at the end passes mouse events on to the slider around it, so that the box acts as part of
 * the control.
 */
#include "shared/gui/TeskLookAndFeel.h"

#include "shared/gui/OpenSansTypefaces.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/colours/ColourIds.h"
#include "shared/gui/drawing/AlertDrawing.h"
#include "shared/gui/drawing/ButtonDrawing.h"
#include "shared/gui/drawing/ComboBoxDrawing.h"
#include "shared/gui/drawing/ContainerDrawing.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/gui/drawing/MenuDrawing.h"
#include "shared/gui/drawing/SliderDrawing.h"
#include "shared/gui/drawing/TextDrawing.h"

namespace shared::ui
{
    // The cache is made in the initialiser list, before the body has set any colour. While it is
    // being constructed it can keep the reference to this object, but colours read through that
    // reference would still be the framework's.
    TeskLookAndFeel::TeskLookAndFeel (const Palette& palette)
        : renderCache (std::make_unique<RenderCache> (*this))
    {
        // Runs after the LookAndFeel_V4 constructor has filled in its defaults, so the palette
        // replaces them and ids missing from the palette keep the framework's value.
        applyPalette (*this, palette);
    }

    // Destroying the unique_ptr needs the complete RenderCache type, which this source file
    // includes. Defaulting the destructor where the type is only declared would not compile.
    TeskLookAndFeel::~TeskLookAndFeel() = default;

    // The starting values for both schemes, which each of them then overrides in part. The two
    // meter zones show how: the dark scheme replaces the over zone and keeps the lower one, while
    // the light scheme does the reverse. A change to either value here therefore shows in one
    // scheme only.
    const Palette& TeskLookAndFeel::getCommonPalette()
    {
        // The slider text box outline has alpha 00, which makes it fully transparent, so drawing
        // with it leaves no visible frame. The other entries are opaque.
        static const Palette palette {
            { meterLowerZoneColourId,                0xfff2f2f2 },
            { meterOverZoneColourId,                 0xffc20000 },
            { juce::Slider::textBoxOutlineColourId,  0x00000000 },
            { accentColourId,                        0xff2d82d7 },
            { eqGridLabelColourId,                   0xff757575 },
            { juce::ListBox::backgroundColourId,     0xff1c1c1c },
            { juce::ListBox::textColourId,           0xfff2f2f2 }
        };

        return palette;
    }

    // Answers for the application's default look and feel, not for one set on a single component,
    // so a component with its own scheme may differ from this result.
    bool TeskLookAndFeel::isDefaultLookAndFeelLight()
    {
        // The cast gives null when the default is some other kind of look and feel, for example
        // the framework's own before a scheme has been installed; that case counts as not light.
        const auto* tesk = dynamic_cast<const TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        return tesk != nullptr && tesk->isLightTheme();
    }

    //==============================================================================
    TeskLookAndFeel::Face TeskLookAndFeel::chooseFace (const juce::Font& font)
    {
        // Bold is tested first and wins over anything else in the style, so a bold italic font
        // gets the bold face.
        if (font.isBold())
            return Face::bold;

        const auto style = font.getTypefaceStyle();

        // The semibold name has to match exactly, including case, whereas the light name below is
        // accepted in any case.
        if (style == FontStyles::semiBold)
            return Face::semibold;

        if (style.equalsIgnoreCase (FontStyles::light))
            return Face::light;

        // Every remaining style ends here, plain italic included, so an unknown style name gives
        // regular text and not an error.
        return Face::regular;
    }

    // The framework calls this when a font needs its typeface. The family name in the font is not
    // looked at; only its style picks the face. The scale factor set on the way is a process-wide
    // setting of juce::Font, so it also affects text drawn under other look and feels.
    juce::Typeface::Ptr TeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        // Fitted text is shortened, never squeezed sideways.
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
        return OpenSansTypefaces::get (chooseFace (font));
    }

    // Builds the tick in small units of its own, 6.6 wide and 4.64 high, and then scales it into a
    // box twice as wide as it is high.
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

        // Proportions are kept, so the height is the limit. For height 10 the box is 20 by 10 and
        // the scale is the smaller of 20 / 6.6 = 3.03 and 10 / 4.64 = 2.16; the tick becomes about
        // 14.2 wide and 10 high, with about 2.9 free on either side. Callers placing it should
        // allow for that margin.
        tick.applyTransform (tick.getTransformToScaleToFit (0.0f, 0.0f, 2.0f * height, height, true, juce::Justification::centred));
        return tick;
    }

    //==============================================================================
    // Buttons: drawing/ButtonDrawing, drawing/RoomOutputButtonDrawing
    juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        return ButtonDrawing::getFont (button, buttonHeight);
    }

    void TeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
    {
        ButtonDrawing::drawBackground (g, *this, button, backgroundColour, highlighted, down);
    }

    void TeskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        // The glyph store outlives this call and is handed over for every text button, so whatever
        // the helper keeps in it is shared between buttons. The hover and pressed flags are not
        // passed on.
        ButtonDrawing::drawText (g, *this, button, buttonTextGlyphs);
    }

    juce::Rectangle<int> TeskLookAndFeel::getButtonTextArea (juce::TextButton& button)
    {
        return ButtonDrawing::getTextArea (*this, button);
    }

    //==============================================================================
    // Labels and text editors: drawing/TextDrawing
    juce::Font TeskLookAndFeel::getLabelFont (juce::Label& label)
    {
        return TextDrawing::getLabelFont (label);
    }

    void TeskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        TextDrawing::drawLabel (g, *this, label);
    }

    void TeskLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // Only editors in alerts get the program's own background. The outline below makes the
        // same test, and the two must agree, or an editor would mix both styles.
        if (! TextDrawing::isAlertEditor (editor))
            return LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);

        TextDrawing::fillAlertEditorBackground (g, width, height, editor);
    }

    void TeskLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        if (! TextDrawing::isAlertEditor (editor))
            return LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);

        TextDrawing::drawAlertEditorOutline (g, width, height, editor);
    }

    //==============================================================================
    // Combo boxes: drawing/ComboBoxDrawing
    juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        return ComboBoxDrawing::getFont (box);
    }

    void TeskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        ComboBoxDrawing::draw (g, *this, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    }

    void TeskLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        // The font comes from getComboBoxFont(), the same callback the framework uses, so the
        // label is placed with the font that the box reports.
        ComboBoxDrawing::positionText (box, label, getComboBoxFont (box));
    }

    void TeskLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
    {
        ComboBoxDrawing::drawTextWhenNothingSelected (g, *this, box, label);
    }

    //==============================================================================
    // Alerts: drawing/AlertDrawing
    juce::Font TeskLookAndFeel::getAlertWindowTitleFont()     { return AlertDrawing::getTitleFont(); }
    juce::Font TeskLookAndFeel::getAlertWindowMessageFont()   { return AlertDrawing::getMessageFont(); }
    juce::Font TeskLookAndFeel::getAlertWindowFont()          { return AlertDrawing::getFont(); }
    int TeskLookAndFeel::getAlertBoxWindowFlags()             { return AlertDrawing::getWindowFlags(); }

    // The text area offered by the framework is ignored; the helper gets the alert itself and the
    // framework's text layout.
    void TeskLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& frameworkLayout)
    {
        AlertDrawing::drawAlertBox (g, *this, alert, frameworkLayout);
    }

    juce::Rectangle<int> TeskLookAndFeel::getAlertTextBox (int width, int height, int top)
    {
        // The button height is asked for here and passed in, so the text box is worked out from
        // the same figure the framework uses to size the alert's buttons.
        return AlertDrawing::getTextBox (width, height, top, getAlertWindowButtonHeight());
    }

    juce::Array<int> TeskLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
    {
        // The framework reads one width per button, by index, so the array must be as long as the
        // button list. Three buttons give three equal entries and no buttons give an empty array.
        // The captions are not measured.
        juce::Array<int> widths;
        widths.insertMultiple (0, alertButtonWidth, buttons.size());
        return widths;
    }

    //==============================================================================
    // Popup menus and the menu bar: drawing/MenuDrawing
    void TeskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        MenuDrawing::drawPopupMenuBackground (g, *this, width, height);
    }

    // The icon and the text colour are pointers that the framework leaves null when an item has
    // none; both go on to the helper unchanged.
    void TeskLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                             const juce::Colour* textColour)
    {
        MenuDrawing::drawPopupMenuItem (g, *this, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                        shortcutKeyText, icon, textColour);
    }

    void TeskLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
    {
        MenuDrawing::drawPopupMenuSectionHeader (g, *this, area, sectionName);
    }

    void TeskLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
    {
        MenuDrawing::drawMenuBarBackground (g, *this);
    }

    void TeskLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                           bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& bar)
    {
        MenuDrawing::drawMenuBarItem (g, *this, width, height, itemText, isMouseOverItem, isMenuOpen, bar);
    }

    //==============================================================================
    // Tabs, groups and scroll bars: drawing/ContainerDrawing
    int TeskLookAndFeel::getTabButtonOverlap (int)                          { return ContainerDrawing::tabButtonOverlap; }
    // Neither the tab's name nor the bar's depth is considered, so all tabs ask for the same
    // width.
    int TeskLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)   { return ContainerDrawing::tabButtonBestWidth; }
    int TeskLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)    { return ContainerDrawing::minimumScrollbarThumbSize; }

    void TeskLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
    {
        ContainerDrawing::drawTabButton (g, *this, button, isMouseOver, isMouseDown);
    }

    void TeskLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                     const juce::Justification&, juce::GroupComponent& group)
    {
        ContainerDrawing::drawGroupOutline (g, width, height, text, group);
    }

    void TeskLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
    {
        ContainerDrawing::drawScrollbar (g, bar, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize,
                                         isMouseOver, isMouseDown);
    }

    //==============================================================================
    // Sliders: drawing/SliderDrawing, their images in the render cache
    int TeskLookAndFeel::getSliderThumbRadius (juce::Slider&)  { return SliderDrawing::thumbRadius; }

    // For rotary sliders the position is a proportion: 0 is the start angle, 1 the end angle and
    // 0.5 halfway between them. The linear callbacks below get pixel positions instead, so the two
    // kinds cannot share arithmetic.
    void TeskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        SliderDrawing::drawRotary (g, *this, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    }

    void TeskLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
    {
        SliderDrawing::drawLinear (g, *this, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    }

    void TeskLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                      float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        SliderDrawing::drawLinearBackground (g, *this, x, y, width, height, sliderPos, style, slider);
    }

    // The slider takes ownership of the returned box and deletes it, which is why a raw pointer is
    // handed out. It asks for a new box when its look and feel changes, so settings made on an old
    // box are lost unless setUpValueBox() makes them again.
    juce::Label* TeskLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        auto* box = new SliderLabelCompMouseEventPassThrough();
        SliderDrawing::setUpValueBox (*box, slider);
        return box;
    }

    // The framework asks for the layout when a slider is resized, which makes this the place to
    // notice a new size. The cache serves all sliders of this look and feel, so one resize also
    // drops the images of the others.
    juce::Slider::SliderLayout TeskLookAndFeel::getSliderLayout (juce::Slider& slider)
    {
        // Any slider's new size may leave images of sizes no slider has any more.
        renderCache->clear();
        return SliderDrawing::getLayout (slider);
    }

    void TeskLookAndFeel::setRenderScale (float scale)
    {
        renderCache->setScale (scale);
    }

    void TeskLookAndFeel::drawUserIcon (juce::Graphics& g, juce::Rectangle<float> area, int variant)
    {
        renderCache->drawUserIcon (g, area, variant);
    }

    // Lets drawing code that holds only the look and feel reach its cache. The reference is good
    // for as long as this object lives.
    TeskLookAndFeel::RenderCache& TeskLookAndFeel::getRenderCache() noexcept
    {
        return *renderCache;
    }

    //==============================================================================
    juce::Slider* TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::getSliderToForwardTo() const
    {
        // The parent is looked up for each event instead of being stored, so the box holds no
        // pointer that could outlive the slider. Without a parent, or with one that is not a
        // slider, the result is null and callers skip forwarding.
        auto* slider = dynamic_cast<juce::Slider*> (getParentComponent());

        // A bar slider already listens to its box: passing events on as well would hand it every press and
        // release twice (and a change-on-release slider would report its change twice).
        if (slider == nullptr || slider->getSliderStyle() == juce::Slider::LinearBar
            || slider->getSliderStyle() == juce::Slider::LinearBarVertical)
            return nullptr;

        return slider;
    }

    // Uses the plain parent and not getSliderToForwardTo(), so bar sliders are redrawn as well
    // although they get no forwarded events.
    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::repaintSlider()
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    // The slider gets each event in its own coordinates: a rotary drag measures from its centre.
    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseEnter (const juce::MouseEvent& e)
    {
        if (auto* slider = getSliderToForwardTo())
            slider->mouseEnter (e.getEventRelativeTo (slider));

        repaintSlider();
    }

    // Leaving the box is not passed on to the slider; the parent is only redrawn, so that anything
    // painted for the hover state is brought up to date.
    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseExit (const juce::MouseEvent&)
    {
        repaintSlider();
    }

    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseDown (const juce::MouseEvent& e)
    {
        // The slider notes the start of a drag on the press, so the press must reach it before any
        // drag or release. With the box at (10, 60) inside the slider, a press at (5, 4) in the
        // box arrives as (15, 64).
        if (auto* slider = getSliderToForwardTo())
            slider->mouseDown (e.getEventRelativeTo (slider));
    }

    // The framework keeps sending drags to the component where the press began, even once the
    // pointer has left it, so the slider depends on this forwarding for the whole gesture.
    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseDrag (const juce::MouseEvent& e)
    {
        if (auto* slider = getSliderToForwardTo())
            slider->mouseDrag (e.getEventRelativeTo (slider));
    }

    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseUp (const juce::MouseEvent& e)
    {
        // The label's own handling opens the text editor when single-click editing is on. It gets
        // the untranslated event because it checks the position against the label's bounds.
        juce::Label::mouseUp (e);

        if (auto* slider = getSliderToForwardTo())
            slider->mouseUp (e.getEventRelativeTo (slider));

        repaintSlider();
    }

    void TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::mouseWheelMove (const juce::MouseEvent& e,
                                                                                const juce::MouseWheelDetails& wheel)
    {
        // This override replaces the default, which hands the wheel to the parent, so the
        // forwarding has to be done here; with a null slider nothing is sent on.
        if (auto* slider = getSliderToForwardTo())
            slider->mouseWheelMove (e.getEventRelativeTo (slider), wheel);
    }

    // The ignored role keeps the box out of what screen readers list, so they meet the slider
    // alone and not a second element for the same value.
    std::unique_ptr<juce::AccessibilityHandler> TeskLookAndFeel::SliderLabelCompMouseEventPassThrough::createAccessibilityHandler()
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
    }
}
