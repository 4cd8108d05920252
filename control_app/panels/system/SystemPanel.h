#pragma once

#include "control_app/panels/system/AesOutputView.h"
#include "control_app/panels/system/AesRoutingTabComponent.h"
#include "control_app/panels/system/GeneralTabComponent.h"
#include "control_app/panels/system/RemotesTabComponent.h"
#include "control_app/panels/system/RendererTabComponent.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "shared/gui/AlertWindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The device-wide settings in one tabbed view, tabs at the left: GENERAL, RENDERER (when the device has
    a "Renderers" node), AES ROUTING (when the device has an "AES Router") and REMOTES.

        SystemPanel panel (AesOutputView::factoryFor<RoomPanel>(), &windowManager.getAlertWindowManager());
        panel.setDevice (deviceState, service);
        panel.setMeters (meters, postMeters, nodeUid, deviceKey, meterClient);

    Every binding builds each tab anew from the tree as it is then. Message thread only.
*/
class SystemPanel : public juce::TabbedComponent
{
public:
    /** The factory gives the AES routing tab its speaker layout; the alert window manager (may be null)
        asks the remotes tab's questions.
    */
    explicit SystemPanel (AesOutputView::Factory makeOutputView = {}, shared::ui::AlertWindowManager* alerts = nullptr);
    ~SystemPanel() override;

    /** Builds the tabs that the device's "State" supports; an invalid tree leaves GENERAL unbound and REMOTES.
        When the "State" leaves its tree (the device is gone), the panel is built again without it.
    */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Gives the meter set to the AES routing tab's speaker layout, when there is one. */
    void setMeters (const juce::ValueTree& meters, const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid,
                    juce::int32 deviceKey, shared::MeterClient& meterClient);

    /** Removes every tab. */
    void clear();

    GeneralTabComponent* getGeneralTab() const noexcept        { return general.get(); }
    RendererTabComponent* getRendererTab() const noexcept      { return renderer.get(); }
    AesRoutingTabComponent* getAesRoutingTab() const noexcept  { return aesRouting.get(); }
    RemotesTabComponent* getRemotesTab() const noexcept        { return remotes.get(); }

    void resized() override;

    static constexpr int maxTabBarDepth = 330;

private:
    void addOwnTab (const juce::String& name, juce::Component& tab);

    AesOutputView::Factory makeOutputView;
    shared::ui::AlertWindowManager* alerts;
    TreeDepartureWatcher stateWatcher;
    std::unique_ptr<GeneralTabComponent> general;
    std::unique_ptr<RendererTabComponent> renderer;
    std::unique_ptr<AesRoutingTabComponent> aesRouting;
    std::unique_ptr<RemotesTabComponent> remotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemPanel)
};
