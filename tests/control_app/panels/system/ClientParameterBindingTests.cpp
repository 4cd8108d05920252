/*
 * Checks what an integer parameter model takes from a device tree: the parameter found by name
 * under a parent, its current value, and the value model the service holds for its key. The tests
 * change the tree before and after binding and watch the model follow. They also cover a repeated
 * name, a void value, an unknown key and a name that is not there.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "shared/model/values/ParameterModel.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

TEST (ClientParameterBinding, BindsTheFirstOfTwoChildrenOfOneNameWithTheModelItsKeyNames)
{
    auto device = loadFixtureDevice();
    const auto router = routersOf (device).getChildWithProperty (ids::name, parameterNames::outputRouter)
                            .getChildWithProperty (ids::name, parameterNames::headphoneRouter);
    // Written before the model exists, so the 4 read below comes from binding and not from a
    // change notification.
    router.getChild (0).setProperty (ids::value, 4, nullptr);

    auto model = shared::makeIntParameterModel (router, parameterNames::source, device.service);
    EXPECT_EQ (model->param, router.getChild (0));
    EXPECT_EQ (model->value, 4);
    EXPECT_EQ (model->valueModel, device.service->getValueModel ((int) router.getChild (0)[ids::key]));

    // No test value is -1, so it still being there proves that the callback has not run.
    int heard = -1;
    model->onValueChanged = [&] (int v) { heard = v; };
    router.getChild (1).setProperty (ids::value, 7, nullptr);
    EXPECT_EQ (heard, -1) << "the second child is another parameter";
    router.getChild (0).setProperty (ids::value, 2, nullptr);
    EXPECT_EQ (heard, 2);
}

TEST (ClientParameterBinding, AVoidValueReadsZeroAndAnUnknownKeyGivesNoModel)
{
    auto device = loadFixtureDevice();
    auto source = clockSourceOf (device, 1);
    auto available = parameterOf (source, parameterNames::clockAvailable);
    // A void var converts to 0 as an int, which is the value expected from the model.
    available.setProperty (ids::value, juce::var(), nullptr);
    available.setProperty (ids::key, 12345, nullptr);

    auto model = shared::makeIntParameterModel (source, parameterNames::clockAvailable, device.service);
    EXPECT_EQ (model->param, available);
    EXPECT_EQ (model->value, 0);
    EXPECT_EQ (model->valueModel, nullptr);

    available.setProperty (ids::value, 1, nullptr);
    EXPECT_EQ (model->value, 1) << "the value is still read";

    auto missing = shared::makeIntParameterModel (source, "NoSuchParameter", device.service);
    // Even a forced write must do nothing without a parameter tree: no crash, and no new child
    // under the source.
    missing->setValue (3, shared::ParameterModelBase::force);
    EXPECT_FALSE (missing->param.isValid());
    EXPECT_EQ (source.getNumChildren(), 2) << "nothing was written or added";
}
