#pragma once

#include "control_app/panels/monitor/HeadphoneSection.h"
#include "control_app/widgets/TreeDepartureWatcher.h"
#include "control_app/widgets/ParameterIconButton.h"

/** The master section of the main window: speaker volume, speaker mute ("M"), "DIM", mono and polarity at
    the left, and one HeadphoneSection per headphone output of the device at the right.

        masterPanel.setOutputs (state.getChildWithName ("Outputs"),
                                state.getChildWithName ("RoomCorrection").getChildWithName ("MasterInput"), service);

    The speaker controls bind to the output whose "index" is 0 and to the room correction's master input;
    the headphone sections are made for the outputs whose "outputType" is 1, in the tree's order. Edits
    are written through the value models, without undo. A control whose parameter is missing, or leaves
    the tree, shows nothing; when the outputs leave the tree (the device is gone) the panel clears.
    Message thread only.
*/
class MasterPanel : public juce::GroupComponent
{
public:
    MasterPanel();
    ~MasterPanel() override;

    /** Binds the panel to a device's "Outputs" and "MasterInput" nodes; invalid trees or a null service
        clear it.
    */
    void setOutputs (const juce::ValueTree& outputs, const juce::ValueTree& masterInput, shared::ValueModelServicePtr service);

    /** Binds the panel to the outputs and the master input below a device's "State" node. */
    void setDevice (const juce::ValueTree& state, shared::ValueModelServicePtr service);

    /** Unbinds every control and removes the headphone sections. */
    void clear();

    ParameterSlider& getVolumeSlider()            { return volumeSlider; }
    ParameterTextButton& getMuteButton()          { return muteButton; }
    ParameterTextButton& getDimButton()           { return dimButton; }
    ParameterIconButton& getMonoButton()          { return monoButton; }
    ParameterIconButton& getPolarityButton()      { return polarityButton; }
    juce::Label& getVolumeLabel()                 { return volumeLabel; }
    juce::Label& getHeadphonesLabel()             { return headphonesLabel; }
    int getNumHeadphoneSections() const           { return headphoneSections.size(); }
    HeadphoneSection* getHeadphoneSection (int index) const   { return headphoneSections[index]; }

    /** Where the master area ends and the headphone area starts. */
    float getSeparatorX() const noexcept          { return separatorX; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr float volumeFontHeight = 13.0f;
    static constexpr float headphonesFontHeight = 12.0f;

private:
    void bindMasterControls (const juce::ValueTree& masterOutput, const juce::ValueTree& masterInput,
                             const shared::ValueModelServicePtr& service);
    void unbindMasterControls();
    void removeHeadphoneSections();
    void dropSectionsOfGoneOutputs();
    void applySchemeColours();
    void layOutMaster (juce::Rectangle<int> masterArea);
    void layOutHeadphones (juce::Rectangle<int> headphoneArea);

    float separatorX = 0.0f;
    ParameterSlider volumeSlider;
    juce::Label volumeLabel { "VolumeKnobLabel", "SPEAKER VOLUME" };
    juce::Label headphonesLabel { "HeadphonesKnobLabel", "HEADPHONE VOLUME" };
    juce::OwnedArray<HeadphoneSection> headphoneSections;
    ParameterTextButton muteButton { "M" }, dimButton { "DIM" };
    ParameterIconButton monoButton { {} }, polarityButton { {} };

    juce::ValueTree outputs;
    std::unique_ptr<ParameterSliderAttachment> volumeAttachment;
    std::unique_ptr<ParameterButtonAttachment> muteAttachment, dimAttachment, monoAttachment, polarityAttachment;
    TreeDepartureWatcher outputsWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};
