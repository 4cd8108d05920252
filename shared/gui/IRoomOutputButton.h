#pragma once

namespace shared::ui
{
    /** What the look-and-feel needs to draw a room output button (ButtonStyle::roomOutput); the button's
        toggle state is its selected flag.
    */
    class IRoomOutputButton
    {
    public:
        /** 0 plain, 1 soloed, 2 muted, 3 selected, 4 selected and muted, 5 selected and soloed. */
        enum State : int { plain = 0, soloed, muted, selected, selectedMuted, selectedSoloed };

        virtual ~IRoomOutputButton() = default;

        virtual int getOutputState() const = 0;
        virtual bool isInSetupMode() const = 0;

        /** Another output is soloed and this one is not. */
        virtual bool isSoloDimmed() const = 0;
    };
}
