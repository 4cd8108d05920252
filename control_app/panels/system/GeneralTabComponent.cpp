/*
 * Binds a device's general settings to sliders, combo boxes and clock buttons, grouped in four
 * sections. setDevice replaces the bindings, decides from what the trees contain which sections
 * and rows are visible, and then lays everything out again, since the layout and the divider lines
 * depend on that visibility. The clock rows have a second path: a change in a source's
 * availability queues an asynchronous rebuild from the remembered tree and value model. resized
 * sizes the sections first, and each section's own layout method then works in that section's
 * local coordinates.
 */
#include "control_app/panels/system/GeneralTabComponent.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/LookupTableValueModel.h"

namespace
{
    namespace ids = shared::treeIds;
    using shared::ui::LabelStyle;

    // Matched by position to the headphone router's children; a third child would get an empty
    // label.
    const juce::StringArray headphoneNames { "HP1", "HP2" };
    // JUCE switches off the other buttons of a radio group only among siblings, so the clock
    // buttons must share one parent, the clock section.
    constexpr int clockRadioGroup = 1234;
    constexpr int sectionInset = 50, comboHeight = 32, titleHeight = 60, rowHeight = 60;

    // The panels bind the last parameter of a name below a node, as the device's own lookups do.
    juce::ValueTree parameterBelow (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findParameter (holder, name, shared::tree::Match::last);
    }

    void makeRowLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setName (text);
        shared::ui::setStyle (label, LabelStyle::heading);
        // The control beside the label carries its own accessible title, so a screen reader does
        // not meet the text twice.
        label.setAccessible (false);
    }

    void makeSectionTitle (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        shared::ui::setStyle (label, LabelStyle::largeHeading);
        label.setAccessible (false);
    }

    void makeSection (juce::Component& section, const juce::String& name, const juce::String& title, int focusOrder)
    {
        section.setName (name);
        section.setTitle (title);
        section.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
        // Lower numbers come first in keyboard traversal, whatever order the sections are added
        // in.
        section.setExplicitFocusOrder (focusOrder);
    }

    /** The area less the section inset at the left and the right (no narrower than nothing). */
    juce::Rectangle<int> insetSides (juce::Rectangle<int> area)
    {
        // An area 300 wide becomes 200 wide and starts 50 further right; one 80 wide gets width 0
        // instead of -20.
        return { area.getX() + sectionInset, area.getY(), juce::jmax (0, area.getWidth() - 2 * sectionInset), area.getHeight() };
    }

    /** A box of the given height, as wide as the area, centred in it vertically. */
    juce::Rectangle<int> comboBoxIn (juce::Rectangle<int> area)
    {
        // In a row 60 high the box is 32 high with 14 above and below; in a row 20 high it takes
        // all 20.
        return area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), comboHeight));
    }
}

//==============================================================================
GeneralTabComponent::ClockRow::ClockRow (const juce::String& name) : button (name), lamp (name)
{
    makeRowLabel (label, name);
    button.setRadioGroupId (clockRadioGroup, juce::dontSendNotification);
    button.setToggleState (false, juce::dontSendNotification);
    button.setTitle (name);
    // Stays hidden until showSelectedClockSource picks this row, and for source 0 it is not shown
    // at all.
    lamp.setVisible (false);
}

//==============================================================================
GeneralTabComponent::GeneralTabComponent()
{
    setName ("General Tab");
    setTitle ("General");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    makeSection (monitoring, "Monitoring", "Monitoring Preferences", 1);
    makeSection (function, "Function", "Function Button", 2);
    makeSection (headphones, "Headphones", "Headphone Outputs", 3);
    makeSection (clock, "Clock Source", "Clock Source", 4);

    makeSectionTitle (monitoringTitle, "MONITORING PREFERENCES");
    makeSectionTitle (headphonesTitle, "HEADPHONE OUTPUTS");
    makeSectionTitle (functionTitle, "FUNCTION BUTTON");
    makeSectionTitle (clockTitle, "CLOCK SOURCE");

    makeRowLabel (dimLabel, "DIM SETTINGS");
    makeRowLabel (crossoverLabel, "CROSSOVER ATTENUATION");
    makeRowLabel (referenceLabel, "REFERENCE LEVEL");
    makeRowLabel (delayLabel, "GLOBAL DELAY");
    makeRowLabel (modeLabel, "MODE");
    // makeRowLabel has just used the displayed capitals as component names; these replace them
    // without changing the text.
    dimLabel.setName ("Dim");
    crossoverLabel.setName ("Crossover Attenuation");
    referenceLabel.setName ("Reference Level");
    delayLabel.setName ("Global Delay");

    dimSlider.setTitle ("Dim Level");
    crossoverSlider.setTitle ("Crossover Attenuation");
    referenceSlider.setTitle ("Reference Volume");
    delaySlider.setTitle ("Global Delay");
    modeBox.setTitle ("Mode");
    shared::ui::setStyle (modeBox, shared::ui::ComboBoxStyle::filled);

    monitoring.addAndMakeVisible (monitoringTitle);

    for (auto* c : std::initializer_list<juce::Component*> { &dimLabel, &dimSlider, &crossoverLabel, &crossoverSlider,
                                                             &delayLabel, &delaySlider })
        monitoring.addAndMakeVisible (c);

    // Added hidden, because setDevice shows the pair only when the device has a reference level to
    // bind.
    monitoring.addChildComponent (referenceLabel);
    monitoring.addChildComponent (referenceSlider);

    function.addAndMakeVisible (functionTitle);
    function.addAndMakeVisible (modeLabel);
    function.addAndMakeVisible (modeBox);
    headphones.addAndMakeVisible (headphonesTitle);
    clock.addAndMakeVisible (clockTitle);

    addAndMakeVisible (monitoring);
    // These three start hidden and appear once setDevice finds their parameters in the trees.
    addChildComponent (function);
    addChildComponent (headphones);
    addChildComponent (clock);

    applyTextColours();
}

GeneralTabComponent::~GeneralTabComponent()
{
    // A queued rebuild would otherwise be able to call into a destroyed object.
    cancelPendingUpdate();
    // The attachments let go of their widgets, which are destroyed after them.
    dimAttachment.reset();
    crossoverAttachment.reset();
    referenceAttachment.reset();
    delayAttachment.reset();
    modeAttachment.reset();
    // Each row owns its box together with the attachment, so the two go as one.
    headphoneRows.clear();
}

void GeneralTabComponent::setDevice (const juce::ValueTree& outputs, const juce::ValueTree& routers, const juce::ValueTree& systemTree,
                                     const juce::ValueTree& roomCorrection, shared::ValueModelServicePtr newService)
{
    service = std::move (newService);
    system = systemTree;

    // The output with index 0 is the master, which holds both dim and delay; crossover attenuation
    // comes from the room correction tree. A lookup on an invalid tree gives another invalid tree,
    // so a missing branch ends in an unbound slider rather than an error.
    const auto master = outputs.getChildWithProperty (ids::index, 0);
    bindSlider (dimSlider, dimAttachment, master, parameterNames::dimAttenuation);
    bindSlider (delaySlider, delayAttachment, master, parameterNames::delay);
    bindSlider (crossoverSlider, crossoverAttachment, roomCorrection, parameterNames::crossoverAttenuation);

    // Headphone routing: one row per parameter of the headphone router.
    headphoneRows.clear();
    const auto outputRouter = routers.getChildWithProperty (ids::name, parameterNames::outputRouter);
    const auto headphoneRouter = outputRouter.getChildWithProperty (ids::name, parameterNames::headphoneRouter);

    // An invalid router has no children, so the loop is skipped and the whole section is hidden
    // below.
    for (int i = 0; i < headphoneRouter.getNumChildren(); ++i)
    {
        auto row = std::make_unique<HeadphoneRow>();
        makeRowLabel (row->label, i < headphoneNames.size() ? headphoneNames[i] : juce::String());
        shared::ui::setStyle (row->box, shared::ui::ComboBoxStyle::filled);
        row->box.setTitle (row->label.getText());

        const auto parameter = headphoneRouter.getChild (i);

        // Without a service the row still appears, but its box is bound to nothing.
        if (service != nullptr)
            row->attachment = std::make_unique<ParameterComboBoxAttachment> (row->box, parameter, parameter[ids::name].toString(), service);

        headphones.addAndMakeVisible (row->label);
        headphones.addAndMakeVisible (row->box);
        headphoneRows.push_back (std::move (row));
    }

    headphones.setVisible (! headphoneRows.empty());

    bindSlider (referenceSlider, referenceAttachment, system, parameterNames::referenceLevel);
    // This must be settled before resized runs: layOutMonitoring leaves out a hidden slider and
    // moves the next row up.
    referenceSlider.setVisible (referenceAttachment != nullptr && referenceAttachment->isBound());
    referenceLabel.setVisible (referenceSlider.isVisible());

    // Released before the new attachment is made. A plain assignment would build the new one while
    // the old one still held the same box. It also leaves the pointer null when there is no mode,
    // which hides the section below.
    modeAttachment.reset();

    if (const auto mode = parameterBelow (system, parameterNames::functionKeyMode); mode.isValid() && service != nullptr)
        modeAttachment = std::make_unique<ParameterComboBoxAttachment> (modeBox, system, parameterNames::functionKeyMode,
                                                                        service, shared::tree::Match::last);

    function.setVisible (modeAttachment != nullptr);

    bindClockSources (system.getChildWithName (juce::Identifier (parameterNames::clockSources)));

    // The rows made above have labels that have not been given the text colour yet.
    applyTextColours();
    resized();
    // The divider lines are painted by this component and only under visible sections, so a change
    // of visibility needs a repaint here.
    repaint();
}

void GeneralTabComponent::bindSlider (ParameterSlider& slider, std::unique_ptr<ParameterSliderAttachment>& attachment,
                                      const juce::ValueTree& holder, const juce::String& name)
{
    // The old attachment goes first so that two never drive the slider together. Clearing the
    // parameter as well matters when the new device lacks it, because nothing is bound afterwards.
    attachment.reset();
    slider.clearParameter();

    if (service != nullptr && parameterBelow (holder, name).isValid())
        attachment = std::make_unique<ParameterSliderAttachment> (slider, holder, name, service, nullptr, shared::tree::Match::last);
}

void GeneralTabComponent::bindClockSources (const juce::ValueTree& sources)
{
    // A rebuild queued for the previous device would otherwise run later and bring back its rows
    // from the remembered tree.
    cancelPendingUpdate();
    currentSource.reset();
    availability.clear();
    clockRows.clear();
    clock.setVisible (false);

    if (! sources.isValid())
        return;

    const auto current = sources.getChildWithProperty (ids::name, parameterNames::currentClockSource);
    currentSource = std::make_unique<shared::ParameterModel<int>> (current, service);
    // The rows must exist before the selection is shown, since showSelectedClockSource only walks
    // clockRows. The value model passed here supplies the ids and names of the sources.
    buildClockSources (sources, currentSource->valueModel);
    currentSource->onValueChanged = [this] (int sourceId) { showSelectedClockSource (sourceId); };
    showSelectedClockSource (currentSource->value);
}

void GeneralTabComponent::buildClockSources (const juce::ValueTree& sources, shared::ValueModelPtr sourceModel)
{
    // Remembered so that handleAsyncUpdate can repeat the build without a new call to setDevice.
    clockSources = sources;
    currentSourceModel = sourceModel;
    clockRows.clear();
    availability.clear();

    // The cast gives null for a null model as well as for one of another type. No rows are built
    // then, although the section still becomes visible with its title.
    const auto* table = dynamic_cast<const shared::LookupTableValueModel*> (sourceModel.get());

    if (table != nullptr && table->values.isArray() && table->names.isArray())
    {
        for (int i = 0; i < table->getNumEntries(); ++i)
        {
            // A table value is the id of a source and must match the index of a node below
            // sources. With values 0, 1 and 5, nodes 0 and 1, and source 1 unavailable, only
            // source 0 gets a row: 5 is dropped for want of a node, and 1 is left out but still
            // watched.
            const auto id = (int) table->getValueAt (i);
            const auto name = table->getNameAt (i).toString();
            const auto source = sources.getChildWithProperty (ids::index, id);

            if (! source.isValid())
                continue;

            // A reference into the map: the first visit to an id inserts a null entry that is
            // filled just below, and a repeated id reuses the existing model.
            auto& available = availability[id];

            if (available == nullptr)
            {
                available = shared::makeIntParameterModel (source, parameterNames::clockAvailable, service);
                // The rebuild deletes this model, so it must not run inside its own notification.
                available->onValueChanged = [this] (int) { triggerAsyncUpdate(); };
            }

            // Tested only after the model is stored, so a source that is unavailable now can still
            // trigger a rebuild when it becomes available.
            if (available->value == 0)
                continue;

            auto row = std::make_unique<ClockRow> (name);
            // The id is captured by value because the loop variable is gone by the time of a
            // click. currentSource is checked since bindClockSources resets it.
            row->button.onClick = [this, id]
            {
                if (currentSource != nullptr)
                    currentSource->setValue (id, shared::ParameterModelBase::notifyIfChanged);
            };

            // A source without a status parameter leaves its lamp at status 0, which is drawn in
            // the unlocked colour.
            if (const auto status = source.getChildWithProperty (ids::name, parameterNames::clockStatus); status.isValid())
                row->lamp.bindStatus (status);

            clock.addAndMakeVisible (row->label);
            clock.addAndMakeVisible (row->button);
            clock.addChildComponent (row->lamp);
            // If the table repeats an id, the later row replaces the earlier one, whose components
            // leave the section as they are destroyed.
            clockRows[id] = std::move (row);
        }
    }

    // New buttons start switched off, so the current source has to be marked again after each
    // build. If it has no row, no button is on.
    if (currentSource != nullptr)
        if (const auto selected = clockRows.find (currentSource->value); selected != clockRows.end())
            selected->second->button.setToggleState (true, juce::dontSendNotification);

    clock.setVisible (true);
    applyTextColours();
    // A rebuild from handleAsyncUpdate does not pass through resized, so the new rows would have
    // no size without this call.
    layOutClock();
}

void GeneralTabComponent::handleAsyncUpdate()
{
    // Own copies: building replaces the members they come from.
    const auto sources = clockSources;
    const auto model = currentSourceModel;
    buildClockSources (sources, model);

    // Building restores the button state but leaves the lamps hidden; this brings back the lamp of
    // the selected source.
    if (currentSource != nullptr)
        showSelectedClockSource (currentSource->value);
}

void GeneralTabComponent::showSelectedClockSource (int sourceId)
{
    for (auto& [id, row] : clockRows)
    {
        // With rows 0, 1 and 2, choosing 2 turns on its button and lamp and turns off those of 1.
        // An id without a row leaves every button off.
        row->button.setToggleState (id == sourceId, juce::dontSendNotification);

        // Source 0 is the device's own clock, which needs no lock lamp.
        if (id != 0)
            row->lamp.setVisible (id == sourceId);
    }
}

//==============================================================================
void GeneralTabComponent::lookAndFeelChanged()
{
    // The labels hold copies of the colour, so a new look and feel does not reach them until it is
    // looked up again.
    applyTextColours();
}

void GeneralTabComponent::parentHierarchyChanged()
{
    // A component without a look and feel of its own takes its parent's, so a new parent can
    // change what findColour returns.
    applyTextColours();
}

void GeneralTabComponent::applyTextColours()
{
    const auto colour = findColour (juce::GroupComponent::textColourId);

    for (auto* label : { &dimLabel, &crossoverLabel, &referenceLabel, &delayLabel, &modeLabel })
        label->setColour (juce::Label::textColourId, colour);

    for (auto& row : headphoneRows)
        row->label.setColour (juce::Label::textColourId, colour);

    for (auto& [id, row] : clockRows)
        row->label.setColour (juce::Label::textColourId, colour);
}

void GeneralTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::panelBackgroundColourId));
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));

    // The same truncated share as in resized, which puts the line exactly on the right edge of the
    // monitoring section.
    const auto x = (float) (int) (monitoringShare * (float) getWidth());
    g.drawLine (x, 0.0f, x, (float) getHeight(), 2.0f);

    for (auto* section : { &function, &headphones })
        if (section->isVisible())
        {
            const auto bottom = (float) section->getBottom();
            g.drawLine ((float) section->getX(), bottom, (float) section->getRight(), bottom, 2.0f);
        }
}

void GeneralTabComponent::resized()
{
    auto area = getLocalBounds();
    monitoring.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), (int) (monitoringShare * (float) area.getWidth()))));

    // The right side is split by height alone, hidden sections included: of 1000 px, function gets
    // 270, headphones half of the remaining 730, so 365, and clock the last 365. A section
    // therefore keeps its place when another is hidden.
    area = insetSides (area);
    function.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), (int) (0.27f * (float) area.getHeight()))));
    headphones.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), (int) (0.5f * (float) area.getHeight()))));
    clock.setBounds (area);

    // These read the section sizes, so they have to follow the setBounds calls above.
    layOutMonitoring();
    layOutFunction();
    layOutHeadphones();
    layOutClock();
}

void GeneralTabComponent::layOutMonitoring()
{
    auto inner = juce::Rectangle<int> (sectionInset, sectionInset, juce::jmax (0, monitoring.getWidth() - 2 * sectionInset),
                                       juce::jmax (0, monitoring.getHeight() - 2 * sectionInset));

    monitoringTitle.setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), titleHeight)));

    // Fixed before any row is taken, so the rows are equally high. A section 580 high leaves 480
    // inside the inset and 420 below the title, which gives rows of 105 and sliders 73 px square.
    const auto quarter = (int) (0.25f * (float) inner.getHeight());
    const auto side = (int) (0.7f * (float) quarter);

    const std::pair<juce::Label*, ParameterSlider*> rows[] { { &dimLabel, &dimSlider }, { &crossoverLabel, &crossoverSlider },
                                                             { &referenceLabel, &referenceSlider }, { &delayLabel, &delaySlider } };

    for (const auto& [label, slider] : rows)
    {
        // Skipping takes no space, so without a reference level the delay row moves up to third
        // place and the spare quarter stays at the bottom.
        if (! slider->isVisible())
            continue;

        auto row = inner.removeFromTop (juce::jmin (inner.getHeight(), quarter));
        label->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), (int) (0.6f * (float) row.getWidth()))));
        slider->setBounds (row.withSizeKeepingCentre (side, side));
    }
}

void GeneralTabComponent::layOutFunction()
{
    auto area = insetSides (function.getLocalBounds());
    const auto h = area.getHeight(), w = area.getWidth();

    area.removeFromTop (juce::jmin (area.getHeight(), 50));
    // The title shrinks when the section is short: at a height of 130 it gets 30 px instead of 60,
    // and at 100 or less it gets none.
    functionTitle.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), juce::jmin (juce::jmax (0, h - 100), titleHeight))));

    auto row = area.removeFromTop (juce::jmin (area.getHeight(), rowHeight));
    modeLabel.setBounds (row.removeFromLeft (juce::jmin (w, (int) (0.34f * (float) w))));
    modeBox.setBounds (comboBoxIn (row));
}

void GeneralTabComponent::layOutHeadphones()
{
    auto area = insetSides (headphones.getLocalBounds());
    const auto h = area.getHeight(), w = area.getWidth();

    area.removeFromTop (juce::jmin (area.getHeight(), 25));
    headphonesTitle.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), juce::jmin (juce::jmax (0, h - 50), titleHeight))));

    // Also guards the division by the number of rows below.
    if (headphoneRows.empty())
        return;

    // A section 365 high leaves 280 after the 25 px gap and the title, so two rows get 140 each.
    const auto each = area.getHeight() / (int) headphoneRows.size();

    for (auto& row : headphoneRows)
    {
        auto bounds = area.removeFromTop (juce::jmin (area.getHeight(), each));
        row->label.setBounds (bounds.removeFromLeft ((int) (0.34f * (float) w)));
        row->box.setBounds (comboBoxIn (bounds));
    }
}

void GeneralTabComponent::layOutClock()
{
    auto area = insetSides (clock.getLocalBounds());
    const auto h = area.getHeight(), w = area.getWidth();

    area.removeFromTop (juce::jmin (area.getHeight(), 25));
    clockTitle.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), juce::jmin (juce::jmax (0, h - 50), titleHeight))));

    // Divided by a fixed 4 rather than by the number of rows, so the row height does not jump as
    // sources come and go.
    const auto each = area.getHeight() / 4;

    for (auto& [id, row] : clockRows)
    {
        auto bounds = area.removeFromTop (juce::jmin (area.getHeight(), each));
        row->label.setBounds (bounds.removeFromLeft (juce::jmin (w, (int) (0.8f * (float) w))));
        // At a width of 400 the label takes 320 and this strip 15% of the remaining 80, so 12. The
        // button keeps its 25 px size around the strip's centre, and the lamp is centred in the 68
        // left over.
        row->button.setBounds (bounds.removeFromLeft ((int) (0.15f * (float) bounds.getWidth())).withSizeKeepingCentre (25, 25));
        row->lamp.setBounds (bounds.withSizeKeepingCentre (10, 10));
    }
}
