#pragma once

#include "control_app/eq/EqPanel.h"
#include "control_app/shell/TavraMenuBarModel.h"
#include "control_app/shell/TeskWindow.h"
#include "control_app/widgets/GroupComponentWithContent.h"

/** The stand-alone EQ editor ("EQ"): one EqPanel with curve labels, its own menu bar and an output
    selector, without copy, paste and reset. The window keeps the output shown in its state ("OutputSelected"
    and "OutputGroupSelected"), so the window manager opens it on the same output next time.

        auto window = std::make_unique<EqWindow> (state, &commandManager, onClose);
        window->setDevice (deviceState, outputZero, 3, service);

    The band navigation commands reach the panel through this window's command routing.
*/
class EqWindow : public UI::TeskWindow
{
public:
    EqWindow (juce::ValueTree stateNode, juce::ApplicationCommandManager* commandManager, std::function<void()> onClose);
    ~EqWindow() override;

    /** Binds the panel to the device's "State", output 0 and the output of that index; no clipboard. */
    void setDevice (const juce::ValueTree& deviceState, const juce::ValueTree& outputZero, int outputIndex,
                    shared::ValueModelServicePtr service);

    /** "Navigation" gets the band steps. */
    void addMenuItems (const juce::String& menuName, juce::PopupMenu& menu) override;

    EqPanel& getPanel() noexcept                   { return *panel; }
    TavraMenuBarModel& getMenuModel() noexcept     { return menuModel; }

    static const juce::Identifier outputSelectedId, outputGroupSelectedId;
    static constexpr int minimumWidth = 550, minimumHeight = 520;

private:
    TavraMenuBarModel menuModel;
    std::unique_ptr<GroupComponentWithContent> group;
    EqPanel* panel = nullptr;   // owned by the group

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqWindow)
};
