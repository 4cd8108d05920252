#pragma once

#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureQueries.h"

namespace tavra::test::groups
{
    namespace ids = shared::treeIds;

    using tavra::test::channelOf;
    using tavra::test::outputOf;
    using tavra::test::outputsOf;
    using tavra::test::parameterOf;
    using tavra::test::roomCorrectionOf;
    using tavra::test::setValue;
    using tavra::test::valueOf;

    /** The fixture bound as the application binds it: the undo histories first, each test with its own. */
    struct BoundFixture
    {
        BoundFixture()
        {
            UndoManagerRegistry::deleteInstance();
            UndoManagerRegistry::getInstance()->setState (device.device);
        }

        ~BoundFixture()   { UndoManagerRegistry::deleteInstance(); }

        FixtureDevice device = loadFixtureDevice();
    };
}
