#pragma once

#include "device_server/control_surface/SurfaceLibrary.h"

#include <juce_data_structures/juce_data_structures.h>

/** One primitive of a control on the library's side: created at its index when the wrapper is made,
    destroyed with it, and looked up through the control before every use, so that a control without the
    primitive, or with one of another kind there, makes every use do nothing.
*/
class PrimitiveWrapper
{
public:
    using Constructor = EuHandle (tavra::platform::EuConLibrary::*) (EuHandle, int) const;

    PrimitiveWrapper (EuHandle control, PrimitiveQuery query, int index, int kind, Constructor constructor)
        : control (control), query (query), index (index), kind (kind)
    {
        if (control != nullptr)
            own = (eucon().*constructor) (control, index);
    }

    virtual ~PrimitiveWrapper()
    {
        if (own != nullptr)
            eucon().EuPrimitiveDestructor (own);
    }

    /** The control's primitive at the index when it is of this wrapper's kind, else null. */
    EuHandle getPrimitive() const
    {
        if (control == nullptr || query == nullptr)
            return nullptr;

        EuHandle primitive = nullptr;
        int foundKind = 0;

        if ((eucon().*query) (control, index, &primitive, &foundKind) != 0 || foundKind != kind)
            return nullptr;

        return primitive;
    }

    /** Names the primitive after the parameter's "name", when it has one. */
    void nameAfter (const juce::ValueTree& parameter) const
    {
        if (! parameter.hasProperty ("name"))
            return;

        if (auto* primitive = getPrimitive())
        {
            const auto name = parameter.getProperty ("name").toString();
            eucon().EuPrimitiveControlSetUserVisibleName (primitive, name.toRawUTF8());
            eucon().EuPrimitiveControlSetSimpleFriendlyName (primitive, name.toRawUTF8());
        }
    }

    EuHandle getControl() const noexcept   { return control; }
    int getIndex() const noexcept          { return index; }

private:
    EuHandle control;
    PrimitiveQuery query;
    int index;
    int kind;
    EuHandle own = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PrimitiveWrapper)
};
