#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveLed.h"
#include "device_server/control_surface/ExPrimitiveSwitch.h"

#include "shared/model/devices/PropertyListener.h"

/** A switch (primitive 0), with an LED (1) when asked for. Bound to a parameter, or a key whose surface
    changes run an action; its name can follow a text parameter.
*/
class ControlSwitch : public ControlWrapper
{
public:
    ControlSwitch (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    /** Binds the switch (and with an LED, the LED, with the LED override) to the parameter. */
    void bind (const juce::ValueTree& parameter, bool withLed);

    /** bind, then role, id and into the processor. */
    void setup (int id, int role, const juce::ValueTree& parameter, bool withLed);

    /** Every surface change of the switch runs the action on the message thread, in place of a write. */
    void setCallback (std::function<void()> action);

    /** A key's table: `count` entries from first to last (for a mode other than 0, 0 to count - 1), the
        switch mode, and with an LED an unbound LED of the same table.
    */
    void configureKey (int mode, int count, int first, int last, bool withLed);

    /** Shows the state on the switch and its LED. */
    void setState (int value);

    /** The key's name (control and switch) follows the text of the node's "value". */
    void addDynamicNameParam (const juce::ValueTree& nameParameter);

    void readSurfaceValue()                         { switchPrimitive.readSurfaceValue(); }
    ExPrimitiveSwitch& getSwitch() noexcept         { return switchPrimitive; }
    ExPrimitiveLed* getLed() const noexcept         { return led.get(); }

    static const Kind kind;

private:
    void makeLed();
    void showName (const juce::String& name);

    ExPrimitiveSwitch switchPrimitive;
    std::unique_ptr<ExPrimitiveLed> led;
    std::unique_ptr<shared::PropertyListener> nameListener;
};
