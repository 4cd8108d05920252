#pragma once

#include "control_app/widgets/TreeDepartureWatcher.h"
#include "control_app/widgets/ParameterComboBox.h"
#include "control_app/widgets/ParameterComboBoxAttachment.h"

/** "SPEAKER MONITORING": the source of the monitor input ("INPUT SRC", the DSP router's source) and, on a
    device whose output router has one, the source of the outputs ("OUTPUT").

        monitorPanel.setRouters (state.getChildWithName ("Routers"), service);

    Choices are written through the value models, without undo. When the routers leave the tree (the
    device is gone) the panel clears. Message thread only.
*/
class MonitorPanel : public juce::GroupComponent
{
public:
    MonitorPanel();
    ~MonitorPanel() override;

    /** Binds both combo boxes to a device's "Routers" node; an invalid tree or a null service clears them. */
    void setRouters (const juce::ValueTree& routers, shared::ValueModelServicePtr service);

    /** Binds the panel to the routers below a device's "State" node. */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Unbinds both combo boxes and hides the OUTPUT row. */
    void clear();

    juce::ValueTree getRouters() const                   { return routers; }
    ParameterComboBox& getInputSourceBox()               { return inputSourceBox; }
    ParameterComboBox& getOutputSourceBox()              { return outputSourceBox; }
    juce::Label& getInputSourceLabel()                   { return inputSourceLabel; }
    juce::Label& getOutputSourceLabel()                  { return outputSourceLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void setOutputRowVisible (bool shouldBeVisible);
    void applySchemeColours();

    shared::ValueModelServicePtr service;
    juce::ValueTree routers;
    juce::Label inputSourceLabel { "InputSrcLabel", "INPUT SRC" };
    ParameterComboBox inputSourceBox;
    juce::Label outputSourceLabel { "DspInputSrcLabel", "OUTPUT" };
    ParameterComboBox outputSourceBox;

    std::unique_ptr<ParameterComboBoxAttachment> inputSourceAttachment, outputSourceAttachment;
    TreeDepartureWatcher routersWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorPanel)
};
