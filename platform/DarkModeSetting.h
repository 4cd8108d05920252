#pragma once

namespace tavra::platform
{
    /** Whether the desktop asks for dark colours: the XSETTINGS theme name where a settings manager
        runs (as JUCE reads it), else light. Tests bind a setting of their own.
    */
    class DarkModeSetting
    {
    public:
        virtual ~DarkModeSetting() = default;
        virtual bool isDarkModeActive() const = 0;

        /** The bound setting, else the desktop's. */
        static const DarkModeSetting& get();

        /** Binds a setting (not owned); null gives the desktop's back. */
        static void set (const DarkModeSetting* setting);
    };
}
