#pragma once

#include "control_app/panels/mixer/InputControlsComponent.h"
#include "control_app/panels/mixer/StripSourceControlComponent.h"
#include "control_app/widgets/meters/MixerWindowMeterComponent.h"

#include <memory>
#include <vector>

/** A channel strip of the mixer: name, input source controls, pan, solo and mute, level meters and a
    fader, and at the bottom the input controls, which are shown and hidden in two animated steps (faders
    shrink, then the controls fade in; the reverse to hide). What the strip binds and how many channels it
    shows is up to MonoChannelStrip and StereoChannelStrip; buildMonoStrip and buildStereoStrip make them.

    Every control is bound through an attachment and lets go when its parameter leaves the tree. The
    owner feeds the meters (getMeter) with levels in dB. Message thread only.
*/
class ChannelStripComponentBuilder : public juce::Component,
                                     public juce::Timer
{
public:
    ChannelStripComponentBuilder();
    ~ChannelStripComponentBuilder() override;

    /** Wears the colour of the mix: cue mix A for 1, cue mix B for 2, the main mix otherwise. */
    void setStripColour (int mixIndex);

    /** The fader, bound to the holder's "Vol"; replaces an earlier one. */
    void createFader (const juce::ValueTree& holder, shared::ValueModelServicePtr service);

    /** "S" and "M", bound to the holder's "Solo" and "Mute". */
    void createSoloButton (const juce::ValueTree& holder, shared::ValueModelServicePtr service);
    void createMuteButton (const juce::ValueTree& holder, shared::ValueModelServicePtr service);

    /** Removes every control and empties the name. */
    void resetStrip();

    /** The input and source controls of one hardware input, for channel 0 or 1 of the strip. */
    void addInputControls (const juce::ValueTree& input, shared::ValueModelServicePtr service, int channel);

    /** Ignored while an animation runs or when nothing changes. */
    void setInputControlsShown (bool shown, bool animate);
    bool areInputControlsShown() const noexcept     { return inputControlsShown; }
    bool isAnimatingInputControls() const noexcept  { return phase != Phase::none; }

    /** Binds the pan knobs to the holder's "Pan" parameters, replacing the earlier ones. */
    virtual void setPan (const juce::ValueTree& holder, shared::ValueModelServicePtr service) = 0;
    virtual void createMeters() = 0;
    virtual int getNumChannels() const = 0;

    int getNumMeters() const noexcept                           { return meters.size(); }
    MixerWindowMeterComponent* getMeter (int index) const       { return meters[index]; }
    ParameterSlider* getFader() const noexcept                  { return fader.get(); }
    int getNumPanKnobs() const noexcept                         { return panKnobs.size(); }
    ParameterSlider* getPanKnob (int index) const               { return panKnobs[index]; }
    ParameterTextButton* getSoloButton() const noexcept         { return soloButton.get(); }
    ParameterTextButton* getMuteButton() const noexcept         { return muteButton.get(); }
    juce::Label& getNameLabel() noexcept                        { return nameLabel; }
    int getNumInputControls() const noexcept                    { return inputControls.size(); }
    InputControlsComponent* getInputControls (int index) const  { return inputControls[index]; }
    StripSourceControlComponent* getSourceControls (int index) const { return sourceControls[index]; }
    juce::Colour getStripColour() const noexcept                { return stripColour; }
    bool hasStripColour() const noexcept                        { return stripColourSet; }
    int getMixIndex() const noexcept                            { return mixIndex; }
    juce::ComponentAnimator& getAnimator() noexcept             { return animator; }

    /** The next step of a running show or hide. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int inputControlsHeight = 130;
    static constexpr int animationMs = 400;
    static constexpr int animationStepMs = 430;
    static constexpr float linkLineY = 295.5f;

protected:
    /** Name, colour, fader, pan, solo, mute and meters: `named` gives the name, `channel` the fader, solo
        and mute; the pan knobs are made from panHolder when it has "Pan", or always with panAlways.
    */
    void build (const juce::ValueTree& named, const juce::ValueTree& channel, const juce::ValueTree& panHolder, bool panAlways,
                const shared::ValueModelServicePtr& service, int mixIndex);

    void clearPanKnobs();
    void addPanKnob (const juce::ValueTree& holder, const shared::ValueModelServicePtr& service, const juce::String& title);
    void clearMeters();
    void addMeter (const juce::String& name, int index);

    /** Where solo and mute share the button row: the start and the width. */
    virtual juce::Range<int> getButtonSpan() const = 0;

    /** Whether the source row is laid out (a stereo strip without input controls leaves it empty). */
    virtual bool placesSourceControls() const = 0;

    /** Places the meters and the fader in the fader area. */
    virtual void placeMetersAndFader (juce::Rectangle<int> area) = 0;

    juce::OwnedArray<MixerWindowMeterComponent> meters;
    std::unique_ptr<ParameterSlider> fader;

private:
    enum class Phase { none, showShrinking, showFading, hideFading, hideGrowing };

    juce::Array<juce::Component*> getMetersAndFader() const;
    void placeInputControlsBand();
    void slideMetersAndFader (int bottomMargin);
    void applySchemeColours();
    std::unique_ptr<ParameterTextButton> makeStripButton (const juce::ValueTree& holder, const juce::String& parameterName,
                                                          const juce::String& text, const juce::String& title,
                                                          const shared::ValueModelServicePtr& service,
                                                          std::unique_ptr<ParameterButtonAttachment>& attachment);

    juce::OwnedArray<ParameterSlider> panKnobs;
    std::unique_ptr<ParameterTextButton> soloButton, muteButton;
    juce::Label nameLabel;
    juce::OwnedArray<InputControlsComponent> inputControls;
    juce::OwnedArray<StripSourceControlComponent> sourceControls;
    juce::Colour stripColour;
    bool stripColourSet = false;
    juce::ColourGradient topGradient { juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 50.0f, false };
    bool inputControlsShown = false;
    Phase phase = Phase::none;
    juce::ComponentAnimator animator;
    int mixIndex = -1;

    // Before the widgets they hold on to go.
    std::unique_ptr<ParameterSliderAttachment> faderAttachment;
    std::vector<std::unique_ptr<ParameterSliderAttachment>> panAttachments;
    std::unique_ptr<ParameterButtonAttachment> soloAttachment, muteAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripComponentBuilder)
};
