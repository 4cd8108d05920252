#pragma once

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Speaks the changes a screen-reader user would otherwise miss: the device that was bound, and from then
    on every change of the main monitoring parameters (volume, mute, dim, mono, polarity), of the first two
    microphone inputs (gain, phantom power, instrument) and of the current profile, whoever made it.

        AccessibilityModelAnnouncer::getInstance().bindDevice (device, service);
        AccessibilityModelAnnouncer::getInstance().registerComponent ("Vol", &volumeSlider, 0);

    A change is left unsaid while the control registered for its parameter has the screen reader's focus:
    that control's own handler speaks it then. Every text goes to the framework's announcements with high
    priority and to the sink, where tests read it (nobody hears the framework's on Linux).

    One per process. It draws nothing and presents nothing to assistive technology; the main component
    holds it as a child over its whole area. Message thread only.
*/
class AccessibilityModelAnnouncer : public juce::Component
{
public:
    /** One watched parameter; the list position under its parameter's name is its registration index. */
    class Handler
    {
    public:
        virtual ~Handler();

        /** The control bound to the same parameter, once registered; let go of when it is deleted. */
        juce::Component::SafePointer<juce::Component> component;

        /** Watches the parameter node's "value"; none when the handler cannot speak. */
        std::unique_ptr<shared::PropertyListener> listener;

    protected:
        /** Says the text unless the registered control, or a child of it, has the screen reader's focus. */
        void announceUnlessFocused (const juce::String& text) const;
    };

    /** "On"/"Off", then ", <label>, button". */
    class ButtonHandler : public Handler
    {
    public:
        ButtonHandler (const juce::String& label, const juce::ValueTree& parameterNode);
    };

    /** The value as a number with the model's unit straight after it, then ", <label>, slider". Silent for
        a node without "key"; without a value model for the key the unit is left out.
    */
    class SliderHandler : public Handler
    {
    public:
        SliderHandler (const juce::String& label, const juce::ValueTree& parameterNode,
                       std::shared_ptr<shared::ValueModelService> service);

        /** Six significant digits at most, in general notation: -20, 0.5, 12.3457. */
        static juce::String formatNumber (double value);
    };

    static AccessibilityModelAnnouncer& getInstance();
    ~AccessibilityModelAnnouncer() override;

    /** Announces the device, then makes the handlers anew, each of which announces its parameter's value
        at once. A device without "State" changes nothing.
    */
    void bindDevice (juce::ValueTree device, std::shared_ptr<shared::ValueModelService> service);

    /** Makes the control the component of the handler at `index` under `name`; nothing without one. */
    void registerComponent (const juce::String& name, juce::Component* control, int index);

    /** Posts the text with high priority and hands it to the sink. */
    void announce (const juce::String& text);

    /** Hears every announcement as it is posted; empty by default. */
    std::function<void (const juce::String& text)> sink;

    /** The handlers under a parameter's name (0 without any). */
    int getNumHandlers (const juce::String& name) const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    AccessibilityModelAnnouncer();

    void addHandler (const juce::String& name, std::unique_ptr<Handler> handler);

    std::map<juce::String, std::vector<std::unique_ptr<Handler>>> handlers;

    JUCE_DECLARE_NON_COPYABLE (AccessibilityModelAnnouncer)
};

/** The "param" node named `name` at or below the tree (the last of several, depth first), or an invalid tree. */
juce::ValueTree findParameterNode (juce::ValueTree tree, const juce::String& name);
