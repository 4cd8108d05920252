/*
 * Lets the user choose a device's input source and, where the device has one, its output source
 * through two combo boxes under a painted heading. Binding happens in setRouters alone: setDevice
 * looks up the node for it, and clear passes it nothing. It drops the old attachments, finds the
 * routers by name, attaches the boxes and then watches the tree, so that the routers' departure
 * leads back to clear. Whether the output source was bound decides if its row is visible, and
 * paint draws the divider to match.
 */
#include "control_app/panels/monitor/MonitorPanel.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"

MonitorPanel::MonitorPanel()
{
    setName ("MonitorPanel");
    setText ("SPEAKER MONITORING");

    // The captions are hidden from screen readers because the boxes carry titles of their own,
    // which would otherwise be read twice.
    for (auto* label : { &inputSourceLabel, &outputSourceLabel })
    {
        shared::ui::setStyle (*label, shared::ui::LabelStyle::caption);
        label->setBorderSize ({});
        label->setAccessible (false);
    }

    inputSourceBox.setTitle ("Input Source");
    outputSourceBox.setTitle ("Output Source");

    addAndMakeVisible (inputSourceLabel);
    addAndMakeVisible (inputSourceBox);
    // The output row is added hidden; setRouters shows it once its box is bound to a parameter.
    addChildComponent (outputSourceLabel);
    addChildComponent (outputSourceBox);

    setTitle ("Monitoring");
    setFocusContainerType (FocusContainerType::focusContainer);
    applySchemeColours();
}

MonitorPanel::~MonitorPanel()
{
    // The watcher stops first so that its callback, which holds this, cannot run clear while the
    // panel is being taken apart. The attachments then go while their boxes still exist.
    routersWatcher.stop();
    inputSourceAttachment.reset();
    outputSourceAttachment.reset();
}

void MonitorPanel::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr newService)
{
    // A state without a Routers child gives an invalid tree here, which setRouters treats as a
    // request to clear.
    setRouters (state.getChildWithName (shared::treeIds::Routers), std::move (newService));
}

void MonitorPanel::setRouters (const juce::ValueTree& newRouters, shared::ValueModelServicePtr newService)
{
    // An old attachment clears its box when it goes, which would undo a new binding made before.
    routersWatcher.stop();
    inputSourceAttachment.reset();
    outputSourceAttachment.reset();
    inputSourceBox.clearParameter();
    outputSourceBox.clearParameter();

    service = std::move (newService);
    // A null service counts as an invalid tree. Lookups on an invalid tree give invalid trees in
    // turn, so the lines below need no checks of their own and nothing gets bound.
    routers = service != nullptr ? newRouters : juce::ValueTree();

    const auto dspRouter = routers.getChildWithProperty (shared::treeIds::name, parameterNames::dspRouter);
    const auto outputSource = routers.getChildWithProperty (shared::treeIds::name, parameterNames::outputRouter)
                                     .getChildWithProperty (shared::treeIds::name, parameterNames::source);

    if (routers.isValid())
    {
        inputSourceAttachment = std::make_unique<ParameterComboBoxAttachment> (inputSourceBox, dspRouter, parameterNames::source,
                                                                               service, shared::tree::Match::last);

        // The output router's own source is its direct child; the routers nested in it have sources of their own.
        if (outputSource.isValid())
            outputSourceAttachment = std::make_unique<ParameterComboBoxAttachment> (outputSourceBox, outputSource,
                                                                                    parameterNames::source, service);

        // Started last, after both bindings. The callback re-enters setRouters through clear,
        // which stops this same watcher from inside its own callback.
        routersWatcher.watch (routers, [this] { clear(); });
    }

    // An attachment can exist without having found its parameter, so isBound is asked as well;
    // otherwise an empty OUTPUT row would show.
    setOutputRowVisible (outputSourceAttachment != nullptr && outputSourceAttachment->isBound());
    resized();
    // The divider above the output row is painted by the panel, not by a child, so a change of the
    // row's visibility needs a repaint here.
    repaint();
}

void MonitorPanel::clear()
{
    setRouters ({}, nullptr);
}

void MonitorPanel::setOutputRowVisible (bool shouldBeVisible)
{
    outputSourceBox.setVisible (shouldBeVisible);
    outputSourceLabel.setVisible (shouldBeVisible);
}

void MonitorPanel::lookAndFeelChanged()
{
    applySchemeColours();
}

void MonitorPanel::applySchemeColours()
{
    // Taken again on a scheme change: a caption in the other scheme's colour would hardly show. The dark
    // scheme's secondary text reads at about 3.3:1 on the window; the captions then take the heading's colour.
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    auto text = findColour (shared::ui::secondaryTextColourId);

    // The fallback is taken as it is, with no second contrast check.
    if (shared::ui::contrastRatio (text, background) < shared::ui::legibleContrast)
        text = findColour (juce::GroupComponent::textColourId);

    for (auto* label : { &inputSourceLabel, &outputSourceLabel })
        label->setColour (juce::Label::textColourId, text);

    repaint();
}

void MonitorPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    if (width > 0)
    {
        g.setColour (findColour (shared::ui::outlineColourId));
        g.drawLine (0.0f, 0.0f, (float) width + 1.0f, 0.0f, 1.0f);
    }

    if (outputSourceBox.isVisible())
    {
        // One whole row: half a pixel on either side of a row boundary drew it at a third of its contrast.
        g.setColour (findColour (shared::ui::secondaryTextColourId));
        // The line sits on the label's top edge, so it follows whatever resized worked out, and
        // its ends keep the same 20 pixel margins.
        g.drawHorizontalLine (outputSourceLabel.getY(), 20.0f, (float) width - 20.0f);
    }

    if (width - 20 > 0)
    {
        g.setColour (findColour (juce::GroupComponent::textColourId));
        g.setFont (juce::Font (16.0f, juce::Font::bold).withExtraKerningFactor (0.13f));
        g.drawText (getText(), juce::Rectangle<int> (20, 14, width - 20, 16), juce::Justification::centredLeft, true);
    }
}

// Divides the height inside the margins into sixths: the heading takes 1.35 of them and the two
// source rows one each. At 240 by 148 the inner area is 200 by 120, a row is 20 high and the
// heading 27, so the rows start at y 41 and 61. The jmax calls keep a very small panel from giving
// negative sizes.
void MonitorPanel::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 40, 0);
    const auto innerHeight = juce::jmax (getHeight() - 28, 0);
    const auto rowHeight = innerHeight / 6;
    const auto head = juce::jmin (juce::roundToInt (rowHeight * 1.35), innerHeight);

    auto rows = juce::Rectangle<int> (20, 14, innerWidth, innerHeight);
    rows.removeFromTop (head);
    auto firstRow = rows.removeFromTop (juce::jmin (rows.getHeight(), rowHeight));
    auto secondRow = rows.removeFromTop (juce::jmin (rows.getHeight(), rowHeight));

    // The label takes its share of the row and the box the rest less 5 pixels at the right. For a
    // row 200 wide and a share of 0.4 that is 80 for the label and 115 for the box.
    const auto layOutRow = [] (juce::Rectangle<int> row, juce::Label& label, juce::ComboBox& box, double labelShare)
    {
        label.setBounds (row.removeFromLeft (juce::jmin (juce::roundToInt (row.getWidth() * labelShare), row.getWidth())));
        box.setBounds (row.removeFromLeft (row.getWidth() - juce::jmin (row.getWidth(), 5)));
    };

    layOutRow (firstRow, inputSourceLabel, inputSourceBox, 0.4);
    layOutRow (secondRow, outputSourceLabel, outputSourceBox, 0.35);
}
