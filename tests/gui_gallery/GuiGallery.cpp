// Writes PNG snapshots of every control the look-and-feels draw, in both schemes of the control program
// and of the device server, to the folder given on the command line:
//
//     gui_gallery <folder>
//
// Beside them, contrast.tsv has a line for every enabled text it draws at rest: picture, control, and
// the contrast of the text against its background. Exits with 0 when everything was written.

#include "device_server/app/RemoteClientApprovalDialog.h"
#include "device_server/app/TeskDarkLookAndFeel.h"
#include "device_server/app/TeskLightLookAndFeel.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/IRoomOutputButton.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/TextContrast.h"

#include <cmath>
#include <iostream>

namespace
{
    using shared::ui::AlertWindowManager;
    using shared::ui::ButtonStyle;
    using shared::ui::ComboBoxStyle;
    using shared::ui::ComponentProperties;
    using shared::ui::IRoomOutputButton;
    using shared::ui::LabelStyle;

    /** A sheet of controls on the scheme's window background, laid out in rows. */
    struct Sheet : public juce::Component
    {
        explicit Sheet (int width) { setSize (width, 20); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        }

        template <typename ComponentType>
        ComponentType& add (std::unique_ptr<ComponentType> component, int width, int height)
        {
            if (x + width > getWidth() - 20)
                newRow();

            component->setBounds (x, y, width, height);
            x += width + 20;
            rowHeight = juce::jmax (rowHeight, height);
            setSize (getWidth(), y + rowHeight + 20);
            addAndMakeVisible (*component);
            auto& result = *component;
            owned.add (component.release());
            return result;
        }

        void newRow()
        {
            y += rowHeight + 20;
            x = 20;
            rowHeight = 0;
        }

        int x = 20, y = 20, rowHeight = 0;
        juce::OwnedArray<juce::Component> owned;
    };

    struct RoomOutput : public juce::TextButton, public IRoomOutputButton
    {
        RoomOutput (const juce::String& name, int outputState, bool selected, bool setupMode)
            : juce::TextButton (name), state (outputState), setup (setupMode)
        {
            setToggleState (selected, juce::dontSendNotification);
            shared::ui::setStyle (*this, ButtonStyle::roomOutput);
        }

        int getOutputState() const override  { return state; }
        bool isInSetupMode() const override  { return setup; }
        bool isSoloDimmed() const override   { return false; }

        int state;
        bool setup;
    };

    std::unique_ptr<juce::TextButton> styledButton (const juce::String& text, ButtonStyle style, bool on)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        shared::ui::setStyle (*button, style);
        button->setToggleState (on, juce::dontSendNotification);
        button->setClickingTogglesState (true);
        return button;
    }

    std::unique_ptr<Sheet> buttonsSheet()
    {
        auto sheet = std::make_unique<Sheet> (900);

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

        auto& connected = sheet->add (styledButton ("EDGES", ButtonStyle::flat, false), 120, 40);
        connected.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
        connected.getProperties().set (ComponentProperties::outline, 3.0);

        auto& disabled = sheet->add (styledButton ("DISABLED", ButtonStyle::outlinedPill, false), 140, 40);
        disabled.setEnabled (false);

        const std::tuple<const char*, int, bool, bool> outputs[] = {
            { "L", IRoomOutputButton::plain, false, false }, { "R", IRoomOutputButton::soloed, false, false },
            { "C", IRoomOutputButton::muted, false, false }, { "LFE", IRoomOutputButton::selected, true, true },
            { "Ls", IRoomOutputButton::selectedMuted, true, false }, { "Rs", IRoomOutputButton::selectedSoloed, true, false },
        };

        for (const auto& [name, state, selected, setup] : outputs)
            sheet->add (std::make_unique<RoomOutput> (name, state, selected, setup), 62, 62);

        return sheet;
    }

    /** The states the buttons sheet does not show: under the mouse, pressed, disabled, and pressed while on. */
    std::unique_ptr<Sheet> buttonStatesSheet()
    {
        auto sheet = std::make_unique<Sheet> (900);

        const auto addStates = [&sheet] (const std::function<std::unique_ptr<juce::TextButton> (bool on)>& make, int width, int height)
        {
            enum class Shown { over, down, disabled, downWhileOn };

            for (const auto shown : { Shown::over, Shown::down, Shown::disabled, Shown::downWhileOn })
            {
                // Set once shown: becoming visible resets a button's state from the mouse.
                auto& button = sheet->add (make (shown == Shown::downWhileOn), width, height);

                if (shown == Shown::disabled)
                    button.setEnabled (false);
                else
                    button.setState (shown == Shown::over ? juce::Button::buttonOver : juce::Button::buttonDown);
            }
        };

        const std::tuple<const char*, ButtonStyle, int> styles[] = {
            { "FLAT", ButtonStyle::flat, 120 }, { "PILL", ButtonStyle::outlinedPill, 140 }, { "PILL", ButtonStyle::pill, 140 },
            { "3", ButtonStyle::smallTextCircle, 40 }, { "4", ButtonStyle::outlinedCircle, 40 }, { "5", ButtonStyle::circle, 40 },
            { "7", ButtonStyle::invertingCircle, 40 }, { "NONE", ButtonStyle::textOnly, 100 },
        };

        for (const auto& [text, style, width] : styles)
        {
            addStates ([text = juce::String (text), style = style] (bool on) { return styledButton (text, style, on); }, width, 40);

            if (width > 100)
                sheet->newRow();
        }

        sheet->newRow();

        for (const auto outputState : { (int) IRoomOutputButton::plain, (int) IRoomOutputButton::muted, (int) IRoomOutputButton::selected })
            addStates ([outputState] (bool on) -> std::unique_ptr<juce::TextButton>
                       {
                           return std::make_unique<RoomOutput> ("OUT", outputState, on, false);
                       }, 62, 62);

        return sheet;
    }

    std::unique_ptr<Sheet> combosLabelsAndEditorsSheet()
    {
        auto sheet = std::make_unique<Sheet> (900);

        for (auto style : { ComboBoxStyle::plain, ComboBoxStyle::filled, ComboBoxStyle::large })
        {
            auto box = std::make_unique<juce::ComboBox>();
            shared::ui::setStyle (*box, style);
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
                label->setBounds (0, 0, 90, 60);
                slider->addAndMakeVisible (*label);
                sheet->owned.add (label.release());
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
        slider->setValue (4.0);
        sheet->add (std::move (slider), 300, 30);
        return sheet;
    }

    std::unique_ptr<Sheet> tabsGroupsAndScrollBarsSheet()
    {
        auto sheet = std::make_unique<Sheet> (900);

        auto tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
        const auto background = sheet->getLookAndFeel().findColour (juce::TabbedComponent::backgroundColourId);
        tabs->addTab ("GENERAL", background, new juce::Component(), true);
        tabs->addTab ("AES", background, new juce::Component(), true);
        tabs->addTab ("REMOTE", background, new juce::Component(), true);
        tabs->addTab ("OFF", background, new juce::Component(), true);
        tabs->getTabbedButtonBar().getTabButton (3)->setEnabled (false);
        tabs->setTabBarDepth (50);
        sheet->add (std::move (tabs), 600, 140);
        sheet->newRow();

        sheet->add (std::make_unique<juce::GroupComponent> (juce::String(), "SPEAKER GROUP"), 300, 140);
        sheet->add (std::make_unique<juce::GroupComponent> (juce::String(), "NARROW"), 20, 140);

        auto vertical = std::make_unique<juce::ScrollBar> (true);
        vertical->setRangeLimits (0.0, 100.0);
        vertical->setCurrentRange (20.0, 30.0);
        sheet->add (std::move (vertical), 8, 140);

        auto horizontal = std::make_unique<juce::ScrollBar> (false);
        horizontal->setRangeLimits (0.0, 100.0);
        horizontal->setCurrentRange (50.0, 20.0);
        sheet->add (std::move (horizontal), 300, 8);
        return sheet;
    }

    using MenuRow = tavra::test::MenuRow;

    const MenuRow menuRows[] = {
        { .text = "DEVICES", .isHeader = true },
        { .text = "TAVRA", .isTicked = true },
        { .text = "Highlighted", .isHighlighted = true, .shortcut = "Ctrl+H" },
        { .text = "Disabled", .isActive = false },
        { .isSeparator = true },
        { .text = "Sub-menu", .hasSubMenu = true },
        { .text = "A very long item text that does not fit" },
        { .text = "Quit", .shortcut = "Ctrl+Q" },
    };

    /** A popup menu's rows drawn as the menu window draws them. */
    juce::Image menuImage (juce::LookAndFeel& lf)
    {
        const int width = 260, itemHeight = 30;
        juce::Image image (juce::Image::ARGB, width, 9 * itemHeight + 2, true);
        juce::Graphics g (image);

        lf.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());

        int y = 1;

        for (const auto& row : menuRows)
        {
            row.draw (g, lf, { 1, y, width - 2, itemHeight });
            y += itemHeight;
        }

        return image;
    }

    /** The contrast of every enabled text drawn at rest, one line each: picture, control, contrast. The
        states a control passes through under the mouse are left out.
    */
    struct ContrastReport
    {
        void addControls (juce::Component& component, const juce::String& picture)
        {
            for (auto* child : component.getChildren())
                if (child->isVisible())
                    addControls (*child, picture);

            const auto text = tavra::test::ScopedTextRemoval::getText (component);
            const auto* button = dynamic_cast<const juce::Button*> (&component);

            if (text.isEmpty() || ! component.isEnabled() || (button != nullptr && button->getState() != juce::Button::buttonNormal))
                return;

            // Nothing when the control has no room for its text (a narrow group).
            if (const auto contrast = tavra::test::measureTextContrast (component))
                add (picture, describe (component, text), *contrast);
        }

        void addMenu (juce::LookAndFeel& lf, const juce::String& picture)
        {
            for (const auto& row : menuRows)
                if (row.isActive && ! row.isSeparator)
                    if (const auto contrast = tavra::test::measureTextContrast (lf, row))
                        add (picture, "menu '" + row.text + "'", *contrast);
        }

        static juce::String describe (const juce::Component& component, const juce::String& text)
        {
            juce::String kind = "label";

            if (dynamic_cast<const juce::TabBarButton*> (&component) != nullptr)
                kind = "tab";
            else if (auto* button = dynamic_cast<const juce::TextButton*> (&component))
                kind = "button style " + juce::String ((int) shared::ui::getStyle (*button)) + (button->getToggleState() ? " on" : "");
            else if (dynamic_cast<const juce::GroupComponent*> (&component) != nullptr)
                kind = "group";
            else if (dynamic_cast<const juce::TextEditor*> (&component) != nullptr)
                kind = "editor";
            else if (dynamic_cast<const juce::ComboBox*> (&component) != nullptr)
                kind = "combo box";

            return kind + " '" + text + "'";
        }

        void add (const juce::String& picture, const juce::String& control, double contrast)
        {
            // Rounded down, so that a contrast just short of a limit does not read as reaching it.
            lines.add (picture + "\t" + control + "\t" + juce::String (std::floor (contrast * 100.0) / 100.0, 2));
        }

        bool write (const juce::File& file) const
        {
            if (file.replaceWithText (lines.joinIntoString ("\n") + "\n"))
                return true;

            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return false;
        }

        juce::StringArray lines;
    };

    bool write (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return false;
        }

        return true;
    }

    /** Writes the pictures into the folder and measures the text they show. */
    struct Gallery
    {
        void picture (juce::Component& component, const juce::String& name)
        {
            ok = write (component.createComponentSnapshot (component.getLocalBounds()), folder.getChildFile (name + ".png")) && ok;
            report.addControls (component, name);
        }

        void alert (const AlertWindowManager::Request& request, const juce::String& name)
        {
            picture (*AlertWindowManager::createAlertWindow (request, 0), name);
        }

        void menu (juce::LookAndFeel& lf, const juce::String& name)
        {
            ok = write (menuImage (lf), folder.getChildFile (name + ".png")) && ok;
            report.addMenu (lf, name);
        }

        /** The pictures of the controls that both programs' look-and-feels draw. */
        void controls (const juce::String& prefix)
        {
            picture (*buttonsSheet(), prefix + "buttons");
            picture (*buttonStatesSheet(), prefix + "button-states");
            picture (*combosLabelsAndEditorsSheet(), prefix + "combos-labels-editors");
            picture (*tabsGroupsAndScrollBarsSheet(), prefix + "tabs-groups-scrollbars");
        }

        bool finish()
        {
            return report.write (folder.getChildFile ("contrast.tsv")) && ok;
        }

        juce::File folder;
        ContrastReport report;
        bool ok = true;
    };

    AlertWindowManager::Request saveRequest (bool withEditor)
    {
        AlertWindowManager::Request request;
        request.title = withEditor ? "NEW PROFILE" : "SAVE PROFILE";
        request.message = withEditor ? "Enter the name of the new profile." : "Do you want to save the changes of this profile?";
        request.buttons = { { "SAVE", true }, { "DISCARD", ! withEditor }, { "CANCEL", true } };
        request.editorText = withEditor ? "STUDIO A" : "";
        return request;
    }

    void makeDefault (juce::LookAndFeel* lf)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (lf);
        juce::Typeface::clearTypefaceCache();
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>" << std::endl;
        return 2;
    }

    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    Gallery gallery { folder };

    {
        shared::ui::TeskDarkLookAndFeel dark;
        shared::ui::TeskLightLookAndFeel light;

        for (auto* lf : { static_cast<shared::ui::TeskLookAndFeel*> (&dark), static_cast<shared::ui::TeskLookAndFeel*> (&light) })
        {
            makeDefault (lf);
            const juce::String prefix = lf->isLightTheme() ? "control-light-" : "control-dark-";

            gallery.controls (prefix);
            gallery.menu (*lf, prefix + "menu");
            gallery.alert (saveRequest (false), prefix + "alert");
            gallery.alert (saveRequest (true), prefix + "alert-editor");
        }

        makeDefault (nullptr);
    }

    {
        deviceserver::TeskDarkLookAndFeel dark;
        deviceserver::TeskLightLookAndFeel light;

        for (auto* lf : { static_cast<shared::ui::TeskLookAndFeel*> (&dark), static_cast<shared::ui::TeskLookAndFeel*> (&light) })
        {
            makeDefault (lf);
            const juce::String prefix = lf->isLightTheme() ? "server-light-" : "server-dark-";

            gallery.alert (RemoteClientApprovalDialog::createRequest ("192.168.1.23", "Studio Laptop", {}), prefix + "approval");

            shared::ui::AlertWindowManager::Request problem;
            problem.title = "IMPORT FAILED";
            problem.message = "The profile file could not be read.";
            problem.buttons = { { "OK", true } };
            gallery.alert (problem, prefix + "alert");
            gallery.menu (*lf, prefix + "menu");

            // The server shows only alerts and its tray menu; its other controls are drawn here so that a
            // change to the look-and-feel it inherits shows in its pictures too.
            gallery.controls (prefix);
        }

        makeDefault (nullptr);
    }

    return gallery.finish() ? 0 : 1;
}
