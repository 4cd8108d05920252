#pragma once

#include "control_app/panels/system/ClockStatusIndicator.h"
#include "control_app/panels/system/RadioButton.h"
#include "control_app/widgets/ParameterComboBox.h"
#include "control_app/widgets/ParameterComboBoxAttachment.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterSliderAttachment.h"
#include "shared/model/values/ParameterModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

/** The system panel's GENERAL tab: the monitoring knobs (dim, crossover attenuation, reference level,
    global delay), the headphone routing, the front-panel function button's mode and the clock source.

        GeneralTabComponent general;
        general.setDevice (outputs, routers, system, roomCorrection, service);

    The clock sources listed are those the device reports available; the list is built anew whenever one's
    "ClkAvailable" changes. A radio button only asks for its source: which one is on follows "CurClkSrc".
    Sections whose parameters the device lacks stay hidden. Message thread only.
*/
class GeneralTabComponent : public juce::Component,
                            private juce::AsyncUpdater
{
public:
    /** One clock source: its name, the button that selects it and its lock lamp. */
    struct ClockRow
    {
        explicit ClockRow (const juce::String& name);

        juce::Label label;
        RadioButton button;
        ClockStatusIndicator lamp;
    };

    /** One headphone output's source. */
    struct HeadphoneRow
    {
        juce::Label label;
        ParameterComboBox box;
        std::unique_ptr<ParameterComboBoxAttachment> attachment;
    };

    GeneralTabComponent();
    ~GeneralTabComponent() override;

    /** Binds every control anew; invalid trees leave their controls unbound and their sections hidden. */
    void setDevice (const juce::ValueTree& outputs, const juce::ValueTree& routers, const juce::ValueTree& system,
                    const juce::ValueTree& roomCorrection, shared::ValueModelServicePtr service);

    /** Builds one row per source that the lookup table of "CurClkSrc" names and the device reports available. */
    void buildClockSources (const juce::ValueTree& clockSources, shared::ValueModelPtr currentSourceModel);

    ParameterSlider& getDimSlider() noexcept                   { return dimSlider; }
    ParameterSlider& getCrossoverAttenuationSlider() noexcept  { return crossoverSlider; }
    ParameterSlider& getReferenceLevelSlider() noexcept        { return referenceSlider; }
    ParameterSlider& getGlobalDelaySlider() noexcept           { return delaySlider; }
    ParameterComboBox& getModeBox() noexcept                   { return modeBox; }
    juce::Label& getReferenceLevelLabel() noexcept             { return referenceLabel; }

    juce::Component& getMonitoringSection() noexcept   { return monitoring; }
    juce::Component& getHeadphonesSection() noexcept   { return headphones; }
    juce::Component& getFunctionSection() noexcept     { return function; }
    juce::Component& getClockSection() noexcept        { return clock; }

    int getNumHeadphoneRows() const noexcept   { return (int) headphoneRows.size(); }
    HeadphoneRow& getHeadphoneRow (int i)      { return *headphoneRows[(size_t) i]; }

    /** The clock rows by source id, in ascending order. */
    const std::map<int, std::unique_ptr<ClockRow>>& getClockRows() const noexcept   { return clockRows; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** The monitoring column's share of the width; the divider stands at its edge. */
    static constexpr float monitoringShare = 0.46f;

private:
    void bindSlider (ParameterSlider& slider, std::unique_ptr<ParameterSliderAttachment>& attachment,
                     const juce::ValueTree& holder, const juce::String& name);
    void bindClockSources (const juce::ValueTree& clockSources);
    void showSelectedClockSource (int sourceId);
    void handleAsyncUpdate() override;
    void applyTextColours();
    void layOutMonitoring();
    void layOutFunction();
    void layOutHeadphones();
    void layOutClock();

    juce::Component monitoring, headphones, function, clock;
    juce::Label monitoringTitle, headphonesTitle, functionTitle, clockTitle;
    juce::Label dimLabel, crossoverLabel, referenceLabel, delayLabel, modeLabel;
    ParameterSlider dimSlider, crossoverSlider, referenceSlider, delaySlider;
    ParameterComboBox modeBox;

    std::unique_ptr<ParameterSliderAttachment> dimAttachment, crossoverAttachment, referenceAttachment, delayAttachment;
    std::unique_ptr<ParameterComboBoxAttachment> modeAttachment;
    std::vector<std::unique_ptr<HeadphoneRow>> headphoneRows;

    juce::ValueTree system, clockSources;
    shared::ValueModelServicePtr service;
    shared::ValueModelPtr currentSourceModel;
    std::unique_ptr<shared::ParameterModel<int>> currentSource;
    std::map<int, std::unique_ptr<shared::ParameterModel<int>>> availability;
    std::map<int, std::unique_ptr<ClockRow>> clockRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralTabComponent)
};
