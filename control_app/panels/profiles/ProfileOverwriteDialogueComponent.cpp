/*
 * Lets the user pair a typed name with a profile row and reports when both are there. Edits and
 * row changes lead to updateSelection(), which keeps one flag and calls onSelectionChanged only
 * when it flips; getSelection() checks that flag, then reads the list and the editor as they are
 * at that moment. Positions are worked out from the current size, and colours from the current
 * look-and-feel.
 */
#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"

#include "shared/gui/colours/TextContrast.h"

namespace
{
    // Drawn white; recoloured from the look-and-feel.
    constexpr const char* arrowSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="40" viewBox="0 0 64 40">
<path fill="#ffffff" d="M0 16 H44 V4 L64 20 L44 36 V24 H0 Z"/></svg>)";

    std::unique_ptr<juce::Drawable> makeArrow()
    {
        if (auto svg = juce::parseXML (arrowSvg))
            if (auto drawable = juce::Drawable::createFromSVG (*svg))
                return drawable;

        // An empty drawable stands in when the SVG gives none, since the rest of the class uses
        // the arrow without a null check.
        return std::make_unique<juce::DrawableComposite>();
    }
}

ProfileOverwriteDialogueComponent::ProfileOverwriteDialogueComponent (const juce::ValueTree& profiles,
                                                                      shared::ValueModelServicePtr models,
                                                                      const juce::String& proposedName)
    : model (ProfilesListModel::readEntries (profiles)),
      nameFilter (std::make_unique<shared::ui::ProfileNameTextEditorFilter> (profiles, models)),
      arrow (makeArrow())
{
    model.setColourSource (&list);
    list.setRowHeight (rowHeight);
    list.setModel (&model);

    model.onSelectedRowChanged = [this] (int) { updateSelection(); };
    model.onScrolled = [this] { placeScrollBar(); };
    nameEditor.onTextChange = [this] { updateSelection(); };

    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (editorBackgroundColour));
    nameEditor.setInputFilter (nameFilter.get(), false);
    // setText does not go through the input filter, so the proposed name is filtered by hand. The
    // false keeps onTextChange from being called.
    nameEditor.setText (nameFilter->filterNewText (nameEditor, proposedName), false);

    // Attached labels place themselves above their component and follow it, which is why resized()
    // gives them no bounds.
    newNameLabel.attachToComponent (&nameEditor, false);
    selectorLabel.attachToComponent (&list, false);

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (list);
    addAndMakeVisible (newNameLabel);
    addAndMakeVisible (selectorLabel);
    addAndMakeVisible (*arrow);

    colourArrowAndText();
}

ProfileOverwriteDialogueComponent::~ProfileOverwriteDialogueComponent()
{
    // The editor keeps a pointer to the filter and the list one to the model.
    nameEditor.setInputFilter (nullptr, false);
    list.setModel (nullptr);
}

bool ProfileOverwriteDialogueComponent::getSelection (int& slotIndex, juce::String& selectedName, juce::String& newName) const
{
    // The three arguments are left untouched in this case.
    if (! selection)
        return false;

    slotIndex = model.getSelectedSlotIndex();
    selectedName = model.getNameOfRow (list.getSelectedRow());
    newName = nameEditor.getText();
    return true;
}

void ProfileOverwriteDialogueComponent::updateSelection()
{
    // A row can be selected without showing a profile; its slot index is then negative and the
    // selection stays incomplete.
    const auto complete = nameEditor.getText().isNotEmpty() && list.getSelectedRow() >= 0 && model.getSelectedSlotIndex() >= 0;

    if (complete == selection)
        return;

    // Stored before the callback, so that a handler calling getSelection() already sees the new
    // state.
    selection = complete;

    if (onSelectionChanged)
        onSelectionChanged (complete);
}

void ProfileOverwriteDialogueComponent::resized()
{
    const auto area = juce::Rectangle<int> (marginX, marginY, juce::jmax (0, getWidth() - 2 * marginX),
                                            juce::jmax (0, getHeight() - 2 * marginY));
    // At 750 by 500 the area is 690 by 460 from (30, 20) and a column is 0.4 * 690 = 276 wide. The
    // list then starts at x = 720 - 276 = 444, the editor covers x 30 to 306 and y 230 to 270, and
    // the arrow is centred in the 138 pixels between them.
    const auto columnWidth = juce::roundToInt (columnProportion * (float) area.getWidth());

    list.setBounds (area.getRight() - columnWidth, area.getY(), columnWidth, area.getHeight());
    nameEditor.setBounds (area.getX(), area.getCentreY() - editorHeight / 2, columnWidth, editorHeight);

    const auto between = juce::Rectangle<int>::leftTopRightBottom (nameEditor.getRight(), area.getY(), list.getX(), area.getBottom());
    const auto arrowSize = arrow->getDrawableBounds();
    arrow->setTransformToFit (arrowSize.withCentre (between.getCentre().toFloat()), juce::RectanglePlacement::centred);

    // Comes last, because giving the list its bounds lets the viewport lay out its own scroll bar
    // again.
    placeScrollBar();
}

void ProfileOverwriteDialogueComponent::placeScrollBar()
{
    // Placed from the viewport each time, so that repeating it never moves the bar further.
    auto* viewport = list.getViewport();

    if (viewport == nullptr)
        return;

    const auto thickness = viewport->getScrollBarThickness();
    // In a viewport 276 wide and 460 high, a bar 8 thick gets x = 276 - 8 - 13 = 255 and a height
    // of 460 - 26 = 434.
    list.getVerticalScrollBar().setBounds (viewport->getWidth() - thickness - scrollBarInset, scrollBarInset,
                                           thickness, juce::jmax (0, viewport->getHeight() - 2 * scrollBarInset));
}

void ProfileOverwriteDialogueComponent::visibilityChanged()
{
    if (! isVisible())
        return;

    // Makes the list ask the model for its row count again before the layout is redone.
    list.updateContent();
    resized();
}

void ProfileOverwriteDialogueComponent::lookAndFeelChanged()
{
    colourArrowAndText();
}

void ProfileOverwriteDialogueComponent::parentHierarchyChanged()
{
    // A new parent may bring another look-and-feel.
    colourArrowAndText();
}

void ProfileOverwriteDialogueComponent::colourArrowAndText()
{
    const auto colour = findColour (juce::Slider::textBoxTextColourId);
    // replaceColour only changes parts painted in exactly the old colour, so arrowColour must
    // always hold what the arrow is painted in now. It starts as white to match the SVG.
    arrow->replaceColour (arrowColour, colour);
    arrowColour = colour;

    // The labels stand on the alert's background.
    // A little above the usual contrast: the labels' thin glyphs are anti-aliased.
    const auto labelColour = shared::ui::legibleTextColour (juce::Colour (labelTextColour), findColour (juce::AlertWindow::backgroundColourId), 4.6);

    for (auto* label : { &newNameLabel, &selectorLabel })
        label->setColour (juce::Label::textColourId, labelColour);

    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // setColour affects text entered later; the text already in the editor has to be recoloured
    // separately.
    nameEditor.applyColourToAllText (juce::Colours::white);
}
