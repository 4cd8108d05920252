#include "ContrastReport.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/colours/SliderColourIds.h"

#include <cmath>
#include <iostream>

namespace tavra::test::gallery
{
    void ContrastReport::addControls (juce::Component& component, const juce::String& picture)
    {
        for (auto* child : component.getChildren())
            if (child->isVisible())
                addControls (*child, picture);

        if (auto* slider = dynamic_cast<juce::Slider*> (&component); slider != nullptr && slider->isEnabled())
        {
            addCaptions (*slider, picture);

            if (slider->getSliderStyle() == juce::Slider::LinearBarVertical)
                addFaderScale (*slider, picture);
        }

        const auto text = ScopedTextRemoval::getText (component);
        const auto* button = dynamic_cast<const juce::Button*> (&component);

        if (text.isEmpty() || ! component.isEnabled() || (button != nullptr && button->getState() != juce::Button::buttonNormal))
            return;

        // Nothing when the control has no room for its text (a narrow group).
        if (const auto contrast = measureTextContrast (component))
            add (picture, describe (component, text), *contrast);
    }

    ContrastReport::ScopedRenderScale::ScopedRenderScale (juce::Component& component, float scale)
        : lookAndFeel (dynamic_cast<shared::ui::TeskLookAndFeel*> (&component.getLookAndFeel()))
    {
        if (lookAndFeel != nullptr)
        {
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

        for (auto* name : names)
            captions.add (slider.getProperties()[name].toString());

        if (captions.joinIntoString ("").isEmpty())
            return;

        // The look-and-feel draws the captions inside the slider: measured as the slider drawn without them.
        auto& top = *slider.getTopLevelComponent();
        const auto area = top.getLocalArea (&slider, slider.getLocalBounds());
        const ScopedRenderScale scale (slider, snapshotScale);
        const auto withText = top.createComponentSnapshot (area, true, snapshotScale);

        for (auto* name : names)
            slider.getProperties().set (name, juce::String());

        slider.repaint();
        const auto contrast = textContrast (withText, top.createComponentSnapshot (area, true, snapshotScale));

        for (int i = 0; i < captions.size(); ++i)
            slider.getProperties().set (names[i], captions[i]);

        slider.repaint();

        if (contrast)
            add (picture, "slider captions '" + captions.joinIntoString ("' '") + "'", *contrast);
    }

    void ContrastReport::addFaderScale (juce::Slider& fader, const juce::String& picture)
    {
        // The labels alone: with their colour transparent the scale keeps its lines.
        auto& top = *fader.getTopLevelComponent();
        const auto area = top.getLocalArea (&fader, fader.getLocalBounds());
        const ScopedRenderScale scale (fader, snapshotScale);
        const auto withText = top.createComponentSnapshot (area, true, snapshotScale);

        fader.setColour (shared::ui::faderScaleTextColourId, juce::Colours::transparentBlack);
        fader.repaint();
        const auto contrast = textContrast (withText, top.createComponentSnapshot (area, true, snapshotScale));

        fader.removeColour (shared::ui::faderScaleTextColourId);
        fader.repaint();

        if (contrast)
            add (picture, "fader scale labels", *contrast);
    }

    void ContrastReport::addMenu (juce::LookAndFeel& lf, std::span<const MenuRow> rows, const juce::String& picture)
    {
        for (const auto& row : rows)
            if (row.isActive && ! row.isSeparator)
                if (const auto contrast = measureTextContrast (lf, row))
                    add (picture, "menu '" + row.text + "'", *contrast);
    }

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

    void ContrastReport::add (const juce::String& picture, const juce::String& control, double contrast)
    {
        // Rounded down, so that a contrast just short of a limit does not read as reaching it.
        lines.add (picture + "\t" + control + "\t" + juce::String (std::floor (contrast * 100.0) / 100.0, 2));
    }

    bool ContrastReport::write (const juce::File& file) const
    {
        if (file.replaceWithText (lines.joinIntoString ("\n") + "\n"))
            return true;

        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
}
