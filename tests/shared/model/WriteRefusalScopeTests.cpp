/*
 * Checks how a refused write finds its way to whoever should report it. A refusal goes to the
 * innermost open scope; a command runs in a scope of its own and afterwards tells the listener
 * once, under the command's name, unless a surrounding catcher takes the refusal over. Scopes nest
 * by lifetime, so the braces and the order of declarations in these tests matter.
 */
#include "shared/model/values/WriteRefusalScope.h"

#include <gtest/gtest.h>

#include <vector>

using shared::RefusalListener;
using shared::WriteRefusalScope;

namespace
{
    struct Heard : RefusalListener
    {
        void changeRefused (const Refusal& refusal) override { refusals.push_back (refusal); }
        std::vector<Refusal> refusals;
    };
}

TEST (WriteRefusalScope, ARefusalMarksTheInnermostOpenScopeAndKeepsItsFirstListener)
{
    Heard first, second;
    WriteRefusalScope outer;

    {
        const WriteRefusalScope inner;
        EXPECT_TRUE (WriteRefusalScope::refuse (&first));
        // Still true, because the scope takes this refusal too, but the listener it remembers
        // stays the first one.
        EXPECT_TRUE (WriteRefusalScope::refuse (&second));
        EXPECT_TRUE (inner.isRefused());
        EXPECT_EQ (inner.getListener(), &first);
        EXPECT_FALSE (outer.isRefused());
    }

    // The inner one closed: the outer one is the innermost again.
    EXPECT_TRUE (WriteRefusalScope::refuse (&second));
    EXPECT_TRUE (outer.isRefused());
    EXPECT_EQ (outer.getListener(), &second);
}

TEST (WriteRefusalScope, WithNoScopeOpenARefusalIsLeftToTheCaller)
{
    Heard listener;
    // False means that no scope took the refusal, so the caller has to deal with it.
    EXPECT_FALSE (WriteRefusalScope::refuse (&listener));

    const WriteRefusalScope scope;
    // A scope starts unmarked: the refusal made before it opened is not carried into it.
    EXPECT_FALSE (scope.isRefused());
    EXPECT_EQ (scope.getListener(), nullptr);
}

TEST (WriteRefusalScope, ACommandWhoseSendIsRefusedIsToldByNameAndOneThatGoesThroughIsNot)
{
    Heard listener;

    // The result says whether the command was refused, so false is the good case here.
    EXPECT_FALSE (WriteRefusalScope::runCommand ("Save Profile", [] {}));
    EXPECT_TRUE (listener.refusals.empty());

    // The refusal itself carries no name; runCommand adds it when it tells the listener.
    EXPECT_TRUE (WriteRefusalScope::runCommand ("Delete Profile", [&] { WriteRefusalScope::refuse (&listener); }));
    ASSERT_EQ (listener.refusals.size(), 1u);
    EXPECT_EQ (listener.refusals[0].name, "Delete Profile");
    EXPECT_TRUE (listener.refusals[0].isCommand);

    // The command's scope is its own: a scope around it is not marked.
    const WriteRefusalScope around;
    WriteRefusalScope::runCommand ("Delete Profile", [&] { WriteRefusalScope::refuse (&listener); });
    EXPECT_FALSE (around.isRefused());
}

TEST (WriteRefusalScope, ACommandRefusedWhereItsCallerCatchesRefusalsComesBackToTheCallerInsteadOfTheListener)
{
    Heard listener;
    // Drops runCommand's result, so a refusal can show only through a catcher or the listener.
    const auto refusedCommand = [&] { WriteRefusalScope::runCommand ("Save Profile", [&] { WriteRefusalScope::refuse (&listener); }); };

    EXPECT_FALSE (WriteRefusalScope::catchCommandRefusals ([] { WriteRefusalScope::runCommand ("Save Profile", [] {}); }));
    EXPECT_TRUE (WriteRefusalScope::catchCommandRefusals (refusedCommand));
    EXPECT_TRUE (listener.refusals.empty()) << "told twice: by the listener and by the caller";

    // An inner catcher's refusal reaches the outer one too; afterwards the listener hears again.
    EXPECT_TRUE (WriteRefusalScope::catchCommandRefusals ([&] { EXPECT_TRUE (WriteRefusalScope::catchCommandRefusals (refusedCommand)); }));
    // A catcher with nothing refused inside returns false, so nothing is left over from the
    // catchers before it.
    EXPECT_FALSE (WriteRefusalScope::catchCommandRefusals ([] {}));
    refusedCommand();
    // Of the three refused commands in this test only the last ran without a catcher, hence
    // exactly one entry.
    EXPECT_EQ (listener.refusals.size(), 1u);
}
