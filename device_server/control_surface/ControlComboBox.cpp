/*
 * Turns a parameter's lookup table into a row of keys and carries the selection both ways. A press
 * stores its value through takeSurfaceMove, and handleAsyncUpdate later writes it to the
 * parameter; setSurfaceValue shows a value on the keys.
 */
#include "device_server/control_surface/ControlComboBox.h"

#include "shared/model/values/LookupTableValueModel.h"

ControlComboBox::ControlComboBox (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : IndexedSoftKeyContainer (persistenceId, visibleName, processor),
      VTWrapper<int> (processor)
{
}

void ControlComboBox::configurePrimitive()
{
    const auto model = ControlWrapper::getProcessor() != nullptr ? ControlWrapper::getProcessor()->getValueModel (getParameter()) : nullptr;
    const auto* table = dynamic_cast<const shared::LookupTableValueModel*> (model.get());

    // The cast passes a null model on as null, so a missing processor, a missing model and a model
    // of another type all end here, with no keys added.
    if (table == nullptr || ! table->values.isArray() || ! table->names.isArray())
        return;

    for (int i = 0; i < table->getNumEntries(); ++i)
    {
        const auto name = table->getNameAt (i);

        // An entry without a name gets no key, so later keys follow on without a gap.
        if (! name.isVoid())
            addIndexedKey (name.toString().toUpperCase(), (int) table->getValueAt (i));
    }
}

void ControlComboBox::darkenAll()
{
    for (const auto& [memberId, key] : getKeys())
        key->setState (0);
}

void ControlComboBox::setSurfaceValue (const int& value)
{
    // The row is cleared first because the next call sets one key and leaves the others as they
    // are.
    darkenAll();
    setKeyState (1, getMemberIdFor (value));
}

void ControlComboBox::onKeyPressed (int primitiveIndex, int memberId)
{
    darkenAll();

    if (primitiveIndex == 0)
        if (auto* key = getKey (memberId))
            key->readSurfaceValue();

    for (const auto& [value, member] : getValueMembers())
    {
        if (member == memberId)
        {
            takeSurfaceMove (value);
            return;
        }
    }

    // A member of no key selects 0, which the parameter's value model turns into one of its values.
    takeSurfaceMove (0);
}

void ControlComboBox::handleAsyncUpdate()
{
    const auto& parameter = getParameter();
    // This is a copy, so it still holds the old value after the write.
    const auto before = parameter.getProperty ("value");

    // Setting a ValueTree property to an equal value notifies no listener, so after the press
    // darkened the row no callback would light the key. The write must come first in the
    // condition, or the comparison would see the old value on both sides.
    if (writePendingMove() && parameter.hasProperty ("value") && parameter.getProperty ("value") == before)
        setSurfaceValue (fromVar (before));
}
