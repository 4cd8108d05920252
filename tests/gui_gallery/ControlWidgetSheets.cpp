/*
 * Builds gallery sheets that show the control program's widgets in chosen values, styles and
 * states, most of them bound to parameters of a fixture device's tree. A sheet function makes a
 * FixtureSheet, asks it for the tree nodes that hold a parameter, writes the value to show into a
 * node, then adds a styled widget and attaches it to that node. The sheet takes over the widgets,
 * so later steps work through the references that adding returns. Where widgets must show
 * different values, a running index gives each its own node, since widgets on one node share its
 * value. The finished sheet passes to the caller as a GallerySheet.
 */
#include "ControlWidgetSheets.h"

#include "BasicControlSheets.h"
#include "FixtureSheet.h"

#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/GroupComponentWithContent.h"
#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterComboBox.h"
#include "control_app/widgets/ParameterComboBoxAttachment.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "control_app/widgets/ParameterLabel.h"
#include "control_app/widgets/ParameterLabelAttachment.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterSliderAttachment.h"
#include "control_app/widgets/ParameterTextButton.h"
#include "control_app/widgets/ParameterTextEditor.h"
#include "control_app/widgets/ParameterTextEditorAttachment.h"
#include "shared/gui/ComponentProperties.h"

namespace tavra::test::gallery
{
    namespace
    {
        using shared::ui::ButtonStyle;
        using shared::ui::ComboBoxStyle;
        using shared::ui::KnobArcMode;
        using shared::ui::KnobStyle;
        using shared::ui::LabelStyle;

        // Icons as the panels' artwork is made: one colour, recoloured by the buttons.
        const char* const monoIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                                     R"(<circle cx="12" cy="12" r="10" fill="none" stroke="#ffffff" stroke-width="2"/>)"
                                     R"(<circle cx="12" cy="12" r="4" fill="#ffffff"/></svg>)";

        // Two colours, the off colours given at construction.
        const char* const speakerIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                                        R"(<path d="M3 9h4l5-5v16l-5-5H3z" fill="#808080"/>)"
                                        R"(<path d="M15 8a5 5 0 0 1 0 8M17 5a9 9 0 0 1 0 14" fill="none" stroke="#c0c0c0" stroke-width="2"/></svg>)";

        // These are the opaque forms of the fill and stroke colours written in speakerIcon
        // (#808080 and #c0c0c0), so a change of the artwork's colours has to be made here too.
        const juce::Colour iconOffFirst { 0xff808080 }, iconOffSecond { 0xffc0c0c0 };

        /** A knob bound to the holder's parameter at the value. */
        ParameterSlider& addKnob (FixtureSheet& sheet, const juce::ValueTree& holder, const juce::String& parameter,
                                  const juce::var& value, KnobStyle style, KnobArcMode mode, int size = 100)
        {
            // The value is written before the attachment is made, so the knob is bound to a
            // parameter that already holds what the sheet should show.
            FixtureSheet::setValue (holder, parameter, value);

            auto knob = std::make_unique<ParameterSlider>();
            // Style and arc mode come before the look-and-feel change sent below; a value box made
            // earlier would not have this style to take its colours and font from.
            shared::ui::setStyle (*knob, style);
            shared::ui::setArcMode (*knob, mode);
            knob->setAbbreviateThousands (true);
            // The value box takes its colours and font from the style when it is made.
            knob->sendLookAndFeelChange();

            // The move leaves knob null, so the attachment and the caller use the reference that
            // add returns.
            auto& placed = sheet.add (std::move (knob), size, size);
            sheet.attach<ParameterSliderAttachment> (placed, holder, parameter);
            return placed;
        }

        /** The two-colour icon recoloured as a panel does, in colours of the scheme that stand out on the
            sheet, and again whenever the scheme changes.
        */
        class SchemeColouredSpeaker : public ExtendedDrawableButton
        {
        public:
            // The artwork's own colours are passed for both the off and the on state; they are
            // placeholders until recolour runs in the body.
            explicit SchemeColouredSpeaker (bool on)
                : ExtendedDrawableButton ("SPEAKER", juce::DrawableButton::ImageFitted, speakerIcon,
                                          iconOffFirst, iconOffSecond, iconOffFirst, iconOffSecond)
            {
                // The button has no parent yet, so the colours found here are those of the default
                // look and feel. lookAndFeelChanged fetches them again later.
                recolour();
                setToggleState (on, juce::dontSendNotification);
            }

            void lookAndFeelChanged() override
            {
                // The base class handles the change first, so that the colours set by recolour are
                // the last ones applied.
                ExtendedDrawableButton::lookAndFeelChanged();
                recolour();
            }

        private:
            void recolour()
            {
                // The on colour is a Label's, which a button can still look up: findColour falls
                // back to the look and feel for an id the component has not set itself.
                const auto off = findColour (juce::TextButton::textColourOffId), on = findColour (juce::Label::textColourId);
                // Both parts of the icon get the same colour within a state, so the speaker shows
                // one colour when off and another when on.
                setColours (off, off, on, on);
            }
        };

        // Returns the button styled but neither placed nor bound; the caller gives it a size and a
        // parameter.
        std::unique_ptr<ParameterTextButton> textButton (const juce::String& name, ButtonStyle style)
        {
            auto button = std::make_unique<ParameterTextButton> (name);
            shared::ui::setStyle (*button, style);
            return button;
        }
    }

    std::unique_ptr<GallerySheet> knobsSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        // The nodes are looked up by "F" but also used for "G" and "Q", so a band must hold all
        // three. Three styles of seven knobs take 21 bands.
        const auto bands = sheet->holdersOf ("F");
        int band = 0;

        // The band index runs on across the styles: plain takes bands 0 to 6, whiteTicks 7 to 13
        // and gradientArc 14 to 20.
        for (const auto style : { KnobStyle::plain, KnobStyle::whiteTicks, KnobStyle::gradientArc })
        {
            for (const auto frequency : { 20, 1000, 20000 })
                addKnob (*sheet, bands[band++], "F", frequency, style, KnobArcMode::fromStart);

            // One gain lies below zero and one above, so the arc from the top is seen running to
            // either side.
            for (const auto gain : { -6.0, 7.5 })
                addKnob (*sheet, bands[band++], "G", gain, style, KnobArcMode::fromTop);

            for (const auto q : { 2.0, 9.0 })
                addKnob (*sheet, bands[band++], "Q", q, style, KnobArcMode::narrowing);

            sheet->newRow();
        }

        return sheet;
    }

    std::unique_ptr<GallerySheet> knobStatesSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        // Eight bands are used: 0 to 2 for the knobs that cannot be edited, 3 for the one without
        // captions and 4 to 7 for the sizes.
        const auto bands = sheet->holdersOf ("Q");
        int band = 0;

        for (const auto style : { KnobStyle::plain, KnobStyle::whiteTicks, KnobStyle::gradientArc })
        {
            // The knob is disabled through the tree, not by a call on the component, and before
            // addKnob binds it. The index moves on in the next line, so both lines mean the same
            // band.
            FixtureSheet::setNotEditable (bands[band], "Q");
            addKnob (*sheet, bands[band++], "Q", 6.0, style, KnobArcMode::fromStart);
        }

        // Headphone outputs turn their volume through the taper.
        juce::Array<juce::ValueTree> headphones;

        // The default of -1 passes over holders that have no outputType.
        for (const auto& holder : sheet->holdersOf ("Vol"))
            if ((int) holder.getProperty ("outputType", -1) == 1)
                headphones.add (holder);

        // Two headphone outputs are needed. With fewer, juce::Array returns an invalid tree for
        // the missing index instead of stopping here.
        addKnob (*sheet, headphones[0], "Vol", -50.0, KnobStyle::gradientArc, KnobArcMode::fromStart);
        addKnob (*sheet, headphones[1], "Vol", 0.0, KnobStyle::gradientArc, KnobArcMode::fromStart);

        sheet->newRow();

        // The captions are taken away through the returned reference, once the knob is already
        // placed and bound.
        auto& bare = addKnob (*sheet, bands[band++], "Q", 4.0, KnobStyle::plain, KnobArcMode::fromStart);
        bare.setRangeLabels ({}, {});
        bare.setUnitsLabelVisible (false);

        // The size is the outer loop, so the two styles stand side by side at 60 and then at 160.
        for (const auto size : { 60, 160 })
            for (const auto style : { KnobStyle::plain, KnobStyle::gradientArc })
                addKnob (*sheet, bands[band++], "Q", 3.0, style, KnobArcMode::fromStart, size);

        return sheet;
    }

    std::unique_ptr<GallerySheet> fadersSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        // The mixer's channels, which come in pairs: their volumes are faders.
        juce::Array<juce::ValueTree> channels;

        // A holder without a parent is passed over: getParent then gives an invalid tree, which
        // has no type. Six channels are needed, one for each fader below.
        for (const auto& holder : sheet->holdersOf ("Vol"))
            if (holder.getParent().hasType ("Pair"))
                channels.add (holder);

        int channel = 0;

        // Naming the type lets the braced list below be looped over directly and its members be
        // unpacked by name.
        struct Fader { double value; int height; bool editable; };

        for (const auto& [value, height, editable] : { Fader { -127.0, 300, true }, Fader { -30.0, 300, true }, Fader { 0.0, 300, true },
                                                       Fader { 6.0, 300, true }, Fader { -10.0, 250, true }, Fader { -20.0, 300, false } })
        {
            const auto holder = channels[channel++];
            FixtureSheet::setValue (holder, "Vol", value);

            if (! editable)
                FixtureSheet::setNotEditable (holder, "Vol");

            // The sheet places one component at a time, so a fader and its label are put in a
            // plain parent and added as one item.
            auto column = std::make_unique<juce::Component>();
            auto fader = std::make_unique<ParameterSlider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
            auto label = std::make_unique<ParameterLabel> (false);
            shared::ui::setStyle (*label, LabelStyle::caption);
            label->setJustificationType (juce::Justification::centred);
            // The plain parent has no layout of its own, so the bounds are fixed here. For a
            // height of 300 the label starts at 304 and ends at 328, which is the height + 28
            // given to the column below.
            fader->setBounds (0, 0, 100, height);
            label->setBounds (0, height + 4, 100, 24);
            // Adding a child by reference does not pass ownership; the sheet keeps both children
            // alive through the keep calls.
            column->addAndMakeVisible (*fader);
            column->addAndMakeVisible (*label);
            // Fader and label are attached to the same "Vol", so the label gives the value of the
            // fader above it. Both must be attached before the moves below, which leave the
            // pointers null.
            sheet->attach<ParameterSliderAttachment> (*fader, holder, "Vol");
            sheet->attach<ParameterLabelAttachment> (*label, holder, "Vol");
            sheet->keep (std::move (fader));
            sheet->keep (std::move (label));
            sheet->add (std::move (column), 100, height + 28);
        }

        return sheet;
    }

    std::unique_ptr<GallerySheet> parameterButtonsSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        // One output is used per bound button: 0 to 7 for the styles when off, 8 to 15 when on,
        // and 16 to 20 for the icon buttons, 21 in all.
        const auto outputs = sheet->holdersOf ("Mute");
        int output = 0;

        // Each entry holds the style, the width and the texts for on and off. The 40 wide entries
        // have room for one letter, the same in both states.
        const std::tuple<ButtonStyle, int, const char*, const char*> styles[] = {
            { ButtonStyle::flat, 120, "MUTED", "MUTE" }, { ButtonStyle::outlinedPill, 140, "MUTED", "MUTE" },
            { ButtonStyle::pill, 140, "DIM ON", "DIM" }, { ButtonStyle::smallTextCircle, 40, "M", "M" },
            { ButtonStyle::outlinedCircle, 40, "M", "M" }, { ButtonStyle::circle, 40, "S", "S" },
            { ButtonStyle::invertingCircle, 40, "M", "M" }, { ButtonStyle::textOnly, 100, "BYPASSED", "BYPASS" },
        };

        for (const bool on : { false, true })
        {
            for (const auto& [style, width, onText, offText] : styles)
            {
                FixtureSheet::setValue (outputs[output], "Mute", on ? 1 : 0);
                auto& button = sheet->add (textButton (offText, style), width, 40);
                // The index moves on here, after the value was written to the same output above.
                sheet->attach<ParameterButtonAttachment> (button, outputs[output++], "Mute", onText, offText);
            }

            sheet->newRow();
        }

        // Icon buttons: alone, beside a text, off, on and disabled.
        for (const auto& [name, style, on, enabled] : { std::tuple { "", ButtonStyle::outlinedCircle, false, true },
                                                        std::tuple { "", ButtonStyle::outlinedCircle, true, true },
                                                        std::tuple { "", ButtonStyle::outlinedCircle, false, false },
                                                        std::tuple { "MONO", ButtonStyle::pill, false, true },
                                                        std::tuple { "MONO", ButtonStyle::pill, true, true } })
        {
            FixtureSheet::setValue (outputs[output], "Mute", on ? 1 : 0);
            auto button = std::make_unique<ParameterIconButton> (name);
            shared::ui::setStyle (*button, style);
            button->setIcon (monoIcon, juce::Colours::white);
            // Enabled is set on the component itself; the output's node is not marked as not
            // editable.
            button->setEnabled (enabled);
            // A button without a text is as wide as it is high; one with a text gets room for it
            // beside the icon.
            auto& placed = sheet->add (std::move (button), juce::String (name).isEmpty() ? 40 : 140, 40);
            sheet->attach<ParameterButtonAttachment> (placed, outputs[output++], "Mute");
        }

        sheet->newRow();

        // The buttons from here on have no parameter behind them, so their state is set directly
        // and no output is used up.
        for (const bool on : { false, true })
            sheet->add (std::make_unique<SchemeColouredSpeaker> (on), 40, 40);

        auto settings = std::make_unique<ExtendedDrawableButton> ("SETTINGS", juce::DrawableButton::ImageFitted, monoIcon,
                                                                  juce::Colours::white, "Settings");
        settings->setIconColourId (juce::TextButton::textColourOffId);
        sheet->add (std::move (settings), 40, 40);

        auto accessible = std::make_unique<AccessibleTextButton> ("ACCESSIBLE");
        shared::ui::setStyle (*accessible, ButtonStyle::outlinedPill);
        sheet->add (std::move (accessible), 140, 40);

        auto toggle = std::make_unique<AccessibleTextButton> ("TOGGLE ON");
        shared::ui::setStyle (*toggle, ButtonStyle::flat);
        toggle->setAccessibleAsToggle (true);
        // There is no attachment to set the state, and nobody to notify of it.
        toggle->setToggleState (true, juce::dontSendNotification);
        sheet->add (std::move (toggle), 140, 40);
        return sheet;
    }

    std::unique_ptr<GallerySheet> parameterButtonStatesSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        const auto outputs = sheet->holdersOf ("Mute");
        int output = 0;

        // Takes a function that makes buttons, since each state needs a button of its own. The
        // output index is captured by reference, so it runs on from one call to the next; four
        // calls use four outputs per entry of shownStates.
        const auto addStates = [&] (const std::function<std::unique_ptr<ParameterTextButton>()>& make, int width)
        {
            for (const auto state : shownStates)
            {
                // Mute is on for downWhileOn alone; the other states are shown on a button that is
                // off.
                FixtureSheet::setValue (outputs[output], "Mute", state == ShownState::downWhileOn ? 1 : 0);
                auto& button = sheet->add (make(), width, 40);
                sheet->attach<ParameterButtonAttachment> (button, outputs[output++], "Mute");
                // The state is put on last, over a button that is already placed and bound to its
                // value.
                show (button, state);
            }
        };

        for (const auto& [text, style, width] : { std::tuple { "MUTE", ButtonStyle::flat, 120 }, std::tuple { "MUTE", ButtonStyle::outlinedPill, 140 },
                                                  std::tuple { "M", ButtonStyle::invertingCircle, 40 } })
        {
            // The names are copied by init captures because a lambda could not capture structured
            // bindings directly before C++20.
            addStates ([text = text, style = style] { return textButton (text, style); }, width);
            sheet->newRow();
        }

        // The icon button is returned as a pointer to its own type and converted to the
        // ParameterTextButton pointer that addStates expects.
        addStates ([]
                   {
                       auto button = std::make_unique<ParameterIconButton> ("");
                       shared::ui::setStyle (*button, ButtonStyle::outlinedCircle);
                       button->setIcon (monoIcon, juce::Colours::white);
                       return button;
                   }, 40);

        return sheet;
    }

    std::unique_ptr<GallerySheet> parameterFieldsSheet()
    {
        auto sheet = std::make_unique<FixtureSheet> (900);
        const auto routers = sheet->holdersOf ("Src");
        const auto profiles = sheet->holdersOf ("name");
        const auto volumes = sheet->holdersOf ("Vol");

        // All four boxes are bound to the same "Src", so they show one choice and differ in style
        // and enabled state alone.
        for (const auto& [style, enabled] : { std::pair { ComboBoxStyle::plain, true }, std::pair { ComboBoxStyle::filled, true },
                                              std::pair { ComboBoxStyle::large, true }, std::pair { ComboBoxStyle::filled, false } })
        {
            auto box = std::make_unique<ParameterComboBox>();
            shared::ui::setStyle (*box, style);
            box->setEnabled (enabled);
            auto& placed = sheet->add (std::move (box), 200, 36);
            sheet->attach<ParameterComboBoxAttachment> (placed, routers[0], "Src");
        }

        sheet->newRow();

        auto& editor = sheet->add (std::make_unique<ParameterTextEditor>(), 300, 30);
        // The editor uses the first profile and the heading label below the second, so editing the
        // name here leaves the heading as it is.
        sheet->attach<ParameterTextEditorAttachment> (editor, profiles[0], "name");

        // A value as text, a lookup's name, and a profile name as a heading.
        const std::tuple<juce::ValueTree, const char*, bool, LabelStyle> labels[] = {
            { volumes[0], "Vol", false, LabelStyle::caption },
            { routers[0], "Src", true, LabelStyle::caption },
            { profiles[1], "name", false, LabelStyle::heading },
        };

        for (const auto& [holder, parameter, showNames, style] : labels)
        {
            // The flag makes the label show the name of a lookup's entry; it is true for "Src" and
            // false for the plain value and the profile's name.
            auto label = std::make_unique<ParameterLabel> (showNames);
            shared::ui::setStyle (*label, style);
            auto& placed = sheet->add (std::move (label), 160, 30);
            sheet->attach<ParameterLabelAttachment> (placed, holder, parameter);
        }

        sheet->newRow();

        auto group = std::make_unique<GroupComponentWithContent> ("GROUP");
        // The first argument is the component's name, left empty; the second is the text shown.
        auto content = std::make_unique<juce::Label> (juce::String(), "CONTENT OF A GROUP");
        shared::ui::setStyle (*content, LabelStyle::heading);
        content->setJustificationType (juce::Justification::centred);
        // The group takes over its content, so no keep call is needed, unlike for the faders'
        // children. The label has to be styled before this move.
        group->setContent (std::move (content));
        sheet->add (std::move (group), 300, 80);
        return sheet;
    }
}
