#include "platform/EuConLibrary.h"

#include <type_traits>

namespace tavra::platform
{
    struct EuConLibrary::Functions
    {
       #define TAVRA_EUCON_DECLARE_POINTER(result, name, parameters, arguments) result (*name) parameters = nullptr;
        TAVRA_EUCON_EXPORTS (TAVRA_EUCON_DECLARE_POINTER)
       #undef TAVRA_EUCON_DECLARE_POINTER
    };

    namespace
    {
        // Replaced only while no surface object exists, so no call is under way through the old one.
        std::unique_ptr<EuConLibrary>& currentBinding()
        {
            static std::unique_ptr<EuConLibrary> binding;
            return binding;
        }

        template <typename Result>
        Result failedResult()
        {
            if constexpr (std::is_pointer_v<Result>)
                return nullptr;
            else
                return EuConLibrary::callFailed;
        }
    }

    EuConLibrary::EuConLibrary() = default;
    EuConLibrary::~EuConLibrary() = default;

    void EuConLibrary::bind (const juce::String& libraryPath)
    {
        std::unique_ptr<EuConLibrary> binding (new EuConLibrary());

        if (libraryPath.isEmpty())
        {
            juce::Logger::writeToLog ("EuCon: no library set (" + juce::String (pathSetting) + "); control-surface mapping off");
        }
        else if (! binding->library.open (libraryPath))
        {
            juce::Logger::writeToLog ("EuCon: cannot load " + libraryPath + "; control-surface mapping off");
        }
        else
        {
            auto resolved = std::make_unique<Functions>();
            juce::String missing;

           #define TAVRA_EUCON_RESOLVE(result, name, parameters, arguments) \
            resolved->name = reinterpret_cast<decltype (resolved->name)> (binding->library.getFunction (#name)); \
            if (resolved->name == nullptr && missing.isEmpty()) \
                missing = #name;
            TAVRA_EUCON_EXPORTS (TAVRA_EUCON_RESOLVE)
           #undef TAVRA_EUCON_RESOLVE

            if (missing.isEmpty())
                binding->functions = std::move (resolved);
            else
            {
                juce::Logger::writeToLog ("EuCon: " + libraryPath + " has no export " + missing + "; control-surface mapping off");
                binding->library.close();
            }
        }

        currentBinding() = std::move (binding);
    }

    void EuConLibrary::bindFromSetting()
    {
        bind (juce::SystemStats::getEnvironmentVariable (pathSetting, {}));
    }

    void EuConLibrary::unbind()
    {
        currentBinding().reset();
    }

    const EuConLibrary& EuConLibrary::get()
    {
        static const EuConLibrary inert;
        const auto& binding = currentBinding();
        return binding != nullptr ? *binding : inert;
    }

   #define TAVRA_EUCON_DEFINE_CALL(result, name, parameters, arguments) \
    result EuConLibrary::name parameters const \
    { \
        return functions != nullptr ? functions->name arguments : failedResult<result>(); \
    }
    TAVRA_EUCON_EXPORTS (TAVRA_EUCON_DEFINE_CALL)
   #undef TAVRA_EUCON_DEFINE_CALL
}
