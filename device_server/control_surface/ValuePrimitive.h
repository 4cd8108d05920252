#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

#include <mutex>
#include <optional>

/** What every bound primitive of one value type does alike: show a value and read the surface's.
    int: the current index (1 for any value but 0); float: the current value; text: the shown text.
*/
template <typename T>
class ValuePrimitive : public PrimitiveWrapper,
                       public VTWrapper<T>
{
public:
    ValuePrimitive (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index, int kind, Constructor constructor)
        : PrimitiveWrapper (control, query, index, kind, constructor),
          VTWrapper<T> (owner)
    {
    }

    void setSurfaceValue (const T& value) override
    {
        {
            // The surface's own last move, not shown over since: it holds this value already, or a newer
            // move whose event is still on its way, which sending this would replace before it is read.
            const std::lock_guard l (reportLock);

            if (reported == value)
                return;

            reported.reset();
        }

        if (auto* primitive = getPrimitive())
        {
            if constexpr (std::is_same_v<T, int>)
                eucon().EuPrimitiveControlSetCurrentIndex (primitive, value != 0 ? 1 : 0, 0);
            else if constexpr (std::is_same_v<T, float>)
                eucon().EuPrimitiveControlSetCurrentValueFloat (primitive, value);
            else
                eucon().EuPrimitiveControlChangeText (primitive, value.toRawUTF8(), 0);
        }
    }

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue()
    {
        auto* primitive = getPrimitive();

        if (primitive == nullptr)
            return;

        T value {};

        if constexpr (std::is_same_v<T, int>)
        {
            int32_t number = 0;

            if (eucon().EuPrimitiveControlGetCurrentValueInt32V21 (primitive, &number) != 0)
                return;

            value = (int) number;
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            if (eucon().EuPrimitiveControlGetCurrentValueFloatV21 (primitive, &value) != 0)
                return;
        }
        else
        {
            char text[256] = {};

            if (eucon().EuPrimitiveControlGetCurrentValueString (primitive, text, (int) sizeof (text), 2) != 0)
                return;

            value = juce::String::fromUTF8 (text);
        }

        {
            const std::lock_guard l (reportLock);
            reported = value;
        }

        this->takeSurfaceMove (value);
    }

protected:
    /** Loads the primitive's table from the parameter's value model (no model: no table), then names it
        after the parameter.
    */
    template <typename LoadTable>
    void configureWith (LoadTable&& loadTable)
    {
        auto* primitive = getPrimitive();

        if (primitive == nullptr)
            return;

        if (const auto model = this->processor != nullptr ? this->processor->getValueModel (this->getParameter()) : nullptr)
            loadTable (primitive, *model);

        nameAfter (this->getParameter());
    }

private:
    std::mutex reportLock;
    std::optional<T> reported;   // what the surface last said it holds, while nothing was shown over it
};
