// The refusal notice as the main window shows it across its foot, in the device server's words, on the
// window's background.

#include "GallerySheet.h"
#include "RegisteredSheet.h"

#include "control_app/shell/RefusalNotice.h"

namespace tavra::test::gallery
{
    namespace
    {
        class RefusalNoticeSheet : public GallerySheet
        {
        public:
            RefusalNoticeSheet() : GallerySheet (1300)
            {
                auto& notice = add (std::make_unique<RefusalNotice>(), 1260, RefusalNotice::height);
                notice.setDevice (device);
                device.setProperty (RefusalNotice::refusalId, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", nullptr);
                device.setProperty (RefusalNotice::refusalNumberId, 1, nullptr);
            }

        private:
            juce::ValueTree device { "Device" };
        };

        const RegisteredSheet refusalNotice ("refusal-notice", [] { return std::make_unique<RefusalNoticeSheet>(); });
    }
}
