#include "device_server/renderer/TeskRendererModel.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "tests/support/models/TavraModelFixture.h"

#include <gtest/gtest.h>

namespace
{
    struct TeskRendererModelTest : public tavra::test::TavraModelFixture
    {
        UacLib::UacAudioUnitBase* systemUnit() const { return audio->findExtensionUnitsByCode (0).front(); }
    };
}

TEST_F (TeskRendererModelTest, TakesOverValueModelTwoAndStartsOnTheFirstRenderer)
{
    // Whatever held the id before gives way to the renderer choice.
    auto earlier = LookupValueModelDescription { "int", { { 5, "OTHER" } } }.toTree();
    earlier.setProperty ("vmId", 2, nullptr);
    service.addValueModel (earlier);

    TeskRendererModel model (systemUnit(), state, service, synchroniser.get());

    const auto node = state.getChildWithName ("Renderers");
    ASSERT_EQ (node.getNumChildren(), 1);
    EXPECT_EQ (node.getChild (0)["name"].toString(), "ActRndr");
    EXPECT_EQ ((int) node.getChild (0)["value"], 0);

    int withIdTwo = 0;

    for (const auto& vm : service.getValueModelsTree())
        withIdTwo += (int) vm["vmId"] == 2 ? 1 : 0;

    EXPECT_EQ (withIdTwo, 1);
    EXPECT_EQ (service.getValueModel (2)->getDisplayText (1), "NONE");
}

TEST_F (TeskRendererModelTest, ReadsTheActiveLayoutWhenBuiltAndWhenTheDeviceReportsAChange)
{
    device ("set 60 11 0 02000000 noqueue");
    TeskRendererModel model (systemUnit(), state, service, synchroniser.get());
    EXPECT_EQ (model.getActiveLayout(), std::optional<int> (2));

    device ("set 60 11 0 05000000");
    pollChanges();
    EXPECT_EQ (model.getActiveLayout(), std::optional<int> (5));
}

TEST_F (TeskRendererModelTest, WithoutTheSystemUnitTheNodeStandsAndNothingIsAsked)
{
    clearRequests();
    TeskRendererModel model (nullptr, state, service, synchroniser.get());

    EXPECT_TRUE (state.getChildWithName ("Renderers").isValid());
    EXPECT_FALSE (model.getActiveLayout().has_value());
    EXPECT_TRUE (requests().isEmpty());
}

TEST_F (TeskRendererModelTest, AFailedReadKeepsTheLastLayout)
{
    TeskRendererModel model (systemUnit(), state, service, synchroniser.get());
    failNext ("direction=get entity=60 selector=11");
    device ("set 60 11 0 04000000");
    pollChanges();
    EXPECT_EQ (model.getActiveLayout(), std::optional<int> (0));
}
