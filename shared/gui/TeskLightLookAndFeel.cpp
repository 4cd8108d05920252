#include "shared/gui/TeskLightLookAndFeel.h"

#include "shared/gui/colours/ColourIds.h"

namespace shared::ui
{
    namespace
    {
        /** The light scheme's colours over the common ones. */
        const Palette& getLightEntries()
        {
            static const Palette entries {
                { juce::ResizableWindow::backgroundColourId,         0xffdadada },
                { juce::TextButton::buttonColourId,                  0xffdadada },
                { juce::TextButton::buttonOnColourId,                0xffffffff },
                { juce::TextButton::textColourOffId,                 0xff575756 },
                { juce::TextButton::textColourOnId,                  0xff262626 },
                { onTextOverWindowColourId,                          0xff262626 },
                { juce::Label::textColourId,                         0xff1d1d18 },
                { juce::GroupComponent::textColourId,                0xff575756 },
                { juce::Slider::backgroundColourId,                  0xffeaeaea },
                { juce::Slider::thumbColourId,                       0xffc5c5c5 },
                { juce::Slider::trackColourId,                       0xff555555 },
                { juce::Slider::rotarySliderFillColourId,            0xffffffff },
                { juce::Slider::textBoxTextColourId,                 0xff575756 },
                { juce::PopupMenu::backgroundColourId,               0xffffffff },
                { juce::PopupMenu::textColourId,                     0xff555555 },
                { juce::PopupMenu::headerTextColourId,               0xff555555 },
                { juce::PopupMenu::highlightedBackgroundColourId,    0xffd3d3d3 },
                { juce::PopupMenu::highlightedTextColourId,          0xff555555 },
                { juce::ComboBox::textColourId,                      0xff000000 },
                { juce::ComboBox::backgroundColourId,                0xffdadada },
                { juce::ComboBox::outlineColourId,                   0xffbfbfbf },
                { juce::ScrollBar::backgroundColourId,               0xffc5c5c5 },
                { juce::ScrollBar::thumbColourId,                    0xff757575 },
                { juce::AlertWindow::backgroundColourId,             0xfff2f2f2 },
                { juce::AlertWindow::textColourId,                   0xff0c0c0c },
                { juce::TextEditor::backgroundColourId,              0xfff2f2f2 },
                { juce::TextEditor::textColourId,                    0xff0c0c0c },
                { juce::TextEditor::outlineColourId,                 0xff0c0c0c },
                { juce::TextEditor::focusedOutlineColourId,          0xff515151 }, // the outline colour made brighter by 0.4
                { juce::TabbedComponent::backgroundColourId,         0xffdadada },
                { juce::TabbedButtonBar::tabOutlineColourId,         0xffbfbfbf },
                { outlineColourId,                                   0xffbfbfbf },
                { compactMeterBackgroundColourId,                    0xff1a1b1e },
                { secondaryTextColourId,                             0xff575756 },
                { eqCurveBackgroundColourId,                         0xfff6f6f6 },
                { eqBandNumberColourId,                              0xff575756 },
                { eqSelectedBandNumberColourId,                      0xfff2f2f2 },
                { panelBackgroundColourId,                           0xffeaeaea },
                { popupMenuBorderColourId,                           0xff6a6a6a },
                { extendedMeterBackgroundColourId,                   0xffdadada },
                { extendedMeterUnlitColourId,                        0xff757575 },
                { extendedMeterValueBackgroundColourId,              0xffededed },
                { extendedMeterNameTextColourId,                     0xff757575 },
                { currentProfileTextColourId,                        0xff3c3c3b },
                { otherProfileTextColourId,                          0xff525252 },
                { profileHeaderIconColourId,                         0xff4a4a4a },
                { profileWarningTextColourId,                        0xffc20000 },
                { speakerGroupOffColourId,                           0xffededed },
                { speakerGroupOnColourId,                            0xff3c3c3b },
                { speakerGroupOnTextColourId,                        0xffffffff },
                { eqGridColourId,                                    0xffcacaca },
                { headerBandColourId,                                0xffeaeaea },
                { mixerBackgroundColourId,                           0xffdadada },
                { stereoLinkColourId,                                0xffc5c5c5 },
                { mixerLineColourId,                                 0xffbfbfbf },
                { mainMixColourId,                                   0xfff2f2f2 },
                { cueMixAColourId,                                   0xff00a177 },
                { cueMixBColourId,                                   0xff7c63f7 },
                { mixerMeterValueBackgroundColourId,                 0xff757575 },
                { faderTrackAboveColourId,                           0xff757575 },
                { faderTrackBelowColourId,                           0xfff2f2f2 },
                { mixNameTextColourId,                               0xff757575 },
                { meterHistoryBackgroundColourId,                    0xffcbcbcb },
                { mixHeaderBackgroundColourId,                       0xffececec },
                { meterHistoryTopColourId,                           0xffff0000 },
                { meterHistoryBottomColourId,                        0xfffafa00 },
                { faderThumbColourId,                                0xffc5c5c5 },
                { knobCaptionColourId,                               0xff3a3a3a },
                { whiteTickKnobCaptionColourId,                      0xff3a3a3a },
                { whiteTickKnobValueColourId,                        0xff5b5b5b },
                { faderScaleTextColourId,                            0xff5e5e5e },
            };

            return entries;
        }
    }

    TeskLightLookAndFeel::TeskLightLookAndFeel()
        : TeskLookAndFeel (getPalette())
    {
    }

    const Palette& TeskLightLookAndFeel::getPalette()
    {
        static const auto palette = withOverrides (getCommonPalette(), getLightEntries());
        return palette;
    }
}
