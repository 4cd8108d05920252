#include "platform/EuConLibrary.h"

#include "tests/support/LogCapture.h"
#include "tests/support/eucon/FakeEuCon.h"

#include <gtest/gtest.h>

using tavra::platform::EuConLibrary;
namespace fake = tavra::test::eucon;

namespace
{
    class EuConLibraryTest : public ::testing::Test
    {
    protected:
        void SetUp() override      { fake::reset(); }
        void TearDown() override   { EuConLibrary::unbind(); }

        // Every kind of call of an inert binding: nothing reaches the library, outputs stay as they were.
        static void expectInert()
        {
            const auto& library = EuConLibrary::get();
            EXPECT_FALSE (library.isBound());
            EXPECT_EQ (library.EuConManagerInitializeV21 (2, 32, 0), EuConLibrary::callFailed);
            EXPECT_EQ (library.EuNodeConstructor(), nullptr);
            EXPECT_EQ (library.EuProcessorConstructor (nullptr, nullptr), nullptr);

            float value = 7.0f;
            EXPECT_EQ (library.EuPrimitiveControlGetCurrentValueFloatV21 (nullptr, &value), EuConLibrary::callFailed);
            EXPECT_EQ (value, 7.0f);

            char text[8] = "kept";
            EXPECT_EQ (library.EuPrimitiveControlGetValueAtString (nullptr, 0, text, (int) sizeof (text), 2), EuConLibrary::callFailed);
            EXPECT_STREQ (text, "kept");
            EXPECT_TRUE (fake::calls().empty());
        }
    };
}

TEST_F (EuConLibraryTest, ABoundLibraryReceivesEveryCallWithItsArguments)
{
    EuConLibrary::bind (TAVRA_FAKE_EUCON_LIBRARY);
    const auto& library = EuConLibrary::get();
    ASSERT_TRUE (library.isBound());

    EXPECT_EQ (library.EuConManagerInitializeV21 (2, 32, 0), 0);
    auto* node = library.EuNodeConstructor();
    ASSERT_NE (node, nullptr);
    library.EuNodeSetPersistenceID (node, "14_MDM_EUCON");

    const auto calls = fake::calls();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].name, "EuConManagerInitializeV21");
    EXPECT_EQ (calls[0].arguments, (std::vector<std::string> { "2", "32", "0" }));
    EXPECT_EQ (calls[2].name, "EuNodeSetPersistenceID");
    EXPECT_EQ (calls[2].arguments[1], "14_MDM_EUCON");
    EXPECT_EQ (fake::object (fake::findNode ("14_MDM_EUCON")).number, fake::object (node).number);
}

TEST_F (EuConLibraryTest, WithoutALibraryEveryCallFailsWithoutEffectAndOneLineSaysTheMappingIsOff)
{
    struct Case { const char* what; juce::String path; juce::String logStart; };

    for (const auto& c : { Case { "no path", {}, "EuCon: no library set" },
                           Case { "missing file", "/nonexistent/libEuCon2.so", "EuCon: cannot load /nonexistent/libEuCon2.so" },
                           Case { "missing export", TAVRA_FAKE_EUCON_PARTIAL_LIBRARY, "EuCon: " TAVRA_FAKE_EUCON_PARTIAL_LIBRARY " has no export EuPrimitiveControlThaw" } })
    {
        SCOPED_TRACE (c.what);
        tavra::test::LogCapture log;
        EuConLibrary::bind (c.path);
        expectInert();
        EXPECT_EQ (log.getLines().size(), 1);
        EXPECT_EQ (log.countStartingWith (c.logStart), 1);
        EXPECT_TRUE (log.getLines()[0].endsWith ("control-surface mapping off"));
    }
}

TEST_F (EuConLibraryTest, TheSettingNamesTheLibrary)
{
    ::setenv (EuConLibrary::pathSetting, TAVRA_FAKE_EUCON_LIBRARY, 1);
    EuConLibrary::bindFromSetting();
    ::unsetenv (EuConLibrary::pathSetting);
    EXPECT_TRUE (EuConLibrary::get().isBound());

    tavra::test::LogCapture log;
    EuConLibrary::bindFromSetting();
    expectInert();
    EXPECT_EQ (log.countStartingWith ("EuCon: no library set (TAVRA_EUCON_LIBRARY)"), 1);
}
