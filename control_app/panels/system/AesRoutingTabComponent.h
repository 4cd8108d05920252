#pragma once

#include "control_app/panels/system/AesOutputView.h"
#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The system panel's AES ROUTING tab: the speaker layout with a box beside each speaker naming the AES
    channel that feeds it ("None", "AES 1" ... "AES 16").

        AesRoutingTabComponent aes (AesOutputView::factoryFor<RoomPanel>());
        aes.setDevice (outputs, aesRouter, service);

    Each of the router's channels holds in its "Src" the position of the output it feeds (-1: none), the
    positions counting the outputs other than the master in tree order. Choosing a channel for an output
    first frees the output from whichever channel fed it; the boxes show what the tree holds, so a channel
    never shows on two outputs at once. Boxes of outputs without a speaker button (headphones) are not
    placed. Message thread only.
*/
class AesRoutingTabComponent : public juce::Component,
                               private juce::ComboBox::Listener
{
public:
    /** Without a factory the tab has no speaker layout, and its boxes are not placed. */
    explicit AesRoutingTabComponent (const AesOutputView::Factory& makeOutputView = {});
    ~AesRoutingTabComponent() override;

    /** Rebuilds the boxes for the outputs and follows the router's channels. */
    void setDevice (const juce::ValueTree& outputs, const juce::ValueTree& aesRouter, shared::ValueModelServicePtr service);

    int getNumRoutingBoxes() const noexcept         { return (int) boxes.size(); }
    juce::ComboBox& getRoutingBox (int position)    { return *boxes[(size_t) position]; }

    /** The speaker layout; its component is null without a factory. */
    AesOutputView& getOutputView() noexcept         { return outputView; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Item ids: "None" is 1, AES channel c (counted from 0) is c + 2. */
    static constexpr int noneId = 1, numChannels = 16;
    static int idForChannel (int channel) noexcept   { return channel + 2; }

    static constexpr int boxWidth = 80, boxHeight = 25;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void showSource (const juce::ValueTree& channel, const juce::var& position);
    void writeSource (const juce::ValueTree& channel, int position);
    bool canRoute (const juce::ValueTree& channel, int position) const;
    shared::ValueModelPtr modelOf (const juce::ValueTree& source) const;
    void showAllSources();

    juce::Label title;
    AesOutputView outputView;
    juce::ValueTree router;
    shared::ValueModelServicePtr service;
    std::vector<std::unique_ptr<juce::ComboBox>> boxes;
    std::vector<std::unique_ptr<shared::PropertyListener>> sourceListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AesRoutingTabComponent)
};
