/*
 * Shows one profile slot as a tile and turns clicks, keys, drags and menu choices into calls on
 * the owning panel. Name, position, validity and the SoundID flag come from the profile's tree. A
 * move writes the position parameter, and the listener on it then updates the tile and has the
 * panel refile it. Mouse release, the Return key and the accessibility actions all meet in
 * activate. Selection, validity and scheme changes go through refreshAppearance, which settles
 * font, colour and layout together.
 */
#include "control_app/panels/profiles/ProfileComponent.h"

#include "control_app/panels/profiles/ProfileAccessibilityHandler.h"
#include "control_app/panels/profiles/ProfilesPanel.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/ProfileColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace
{
    namespace ids = shared::treeIds;

    constexpr int duplicateProfileCommand = 7, deleteProfileCommand = 6, exportSlotDataCommand = 12;
    constexpr juce::uint32 invalidSelectedColour = 0xffff0000, invalidColour = 0xff8b0000;
    constexpr float kerning = 0.11f, badgeFontHeight = 10.0f, iconScale = 0.7f;
    constexpr int rightInset = 15 + 10;

    // The SoundID mark: a small waveform in a circle, white so that it can be recoloured.
    const char* const soundIdSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
        "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.4\"/>"
        "<path d=\"M3.5 8 H5 L6.3 4.5 L8 11.5 L9.7 5.5 L11 8 H12.5\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.3\" stroke-linejoin=\"round\"/>"
        "</svg>";

    // Moves each channel a third of the way to white and keeps the alpha: 100 becomes 151, 0
    // becomes 85 and 255 stays.
    juce::Colour brighter (juce::Colour c)
    {
        const auto third = [] (juce::uint8 v) { return (juce::uint8) (v + (255 - v) / 3); };
        return juce::Colour (third (c.getRed()), third (c.getGreen()), third (c.getBlue()), c.getAlpha());
    }

    // Divides each channel by 1.5, rounding down, and keeps the alpha: 240 becomes 160 and 100
    // becomes 66.
    juce::Colour darker (juce::Colour c)
    {
        const auto part = [] (juce::uint8 v) { return (juce::uint8) (v / 1.5); };
        return juce::Colour (part (c.getRed()), part (c.getGreen()), part (c.getBlue()), c.getAlpha());
    }
}

ProfileComponent::ProfileComponent (const juce::ValueTree& profileNode, shared::ValueModelServicePtr models, ProfilesPanel& owner,
                                    CommandFunction commandFunction, const juce::ValueTree& windowState)
    : juce::Component ("ProfileComponent"),
      profile (profileNode), panel (owner), mainWindowState (windowState),
      nameFilter (profileNode.getParent(), models),
      saveButton (std::move (commandFunction)),
      soundIdIcon (juce::Drawable::createFromSVG (*juce::parseXML (soundIdSvg)))
{
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    nameLabel.onParameterTextChanged = [this] (const juce::String& text) { nameChanged (text); };
    // The label makes a new text editor for each edit, so the filter has to be set whenever one is
    // shown. Passing false leaves the filter's ownership with the tile, whose member it is.
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor())
            editor->setInputFilter (&nameFilter, false);
    };

    nameAttachment = std::make_unique<ParameterLabelAttachment> (nameLabel, profile, parameterNames::profileName, models);
    // Set after the attachment is made, so that text put into the label while it is being bound
    // cannot come back through nameEdited as if the user had typed it.
    nameLabel.onTextChange = [this] { nameEdited(); };
    nameLabel.setBorderSize ({});
    // The label covers much of the tile and would keep its mouse events to itself; listening to
    // it, nested children included, lets clicks and drags on the name work as on the tile.
    nameLabel.addMouseListener (this, true);
    addChildComponent (saveButton);

    // Run while constructed is still false, this sets the visibility, title and named flag without
    // calling the panel. A slot that already has a name is therefore not taken for a newly named
    // one later.
    nameChanged (nameLabel.getParameterText());

    // The slot index names the slot in commands to the panel and is read once. It is not the
    // position, which is the tile's place in the list and can change.
    slotIndex = (int) profile[ids::index];

    if (auto flag = shared::tree::findChildParameter (profile, parameterNames::soundIdProfile); flag.isValid())
        soundIdListener = std::make_unique<shared::PropertyListener> (flag, ids::value, [this] (const juce::var& v)
        {
            soundId = (int) v != 0;
            repaint();
        }, true);

    addAndMakeVisible (nameLabel);

    if (auto index = shared::tree::findChildParameter (profile, parameterNames::profilePosition); index.isValid())
        positionListener = std::make_unique<shared::PropertyListener> (index, ids::value, [this] (const juce::var& v)
        {
            position = (int) v;

            // Until the constructor is done the position is just stored; the panel must not be
            // asked to refile a half-built tile.
            if (constructed)
                panel.refileTile (*this);
        }, true);

    if (auto validity = shared::tree::findChildParameter (profile, parameterNames::profileValid); validity.isValid())
        validListener = std::make_unique<shared::PropertyListener> (validity, ids::value, [this] (const juce::var& v)
        {
            valid = (bool) v;
            refreshAppearance();
        }, true);

    // From here on, name and position changes are passed to the panel.
    constructed = true;
    refreshAppearance();
}

ProfileComponent::~ProfileComponent()
{
    nameLabel.removeMouseListener (this);
    nameAttachment.reset();
}

// Follows the name parameter. A slot without a name stays as a hidden tile, so gaining or losing a
// name changes which tiles show and the panel has to lay them out again. The pending name is
// applied after that, and only on the step from no name to a name: renaming "A" to "B" does not
// trigger it.
void ProfileComponent::nameChanged (const juce::String& text)
{
    // A slot that had no name has just been given one.
    const auto justNamed = ! named && text.isNotEmpty();
    named = text.isNotEmpty();

    setVisible (named);
    setTitle (ProfileNameLabel::showable (text));

    if (! constructed)
        return;

    panel.relayoutTiles();

    if (justNamed)
        panel.applyPendingName (*this);
}

void ProfileComponent::nameEdited()
{
    const auto text = ProfileNameLabel::showable (nameLabel.getText());
    setTitle (text);

    // An edit that leaves nothing to show is not written, since an empty name would hide the tile.
    // The parameter's text goes back into the label without a notification, so this method is not
    // run again.
    if (text.isNotEmpty())
        nameLabel.setParameterValue (text);
    else
        nameLabel.setText (nameLabel.getParameterText(), juce::dontSendNotification);
}

void ProfileComponent::setNameText (const juce::String& text)
{
    // The synchronous notification sends the text through nameEdited, which writes it to the
    // parameter just as a typed edit would. Text equal to what the label already shows sends no
    // notification.
    nameLabel.setText (text, juce::sendNotificationSync);
}

// Writes the parameter alone, without undo. The position member is left to the listener on that
// parameter, so moves made here and changes arriving from elsewhere take the same path. Without
// the parameter nothing happens.
void ProfileComponent::setPosition (int newPosition)
{
    if (auto index = shared::tree::findChildParameter (profile, parameterNames::profilePosition); index.isValid())
        index.setProperty (ids::value, newPosition, nullptr);
}

void ProfileComponent::setSelected (bool shouldBeSelected)
{
    // Returning early keeps a repeated call from notifying screen readers of a change that did not
    // happen.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    refreshAppearance();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ProfileComponent::setUnsaved (bool shouldShowSave)
{
    if (unsaved == shouldShowSave)
        return;

    unsaved = shouldShowSave;
    saveButton.setShown (unsaved);
}

void ProfileComponent::lookAndFeelChanged()
{
    refreshAppearance();
}

void ProfileComponent::refreshAppearance()
{
    auto font = juce::Font (fontHeight).withExtraKerningFactor (kerning);

    // The weight is chosen before the colour because the contrast asked for below depends on the
    // font.
    if (selected)
        font = font.withTypefaceStyle ("SemiBold");

    nameLabel.setFont (font);

    const auto wanted = valid ? findColour (selected ? shared::ui::currentProfileTextColourId : shared::ui::otherProfileTextColourId)
                              : juce::Colour (selected ? invalidSelectedColour : invalidColour);

    // The warning reds are kept, only lightened or darkened where the scheme's background would hide them.
    baseColour = shared::ui::legibleTextColour (wanted, findColour (juce::ResizableWindow::backgroundColourId), shared::ui::textContrastFor (font));
    showTextColour (baseColour);

    // The save button belongs to the selected tile, so losing the selection takes it away.
    // setUnsaved does not call back into this method, so there is no loop.
    if (! selected && unsaved)
        setUnsaved (false);

    resized();
    repaint();
}

// The icon can be recoloured only by replacing the colour it has now, so iconColour must record
// every change; if it fell out of step, the next call would find nothing to replace.
void ProfileComponent::showTextColour (juce::Colour colour)
{
    nameLabel.setColour (juce::Label::textColourId, colour);
    soundIdIcon->replaceColour (iconColour, colour);
    iconColour = colour;
}

// The selected tile darkens under the mouse and the others lighten, again adjusted to stay
// legible. baseColour is left alone so that mouseExit can put it back.
void ProfileComponent::mouseEnter (const juce::MouseEvent&)
{
    showTextColour (shared::ui::legibleTextColour (selected ? darker (baseColour) : brighter (baseColour),
                                                   findColour (juce::ResizableWindow::backgroundColourId),
                                                   shared::ui::textContrastFor (nameLabel.getFont())));

    // The label repaints itself when its colour changes, but the icon is drawn by the tile's own
    // paint.
    if (soundId)
        repaint();
}

void ProfileComponent::mouseExit (const juce::MouseEvent&)
{
    showTextColour (baseColour);

    if (soundId)
        repaint();
}

// Hands out the width from the right: 25 pixels of inset, the icon box, the save button and then
// the name. The button's space is set aside even while it is hidden, so the name does not shift
// when it appears.
void ProfileComponent::resized()
{
    auto area = getLocalBounds().withTrimmedRight (rightInset);
    const auto icon = area.removeFromRight (iconBoxWidth).toFloat();
    const auto iconSize = iconScale * fontHeight;
    iconBox = icon.withSizeKeepingCentre (iconSize, iconSize);
    saveButton.setBounds (area.removeFromRight (saveButtonWidth));
    nameLabel.setBounds (area);
}

void ProfileComponent::paint (juce::Graphics& g)
{
    // Positions count from 0 and the badge from 1, so position 0 shows "1". Negative positions,
    // and those from badgedPositions up, get no badge.
    if (juce::isPositiveAndBelow (position, badgedPositions))
    {
        const juce::Rectangle<int> badge (getWidth() - badgeWidth, 1, badgeWidth, getHeight() - 2);
        g.setColour (findColour (shared::ui::panelBackgroundColourId));
        g.fillRect (badge);
        // The number is small: it takes the contrast of small text on the badge.
        g.setColour (shared::ui::legibleTextColour (findColour (juce::TextButton::textColourOffId), findColour (shared::ui::panelBackgroundColourId),
                                                    shared::ui::smallTextContrast));
        g.setFont (shared::ui::FontStyles::withStyle (badgeFontHeight, shared::ui::FontStyles::semiBold));
        g.drawText (juce::String (position + 1), badge, juce::Justification::centred, false);
    }

    if (soundId)
        soundIdIcon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, 1.0f);
}

// The common end of mouse clicks, the Return key and screen reader actions. The order of the tests
// matters: a pending menu release is used up first, then Ctrl opens the menu, and only a plain
// activation recalls the profile, after a warning if it is not valid.
void ProfileComponent::activate (juce::ModifierKeys mods)
{
    // The release of the right click that opened the menu (with Ctrl too) only ends that click.
    if (menuFlag)
    {
        menuFlag = false;
        return;
    }

    if (mods.isCtrlDown())
    {
        openMenu (false);
        // openMenu sets the flag for a button release still to come. Here the release or key press
        // is the very event being handled, so a flag left set would swallow the next click.
        menuFlag = false;
        return;
    }

    if (valid)
        panel.tileClicked (*this);
    else
        warnBeforeRecall();
}

void ProfileComponent::warnBeforeRecall()
{
    // The answer comes after this method has returned, and the tile may be gone by then; the safe
    // pointer turns null in that case.
    juce::Component::SafePointer<ProfileComponent> tile (this);

    panel.getTileAlerts().showAlertWindow ("Warning",
                                           "There appears to be a problem with this profile which might cause unexpected behaviour if recalled. Do you wish to continue ?",
                                           { { "CONTINUE", true }, { "CANCEL", true } }, juce::MessageBoxIconType::WarningIcon,
                                           getTopLevelComponent(),
                                           [tile] (int result, juce::String)
                                           {
                                               if (result == 1 && tile != nullptr)
                                                   tile->panel.tileClicked (*tile);
                                           });
}

void ProfileComponent::mouseDown (const juce::MouseEvent& e)
{
    pressTime = e.eventTime;
    dragStarted = false;

    // Right click with Ctrl is the one way to a menu with "Read data"; the Ctrl route through
    // activate leaves that item out.
    if (e.mods.isRightButtonDown())
        openMenu (e.mods.isCtrlDown());
}

// A drag starts only once the button has been held for dragDelaySeconds, so a small movement
// during a quick click does not move the tile. dragStarted limits it to one start for each press.
void ProfileComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.eventTime < pressTime + juce::RelativeTime::seconds (dragDelaySeconds))
        return;

    dragStarted = true;
    panel.startTileDrag (*this);
}

void ProfileComponent::mouseUp (const juce::MouseEvent& e)
{
    activate (e.mods);
}

bool ProfileComponent::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the tile only while it or its label has the focus.
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        activate (key.getModifiers());
        return true;
    }

    if (! key.getModifiers().isShiftDown())
        return false;

    const auto step = key.getKeyCode() == juce::KeyPress::upKey ? -1 : key.getKeyCode() == juce::KeyPress::downKey ? 1 : 0;

    if (step == 0)
        return false;

    // Shift with up at position 3 gives target 2; the tile takes the position of the neighbour
    // found there, and "position 3" is announced because the spoken number counts from 1. With no
    // neighbour, or one that is not valid, nothing moves and the key is passed on.
    const auto target = position + step;
    auto* neighbour = panel.tileAtPosition (target);

    if (neighbour == nullptr || neighbour == this || ! neighbour->isValid())
        return false;

    setPosition (neighbour->getPosition());
    panel.announce ("Profile moved to position " + juce::String (target + 1));
    return true;
}

bool ProfileComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.sourceComponent != nullptr && details.sourceComponent.get() != this;
}

void ProfileComponent::itemDropped (const SourceDetails& details)
{
    // isInterestedInDragSource lets in any component but this one, so the cast is what limits
    // drops to profile tiles.
    if (auto* source = dynamic_cast<ProfileComponent*> (details.sourceComponent.get()); source != nullptr && source != this)
        panel.moveTileTo (*source, *this);
}

bool ProfileComponent::isListFull() const
{
    // A missing property counts as a list with room.
    return (bool) mainWindowState.getProperty ("profListFull", false);
}

juce::PopupMenu ProfileComponent::createMenu (bool withReadData) const
{
    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename");
    menu.addItem (deleteItem, "Delete");
    menu.addItem (duplicateItem, "Duplicate", ! isListFull());
    menu.addItem (exportItem, "Export");

    if (withReadData)
        menu.addItem (readDataItem, "Read data");

    return menu;
}

void ProfileComponent::openMenu (bool withReadData)
{
    // Set before the menu opens, so that the release of the right button that follows is ignored
    // by activate and does not recall the profile.
    menuFlag = true;
    juce::Component::SafePointer<ProfileComponent> tile (this);

    // The menu is asynchronous, so the tile is checked again when the choice arrives. Dismissing
    // the menu gives 0, which falls to the default case of performMenuItem.
    createMenu (withReadData).showMenuAsync (juce::PopupMenu::Options(), [tile] (int item)
    {
        if (tile != nullptr)
            tile->performMenuItem (item);
    });
}

void ProfileComponent::performMenuItem (int itemId)
{
    switch (itemId)
    {
        // Opening the editor puts the name filter on it, and the finished edit comes back through
        // nameEdited.
        case renameItem:    nameLabel.showEditor(); break;
        case deleteItem:    confirmDelete(); break;
        // Checked again although the menu greys the item out: the list may have filled up while
        // the menu was open.
        case duplicateItem: if (! isListFull()) panel.sendProfileCommand (duplicateProfileCommand, slotIndex); break;
        case exportItem:
            juce::Logger::writeToLog ("Exporting profile " + juce::String (slotIndex));
            panel.exportTile (*this);
            break;
        case readDataItem:  panel.sendProfileCommand (exportSlotDataCommand, slotIndex); break;
        default: break;
    }
}

void ProfileComponent::confirmDelete()
{
    // Deleting cannot be undone: it is always asked, never done without a question.
    juce::Component::SafePointer<ProfileComponent> tile (this);
    // The slot is copied when the question is asked, so the answer applies to that slot. If the
    // tile has gone in the meantime, no command is sent.
    const auto slot = slotIndex;
    auto* owner = &panel;

    panel.getTileAlerts().showAlertWindow ("CONFIRM",
                                           "Once completed this operation cannot be undone. Are you sure you want to delete '" + getName() + "' ?",
                                           { { "CONFIRM", true }, { "CANCEL", true } }, juce::MessageBoxIconType::WarningIcon,
                                           getTopLevelComponent(),
                                           [tile, owner, slot] (int result, juce::String)
                                           {
                                               if (result == 1 && tile != nullptr)
                                                   owner->sendProfileCommand (deleteProfileCommand, slot);
                                           });
}

std::unique_ptr<juce::AccessibilityHandler> ProfileComponent::createAccessibilityHandler()
{
    return std::make_unique<ProfileAccessibilityHandler> (*this);
}
