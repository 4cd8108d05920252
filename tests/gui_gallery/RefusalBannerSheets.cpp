// The refusal notice as the main window shows it across its foot, in the device server's words, on the
// window's background.

#include "GallerySheet.h"
#include "RegisteredSheet.h"

#include "control_app/shell/RefusalBanner.h"
#include "shared/model/tree/TreeIds.h"

namespace tavra::test::gallery
{
    namespace
    {
        class RefusalBannerSheet : public GallerySheet
        {
        public:
            RefusalBannerSheet() : GallerySheet (1300)
            {
                auto& notice = add (std::make_unique<RefusalBanner>(), 1260, RefusalBanner::height);
                notice.setDevice (device);
                device.setProperty (shared::treeIds::refusal, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", nullptr);
                device.setProperty (shared::treeIds::refusalNumber, 1, nullptr);
            }

        private:
            juce::ValueTree device { "Device" };
        };

        const RegisteredSheet refusalBanner ("refusal-notice", [] { return std::make_unique<RefusalBannerSheet>(); });
    }
}
