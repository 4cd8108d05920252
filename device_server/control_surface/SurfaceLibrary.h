#pragma once

#include "platform/EuConLibrary.h"

/** The EuCon library the surface objects call: the process's current binding (inert without one). */
inline const tavra::platform::EuConLibrary& eucon()
{
    return tavra::platform::EuConLibrary::get();
}

/** A control kind's primitive query ("EuControlFaderGetPrimitiveV21", ...). */
using PrimitiveQuery = int (tavra::platform::EuConLibrary::*) (EuHandle, int, EuHandle*, int*) const;
