#pragma once

#include "device_server/control_surface/ControlFader.h"
#include "device_server/control_surface/ControlKnobSet.h"
#include "device_server/control_surface/ControlTextDisplay.h"

/** A channel strip on the surface: name, format and number displays, a fader with mute, and a row of knob
    cells ("Top") that follow the surface's channel sections. Built whole by the subclass's constructor,
    which ends with buildSections, and never rebuilt.
*/
class ExChannel : public ExProcessor
{
public:
    /** A channel index of -1 takes the tree's "index"; an empty name the tree's "name". */
    ExChannel (const juce::ValueTree& tree, std::shared_ptr<shared::ValueModelService> service, const juce::String& format,
               int type, const juce::String& group, juce::uint32 colour, int channelIndex, const juce::String& name);

    int getChannelIndex() const noexcept   { return channelIndex; }
    const juce::String& getName() const noexcept   { return name; }

protected:
    virtual void buildSections() = 0;

    /** The fader's primitives: 0 the slider, 7 the mute switch. */
    void routeFader (int primitiveIndex)   { fader.onPrimitive (primitiveIndex); }

    void setStringAttribute (uint32_t attribute, const juce::String& value, int flag);
    void setIntAttribute (uint32_t attribute, int value, int flag);

    const juce::ValueTree tree;
    const int channelIndex;
    const juce::String persistenceText;
    const juce::String name;
    ControlTextDisplay nameDisplay { "name", "Channel Name", this };
    ControlTextDisplay formatDisplay { "format", "Channel Format", this };
    ControlTextDisplay numberDisplay { "number", "Channel Number", this };
    ControlFader fader { "fader", "Fader", this };
    ControlKnobSet top { "top", "Top", this };
};
