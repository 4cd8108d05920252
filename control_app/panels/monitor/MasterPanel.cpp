/*
 * Shows the main output's controls on the left and, if the device has headphone outputs, a section
 * for each on the right. Both setDevice() and clear() end in setOutputs(), which tears down the
 * old bindings, binds the new ones, builds the sections and then starts a watcher on the outputs
 * tree. From there the watcher's callbacks either empty the panel or drop single sections. The
 * list of sections also decides whether the headphone caption, the separator line and the
 * right-hand layout appear, so a change to it is followed by a new layout and a repaint.
 */
#include "control_app/panels/monitor/MasterPanel.h"

#include "control_app/panels/monitor/MonitorButtonColours.h"
#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"

namespace
{
    // Drawn white: the buttons recolour them to their text colours.
    const char* const monoIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8.29 8.29\" width=\"8.29\" height=\"8.29\">"
        "<circle cx=\"4.145\" cy=\"4.145\" r=\"3.77\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"0.75\"/></svg>";

    const char* const polarityIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8.5 8.3\" width=\"8.5\" height=\"8.3\">"
        "<circle cx=\"4.25\" cy=\"4.15\" r=\"3.8\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"0.75\"/>"
        "<line x1=\"7.6\" y1=\"0.6\" x2=\"0.9\" y2=\"7.7\" stroke=\"#ffffff\" stroke-width=\"0.75\" stroke-linecap=\"round\"/></svg>";

    juce::Font captionFont (float height, float kerning)
    {
        return shared::ui::FontStyles::withStyle (height, shared::ui::FontStyles::semiBold).withExtraKerningFactor (kerning);
    }

    bool isHeadphoneOutput (const juce::ValueTree& output)
    {
        // Stored as a number or as its text; both count by their integer value.
        return static_cast<int> (output[shared::treeIds::outputType]) == parameterNames::headphoneOutputType;
    }
}

MasterPanel::MasterPanel()
{
    setName ("MasterPanel");
    setText ({});

    shared::ui::setStyle (volumeSlider, shared::ui::KnobStyle::gradientArc);
    volumeSlider.sendLookAndFeelChange();

    volumeLabel.setFont (captionFont (volumeFontHeight, 0.15f));
    headphonesLabel.setFont (captionFont (headphonesFontHeight, 0.15f));

    for (auto* label : { &volumeLabel, &headphonesLabel })
    {
        label->setJustificationType (juce::Justification::centredBottom);
        // The captions are for the eye only; the volume slider gets a spoken title of its own
        // below.
        label->setAccessible (false);
    }

    for (auto* button : { (juce::Button*) &muteButton, (juce::Button*) &dimButton, (juce::Button*) &monoButton, (juce::Button*) &polarityButton })
        setComponentStyle (*button, shared::ui::ButtonStyle::circle);

    monoButton.setIcon (monoIcon, juce::Colours::white, ParameterIconButton::defaultIconScale);
    polarityButton.setIcon (polarityIcon, juce::Colours::white, ParameterIconButton::defaultIconScale);

    addAndMakeVisible (volumeSlider);
    addAndMakeVisible (volumeLabel);
    // Added hidden, since there are no sections yet; setOutputs() shows it once there is one.
    addChildComponent (headphonesLabel);

    for (auto* button : { (juce::Component*) &muteButton, (juce::Component*) &dimButton, (juce::Component*) &monoButton, (juce::Component*) &polarityButton })
        addAndMakeVisible (button);

    setTitle ("Master");
    setFocusContainerType (FocusContainerType::focusContainer);

    // The array order is the focus order, numbered from 1 because JUCE reads 0 as no explicit
    // order.
    const std::pair<juce::Component*, const char*> focusOrder[] {
        { &volumeSlider, "Volume" }, { &muteButton, "Mute" }, { &dimButton, "Dim" }, { &monoButton, "Mono" }, { &polarityButton, "Polarity" }
    };

    for (int i = 0; i < (int) std::size (focusOrder); ++i)
    {
        focusOrder[i].first->setTitle (focusOrder[i].second);
        focusOrder[i].first->setExplicitFocusOrder (i + 1);
    }

    applySchemeColours();
}

MasterPanel::~MasterPanel()
{
    // The watcher's callbacks capture this panel, so it is stopped before anything they touch is
    // taken down.
    outputsWatcher.stop();
    unbindMasterControls();
}

void MasterPanel::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service)
{
    // A missing child gives an invalid tree, and looking up a child of that gives another, so a
    // device without room correction simply passes on an invalid master input.
    const auto roomCorrection = state.getChildWithName (shared::treeIds::RoomCorrection);
    setOutputs (state.getChildWithName (shared::treeIds::Outputs), roomCorrection.getChildWithName (shared::treeIds::MasterInput),
                std::move (service));
}

void MasterPanel::setOutputs (const juce::ValueTree& newOutputs, const juce::ValueTree& masterInput, shared::ValueModelServicePtr service)
{
    // Nothing of an earlier device stays: a control without a parameter on this one shows nothing.
    removeHeadphoneSections();
    unbindMasterControls();
    // The old tree must no longer be watched while its successor is being bound.
    outputsWatcher.stop();
    outputs = {};

    if (service != nullptr)
    {
        outputs = newOutputs;
        // The main output is the one whose index property is 0, wherever it stands in the list;
        // without one the tree is invalid.
        bindMasterControls (outputs.getChildWithProperty (shared::treeIds::index, 0), masterInput, service);

        for (const auto& output : outputs)
        {
            if (isHeadphoneOutput (output))
                addAndMakeVisible (headphoneSections.add (std::make_unique<HeadphoneSection> (output, service)));
        }

        // Started last, when the sections exist. One callback empties the whole panel; the other
        // removes only the sections whose output has left the tree.
        outputsWatcher.watch (outputs, [this] { clear(); }, [this] (const juce::ValueTree&) { dropSectionsOfGoneOutputs(); });
    }

    headphonesLabel.setVisible (! headphoneSections.isEmpty());
    // The panel's own size has not changed, so JUCE would not call this by itself and new sections
    // would have no bounds.
    resized();
    repaint();
}

void MasterPanel::clear()
{
    // The null service makes setOutputs() do its teardown and skip all binding. This can run
    // inside the watcher's own callback, and the watcher is stopped on the way.
    setOutputs ({}, {}, nullptr);
}

void MasterPanel::bindMasterControls (const juce::ValueTree& masterOutput, const juce::ValueTree& masterInput,
                                      const shared::ValueModelServicePtr& service)
{
    using shared::tree::Match;
    namespace names = parameterNames;

    // The old attachments must be gone already, as setOutputs() sees to. Otherwise the new one
    // would be built first and the old one, destroyed by the assignment, would clear the widget
    // just bound.
    volumeAttachment = std::make_unique<ParameterSliderAttachment> (volumeSlider, masterOutput, names::volume, service, nullptr, Match::last);
    muteAttachment = std::make_unique<ParameterButtonAttachment> (muteButton, masterOutput, names::mute, service, "M", "M", Match::last);
    dimAttachment = std::make_unique<ParameterButtonAttachment> (dimButton, masterOutput, names::dim, service, "DIM", "DIM", Match::last);
    // Mono and polarity are parameters of the master input, unlike the three above, which belong
    // to the output.
    monoAttachment = std::make_unique<ParameterButtonAttachment> (monoButton, masterInput, names::mono, service, "", "", Match::last);
    polarityAttachment = std::make_unique<ParameterButtonAttachment> (polarityButton, masterInput, names::polarity, service, "", "", Match::last);

    // While one of these has the screen reader's focus, it speaks its own changes and the announcer keeps still.
    auto& announcer = AccessibilityModelAnnouncer::getInstance();
    announcer.registerComponent (names::volume, &volumeSlider, 0);
    announcer.registerComponent (names::mute, &muteButton, 0);
    announcer.registerComponent (names::dim, &dimButton, 0);
    announcer.registerComponent (names::mono, &monoButton, 0);
    announcer.registerComponent (names::polarity, &polarityButton, 0);
}

void MasterPanel::unbindMasterControls()
{
    // Each attachment clears its widget as it goes.
    volumeAttachment.reset();
    muteAttachment.reset();
    dimAttachment.reset();
    monoAttachment.reset();
    polarityAttachment.reset();
}

void MasterPanel::removeHeadphoneSections()
{
    // The sections leave the panel's child list first; clearing the array that owns them then
    // destroys them.
    for (auto* section : headphoneSections)
        removeChildComponent (section);

    headphoneSections.clear();
}

void MasterPanel::dropSectionsOfGoneOutputs()
{
    auto dropped = false;

    // Counts down because remove() shifts later entries: with three sections, dropping 1 moves 2
    // to 1, and that one has already been checked.
    for (int i = headphoneSections.size(); --i >= 0;)
    {
        auto* section = headphoneSections.getUnchecked (i);

        // Each section is tested by its own node, so the callback need not say which output went,
        // and several can go in one pass.
        if (! section->getOutput().isAChildOf (outputs))
        {
            removeChildComponent (section);
            headphoneSections.remove (i);
            dropped = true;
        }
    }

    // When the removed node had no section, as with a speaker output, the layout stays as it is.
    if (! dropped)
        return;

    headphonesLabel.setVisible (! headphoneSections.isEmpty());
    resized();
    repaint();
}

void MasterPanel::lookAndFeelChanged()
{
    applySchemeColours();
}

void MasterPanel::applySchemeColours()
{
    for (auto* button : { (juce::Component*) &muteButton, (juce::Component*) &dimButton, (juce::Component*) &monoButton, (juce::Component*) &polarityButton })
        applyButtonColours (*button);

    // The captions follow the scheme too: a dark scheme's text would not show on the light background.
    const auto text = findColour (juce::GroupComponent::textColourId);

    for (auto* label : { &volumeLabel, &headphonesLabel })
        label->setColour (juce::Label::textColourId, text);

    // A section does not react to look-and-feel changes itself, so the new scheme reaches its name
    // and mute button through this call.
    for (auto* section : headphoneSections)
        section->applySchemeColours();

    repaint();
}

void MasterPanel::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The vertical lines leave out the top and bottom 1/3.5 of the height: at 140 they run from 40
    // to 100.
    const auto top = height / 3.5f;
    const auto bottom = height - height / 3.5f;

    g.setColour (findColour (shared::ui::outlineColourId));
    g.drawLine (0.0f, 0.0f, width + 1.0f, 0.0f, 1.0f);
    g.drawLine (0.0f, top, 0.0f, bottom, 1.0f);

    // separatorX was set by the last resized(), so the line stands where the two areas meet.
    if (! headphoneSections.isEmpty())
        g.drawLine (separatorX, top, separatorX, bottom, 0.5f);
}

void MasterPanel::resized()
{
    auto area = getLocalBounds();
    // At a width of 510 the master area gets 300 and the headphones 210. The split is the same
    // without headphones; the right part then stays empty.
    const auto masterWidth = juce::jmin (area.getWidth(), (int) (area.getWidth() / 1.7));
    separatorX = (float) masterWidth;

    layOutMaster (area.removeFromLeft (masterWidth));

    if (! headphoneSections.isEmpty())
        layOutHeadphones (area);
}

void MasterPanel::layOutMaster (juce::Rectangle<int> masterArea)
{
    // Leaves a margin of 20 on each side, and stops at 0 for a panel narrower than 40.
    const auto available = juce::jmax (masterArea.getWidth() - 40, 0);
    const auto contentWidth = juce::jmin (available, 250);
    const auto x0 = masterArea.getX() + 20 + (available - contentWidth) / 2;
    const auto y0 = masterArea.getY() + 20;
    const auto contentHeight = juce::jmax (masterArea.getHeight() - 40, 0);
    // For a master area of 300 by 140, 260 is available and the content is capped at 250. It
    // starts at 20 + 5 = 25, and the knob gets 250 / 1.6, cut to 156.
    const auto knob = juce::jmin (contentWidth, (int) (contentWidth / 1.6));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignItems = juce::FlexBox::AlignItems::center;
    column.justifyContent = juce::FlexBox::JustifyContent::center;
    column.items.add (juce::FlexItem (volumeLabel).withHeight (volumeFontHeight).withMinWidth ((float) knob)
                                                  .withMargin (juce::FlexItem::Margin (0.0f, 0.0f, 8.0f, 0.0f)));
    // The slider takes the height left under the caption, but no more than its width; any spare
    // height is split above and below.
    column.items.add (juce::FlexItem (volumeSlider).withFlex (1.0f).withMaxHeight ((float) knob).withWidth ((float) knob));
    column.performLayout (juce::Rectangle<int> (x0, y0, knob, contentHeight));

    const auto gridRoom = juce::jmax (contentWidth - knob - 10, 0);
    // The button grid is a square that fits both the room beside the knob and the height. In the
    // same example the room is 250 - 156 - 10 = 84 and the height 100, so the side is 84, placed
    // at x 191 and y 28.
    const auto side = juce::jmin (contentHeight, gridRoom);

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };
    grid.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };
    grid.rowGap = juce::Grid::Px (5);
    grid.columnGap = juce::Grid::Px (5);
    // The grid fills row by row: mute and mono on top, dim and polarity below. The focus order set
    // in the constructor goes down the columns instead.
    grid.items = { juce::GridItem (muteButton), juce::GridItem (monoButton), juce::GridItem (dimButton), juce::GridItem (polarityButton) };
    grid.performLayout ({ x0 + knob + 10 + (gridRoom - side) / 2, y0 + (contentHeight - side) / 2, side, side });
}

void MasterPanel::layOutHeadphones (juce::Rectangle<int> headphoneArea)
{
    const auto area = headphoneArea.reduced (15);   // sizes stop at 0
    const auto width = (float) area.getWidth();

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignItems = juce::FlexBox::AlignItems::center;
    column.justifyContent = juce::FlexBox::JustifyContent::center;
    column.items.add (juce::FlexItem (headphonesLabel).withHeight (headphonesFontHeight).withWidth (width)
                                                      .withMargin (juce::FlexItem::Margin (0.0f, 0.0f, 8.0f, 0.0f)));

    // Equal flex shares the height left under the caption and its margin of 8 evenly, so each
    // section gets lower as more are added.
    for (auto* section : headphoneSections)
        column.items.add (juce::FlexItem (*section).withFlex (1.0f).withWidth (width));

    column.performLayout (area);
}
