/*
 * Registers two pictures of SoundID alerts: the choice of a profile to overwrite, with its list,
 * and the confirmation that follows from two profile names. Each maker obtains a request from
 * SoundIdNoticeDialogues and hands it to AlertPicture, which turns it into an alert window and
 * shows that as its child. The first also hands over the dialogue component its request was made
 * from.
 */
#include "RegisteredSheet.h"

#include "control_app/shell/SoundIdNoticeDialogues.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        /** An alert as the program shows it, with the custom component it holds. */
        class AlertPicture : public juce::Component
        {
        public:
            AlertPicture (std::unique_ptr<juce::Component> customComponent, const shared::ui::AlertWindowManager::Request& request)
                : custom (std::move (customComponent)),
                  window (shared::ui::AlertWindowManager::createAlertWindow (request, 0))
            {
                setSize (window->getWidth(), window->getHeight());
                addAndMakeVisible (*window);
                // As a child, the window is placed relative to this component, so at (0, 0) it
                // fills the picture exactly.
                window->setTopLeftPosition (0, 0);
            }

        private:
            // Declared before the window, so that the component is destroyed after the window that
            // shows it.
            std::unique_ptr<juce::Component> custom;
            std::unique_ptr<shared::ui::TavraAlertWindow> window;
        };

        std::unique_ptr<juce::Component> makeOverwriteProfileAlert()
        {
            const auto fixture = loadFixtureDevice();
            auto dialogue = std::make_unique<ProfileOverwriteDialogueComponent> (fixture.state.getChildWithName ("Profiles"),
                                                                                 fixture.service, "SoundID Room");
            dialogue->setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);
            dialogue->getList().selectRow (1);

            // Made before the move below, which leaves dialogue null; the component itself stays
            // at the same address.
            const auto request = SoundIdNoticeDialogues::makeOverwriteRequest (*dialogue);
            return std::make_unique<AlertPicture> (std::move (dialogue), request);
        }

        const RegisteredSheet overwriteProfile ("soundid-overwrite-profile", [] { return makeOverwriteProfileAlert(); });

        const RegisteredSheet confirmOverwrite ("soundid-confirm-overwrite", []
        {
            return std::make_unique<AlertPicture> (nullptr, SoundIdNoticeDialogues::makeConfirmationRequest ("MIX ROOM", "SOUNDID ROOM"));
        });
    }
}
