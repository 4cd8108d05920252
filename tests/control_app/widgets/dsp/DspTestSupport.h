#pragma once

#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureQueries.h"

namespace tavra::test::dsp
{
    namespace ids = shared::treeIds;

    using tavra::test::bandOf;
    using tavra::test::channelOf;
    using tavra::test::outputOf;
    using tavra::test::parameterOf;
    using tavra::test::setValue;
    using tavra::test::valueOf;

    /** The process's registry starts and ends each test unborn, so no test sees another's histories. */
    struct FreshUndoManagerRegistry
    {
        FreshUndoManagerRegistry()   { UndoManagerRegistry::deleteInstance(); }
        ~FreshUndoManagerRegistry()  { UndoManagerRegistry::deleteInstance(); }
    };
}
