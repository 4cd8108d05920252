/*
 * Drives a surface switch in one of two ways: bound to a parameter through bind or setup, or as a
 * key whose value table comes from configureKey and whose action comes from setCallback. The LED
 * is optional and exists only once one of these paths has asked for it. A listener can also keep
 * the key's visible name in step with a text parameter.
 */
#include "device_server/control_surface/ControlSwitch.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlSwitch::kind { &EuConLibrary::EuControlSwitchConstructorProcessor, &EuConLibrary::EuControlSwitchGetPrimitiveV21 };

ControlSwitch::ControlSwitch (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor),
      switchPrimitive (processor, getHandle(), getPrimitiveQuery(), 0)
{
}

void ControlSwitch::makeLed()
{
    led = std::make_unique<ExPrimitiveLed> (getProcessor(), getHandle(), getPrimitiveQuery(), 1);
}

void ControlSwitch::bind (const juce::ValueTree& parameter, bool withLed)
{
    switchPrimitive.initialiseWithVT (parameter);

    if (withLed)
    {
        // The LED object has to exist before it can be bound, and the override is switched on only
        // for controls that have one.
        makeLed();
        led->initialiseWithVT (parameter);
        eucon().EuControlSwitchSetLedOverride (getHandle(), 1);
    }
}

void ControlSwitch::setup (int id, int role, const juce::ValueTree& parameter, bool withLed)
{
    // Bound before registration, so the processor receives a control that already has its
    // parameter and LED.
    bind (parameter, withLed);
    addToProcessor (id, role);
}

void ControlSwitch::setCallback (std::function<void()> action)
{
    switchPrimitive.setWriteBack (std::move (action));
}

void ControlSwitch::configureKey (int mode, int count, int first, int last, bool withLed)
{
    // With a mode other than 0 the caller's range is replaced: mode 1, count 3, first 5, last 9
    // becomes 0 to 2. Mode 0 keeps 5 to 9, and so does a count of 0 or less.
    if (mode != 0 && count > 0)
    {
        first = 0;
        last = count - 1;
    }

    const auto& library = eucon();
    // The library takes a 16-bit entry count, so a plain cast could wrap; clamping turns -1 into 0
    // and 70000 into 65535.
    const auto entries = (uint16_t) juce::jlimit (0, 65535, count);

    if (auto* primitive = switchPrimitive.getPrimitive())
    {
        library.EuPrimitiveControlInitializeV21 (primitive, 0, entries);
        library.EuPrimitiveControlLoadValueTableInterpolatedInt32 (primitive, first, last);
        library.EuPrimitiveSwitchSetSwitchModeV21 (primitive, mode);
    }

    if (withLed)
    {
        makeLed();

        // The LED gets the same entry count and range as the switch, so that setState can give
        // both the same value.
        if (auto* primitive = led->getPrimitive())
        {
            library.EuPrimitiveControlInitializeV21 (primitive, 0, entries);
            library.EuPrimitiveControlLoadValueTableInterpolatedInt32 (primitive, first, last);
        }

        library.EuControlSwitchSetLedOverride (getHandle(), 1);
    }
}

void ControlSwitch::setState (int value)
{
    switchPrimitive.setSurfaceValue (value);

    // A switch set up without an LED has none to update.
    if (led != nullptr)
        led->setSurfaceValue (value);
}

void ControlSwitch::addDynamicNameParam (const juce::ValueTree& nameParameter)
{
    eucon().EuCommonSetAttributeInt32Int32 (getHandle(), 59, 1, 0);
    // The listener captures this and is the last member declared, so it is destroyed before the
    // switch primitive that showName uses. A value that is not a string shows as an empty name.
    nameListener = std::make_unique<shared::PropertyListener> (nameParameter, "value",
                                                               [this] (const juce::var& v) { showName (v.isString() ? v.toString() : juce::String()); },
                                                               true);
}

void ControlSwitch::showName (const juce::String& name)
{
    const auto& library = eucon();
    auto* primitive = switchPrimitive.getPrimitive();
    EuHandle control = nullptr;

    // The name also goes on the parent control, which is asked for through the primitive; without
    // a primitive or a parent nothing is written.
    if (primitive == nullptr || library.EuPrimitiveControlGetParent (primitive, &control) != 0 || control == nullptr)
        return;

    // Both names are written between one freeze and one thaw, and the early return above comes
    // before the freeze, so the two calls stay paired.
    library.EuControlFreeze (control);
    library.EuCommonSetAttributeInt32String (control, 5, name.toRawUTF8(), 4);
    library.EuCommonSetAttributeInt32String (primitive, 5, name.toRawUTF8(), 4);
    library.EuControlThaw (control);
}
