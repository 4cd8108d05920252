/*
 * Supplies the fonts, window flags and painting of alert windows. Painting fills the background,
 * picks the text layout by the alert's type, and draws it in a box whose top depends on that same
 * type.
 */
#include "shared/gui/drawing/AlertDrawing.h"

#include "shared/gui/TavraAlertWindow.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    juce::Font AlertDrawing::getTitleFont()     { return FontStyles::withStyle (38.0f, FontStyles::semiBold).withExtraKerningFactor (0.1f); }
    juce::Font AlertDrawing::getMessageFont()   { return FontStyles::withStyle (16.0f, FontStyles::regular); }
    juce::Font AlertDrawing::getFont()          { return FontStyles::withStyle (16.0f, FontStyles::regular); }

    int AlertDrawing::getWindowFlags()
    {
        return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
             | juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasCloseButton
             | juce::ComponentPeer::windowHasDropShadow;
    }

    void AlertDrawing::drawAlertBox (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::AlertWindow& alert,
                                     juce::TextLayout& frameworkLayout)
    {
        // The background comes from the look-and-feel but the text colour from the alert, so an
        // alert can override its own text colour alone.
        g.fillAll (lookAndFeel.findColour (juce::AlertWindow::backgroundColourId));
        g.setColour (alert.findColour (juce::AlertWindow::textColourId));

        auto* tavraAlert = dynamic_cast<TavraAlertWindow*> (&alert);
        const auto layout = tavraAlert != nullptr ? tavraAlert->getTextLayout() : frameworkLayout;

        layout.draw (g, getTextBox (alert.getWidth(), alert.getHeight(), getTextTop (alert),
                                    lookAndFeel.getAlertWindowButtonHeight()).toFloat());
    }

    juce::Rectangle<int> AlertDrawing::getTextBox (int width, int height, int top, int buttonHeight)
    {
        // A 400 by 200 alert with top 20 and 30 px buttons gives a box 398 wide and 148 high,
        // ending at y 168.
        return { 1, top, juce::jmax (0, width - 2), juce::jmax (0, height - 2) - buttonHeight - 20 };
    }

    int AlertDrawing::getTextTop (const juce::AlertWindow& alert)
    {
        // Must test for the same type as drawAlertBox, which pairs this top with the layout it
        // picks.
        return dynamic_cast<const TavraAlertWindow*> (&alert) != nullptr ? TavraAlertWindow::textTop : 20;
    }
}
