/*
 * Builds the tabs of a device's settings from its state tree and takes them down again. setDevice
 * empties the panel, then makes each tab and adds it, so calling it again swaps one device for
 * another. The panel owns the tabs; the tabbed base class only shows them. setMeters reaches the
 * AES routing tab that exists at that moment, so it belongs after setDevice.
 */
#include "control_app/panels/system/SystemPanel.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"

namespace
{
    namespace ids = shared::treeIds;
}

SystemPanel::SystemPanel (AesOutputView::Factory factory, shared::ui::AlertWindowManager* alertManager)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft),
      makeOutputView (std::move (factory)),
      alerts (alertManager)
{
    setTabBarDepth (maxTabBarDepth);
    setOutline (0);
}

SystemPanel::~SystemPanel()
{
    // Members are destroyed before the base class, so the base must let go of the tabs while they
    // still exist.
    clear();
}

void SystemPanel::clear()
{
    stateWatcher.stop();

    // The tabs are not owned by the tabbed component: take them out before deleting them.
    clearTabs();
    general.reset();
    renderer.reset();
    aesRouting.reset();
    remotes.reset();
}

void SystemPanel::setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service)
{
    clear();

    // An invalid state gives invalid children here, so both conditions further down fail and their
    // tabs are left out.
    const auto system = state.getChildWithName (juce::Identifier (parameterNames::system));
    const auto roomCorrection = state.getChildWithName (ids::RoomCorrection);
    const auto outputs = state.getChildWithName (ids::Outputs);
    const auto routers = state.getChildWithName (ids::Routers);

    general = std::make_unique<GeneralTabComponent>();
    general->setDevice (outputs, routers, system, roomCorrection, service);
    addOwnTab ("GENERAL", *general);

    if (state.getChildWithName (juce::Identifier (parameterNames::renderers)).isValid())
    {
        renderer = std::make_unique<RendererTabComponent>();
        renderer->setDevice (state, service);
        addOwnTab ("RENDERER", *renderer);
    }

    if (const auto aesRouter = routers.getChildWithProperty (ids::name, parameterNames::aesRouter); aesRouter.isValid())
    {
        // The factory stays in the panel, since the next setDevice needs it again.
        aesRouting = std::make_unique<AesRoutingTabComponent> (makeOutputView);
        aesRouting->setDevice (outputs, aesRouter, service);
        addOwnTab ("AES ROUTING", *aesRouting);
    }

    remotes = std::make_unique<RemotesTabComponent> (alerts);
    addOwnTab ("REMOTES", *remotes);

    // Nothing of a device that is gone stays on show: no clock rows, no routing.
    stateWatcher.watch (state, [this] { setDevice ({}, nullptr); });
}

void SystemPanel::addOwnTab (const juce::String& name, juce::Component& tab)
{
    addTab (name, findColour (juce::ResizableWindow::backgroundColourId), &tab, false);
}

void SystemPanel::setMeters (const juce::ValueTree&, const shared::MeterGroupInfo& meterSet, juce::int64 nodeUid,
                             juce::int32 deviceKey, shared::MeterClient& meterClient)
{
    if (aesRouting == nullptr)
        return;

    if (auto& view = aesRouting->getOutputView(); view.component != nullptr && view.createOutputWaves != nullptr)
        view.createOutputWaves (meterSet, nodeUid, deviceKey, meterClient);
}

void SystemPanel::resized()
{
    // A width of 900 gives a bar of 200; from 1485 on the limit of 330 holds. The depth is set
    // first because the base class lays out with it.
    setTabBarDepth (juce::jmin ((int) ((float) getWidth() / 4.5f), maxTabBarDepth));
    juce::TabbedComponent::resized();
}
