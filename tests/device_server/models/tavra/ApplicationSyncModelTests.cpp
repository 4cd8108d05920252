// The application state shared through the device tree: no device behind it.

#include "device_server/models/tavra/ApplicationSyncModel.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/TavraModelFixture.h"

using shared::tree::findChildParameter;
using ApplicationSync = tavra::test::TavraModelFixture;

TEST_F (ApplicationSync, StartsAtTheMainWindowAndKeepsWhatClientsWriteWithoutADeviceRequest)
{
    clearRequests();
    auto model = createApplicationSyncModel (state, service);

    const auto node = state.getChildWithName ("ApplicationSync");
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node, model->getNode());
    ASSERT_EQ (node.getNumChildren(), 1);

    auto focus = findChildParameter (node, "curFocusWindow");
    EXPECT_EQ (focus["value"], juce::var (0));

    const auto focusModel = service.getValueModel ((int) focus["key"]);
    ASSERT_NE (focusModel, nullptr);
    EXPECT_EQ ((int) focusModel->getRange().getEnd(), 2);
    EXPECT_EQ (focusModel->valType.toString(), "int");

    // Nobody listens on the server: a client's value stays as written, and no request goes out.
    clientSets (focus, 1);
    EXPECT_EQ (focus["value"], juce::var (1));
    clientSets (focus, 5);
    EXPECT_EQ (focus["value"], juce::var (5));
    EXPECT_TRUE (requests().isEmpty());
}
