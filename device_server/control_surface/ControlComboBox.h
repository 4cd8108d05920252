#pragma once

#include "device_server/control_surface/IndexedSoftKeyContainer.h"
#include "device_server/control_surface/VTWrapper.h"

/** A row of keys, one per entry of a lookup-table parameter, that selects one value: the key of the
    parameter's value is lit, and a key pressed on the surface writes its value.
*/
class ControlComboBox : public IndexedSoftKeyContainer,
                        public VTWrapper<int>
{
public:
    ControlComboBox (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    /** A key per entry of the parameter's table, named in upper case. */
    void configurePrimitive() override;

    /** Lights the key of the value only. */
    void setSurfaceValue (const int& value) override;

    /** A surface press (any thread): every key goes dark, the pressed key's value is selected and
        written on the message thread. A press of no known key selects 0, which the write constrains
        to a value of the parameter's table.
    */
    void onKeyPressed (int primitiveIndex, int memberId);

    /** Writes the selected value; a write that leaves the parameter as it was (the selected key pressed
        again) lights its key again, as nothing else would.
    */
    void handleAsyncUpdate() override;

private:
    void darkenAll();
};
