#pragma once

#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ParameterBinding.h"
#include "control_app/widgets/dsp/DspParameterModel.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"

#include <memory>
#include <vector>

class EqClipboard;

/** One row of the speaker groups: the group's name, a group mute "M" and a group solo "S", and the paste of
    the EQ clipboard into every member.

    M is on while every member is muted; clicking it mutes them all, or unmutes them all when all were
    muted (S likewise with solo). The buttons do not toggle themselves: they follow the members' nodes.
    Mute and solo are written without undo; a paste is one undo step in each member's own history.
    The S button is hidden when a member has no solo. Message thread only.
*/
class GroupControlComponent : public juce::Component
{
public:
    /** Binds the members: the children of `outputs` whose "index" is in memberIndexes, and their channels
        in `roomCorrection`. The clipboard is not owned: the panel rebuilds its rows before it goes. */
    GroupControlComponent (const juce::String& name, int groupId, juce::ValueTree outputs, juce::ValueTree roomCorrection,
                           shared::ValueModelServicePtr service, const std::vector<int>& memberIndexes,
                           EqClipboard* clipboard);
    ~GroupControlComponent() override;

    /** Pastes the clipboard's values of the type (EqClipboard::PasteType) into every member: trim and
        delay into its output, crossover and, outside coefficient mode, the bands' gain, frequency and Q
        (never the band type) into its channel. Nothing without a clipboard. */
    void pasteToGroup (int pasteType);

    int getGroupId() const noexcept                 { return groupId; }
    juce::Label& getNameLabel() noexcept            { return nameLabel; }
    AccessibleTextButton& getMuteButton() noexcept  { return muteButton; }
    AccessibleTextButton& getSoloButton() noexcept  { return soloButton; }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    struct Member
    {
        std::unique_ptr<OutputParameterModel> output;
        std::unique_ptr<DspParameterModel> channel;   // null when the output has no room-correction channel
    };

    using Bindings = std::vector<std::unique_ptr<ParameterBinding>>;

    void bindSwitch (Bindings& bindings, AccessibleTextButton& button, const juce::ValueTree& output,
                     const juce::String& name, const shared::ValueModelServicePtr& service);
    static void refresh (const Bindings& bindings, AccessibleTextButton& button);
    static void writeAll (Bindings& bindings, bool on);
    void applyColours();

    juce::Label nameLabel;
    AccessibleTextButton muteButton { "M" }, soloButton { "S" };
    const int groupId;
    Bindings muteBindings, soloBindings;
    EqClipboard* clipboard = nullptr;
    std::vector<Member> members;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupControlComponent)
};
