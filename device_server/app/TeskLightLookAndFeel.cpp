#include "device_server/app/TeskLightLookAndFeel.h"

TeskLightLookAndFeel::TeskLightLookAndFeel()
{
    setColours (getPalette());
}

const std::vector<shared::ui::TeskLookAndFeel::PaletteEntry>& TeskLightLookAndFeel::getPalette()
{
    static const std::vector<PaletteEntry> palette {
        { juce::ResizableWindow::backgroundColourId, 0xffd5d5d5 },
        { juce::TextButton::buttonColourId, 0xffd5d5d5 },
        { juce::TextButton::buttonOnColourId, 0xffffffff },
        { juce::TextButton::textColourOffId, 0xff4d4d4c },
        { juce::TextButton::textColourOnId, 0xff4d4d4c },
        { juce::Label::textColourId, 0xff1d1d18 },
        { juce::GroupComponent::textColourId, 0xff575756 },
        { juce::Slider::backgroundColourId, 0xffeaeaea },
        { juce::Slider::thumbColourId, 0xffffffff },
        { juce::Slider::trackColourId, 0xff555555 },
        { juce::Slider::rotarySliderFillColourId, 0xffffffff },
        { juce::Slider::textBoxTextColourId, 0xff000000 },
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::textColourId, 0xff555555 },
        { juce::PopupMenu::headerTextColourId, 0xff555555 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffd3d3d3 },
        { juce::PopupMenu::highlightedTextColourId, 0xff555555 },
        { juce::ComboBox::textColourId, 0xff000000 },
        { juce::ComboBox::backgroundColourId, 0xffd5d5d5 },
        { juce::ComboBox::outlineColourId, 0xffbfbfbf },
        { juce::ScrollBar::backgroundColourId, 0xff141414 },
        { juce::ScrollBar::thumbColourId, 0xff3c3c3b },
        { juce::AlertWindow::backgroundColourId, 0xfff2f2f2 },
        { juce::AlertWindow::textColourId, 0xff0c0c0c },
        { juce::TextEditor::backgroundColourId, 0xfff2f2f2 },
        { juce::TextEditor::textColourId, 0xff0c0c0c },
        { juce::TextEditor::outlineColourId, 0xff0c0c0c },
        { juce::TextEditor::focusedOutlineColourId, 0x660c0c0c },  // the outline colour at alpha 0.4
        { juce::TabbedButtonBar::tabOutlineColourId, 0xffbfbfbf },
        { outlineColourId, 0xffd5d5d5 },
        { secondaryTextColourId, 0xff575756 },
        { eqCurveBackgroundColourId, 0xfff6f6f6 },
        { eqBandNumberColourId, 0xff1d1d1b },
        { eqSelectedBandNumberColourId, 0xfff2f2f2 },
        { panelBackgroundColourId, 0xffeaeaea },
        { popupMenuBorderColourId, 0xff6a6a6a },
        { extendedMeterBackgroundColourId, 0xffd5d5d5 },
        { extendedMeterUnlitColourId, 0xff757575 },
        { extendedMeterValueBackgroundColourId, 0xffededed },
        { extendedMeterNameTextColourId, 0xff757575 },
        { 0x200000f, 0xffededed },
        { currentProfileTextColourId, 0xff575756 },
        { otherProfileTextColourId, 0xff757575 },
        { profileWarningTextColourId, 0xffc20000 },
        { speakerGroupOffColourId, 0xffededed },
        { speakerGroupOnColourId, 0xff3c3c3b },
        { speakerGroupOnTextColourId, 0xffffffff },
    };

    return palette;
}
