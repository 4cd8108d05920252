#pragma once

#include "control_app/panels/mixer/ChannelStripComponentBuilder.h"

#include <memory>

/** One input pair of a mix in the mixer: two mono strips, or one stereo strip while the pair's "StereoLink"
    is on, with the Stereo Link button between them. Every change of "StereoLink" (the button, another
    client, the device) rebuilds the strips with a sideways slide; the outgoing strips stay until the
    slide has ended.

        ChannelSlot slot (mix.getChild (0), state.getChildWithName ("Inputs"), service, 0);

    Message thread only.
*/
class ChannelSlot : public juce::Component,
                    public juce::Timer
{
public:
    ChannelSlot (const juce::ValueTree& pair, const juce::ValueTree& inputs, shared::ValueModelServicePtr service, int mixIndex);
    ~ChannelSlot() override;

    void setPair (const juce::ValueTree& pair, shared::ValueModelServicePtr service, int mixIndex);
    void buildStrips (const juce::ValueTree& pair, shared::ValueModelServicePtr service, int mixIndex, bool animate);

    /** Gives each channel of the strips the input controls of its hardware input, where there is one. */
    void createInputControls();

    void setInputControlsShown (bool shown, bool animate);
    bool areInputControlsShown() const noexcept     { return inputControlsShown; }

    /** Meter words: the first meter shows left, every further one right. */
    void setMeterLevels (const juce::var& left, const juce::var& right);

    /** The pair's "groupIndex", -1 without one. */
    int getGroupIndex() const noexcept              { return groupIndex; }

    int getNumStrips() const noexcept               { return strips.size(); }
    ChannelStripComponentBuilder* getStrip (int index) const   { return strips[index]; }
    int getNumOutgoingStrips() const noexcept       { return outgoingStrips.size(); }
    ChannelStripComponentBuilder* getOutgoingStrip (int index) const   { return outgoingStrips[index]; }
    ParameterTextButton& getStereoLinkButton() noexcept   { return stereoLinkButton; }
    const juce::Array<juce::ValueTree>& getInputNodes() const noexcept   { return inputNodes; }
    juce::ComponentAnimator& getAnimator() noexcept  { return animator; }

    /** Ends the stereo-link slide: the outgoing strips go. */
    void timerCallback() override;

    void resized() override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int slideMs = 700;
    static constexpr int slideEndMs = 730;

private:
    void applySchemeColours();
    juce::OwnedArray<ChannelStripComponentBuilder> makeStrips (const juce::ValueTree& pair, int mixIndex) const;
    void slideOutgoingStrips();

    juce::ComponentAnimator animator;
    juce::OwnedArray<ChannelStripComponentBuilder> strips, outgoingStrips;
    ParameterTextButton stereoLinkButton { "STEREO" };
    std::unique_ptr<ParameterButtonAttachment> stereoLinkAttachment;
    std::unique_ptr<shared::PropertyListener> stereoLinkListener;
    juce::ValueTree stereoLink;
    bool inputControlsShown = false;
    int groupIndex = -1;
    shared::ValueModelServicePtr service;
    juce::Array<juce::ValueTree> inputNodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSlot)
};
