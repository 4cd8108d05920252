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
                { juce::Slider::thumbColourId,                       0xff000000 }, // the knobs' pointer: 0xffc5c5c5 vanished on their discs and arcs
                { juce::Slider::trackColourId,                       0xff555555 },
                { juce::Slider::rotarySliderFillColourId,            0xff3c3c3b }, // the value arc: white was lost on the light panels
                { juce::Slider::textBoxTextColourId,                 0xff262626 }, // the knobs' values are drawn light: 0xff575756 read too thin
                { juce::PopupMenu::backgroundColourId,               0xffffffff },
                { juce::PopupMenu::textColourId,                     0xff555555 },
                { juce::PopupMenu::headerTextColourId,               0xff555555 },
                { juce::PopupMenu::highlightedBackgroundColourId,    0xffd3d3d3 },
                { juce::PopupMenu::highlightedTextColourId,          0xff555555 },
                { juce::ComboBox::textColourId,                      0xff000000 },
                { juce::ComboBox::backgroundColourId,                0xffdadada },
                { juce::ComboBox::outlineColourId,                   0xffbfbfbf },
                { juce::ComboBox::buttonColourId,                    0xff575756 }, // the arrow: the framework's grey was lost on the light panels
                { juce::ScrollBar::backgroundColourId,               0xffc5c5c5 },
                { juce::ScrollBar::thumbColourId,                    0xff5e5e5e }, // 0xff757575 stood out too little from its track
                { juce::AlertWindow::backgroundColourId,             0xfff2f2f2 },
                { juce::AlertWindow::textColourId,                   0xff0c0c0c },
                { juce::TextEditor::backgroundColourId,              0xfff2f2f2 },
                { juce::TextEditor::textColourId,                    0xff0c0c0c },
                { juce::TextEditor::outlineColourId,                 0xff0c0c0c },
                { juce::TextEditor::focusedOutlineColourId,          0xff515151 }, // the outline colour made brighter by 0.4
                { juce::TabbedComponent::backgroundColourId,         0xffdadada },
                { juce::TabbedButtonBar::tabOutlineColourId,         0xffbfbfbf },
                { outlineColourId,                                   0xffbfbfbf },
                { compactMeterBackgroundColourId,                    0xffeaeaea }, // the meter bridge is light too, not black
                { secondaryTextColourId,                             0xff575756 },
                { eqCurveBackgroundColourId,                         0xfff6f6f6 },
                { eqBandNumberColourId,                              0xff575756 },
                { eqSelectedBandNumberColourId,                      0xfff2f2f2 },
                { panelBackgroundColourId,                           0xffeaeaea },
                { popupMenuBorderColourId,                           0xff6a6a6a },
                { extendedMeterBackgroundColourId,                   0xffdadada },
                { extendedMeterUnlitColourId,                        0xfff7f7f7 }, // lit dark on an unlit light bar, as the dark scheme reads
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
                { mainMixColourId,                                   0xff3c3c3b }, // the strips' band and shade: dark on light, as light on dark
                { cueMixAColourId,                                   0xff00855f }, // the cue colours a shade darker, to stand out on light
                { cueMixBColourId,                                   0xff6a4fe8 },
                { mixerMeterValueBackgroundColourId,                 0xffededed }, // light, as the metering window's: the numbers take the bars' colours
                { faderTrackAboveColourId,                           0xfff7f7f7 }, // the level dark below a light track, as the meters
                { faderTrackBelowColourId,                           0xff3c3c3b },
                { mixNameTextColourId,                               0xff757575 },
                { meterHistoryBackgroundColourId,                    0xffcbcbcb },
                { mixHeaderBackgroundColourId,                       0xffececec },
                { meterHistoryTopColourId,                           0xffc20000 }, // red and dark gold: the dark scheme's yellow vanished on light
                { meterHistoryBottomColourId,                        0xff8a6400 },
                { faderThumbColourId,                                0xffc5c5c5 },
                { knobCaptionColourId,                               0xff262626 },
                { whiteTickKnobCaptionColourId,                      0xff262626 },
                { whiteTickKnobValueColourId,                        0xff262626 },
                { faderScaleTextColourId,                            0xff303030 }, // small numbers: chosen at 9:1
                { meterLowerZoneColourId,                            0xff3c3c3b },
                { compactMeterUnlitColourId,                         0xfffafafa },
                { compactMeterNameTextColourId,                      0xff3c3c3b },
                { gradientArcInnerColourId,                          0xff2e8a66 }, // the dark scheme's 0xff7dc0a1 is too pale on light
                { gradientArcOuterColourId,                          0xff215fb6 },
                { engagedSwitchColourId,                             0xffa65200 },
                { engagedSwitchTextColourId,                         0xffffffff },
                { knobTickColourId,                                  0xff555555 },
                { whiteTickKnobTickColourId,                         0xff575756 }, // white vanished on the light window
                { extendedMeterLineColourId,                         0xff555555 },
                { eqZeroLineColourId,                                0xff1d1d1b }, // the line covers two rows at half: the dark scheme's 0xfff2f2f2 vanished on light
                { iconOffColourId,                                   0xff3c3c3b }, // the text's 0xff575756 read too thin in the icons' strokes
                { roomOutputSoloRingColourId,                        0xff575756 }, // the on dot's white vanished as a ring on the window
                { radioRingColourId,                                 0xff575756 }, // the combo box outline's 0xffbfbfbf vanished as a ring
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
