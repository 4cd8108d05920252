#pragma once

#include "control_app/widgets/ParameterComboBox.h"
#include "control_app/panels/system/TypedAddressEditor.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The system panel's RENDERER tab: the renderer the device's monitor controller follows (TYPE), the
    renderer server (TARGET) or a typed address (CUSTOM ADDRESS), and whether the link stands.

        RendererTabComponent renderer;
        renderer.setDevice (state, service);

    A view of the device's "Renderers" node, whose parameters the device server adds and removes: "Trgt"
    while the renderer uses targets, "CustTrgt" after "MANUAL ADDRESS" was chosen, "MonFrmt" while the
    renderer reports layouts, which is what CONNECTED means. The tab follows the node while it is shown,
    so the status and the rows never show a state the link has left. A typed address reaches the node
    when the user is done typing (TypedAddressEditor). The controls share one column, as wide as the
    longest choice needs to stay on one line, and the address is drawn in the combo boxes' font.
    Message thread only.
*/
class RendererTabComponent : public juce::Component,
                             private juce::ValueTree::Listener
{
public:
    RendererTabComponent();
    ~RendererTabComponent() override;

    /** Keeps the tree and the service and shows the "Renderers" node the state holds, if any. */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Binds the type box and rebuilds the optional rows and the status from the node as it is. */
    void updateRenderer (const juce::ValueTree& renderers);

    ParameterComboBox& getTypeBox() noexcept                    { return typeBox; }
    ParameterComboBox* getTargetBox() const noexcept            { return targetBox.get(); }
    TypedAddressEditor* getAddressEditor() const noexcept       { return addressEditor.get(); }
    juce::Label& getStateLabel() noexcept                       { return stateLabel; }
    juce::Label& getSettingsTitle() noexcept                    { return title; }
    juce::Label& getTypeLabel() noexcept                        { return typeLabel; }
    juce::Label& getStatusTitle() noexcept                      { return statusTitle; }
    juce::Label* getTargetLabel() const noexcept                { return targetLabel.get(); }
    juce::Label* getAddressLabel() const noexcept               { return addressLabel.get(); }

    /** The status's colours; each is drawn made legible on the tab's background. */
    static constexpr juce::uint32 initialColour = 0xff008000, connectedColour = 0xff00a177, unavailableColour = 0xffe51a1a;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void makeRowLabel (juce::Label& label, const juce::String& name, const juce::String& text, bool accessible);
    void applySchemeColours();
    void fitControlColumn (int right);

    juce::ValueTree state, renderersNode;
    juce::uint32 statusColour = initialColour;
    shared::ValueModelServicePtr service;

    juce::Label title, typeLabel, statusTitle, stateLabel;
    ParameterComboBox typeBox;
    std::unique_ptr<juce::Label> targetLabel, addressLabel;
    std::unique_ptr<ParameterComboBox> targetBox;
    std::unique_ptr<TypedAddressEditor> addressEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererTabComponent)
};
