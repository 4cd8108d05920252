/*
 * Lets one row mute, solo or paste to a whole group of outputs. The constructor binds each
 * member's mute and solo nodes and builds the parameter models that a paste writes through. A
 * click goes to the nodes by way of writeAll; their change callbacks then run refresh, so the
 * buttons show what the nodes hold and not what was clicked. A paste runs from the clipboard
 * through the models, under each member's own undo manager.
 */
#include "control_app/panels/groups/GroupControlComponent.h"

#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/drawing/MeterDrawing.h"
#include "shared/gui/colours/SpeakerGroupColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/gui/colours/TextContrast.h"

namespace ids = shared::treeIds;

GroupControlComponent::GroupControlComponent (const juce::String& name, int id, juce::ValueTree outputs,
                                              juce::ValueTree roomCorrection, shared::ValueModelServicePtr service,
                                              const std::vector<int>& memberIndexes, EqClipboard* clipboardToUse)
    : nameLabel ("Group Label", name),
      groupId (id),
      clipboard (clipboardToUse)
{
    setTitle (name);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    // The row itself carries the name as its title, so the label is kept out of the accessibility
    // tree to avoid a second element with the same name.
    nameLabel.setAccessible (false);
    nameLabel.setFont (juce::Font (12.0f).withTypefaceStyle ("Bold").withExtraKerningFactor (0.12f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({});
    addAndMakeVisible (nameLabel);

    for (auto* button : { &muteButton, &soloButton })
    {
        button->setAccessibleAsToggle (true);
        shared::ui::setStyle (*button, shared::ui::ButtonStyle::smallTextCircle);
        addAndMakeVisible (*button);
    }

    muteButton.setTitle ("Mute");
    soloButton.setTitle ("Solo");
    // The new state is the opposite of what the button shows. With two of three members muted the
    // button is off, so a click writes 1 to all three; once all three are muted, the next click
    // writes 0.
    muteButton.onClick = [this] { writeAll (muteBindings, ! muteButton.getToggleState()); };
    soloButton.onClick = [this] { writeAll (soloBindings, ! soloButton.getToggleState()); };
    applyColours();

    for (const auto index : memberIndexes)
    {
        const auto output = outputs.getChildWithProperty (ids::index, index);
        bindSwitch (muteBindings, muteButton, output, parameterNames::mute, service);
        bindSwitch (soloBindings, soloButton, output, parameterNames::solo, service);

        // Shared, so that the row can still write when the registry has moved on to another device.
        const auto undoManager = UndoManagerRegistry::getSharedUndoManager (index);
        const auto channel = roomCorrection.getChildWithProperty (ids::index, index);
        Member member;

        if (channel.isValid())
            member.channel = std::make_unique<DspParameterModel> (channel, service, undoManager);

        // The output and channel models get the same undo manager, so one transaction can hold a
        // paste into both.
        member.output = std::make_unique<OutputParameterModel> (output, service, undoManager);
        members.push_back (std::move (member));
    }

    // Set only after the loop, because the state depends on the complete list of bindings.
    refresh (muteBindings, muteButton);
    refresh (soloBindings, soloButton);
}

GroupControlComponent::~GroupControlComponent() = default;

void GroupControlComponent::bindSwitch (Bindings& bindings, AccessibleTextButton& button, const juce::ValueTree& output,
                                        const juce::String& name, const shared::ValueModelServicePtr& service)
{
    const auto node = shared::tree::findParameter (output, name, shared::tree::Match::last);

    // A member without the parameter adds no binding, so refresh does not count it and writeAll
    // does not write to it.
    if (! node.isValid())
    {
        // A group whose members cannot all be soloed offers no group solo.
        if (&button == &soloButton)
            soloButton.setVisible (false);

        return;
    }

    auto binding = std::make_unique<ParameterBinding>();
    // The callback refers to the row's own vector and button, whose addresses stay the same while
    // the vector grows. The class declares the bindings after the buttons, so they are destroyed
    // first; keep that order, as the callbacks use the buttons.
    binding->bind (node, service, [&bindings, &button] (const juce::var&) { refresh (bindings, button); });
    bindings.push_back (std::move (binding));
}

void GroupControlComponent::refresh (const Bindings& bindings, AccessibleTextButton& button)
{
    const auto allOn = std::all_of (bindings.begin(), bindings.end(),
                                    [] (const auto& binding) { return static_cast<bool> (binding->getNode()[ids::value]); });
    // Sending a notification here would count as a click and run onClick, which would write the
    // opposite value back to the members.
    button.setToggleState (allOn, juce::dontSendNotification);
}

void GroupControlComponent::writeAll (Bindings& bindings, bool on)
{
    // The button is not touched here: it follows through refresh as the nodes change, and turns on
    // only when the last member is on.
    for (auto& binding : bindings)
        binding->write (on ? 1 : 0);
}

void GroupControlComponent::pasteToGroup (int pasteType)
{
    if (clipboard == nullptr)
        return;

    for (auto& member : members)
    {
        // Closes whatever the member's history was collecting, so that undoing the paste does not
        // also take back an earlier edit.
        if (auto* undoManager = member.output->getUndoManager())
            undoManager->beginNewTransaction();

        clipboard->paste (pasteType, { member.output.get(), member.channel.get(), EqClipboard::bandLevels });
    }
}

void GroupControlComponent::resized()
{
    auto area = getLocalBounds();
    // At a width of 300 the name gets 0 to 180, S 275 to 300 and M 240 to 265, with a 10 px gap
    // between the buttons. Each size is capped at the width left, so a narrow row gives empty
    // bounds and not negative ones.
    nameLabel.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), (int) (area.getWidth() * 0.6))));
    // S keeps its place even when hidden, so the M buttons of rows of equal width stay in one
    // column.
    soloButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 25)));
    area.removeFromRight (juce::jmin (area.getWidth(), 10));
    muteButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 25)));
}

void GroupControlComponent::lookAndFeelChanged()
{
    // The colours were copied into the children with setColour, so a new scheme reaches them only
    // by copying again.
    applyColours();
}

void GroupControlComponent::applyColours()
{
    // The dark scheme's secondary text is too dim to read on the window: only its shade changes.
    nameLabel.setColour (juce::Label::textColourId,
                         shared::ui::legibleTextColour (findColour (shared::ui::secondaryTextColourId),
                                                                      findColour (juce::ResizableWindow::backgroundColourId)));

    for (auto* button : { &muteButton, &soloButton })
    {
        button->setColour (juce::TextButton::buttonColourId, findColour (shared::ui::speakerGroupOffColourId));
        button->setColour (juce::TextButton::buttonOnColourId, findColour (shared::ui::speakerGroupOnColourId));
        button->setColour (juce::TextButton::textColourOnId, findColour (shared::ui::speakerGroupOnTextColourId));
        button->setColour (shared::ui::outlineColourId, juce::Colour (0x00ffffff));
    }
}
