/*
 * Measures how well texts and marks stand out from what is behind them, and collects one
 * tab-separated line per result. addControls walks a component tree and picks the helpers by each
 * component's type; addDrawn and addMenu take results from other measurements. Several helpers
 * change a control for a moment, compare snapshots and then put it back, so the order of their
 * steps matters. Every result passes through add into lines, which write puts into a file at the
 * end.
 */
#include "ContrastReport.h"

#include "DrawnContrast.h"

#include "control_app/panels/room/RoomPanel.h"
#include "control_app/widgets/meters/ExtendedMeterComponent.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"

#include <cmath>
#include <iostream>

namespace tavra::test::gallery
{
    // Children come before their parent, so their lines do too. An invisible child is skipped with
    // everything inside it; the component passed in first is not itself tested for visibility.
    void ContrastReport::addControls (juce::Component& component, const juce::String& picture)
    {
        for (auto* child : component.getChildren())
            if (child->isVisible())
                addControls (*child, picture);

        // The enabled test is repeated here because the general one further down comes after the
        // slider's captions and scale have been measured.
        if (auto* slider = dynamic_cast<juce::Slider*> (&component); slider != nullptr && slider->isEnabled())
        {
            addCaptions (*slider, picture);

            if (slider->getSliderStyle() == juce::Slider::LinearBarVertical)
                addScaleText (*slider, shared::ui::faderScaleTextColourId, "fader scale labels", picture);
        }

        if (auto* meter = dynamic_cast<ExtendedMeterComponent*> (&component); meter != nullptr && meter->showsScale())
            addScaleText (*meter, shared::ui::extendedMeterScaleTextColourId, "meter scale numbers", picture);

        if (auto* room = dynamic_cast<RoomPanel*> (&component); room != nullptr && ! room->getListeningPositionArea().isEmpty())
            addListeningPosition (*room, room->getListeningPositionArea(), picture);

        const auto* button = dynamic_cast<const juce::Button*> (&component);

        // A button already shown as over or down is left out, and must be: addText and addIcon
        // finish by setting buttonNormal, which would wipe out the state it was given. A component
        // also counts as disabled when one of its parents is.
        if (! component.isEnabled() || (button != nullptr && button->getState() != juce::Button::buttonNormal))
            return;

        if (auto* icon = dynamic_cast<juce::DrawableButton*> (&component))
            addIcon (*icon, picture);

        if (const auto text = ScopedTextRemoval::getText (component); text.isNotEmpty())
            addText (component, text, picture);
    }

    // The prefix keeps these lines apart from those of addControls for the same picture. The kind
    // is taken over from the finding, which is how an exempt mark gets into the report.
    void ContrastReport::addDrawn (juce::Component& component, const juce::String& picture)
    {
        for (const auto& found : DrawnContrast::measure (component))
            add (picture, "drawn " + found.description, found.contrast, found.kind);
    }

    void ContrastReport::addText (juce::Component& component, const juce::String& text, const juce::String& picture)
    {
        // Nothing when the control has no room for its text (a narrow group).
        if (const auto contrast = measureTextContrast (component))
            add (picture, describe (component, text), *contrast);

        // Only buttons are measured a second time. Their toggle state is not touched, so an on
        // button is measured on both times, and it goes back to the resting state addControls
        // found it in.
        if (auto* button = dynamic_cast<juce::Button*> (&component))
        {
            button->setState (juce::Button::buttonOver);

            if (const auto contrast = measureTextContrast (component))
                add (picture, describe (component, text) + " under the mouse", *contrast);

            button->setState (juce::Button::buttonNormal);
        }
    }

    void ContrastReport::addIcon (juce::DrawableButton& button, const juce::String& picture)
    {
        const auto name = "icon '" + button.getName() + "'" + (button.getToggleState() ? " on" : "");

        // The mixer's eye of a hidden channel group is dim by design: measured, but held to no limit.
        const auto kind = DrawnContrast::isDimByDesign (button) ? Kind::dim : Kind::mark;

        if (const auto contrast = measureMarkContrast (button))
            add (picture, name, *contrast, kind);

        // Hidden to be measured, the button takes its state from the mouse again: it is at rest after.
        button.setState (juce::Button::buttonOver);

        // The hover line keeps the kind of the resting one, so an icon that is dim by design is
        // dim in both.
        if (const auto contrast = measureMarkContrast (button))
            add (picture, name + " under the mouse", *contrast, kind);

        button.setState (juce::Button::buttonNormal);
    }

    void ContrastReport::addListeningPosition (juce::Component& room, juce::Rectangle<int> area, const juce::String& picture)
    {
        // The badge is drawn by the panel itself: measured as its strongest pixel against the cell's corner,
        // which it leaves bare.
        auto& top = *room.getTopLevelComponent();
        // Taken from the top-level component, so that whatever lies behind the panel is in the
        // picture. The area is therefore converted from the panel's coordinates first.
        const auto snapshot = top.createComponentSnapshot (top.getLocalArea (&room, area), true, 1.0f);
        const auto background = snapshot.getPixelAt (0, 0);
        // Stays empty when every pixel equals the corner, and then no line is added. Otherwise it
        // keeps the highest ratio met: pixels at 1.4, 3.2 and 2.0 give 3.2.
        std::optional<double> highest;

        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                if (const auto pixel = snapshot.getPixelAt (x, y); pixel != background)
                    highest = juce::jmax (highest.value_or (1.0), contrastRatio (pixel, background));

        if (highest)
            add (picture, "listening-position badge", *highest, Kind::mark);
    }

    // With a look-and-feel of another type the pointer is null, and both constructor and
    // destructor do nothing.
    ContrastReport::ScopedRenderScale::ScopedRenderScale (juce::Component& component, float scale)
        : lookAndFeel (dynamic_cast<shared::ui::TeskLookAndFeel*> (&component.getLookAndFeel()))
    {
        if (lookAndFeel != nullptr)
        {
            // Remembered for the destructor. The look-and-feel may serve other components too, so
            // the new scale must not outlast the measurement.
            previous = lookAndFeel->getRenderCache().getScale();
            lookAndFeel->setRenderScale (scale);
        }
    }

    ContrastReport::ScopedRenderScale::~ScopedRenderScale()
    {
        if (lookAndFeel != nullptr)
            lookAndFeel->setRenderScale (previous);
    }

    void ContrastReport::addCaptions (juce::Slider& slider, const juce::String& picture)
    {
        using shared::ui::ComponentProperties;
        const char* const names[] = { ComponentProperties::minLabel, ComponentProperties::maxLabel, ComponentProperties::unitsLabel };
        juce::StringArray captions;

        // A missing property reads as an empty string. Empty captions are kept in the list, so
        // that captions[i] still belongs to names[i] when they are put back.
        for (auto* name : names)
            captions.add (slider.getProperties()[name].toString());

        if (captions.joinIntoString ("").isEmpty())
            return;

        // The look-and-feel draws the captions inside the slider: measured as the slider drawn without them.
        // They are the smallest texts: measured also as a window at 1x shows them, where glyphs only a few
        // pixels high never reach their colour if they are drawn too small.
        auto& top = *slider.getTopLevelComponent();
        const auto area = top.getLocalArea (&slider, slider.getLocalBounds());
        // Captions -60, +12 and dB, for example, are reported as slider captions '-60' '+12' 'dB';
        // an empty one shows as ''.
        const auto described = "slider captions '" + captions.joinIntoString ("' '") + "'";

        for (const auto scale : { snapshotScale, 1.0f })
        {
            // Lives for one pass of the loop, so both snapshots are drawn at the same scale and
            // the old one is back before the next pass.
            const ScopedRenderScale renderScale (slider, scale);
            const auto withText = top.createComponentSnapshot (area, true, scale);

            // The picture with the texts has to be taken before this, as the captions are emptied
            // for the second one.
            for (auto* name : names)
                slider.getProperties().set (name, juce::String());

            // Changing a property does not repaint by itself; without this a slider buffered to an
            // image could show its old captions in the second snapshot.
            slider.repaint();
            const auto contrast = textContrast (withText, top.createComponentSnapshot (area, true, scale));

            // Put back before the result is reported, whether or not there is one. A caption that
            // was missing is now present as an empty string, which reads the same here.
            for (int i = 0; i < captions.size(); ++i)
                slider.getProperties().set (names[i], captions[i]);

            slider.repaint();

            if (contrast)
                add (picture, described + (scale == 1.0f ? " at 1x" : ""), *contrast);
        }
    }

    void ContrastReport::addScaleText (juce::Component& component, int colourId, const juce::String& control, const juce::String& picture)
    {
        // The texts alone: with their colour transparent the scale keeps its lines.
        auto& top = *component.getTopLevelComponent();
        // In the top-level component's coordinates, as the snapshots are taken from there and
        // include the background behind the component.
        const auto area = top.getLocalArea (&component, component.getLocalBounds());
        const ScopedRenderScale scale (component, snapshotScale);
        const auto withText = top.createComponentSnapshot (area, true, snapshotScale);

        // Overrides the colour on this component alone, leaving the look-and-feel's colour as it
        // is for others.
        component.setColour (colourId, juce::Colours::transparentBlack);
        component.repaint();
        const auto contrast = textContrast (withText, top.createComponentSnapshot (area, true, snapshotScale));

        // Drops the override, so the colour comes from the look-and-feel again. This relies on the
        // component having no colour of its own for the id, as an earlier one would not come back.
        component.removeColour (colourId);
        component.repaint();

        if (contrast)
            add (picture, control, *contrast);
    }

    // Disabled rows and separators are left out. The rows are measured as they stand, with no
    // second pass under the mouse: a highlighted look is measured if a row in the list has it.
    void ContrastReport::addMenu (juce::LookAndFeel& lf, std::span<const MenuRow> rows, const juce::String& picture)
    {
        for (const auto& row : rows)
            if (row.isActive && ! row.isSeparator)
                if (const auto contrast = measureTextContrast (lf, row))
                    add (picture, "menu '" + row.text + "'", *contrast);
    }

    // Names a control by its type and text. Anything not recognised, other kinds of button
    // included, is called a label. The style is written as its enumerator's number, so reordering
    // ButtonStyle changes the names in the report.
    juce::String ContrastReport::describe (const juce::Component& component, const juce::String& text)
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

        // One line of the report each: a text on two lines is named on one.
        return kind + " '" + text.replace ("\n", " ") + "'";
    }

    // Appends picture, kind, control and contrast, parted by tabs. A contrast of 4.499 becomes 449
    // after the floor and is written as 4.49, where ordinary rounding would give 4.50.
    void ContrastReport::add (const juce::String& picture, const juce::String& control, double contrast, Kind kind)
    {
        // Rounded down, so that a contrast just short of a limit does not read as reaching it.
        lines.add (picture + "\t" + (kind == Kind::mark ? "mark" : kind == Kind::dim ? "dim" : kind == Kind::exempt ? "exempt" : "text") + "\t" + control + "\t"
                   + juce::String (std::floor (contrast * 100.0) / 100.0, 2));
    }

    bool ContrastReport::write (const juce::File& file) const
    {
        // Replaces the whole file. The lines are kept, so after a failure, reported as false and
        // on the error stream, the call can be repeated.
        if (file.replaceWithText (lines.joinIntoString ("\n") + "\n"))
            return true;

        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
}
