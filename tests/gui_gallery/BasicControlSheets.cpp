/*
 * Builds sheets of framework controls in fixed styles and states, and draws a popup menu as an
 * image. Each sheet function creates a GallerySheet, hands it the controls with their sizes,
 * breaks rows with newRow and returns the sheet to the caller, who then owns it. styledButton and
 * RoomOutput supply the buttons; show gives a button its state after the sheet has taken it. The
 * menu needs no component: menuImage draws the rows of menuRows one below the other straight into
 * a picture.
 */
#include "BasicControlSheets.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/IRoomOutputButton.h"

namespace tavra::test::gallery
{
    namespace
    {
        using shared::ui::ButtonStyle;
        using shared::ui::ComboBoxStyle;
        using shared::ui::ComponentProperties;
        using shared::ui::IRoomOutputButton;
        using shared::ui::LabelStyle;

        // A button whose answers to IRoomOutputButton are fixed when it is made, so that an output
        // state can be shown without a room behind it. The output state and the toggle state are
        // independent: the constructor sets each from its own argument.
        struct RoomOutput : public juce::TextButton, public IRoomOutputButton
        {
            RoomOutput (const juce::String& name, int outputState, bool selected, bool setupMode)
                : juce::TextButton (name), state (outputState), setup (setupMode)
            {
                setToggleState (selected, juce::dontSendNotification);
                // Both members are initialised by now, so code that asks the button through the
                // interface while styling it gets its real answers.
                shared::ui::setStyle (*this, ButtonStyle::roomOutput);
            }

            int getOutputState() const override  { return state; }
            bool isInSetupMode() const override  { return setup; }
            bool isSoloDimmed() const override   { return false; }

            int state;
            bool setup;
        };

        // The on state is set without notifying listeners; clicks toggle it from then on. The
        // caller owns the button until it passes it to a sheet.
        std::unique_ptr<juce::TextButton> styledButton (const juce::String& text, ButtonStyle style, bool on)
        {
            auto button = std::make_unique<juce::TextButton> (text);
            shared::ui::setStyle (*button, style);
            button->setToggleState (on, juce::dontSendNotification);
            button->setClickingTogglesState (true);
            return button;
        }
    }

    // Disabled is a flag of the component and not a button state, so it takes its own branch.
    // Everything else but over ends as buttonDown: down and downWhileOn are treated alike here and
    // differ by the toggle state the button was made with.
    void show (juce::Button& button, ShownState state)
    {
        if (state == ShownState::disabled)
            button.setEnabled (false);
        else
            button.setState (state == ShownState::over ? juce::Button::buttonOver : juce::Button::buttonDown);
    }

    std::unique_ptr<GallerySheet> buttonsSheet()
    {
        auto sheet = std::make_unique<GallerySheet> (900);

        // The first pass makes the off buttons, the second the on ones, with a row break after
        // each. The flat button's text follows the state; the others keep theirs.
        for (const bool on : { false, true })
        {
            sheet->add (styledButton (on ? "ON" : "OFF", ButtonStyle::flat, on), 120, 40);
            sheet->add (styledButton ("PILL", ButtonStyle::outlinedPill, on), 140, 40);
            sheet->add (styledButton ("PILL", ButtonStyle::pill, on), 140, 40);
            sheet->add (styledButton ("3", ButtonStyle::smallTextCircle, on), 40, 40);
            sheet->add (styledButton ("4", ButtonStyle::outlinedCircle, on), 40, 40);
            sheet->add (styledButton ("5", ButtonStyle::circle, on), 40, 40);
            sheet->add (styledButton ("7", ButtonStyle::invertingCircle, on), 40, 40);
            sheet->add (styledButton ("NONE", ButtonStyle::textOnly, on), 100, 40);
            sheet->newRow();
        }

        // add returns a reference to the control it took over, so the button can still be changed
        // after its unique_ptr has been handed on.
        auto& connected = sheet->add (styledButton ("EDGES", ButtonStyle::flat, false), 120, 40);
        connected.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
        connected.getProperties().set (ComponentProperties::outline, 3.0);

        auto& disabled = sheet->add (styledButton ("DISABLED", ButtonStyle::outlinedPill, false), 140, 40);
        disabled.setEnabled (false);

        // Name, output state, selected and setup mode, in the order of RoomOutput's constructor.
        // The last two are both bool, so swapping them would still compile. LFE is the one output
        // shown in setup mode.
        const std::tuple<const char*, int, bool, bool> outputs[] = {
            { "L", IRoomOutputButton::plain, false, false }, { "R", IRoomOutputButton::soloed, false, false },
            { "C", IRoomOutputButton::muted, false, false }, { "LFE", IRoomOutputButton::selected, true, true },
            { "Ls", IRoomOutputButton::selectedMuted, true, false }, { "Rs", IRoomOutputButton::selectedSoloed, true, false },
        };

        for (const auto& [name, state, selected, setup] : outputs)
            sheet->add (std::make_unique<RoomOutput> (name, state, selected, setup), 62, 62);

        return sheet;
    }

    std::unique_ptr<GallerySheet> buttonStatesSheet()
    {
        auto sheet = std::make_unique<GallerySheet> (900);

        // Adds four buttons, one for each entry of shownStates. It takes a function and not a
        // button because each state needs a button of its own; the function gets true for
        // downWhileOn and false for the rest. The button goes onto the sheet first and gets its
        // state second, the order show asks for.
        const auto addStates = [&sheet] (const std::function<std::unique_ptr<juce::TextButton> (bool on)>& make, int width, int height)
        {
            for (const auto state : shownStates)
                show (sheet->add (make (state == ShownState::downWhileOn), width, height), state);
        };

        const std::tuple<const char*, ButtonStyle, int> styles[] = {
            { "FLAT", ButtonStyle::flat, 120 }, { "PILL", ButtonStyle::outlinedPill, 140 }, { "PILL", ButtonStyle::pill, 140 },
            { "3", ButtonStyle::smallTextCircle, 40 }, { "4", ButtonStyle::outlinedCircle, 40 }, { "5", ButtonStyle::circle, 40 },
            { "7", ButtonStyle::invertingCircle, 40 }, { "NONE", ButtonStyle::textOnly, 100 },
        };

        for (const auto& [text, style, width] : styles)
        {
            // The text and the style are captured as copies, so the function does not lean on the
            // loop's bindings.
            addStates ([text = juce::String (text), style = style] (bool on) { return styledButton (text, style, on); }, width, 40);

            // Flat at 120 and the pills at 140 end their row after their four states. The circles
            // at 40 and NONE, at exactly 100, do not; the break after the loop closes their row.
            if (width > 100)
                sheet->newRow();
        }

        sheet->newRow();

        for (const auto outputState : { (int) IRoomOutputButton::plain, (int) IRoomOutputButton::muted, (int) IRoomOutputButton::selected })
            addStates ([outputState] (bool on) -> std::unique_ptr<juce::TextButton>
                       {
                           // The flag sets the toggle state alone: for plain with downWhileOn the
                           // button is on while its output state stays plain.
                           return std::make_unique<RoomOutput> ("OUT", outputState, on, false);
                       }, 62, 62);

        return sheet;
    }

    std::unique_ptr<GallerySheet> combosLabelsAndEditorsSheet()
    {
        auto sheet = std::make_unique<GallerySheet> (900);

        for (auto style : { ComboBoxStyle::plain, ComboBoxStyle::filled, ComboBoxStyle::large })
        {
            auto box = std::make_unique<juce::ComboBox>();
            shared::ui::setStyle (*box, style);
            // The ids count up from 1, as 0 means no selection to a combo box: 48 kHz is 1, 96 kHz
            // is 2 and 192 kHz is 3, so the next line selects 96 kHz.
            box->addItemList ({ "48 kHz", "96 kHz", "192 kHz" }, 1);
            box->setSelectedId (2, juce::dontSendNotification);
            sheet->add (std::move (box), 220, 36);
        }

        auto empty = std::make_unique<juce::ComboBox>();
        empty->setTextWhenNothingSelected ("NOTHING SELECTED");
        sheet->add (std::move (empty), 220, 36);
        sheet->newRow();

        const std::pair<LabelStyle, const char*> labels[] = {
            { LabelStyle::title, "STYLE 1" }, { LabelStyle::caption, "STYLE 2" }, { LabelStyle::sliderValue, "-12.5" },
            { LabelStyle::sliderValueLight, "-12.5" }, { LabelStyle::heading, "STYLE 5" }, { LabelStyle::largeHeading, "STYLE 6" },
        };

        for (const auto& [style, text] : labels)
        {
            auto label = std::make_unique<juce::Label> (juce::String(), text);
            shared::ui::setStyle (*label, style);

            if (style == LabelStyle::sliderValue || style == LabelStyle::sliderValueLight)
            {
                // The slider value boxes size their text by their parent, the slider.
                auto slider = std::make_unique<juce::Component>();
                // The size passed to add is the parent's, so the label gets its bounds here, the
                // same 90 by 60.
                label->setBounds (0, 0, 90, 60);
                slider->addAndMakeVisible (*label);
                // A parent component does not own its children, so the sheet has to keep the label
                // alive too. Moving the unique_ptr leaves the label itself in place, and the
                // parent's pointer to it stays valid.
                sheet->keep (std::move (label));
                sheet->add (std::move (slider), 90, 60);
                continue;
            }

            sheet->add (std::move (label), style == LabelStyle::title ? 260 : 160, 44);
        }

        sheet->newRow();
        auto editor = std::make_unique<juce::TextEditor>();
        editor->setText ("Editor outside an alert");
        sheet->add (std::move (editor), 300, 30);

        auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        // A new slider runs from 0 to 10, so the thumb stands at 40 percent of the track.
        slider->setValue (4.0);
        sheet->add (std::move (slider), 300, 30);
        return sheet;
    }

    std::unique_ptr<GallerySheet> tabsGroupsAndScrollBarsSheet()
    {
        auto sheet = std::make_unique<GallerySheet> (900);

        auto tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
        // The colour is read once and stored with each tab: a look-and-feel given to the sheet
        // later does not change it.
        const auto background = sheet->getLookAndFeel().findColour (juce::TabbedComponent::backgroundColourId);
        // The last argument passes ownership: the tabbed component deletes the content along with
        // its tab.
        tabs->addTab ("GENERAL", background, new juce::Component(), true);
        tabs->addTab ("AES", background, new juce::Component(), true);
        tabs->addTab ("REMOTE", background, new juce::Component(), true);
        tabs->addTab ("OFF", background, new juce::Component(), true);
        // Index 3 is the fourth tab, OFF. It exists only after the four addTab calls; before them
        // getTabButton would return null.
        tabs->getTabbedButtonBar().getTabButton (3)->setEnabled (false);
        tabs->setTabBarDepth (50);
        sheet->add (std::move (tabs), 600, 140);
        sheet->newRow();

        sheet->add (std::make_unique<juce::GroupComponent> (juce::String(), "SPEAKER GROUP"), 300, 140);
        // At 20 pixels the group is too narrow for its text, which shows how the title is drawn
        // without room.
        sheet->add (std::make_unique<juce::GroupComponent> (juce::String(), "NARROW"), 20, 140);

        auto vertical = std::make_unique<juce::ScrollBar> (true);
        // The limits come first because setCurrentRange keeps the range inside them, and a new
        // scroll bar's limits are 0 to 1. Its arguments are start and size: here the thumb covers
        // 20 to 50, on the horizontal bar 50 to 70.
        vertical->setRangeLimits (0.0, 100.0);
        vertical->setCurrentRange (20.0, 30.0);
        sheet->add (std::move (vertical), 8, 140);

        auto horizontal = std::make_unique<juce::ScrollBar> (false);
        horizontal->setRangeLimits (0.0, 100.0);
        horizontal->setCurrentRange (50.0, 20.0);
        sheet->add (std::move (horizontal), 300, 8);
        return sheet;
    }

    std::span<const MenuRow> menuRows()
    {
        // Static, so that the returned span still points at live rows after the function has
        // returned.
        static const MenuRow rows[] = {
            { .text = "DEVICES", .isHeader = true },
            { .text = "TAVRA", .isTicked = true },
            { .text = "Highlighted", .isHighlighted = true, .shortcut = "Ctrl+H" },
            { .text = "Disabled", .isActive = false },
            { .isSeparator = true },
            { .text = "Sub-menu", .hasSubMenu = true },
            { .text = "A very long item text that does not fit" },
            { .text = "Quit", .shortcut = "Ctrl+Q" },
        };

        return rows;
    }

    juce::Image menuImage (juce::LookAndFeel& lf)
    {
        const int width = 260, itemHeight = 30;
        // There is room for up to nine rows of 30 pixels and a pixel above and below, 272 in all;
        // the number is not taken from menuRows. The image starts out transparent.
        juce::Image image (juce::Image::ARGB, width, 9 * itemHeight + 2, true);
        juce::Graphics g (image);

        lf.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());

        int y = 1;

        for (const auto& row : menuRows())
        {
            // Rows start one pixel in from the top and the sides, leaving the edge of the
            // background uncovered. A separator takes the full 30 pixels like any other row.
            row.draw (g, lf, { 1, y, width - 2, itemHeight });
            y += itemHeight;
        }

        return image;
    }
}
