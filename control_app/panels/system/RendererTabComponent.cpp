/*
 * Shows the renderer's type, target, custom address and connection status, with controls that
 * follow the device's parameters. setDevice() and the tree callbacks lead to updateRenderer(),
 * which binds, creates or drops each control by whether its parameter exists, then reapplies
 * colours and lays out again. resized() places the rows first and then widens the control column,
 * since the measuring works on boxes that already have their size.
 */
#include "control_app/panels/system/RendererTabComponent.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/tree/TreeQuery.h"

#include <cmath>

namespace
{
    using shared::ui::LabelStyle;

    constexpr int inset = 50, statusHeight = 60, statusWidth = 400, statusTitleWidth = 240;
    constexpr int titleWidth = 390, titleHeight = 100, titleGap = 35;
    constexpr int rowHeight = 60, typeGap = 12, rowGap = 25, controlInset = 10;

    juce::ValueTree parameterOf (const juce::ValueTree& renderers, const juce::String& name)
    {
        return shared::tree::findParameter (renderers, name);
    }

    /** A row's label at the left of the row and its control beside it, inset from the row's top. */
    void placeRow (juce::Rectangle<int> row, int usable, juce::Component& label, juce::Component& control)
    {
        // With usable 377 the label gets 131 px; the control starts 141 px in and is 226 wide,
        // ending 10 px short of the usable width. A 60 px row leaves it 40 px of height.
        const auto labelWidth = juce::jmin (usable, (int) (0.35 * usable));
        label.setBounds (row.getX(), row.getY(), labelWidth, row.getHeight());
        control.setBounds (row.getX() + labelWidth + controlInset, row.getY() + controlInset,
                           juce::jmax (0, usable - labelWidth - 2 * controlInset), juce::jmax (0, row.getHeight() - 2 * controlInset));
    }

    /** A label placed and given its font as the look-and-feel does the box's text, for the box's size. */
    std::unique_ptr<juce::Label> textOf (juce::ComboBox& box)
    {
        // A throwaway label: the box's own one stays untouched. The caller of
        // createComboBoxTextBox() owns the result, hence the unique_ptr.
        std::unique_ptr<juce::Label> text (box.getLookAndFeel().createComboBoxTextBox (box));
        box.getLookAndFeel().positionComboBoxText (box, *text);
        return text;
    }

    /** The width at which the box shows each of its items on one line. */
    int widthShowingEveryItem (juce::ComboBox& box)
    {
        // Box width less text width is what the arrow and borders take; the widest item, rounded
        // up, and 1 px are added to it. A box of 226 px with 190 for text and a widest item of
        // 203.4 needs 36 + 204 + 1 = 241.
        const auto text = textOf (box);
        const auto textWidth = text->getBorderSize().subtractedFrom (text->getBounds()).getWidth();
        auto widest = 0.0f;

        for (int i = 0; i < box.getNumItems(); ++i)
            widest = juce::jmax (widest, text->getFont().getStringWidthFloat (box.getItemText (i)));

        // Fitted text stays on one line only while it is narrower than its area.
        return box.getWidth() - textWidth + (int) std::ceil (widest) + 1;
    }
}

RendererTabComponent::RendererTabComponent()
{
    setName ("Renderer Tab");
    setTitle ("Renderer");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    title.setName ("Renderer");
    title.setText ("RENDERER SETTINGS", juce::dontSendNotification);
    shared::ui::setStyle (title, LabelStyle::largeHeading);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setAccessible (false);
    addAndMakeVisible (title);

    makeRowLabel (typeLabel, "RendererType", "TYPE", false);
    addAndMakeVisible (typeLabel);

    typeBox.setTitle ("Type");
    shared::ui::setStyle (typeBox, shared::ui::ComboBoxStyle::filled);
    addAndMakeVisible (typeBox);

    statusTitle.setName ("Connection Title");
    statusTitle.setText ("CONNECTION STATUS: ", juce::dontSendNotification);
    shared::ui::setStyle (statusTitle, LabelStyle::heading);
    statusTitle.setJustificationType (juce::Justification::bottomRight);
    addAndMakeVisible (statusTitle);

    stateLabel.setName ("Connection State");
    stateLabel.setText ("CONNECTED", juce::dontSendNotification);
    shared::ui::setStyle (stateLabel, LabelStyle::heading);
    stateLabel.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (stateLabel);
    applySchemeColours();
}

RendererTabComponent::~RendererTabComponent()
{
    renderersNode.removeListener (this);
}

void RendererTabComponent::makeRowLabel (juce::Label& label, const juce::String& name, const juce::String& text, bool accessible)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    shared::ui::setStyle (label, LabelStyle::heading);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setAccessible (accessible);
}

void RendererTabComponent::setDevice (const juce::ValueTree& newState, shared::ValueModelServicePtr newService)
{
    // Both are stored first, as updateRenderer() hands the service to the controls it binds.
    state = newState;
    service = std::move (newService);

    if (const auto renderers = state.getChildWithName (juce::Identifier (parameterNames::renderers)); renderers.isValid())
        updateRenderer (renderers);
}

// Runs for a new device and again whenever a child is added to or removed from the node. A control
// is kept while its parameter is the same node, so a change elsewhere does not replace one in use.
void RendererTabComponent::updateRenderer (const juce::ValueTree& renderers)
{
    if (renderers != renderersNode)
    {
        // Order matters: assigning to a ValueTree that still has listeners calls
        // valueTreeRedirected(), which would enter this method again halfway through. The listener
        // belongs to this handle, so it is added back once the handle points to the new node.
        renderersNode.removeListener (this);
        renderersNode = renderers;
        renderersNode.addListener (this);
    }

    if (const auto choice = parameterOf (renderers, parameterNames::rendererChoice); choice.isValid())
    {
        if (choice != typeBox.getParameter())
            typeBox.setParameter (choice, service);
    }
    else
    {
        typeBox.clearParameter();
    }

    if (const auto target = parameterOf (renderers, parameterNames::rendererTarget); target.isValid())
    {
        if (targetBox == nullptr || targetBox->getParameter() != target)
        {
            // Label and control are created and dropped as a pair; resized() tests the control and
            // then dereferences both.
            targetLabel = std::make_unique<juce::Label>();
            makeRowLabel (*targetLabel, "RendererTargetLabel", "TARGET", false);
            targetBox = std::make_unique<ParameterComboBox> (target, service);
            targetBox->setTitle ("Target");
            shared::ui::setStyle (*targetBox, shared::ui::ComboBoxStyle::filled);
            addAndMakeVisible (*targetLabel);
            addAndMakeVisible (*targetBox);
        }
    }
    else
    {
        targetBox.reset();
        targetLabel.reset();
    }

    // The connection is inferred from the parameter's presence; its value is not looked at.
    const bool connected = parameterOf (renderers, parameterNames::monitoringFormat).isValid();
    stateLabel.setText (connected ? "CONNECTED" : "UNAVAILABLE", juce::dontSendNotification);
    statusColour = connected ? connectedColour : unavailableColour;

    if (const auto address = parameterOf (renderers, parameterNames::rendererAddress); address.isValid())
    {
        if (addressEditor == nullptr || addressEditor->getParameter() != address)
        {
            addressLabel = std::make_unique<juce::Label>();
            makeRowLabel (*addressLabel, "RendererCustomAddress", "CUSTOM \nADDRESS", true);
            addressEditor = std::make_unique<TypedAddressEditor> (address, service);
            addressEditor->setTitle ("Custom Address");
            addAndMakeVisible (*addressLabel);
            addAndMakeVisible (*addressEditor);
        }
    }
    else
    {
        addressEditor.reset();
        addressLabel.reset();
    }

    // Labels made above have no scheme colour yet and new controls no bounds. This component's
    // size is unchanged, so resized() has to be called by hand.
    applySchemeColours();
    resized();
}

void RendererTabComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // The callback also comes for nodes deeper in the tree; only direct children matter here.
    if (parent == renderersNode)
        updateRenderer (renderersNode);
}

void RendererTabComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    // The child has already left the tree here, so a removed parameter is no longer found and its
    // control is unbound or dropped.
    if (parent == renderersNode)
        updateRenderer (renderersNode);
}

void RendererTabComponent::valueTreeRedirected (juce::ValueTree&)
{
    updateRenderer (renderersNode);
}

void RendererTabComponent::applySchemeColours()
{
    // A label keeps the colour it is given: given again whenever the scheme or the parents' colours change.
    for (auto* label : { &typeLabel, &statusTitle, targetLabel.get(), addressLabel.get() })
        if (label != nullptr)
            label->setColour (juce::Label::textColourId, findColour (juce::GroupComponent::textColourId));

    // statusColour keeps the unadjusted colour, so each scheme starts from the same one and not
    // from an earlier correction.
    stateLabel.setColour (juce::Label::textColourId,
                          shared::ui::legibleTextColour (juce::Colour (statusColour), findColour (shared::ui::panelBackgroundColourId)));
}

void RendererTabComponent::lookAndFeelChanged()
{
    applySchemeColours();
    // The control column's width follows the look-and-feel's font and text area, so it is measured
    // again.
    resized();
}

void RendererTabComponent::parentHierarchyChanged()
{
    applySchemeColours();
}

void RendererTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::panelBackgroundColourId));
}

void RendererTabComponent::resized()
{
    const auto width = getWidth(), height = getHeight();

    // The status, in the top band, ending 50 px before the right edge.
    const auto block = juce::jmin (juce::jmax (0, width - inset), statusWidth);
    // At 1000 px wide the block spans 550 to 950, 240 for the title and 160 for the state. At 300
    // px it shrinks to 250 and the state is left with 10.
    juce::Rectangle<int> status (width - inset - block, 0, block, juce::jmin (height, statusHeight));
    statusTitle.setBounds (status.removeFromLeft (juce::jmin (block, statusTitleWidth)));
    stateLabel.setBounds (status);

    auto area = getLocalBounds().reduced (inset);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    const auto areaWidth = area.getWidth();
    title.setBounds (area.removeFromTop (titleHeight).withWidth (juce::jmin (areaWidth, titleWidth)));
    area.removeFromTop (titleGap);

    // A 1000 by 700 tab leaves an area 900 wide and, below the title, 465 high: half is 450, less
    // 23, less 50, so usable is 377.
    const auto half = (int) (0.5 * areaWidth);
    auto usable = half - juce::jmin (half, (int) (0.05 * area.getHeight()));
    usable -= juce::jmin (usable, inset);

    placeRow (area.removeFromTop (rowHeight), usable, typeLabel, typeBox);
    area.removeFromTop (typeGap);

    // A missing row takes no space: on a tab 1000 by 700 the target row starts at y 282 and the
    // address row at 367, or at 282 without a target.
    if (targetBox != nullptr)
    {
        area.removeFromTop (rowGap);
        placeRow (area.removeFromTop (rowHeight), usable, *targetLabel, *targetBox);
    }

    if (addressEditor != nullptr)
    {
        area.removeFromTop (rowGap);
        placeRow (area.removeFromTop (rowHeight), usable, *addressLabel, *addressEditor);
    }

    // Has to follow placeRow(), as it reads the controls' positions and widths.
    fitControlColumn (width - inset);
}

void RendererTabComponent::fitControlColumn (int right)
{
    // A choice that does not fit would wrap onto a second line: the column widens, up to the settings
    // area's right edge, until every choice fits.
    auto needed = widthShowingEveryItem (typeBox);

    if (targetBox != nullptr)
        needed = juce::jmax (needed, widthShowingEveryItem (*targetBox));

    // Controls only grow here. With right at 950 and a control at x 191, 226 wide, needed 300
    // gives 300 and needed 900 is cut to 759. The address is not measured but grows along, which
    // keeps the right edges in line.
    for (auto* control : { static_cast<juce::Component*> (&typeBox), static_cast<juce::Component*> (targetBox.get()),
                           static_cast<juce::Component*> (addressEditor.get()) })
        if (control != nullptr)
            control->setSize (juce::jmax (control->getWidth(), juce::jmin (needed, right - control->getX())), control->getHeight());

    if (addressEditor != nullptr)
    {
        // The address in the combo boxes' font, starting where their text starts.
        const auto text = textOf (typeBox);
        addressEditor->setFont (text->getFont());
        addressEditor->applyFontToAllText (text->getFont());
        addressEditor->setJustification (juce::Justification::centredLeft);
        // The editor counts its indent from inside its border, so the border is taken off: text at
        // x 1 with a 5 px border and an editor border of 1 would give an indent of 5.
        addressEditor->setIndents (text->getX() + text->getBorderSize().getLeft() - addressEditor->getBorder().getLeft(), 0);
    }
}
