/*
 * Holds the dark scheme's colour table and joins it to the palette that both schemes share. The
 * constructor hands the joined palette to the base class, which sets the colours; nothing here
 * draws. The scheme's own table, the common one and the joined result are each built on first use
 * and then kept until the program ends, so later objects of this class read the same data. The
 * light scheme is put together in the same way, so a colour id new to this table also needs a
 * value in the light table or in the common palette.
 */
#include "shared/gui/TeskDarkLookAndFeel.h"

#include "shared/gui/colours/ColourIds.h"

namespace shared::ui
{
    namespace
    {
        /** The dark scheme's colours over the common ones. */
        const Palette& getDarkEntries()
        {
            // Values are written 0xAARRGGBB, and every entry in this table has alpha ff, so each
            // colour is opaque. The focused outline of the text editors is worked out from the
            // plain outline but stored as a literal: 0xf2 is 242, 242 / 1.4 is about 172.9, and
            // cut to 172 that is 0xac, giving 0xffacacac. Changing the outline colour does not
            // move it, so the sum has to be done again by hand.
            static const Palette entries {
                { juce::ResizableWindow::backgroundColourId,         0xff262626 },
                { juce::TextButton::buttonColourId,                  0xff262626 },
                { juce::TextButton::buttonOnColourId,                0xfff2f2f2 },
                { juce::TextButton::textColourOffId,                 0xfff2f2f2 },
                { juce::TextButton::textColourOnId,                  0xff141414 },
                { onTextOverWindowColourId,                          0xffffffff },
                { juce::Label::textColourId,                         0xffdadada },
                { juce::GroupComponent::textColourId,                0xff9a9a9a },
                { juce::Slider::backgroundColourId,                  0xff0e0e0e },
                { juce::Slider::thumbColourId,                       0xffffffff },
                { juce::Slider::trackColourId,                       0xff555555 },
                { juce::Slider::rotarySliderFillColourId,            0xffffffff },
                { juce::Slider::textBoxTextColourId,                 0xffffffff },
                { juce::PopupMenu::backgroundColourId,               0xff141414 },
                { juce::PopupMenu::textColourId,                     0xffaaaaaa },
                { juce::PopupMenu::headerTextColourId,               0xff8a8a8a },
                { juce::PopupMenu::highlightedBackgroundColourId,    0xffeaeaea },
                { juce::PopupMenu::highlightedTextColourId,          0xff000000 },
                { juce::ComboBox::textColourId,                      0xffffffff },
                { juce::ComboBox::backgroundColourId,                0xff141414 },
                { juce::ComboBox::outlineColourId,                   0xff757575 },
                { juce::ComboBox::buttonColourId,                    0xff8e989b }, // the arrow, in the framework's grey
                { juce::ScrollBar::backgroundColourId,               0xff141414 },
                { juce::ScrollBar::thumbColourId,                    0xff8a8a8a }, // 0xff3c3c3b hid the thumb on its track
                { juce::AlertWindow::backgroundColourId,             0xff0c0c0c },
                { juce::AlertWindow::textColourId,                   0xffffffff },
                { juce::TextEditor::backgroundColourId,              0xff0c0c0c },
                { juce::TextEditor::textColourId,                    0xfff2f2f2 },
                { juce::TextEditor::outlineColourId,                 0xfff2f2f2 },
                { juce::TextEditor::focusedOutlineColourId,          0xffacacac }, // the outline colour made darker by 0.4
                { juce::TabbedComponent::backgroundColourId,         0xff262626 },
                { juce::TabbedButtonBar::tabOutlineColourId,         0xff141414 },
                { outlineColourId,                                   0xff141414 },
                { compactMeterBackgroundColourId,                    0xff141414 },
                { secondaryTextColourId,                             0xff757575 },
                { eqCurveBackgroundColourId,                         0xff262626 },
                { eqBandNumberColourId,                              0xfff2f2f2 },
                { eqSelectedBandNumberColourId,                      0xfff2f2f2 },
                { panelBackgroundColourId,                           0xff1b1b19 },
                { popupMenuBorderColourId,                           0xffc7c7c7 },
                { extendedMeterBackgroundColourId,                   0xff141414 },
                { extendedMeterUnlitColourId,                        0xff000000 },
                { extendedMeterValueBackgroundColourId,              0xff0c0c0c },
                { extendedMeterNameTextColourId,                     0xffffffff },
                { currentProfileTextColourId,                        0xffffffff },
                { otherProfileTextColourId,                          0xff9a9a9a },
                { profileHeaderIconColourId,                         0xffb0b0b0 },
                { profileWarningTextColourId,                        0xffc20000 },
                { speakerGroupOffColourId,                           0xff3c3c3b },
                { speakerGroupOnColourId,                            0xffffffff },
                { speakerGroupOnTextColourId,                        0xff262626 },
                { eqGridColourId,                                    0xff1a1a1a },
                { headerBandColourId,                                0xff262626 },
                { mixerBackgroundColourId,                           0xff262626 },
                { stereoLinkColourId,                                0xff141414 },
                { mixerLineColourId,                                 0xff141414 },
                { mainMixColourId,                                   0xfff2f2f2 },
                { cueMixAColourId,                                   0xff00a177 },
                { cueMixBColourId,                                   0xff7c63f7 },
                { mixerMeterValueBackgroundColourId,                 0xff000000 },
                { faderTrackAboveColourId,                           0xff000000 },
                { faderTrackBelowColourId,                           0xfff2f2f2 },
                { mixNameTextColourId,                               0xfff1f1f1 },
                { meterHistoryBackgroundColourId,                    0xff141414 },
                { mixHeaderBackgroundColourId,                       0xff1d1d1b },
                { meterHistoryTopColourId,                           0xffff0000 },
                { meterHistoryBottomColourId,                        0xfffafa00 },
                { faderThumbColourId,                                0xffa5a5a5 },
                { knobCaptionColourId,                               0xffa8a8a8 },
                { whiteTickKnobCaptionColourId,                      0xffffffff },
                { whiteTickKnobValueColourId,                        0xffffffff },
                { faderScaleTextColourId,                            0xffc8c8c8 }, // small numbers: chosen at 9:1
                { meterOverZoneColourId,                             0xffe53935 }, // 0xffc20000 was lost on the unlit bars
                { compactMeterUnlitColourId,                         0xff000000 },
                { compactMeterNameTextColourId,                      0xffffffff },
                { gradientArcInnerColourId,                          0xff7dc0a1 },
                { gradientArcOuterColourId,                          0xff3a7bd5 }, // 0xff215fb6 was lost on the dark discs
                { engagedSwitchColourId,                             0xffc07400 }, // apart from the white tab beside it too
                { engagedSwitchTextColourId,                         0xff000000 },
                { knobTickColourId,                                  0xff8a8a8a }, // 0xff555555 (the track) was lost on the window
                { whiteTickKnobTickColourId,                         0xffffffff },
                { extendedMeterLineColourId,                         0xff6e6e6e }, // 0xff555555 was lost on the meter
                { eqZeroLineColourId,                                0xfff2f2f2 },
                { iconOffColourId,                                   0xfff2f2f2 },
                { roomOutputSoloRingColourId,                        0xfff2f2f2 },
                { radioRingColourId,                                 0xff9a9a9a }, // the combo box outline's 0xff757575 read too thin as a ring
            };

            // The table is a local static, so the reference stays valid after the function
            // returns, and C++ guarantees that it is built once even if two threads ask at the
            // same time. The merge in getPalette() reads it a single time, so changing the table
            // while the program runs would not reach the joined palette.
            return entries;
        }
    }

    // The argument is evaluated before the base class exists. That is allowed because getPalette()
    // is static and touches no member of the object; a version that used instance data would read
    // an object not yet built. Each new instance starts from the same shared palette.
    TeskDarkLookAndFeel::TeskDarkLookAndFeel()
        : TeskLookAndFeel (getPalette())
    {
    }

    // Static, so the scheme's colours can be read without creating a look and feel. The result is
    // a reference to one shared, constant object: callers can keep it, but they have to copy it
    // before altering anything.
    const Palette& TeskDarkLookAndFeel::getPalette()
    {
        // The common palette goes first and the scheme's entries second, since the second set wins
        // where both name an id. For meterOverZoneColourId the common 0xffc20000 gives way to
        // 0xffe53935 here. The dark table does not list meterLowerZoneColourId, so that one keeps
        // the common 0xfff2f2f2. An id found in neither table stays at the framework's own colour.
        // Swapping the arguments would undo the scheme's choice for every id the two share.
        static const auto palette = withOverrides (getCommonPalette(), getDarkEntries());
        return palette;
    }
}
