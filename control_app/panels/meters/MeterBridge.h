#pragma once

#include "control_app/panels/meters/MeterGroupComponent.h"
#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/ParameterLabel.h"
#include "control_app/widgets/ParameterLabelAttachment.h"
#include "control_app/widgets/ShownMeterRegistration.h"
#include "shared/model/values/ValueModelService.h"

#include <functional>
#include <memory>
#include <vector>

/** A device's meters, one set at a time: the PRE set (the device's first) or the POST set (its second),
    switched by two buttons. In the main window it also shows the renderer's monitoring format and a
    button that opens the metering window; the metering window's bridge is extended (marks and numbers).
    The shown set takes its meters from the client only while it can be seen (ShownMeterRegistration):
    a hidden or minimised window lets the device's meters rest.

        MeterBridge bridge (meterClient, false);
        bridge.onOpenMeteringWindow = [&] { windows.open ("MeteringWindow"); };
        bridge.setMeters (device.getChildWithName ("Meters"));
        bridge.setRenderers (device.getChildWithName ("State").getChildWithName ("Renderers"), service);

    Message thread only.
*/
class MeterBridge : public juce::Component,
                    private juce::ValueTree::Listener,
                    private juce::AsyncUpdater
{
public:
    MeterBridge (shared::MeterClient& client, bool extended);
    ~MeterBridge() override;

    enum MeterSet { pre = 0, post = 1 };

    /** Binds the device's "Meters" node and shows its selected set. */
    void setMeters (juce::ValueTree meters);

    /** Shows the renderer's monitoring format ("MonFrmt" anywhere below) while it has one: a renderer
        linked or lost after binding shows or hides it.
    */
    void setRenderers (juce::ValueTree renderers, shared::ValueModelServicePtr service);

    /** Lets go of the device: no meters, no renderer status. */
    void clear();

    /** Gives meter `index` of the shown set the colour as its lower zone, now and after every rebuild. */
    void highlightMeter (int index, juce::Colour colour);

    /** The meters of the shown set; 0 without one. */
    int getNumMeters() const;

    /** The group shown, or null. */
    MeterGroupComponent* getGroup() const;
    int getSelectedSet() const noexcept             { return selectedSet; }
    bool isExtended() const noexcept                { return extended; }

    juce::TextButton& getPreButton() noexcept       { return preButton; }
    juce::TextButton& getPostButton() noexcept      { return postButton; }
    juce::DrawableButton& getOpenWindowButton() noexcept { return openWindowButton; }
    juce::Label& getRendererCaption() noexcept      { return rendererCaption; }
    /** The renderer status label, or null before a renderer with a monitoring format was bound. */
    ParameterLabel* getRendererStatus() const noexcept { return rendererStatus.get(); }

    /** Called when the open-metering-window button is clicked. */
    std::function<void()> onOpenMeteringWindow;

    static const char* const openWindowIcon;
    static constexpr int minimumGroupSize = 100;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    std::vector<std::unique_ptr<MeterGroupComponent>> groups;
    std::vector<std::unique_ptr<ShownMeterRegistration>> registrations;   // one per group, gone before it
    AccessibleTextButton preButton { "PRE" }, postButton { "POST" };
    ExtendedDrawableButton openWindowButton;
    juce::FlexBox flex;
    shared::MeterClient& meterClient;
    juce::ValueTree meters, renderers;
    int selectedSet = pre;
    const bool extended;
    int highlightIndex = -1;
    juce::Colour highlightColour;
    juce::Label rendererCaption { "Renderer Status", "RENDERER\nSTATUS:" };
    std::unique_ptr<ParameterLabel> rendererStatus;
    std::unique_ptr<ParameterLabelAttachment> rendererStatusAttachment;
    shared::ValueModelServicePtr rendererService;

    void removeGroups();
    void rebuild();
    void selectSet (int set);
    void setUpSetButton (juce::TextButton& button, int set);
    void applySetButtonColours();
    void showRendererStatus (bool shouldShow);
    void bindRendererStatus();
    void followRendererFormat();

    // Looked at once the change is whole: the format's value model is registered by another listener.
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override        { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override                                             { followRendererFormat(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBridge)
};
