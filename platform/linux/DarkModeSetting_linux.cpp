/*
 * Answers whether dark mode is on through a replaceable setting: get() returns the one bound with
 * set(), else the desktop's.
 */
#include "platform/DarkModeSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace tavra::platform
{
    namespace
    {
        // Not owned: a bound setting must outlive its use here, or be unbound first with set
        // (nullptr).
        std::atomic<const DarkModeSetting*> boundSetting { nullptr };

        class DesktopDarkModeSetting : public DarkModeSetting
        {
        public:
            // JUCE reads the XSETTINGS theme name; without a settings manager it reports light.
            bool isDarkModeActive() const override    { return juce::Desktop::getInstance().isDarkModeActive(); }
        };
    }

    const DarkModeSetting& DarkModeSetting::get()
    {
        static DesktopDarkModeSetting desktop;

        if (auto* bound = boundSetting.load())
            return *bound;

        return desktop;
    }

    void DarkModeSetting::set (const DarkModeSetting* setting)
    {
        boundSetting = setting;
    }
}
