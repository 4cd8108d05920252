/*
 * Links the open scopes of each thread into a stack, so that code deep in a call can report a
 * refusal without being handed a scope. Commands use the same mechanism through runCommand, which
 * then either tells the listener or, inside catchCommandRefusals, sets a flag for the catcher.
 */
#include "shared/model/values/WriteRefusalScope.h"

namespace shared
{
    namespace
    {
        // Top of this thread's stack; the rest hangs from it through outer.
        thread_local WriteRefusalScope* innermost = nullptr;

        // Open catchCommandRefusals on this thread, and whether a command was refused inside them.
        thread_local int commandCatchers = 0;
        thread_local bool commandRefusedToCatcher = false;
    }

    WriteRefusalScope::WriteRefusalScope() noexcept
        : outer (innermost)
    {
        innermost = this;
    }

    WriteRefusalScope::~WriteRefusalScope()
    {
        // Relies on scopes closing in reverse order of opening, as local variables do.
        innermost = outer;
    }

    bool WriteRefusalScope::refuse (RefusalListener* refusalListener) noexcept
    {
        auto* scope = innermost;

        if (scope == nullptr)
            return false;

        // Tests the refusal, not the pointer: if the first refusal named no listener, a later one
        // does not fill it in.
        if (! scope->refused)
            scope->listener = refusalListener;

        scope->refused = true;
        return true;
    }

    bool WriteRefusalScope::runCommand (const juce::String& commandName, const std::function<void()>& send)
    {
        // Carried out of the block so that the listener is called after the command's scope has
        // closed.
        RefusalListener* told = nullptr;

        {
            const WriteRefusalScope scope;
            send();

            if (! scope.isRefused())
                return false;

            told = scope.getListener();
        }

        // Only the command's own scope was marked, so an enclosing scope does not learn of this
        // refusal; the return value reports it.
        if (commandCatchers > 0)
            commandRefusedToCatcher = true;
        else if (told != nullptr)
            told->changeRefused ({ commandName, {}, {}, true });

        return true;
    }

    bool WriteRefusalScope::catchCommandRefusals (const std::function<void()>& run)
    {
        // Nested catchers: the outer one hears of what the inner one caught too; a throw leaves none open.
        struct Catcher
        {
            // Starting from false makes the result cover this run only; the earlier value is kept
            // for the outer catcher.
            Catcher() : refusedBefore (commandRefusedToCatcher)    { commandRefusedToCatcher = false; ++commandCatchers; }
            ~Catcher()                                             { --commandCatchers; commandRefusedToCatcher = refusedBefore || refused; }

            const bool refusedBefore;
            bool refused = false;
        } catcher;

        run();
        // If run throws, this is skipped and the destructor restores just the earlier value.
        catcher.refused = commandRefusedToCatcher;
        return catcher.refused;
    }
}
