#include "shared/model/values/WriteRefusalScope.h"

namespace shared
{
    namespace
    {
        thread_local WriteRefusalScope* innermost = nullptr;
    }

    WriteRefusalScope::WriteRefusalScope() noexcept
        : outer (innermost)
    {
        innermost = this;
    }

    WriteRefusalScope::~WriteRefusalScope()
    {
        innermost = outer;
    }

    bool WriteRefusalScope::refuse (RefusalListener* refusalListener) noexcept
    {
        auto* scope = innermost;

        if (scope == nullptr)
            return false;

        if (! scope->refused)
            scope->listener = refusalListener;

        scope->refused = true;
        return true;
    }

    bool WriteRefusalScope::runCommand (const juce::String& commandName, const std::function<void()>& send)
    {
        RefusalListener* told = nullptr;

        {
            const WriteRefusalScope scope;
            send();

            if (! scope.isRefused())
                return false;

            told = scope.getListener();
        }

        if (told != nullptr)
            told->changeRefused ({ commandName, {}, {}, true });

        return true;
    }
}
