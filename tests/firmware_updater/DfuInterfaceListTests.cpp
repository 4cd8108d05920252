/*
 * Checks how a list of upgrade backends merges their devices and routes an upgrade, and how a
 * firmware image is matched to a unit by ids and names. The list tests build two fake backends,
 * hand their ownership to the list and keep raw pointers, through which they read the counters the
 * fakes keep. The matching tests are tables of cases plus one run over pairs of known models, so a
 * new entry in the model tables is tested against the others without a new case.
 */
#include "firmware_updater/DfuInterfaceList.h"
#include "firmware_updater/FirmwareProducts.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A backend that lists what it is given and records what it is asked. */
    class FakeBackend : public Dfu::DfuInterface
    {
    public:
        // The listed devices are not checked against `kind`: `getDevices` hands them out as given,
        // while `handles` looks at `backendKind` alone. A test can therefore offer an upgrade for
        // a device that no backend has listed.
        FakeBackend (int kind, std::vector<DfuDeviceInfo> devices, bool starts = true)
            : ownKind (kind), listed (std::move (devices)), startsUpgrades (starts) {}

        void rescan() override                                      { ++rescans; }
        void getDevices (std::vector<DfuDeviceInfo>& out) override  { out.insert (out.end(), listed.begin(), listed.end()); }
        bool handles (const DfuDeviceInfo& d) const override        { return d.backendKind == ownKind; }

        // Reports success through the callback before it returns, so a test can read the result
        // right after the call. When set not to start, it returns false and leaves the callback
        // alone; a failure the test then receives must come from the list. The pointer to the
        // progress value is kept so that its address can be compared.
        bool upgrade (FirmwareImage&, const DfuDeviceInfo&, CompletionCallback callback, std::atomic<double>* p) override
        {
            ++upgrades;
            progress = p;

            if (startsUpgrades)
                callback (0);

            return startsUpgrades;
        }

        int ownKind, rescans = 0, upgrades = 0;
        std::vector<DfuDeviceInfo> listed;
        bool startsUpgrades;
        using Dfu::DfuInterface::progress;
    };

    // Both ids are the same for all devices built here, so tests tell them apart by product text,
    // kind and place. Kind 1 has to equal `driverBackend`, since the upgrade tests expect the
    // driver fake to take it, and 7 must equal neither backend's kind.
    DfuDeviceInfo device (const char* product, int kind)
    {
        DfuDeviceInfo d;
        d.vendorId = 0x0A1B;
        d.productId = 0x0013;
        d.product = product;
        d.backendKind = kind;
        return d;
    }

    // The two raw pointers do not own the fakes. They are valid as long as `list` lives, because
    // the backends were moved into it.
    struct Backends
    {
        FakeBackend* usb;
        FakeBackend* driver;
        std::unique_ptr<DfuInterfaceList> list;
    };

    Backends makeList (std::vector<DfuDeviceInfo> usbDevices, std::vector<DfuDeviceInfo> driverDevices, bool driverStarts = true)
    {
        auto usb = std::make_unique<FakeBackend> (DfuDeviceInfo::usbDfuBackend, std::move (usbDevices));
        auto driver = std::make_unique<FakeBackend> (DfuDeviceInfo::driverBackend, std::move (driverDevices), driverStarts);
        // The pointers must be taken before the moves below, which leave `usb` and `driver` null.
        // `list` starts out null because it needs both backends first.
        Backends b { usb.get(), driver.get(), nullptr };

        std::vector<std::unique_ptr<Dfu::DfuInterface>> list;
        list.push_back (std::move (usb));
        list.push_back (std::move (driver));
        b.list = std::make_unique<DfuInterfaceList> (std::move (list));
        return b;
    }
}

TEST (DfuInterfaceList, ListsTheUsbDfuDevicesFirstAfterOneRescanOfEachBackend)
{
    // One device per backend is enough to show the order.
    auto b = makeList ({ device ("usb", 0) }, { device ("driver", 1) });

    const auto devices = b.list->getAllDevices();
    ASSERT_EQ (devices.size(), 2u);
    EXPECT_EQ (devices[0].product, "usb");
    EXPECT_EQ (devices[1].product, "driver");
    EXPECT_EQ (b.usb->rescans, 1);
    EXPECT_EQ (b.driver->rescans, 1);

    // With nothing to list, the backends are still rescanned: the two counters add up to 2.
    auto empty = makeList ({}, {});
    EXPECT_TRUE (empty.list->getAllDevices().empty());
    EXPECT_EQ (empty.usb->rescans + empty.driver->rescans, 2);
}

TEST (DfuInterfaceList, ListsAUnitThatBothBackendsReachOnceAsTheDriversDevice)
{
    // Extends `device` with a place, which is the bus number together with the whole port path.
    // Devices built by `device` alone keep the default place.
    const auto at = [] (const char* product, int kind, std::uint8_t bus, std::vector<std::uint8_t> ports)
    {
        auto d = device (product, kind);
        d.busNumber = bus;
        d.portPath = std::move (ports);
        return d;
    };

    // The TAVRA at 1-2 under the driver, and in the USB DFU backend's view; units elsewhere, or whose
    // place the driver does not say, stay.
    auto b = makeList ({ at ("tavra over usb", 0, 1, { 2 }), at ("mini", 0, 1, { 2, 1 }), at ("other bus", 0, 2, { 2 }) },
                       { at ("tavra", 1, 1, { 2 }), device ("placeless", 1) });

    // "tavra over usb" and "tavra" share bus 1 and ports { 2 }, so the USB entry goes and the
    // driver's stays. "mini" has ports { 2, 1 }: it begins with the same port but is a different
    // place, so comparing prefixes would lose it. "other bus" has the same ports on bus 2. The
    // order still puts the USB backend's devices first.
    std::vector<std::string> products;

    for (const auto& d : b.list->getAllDevices())
        products.push_back (d.product.toStdString());

    EXPECT_EQ (products, (std::vector<std::string> { "mini", "other bus", "tavra", "placeless" }));
}

TEST (DfuInterfaceList, HandsAnUpgradeToTheBackendThatOwnsTheDeviceWithTheSharedProgress)
{
    // Both backends list nothing, so the choice must rest on the device's kind and not on an
    // earlier listing.
    auto b = makeList ({}, {});
    FirmwareImage image;
    std::vector<int> results;

    EXPECT_TRUE (b.list->upgrade (image, device ("driver", 1), [&] (int r) { results.push_back (r); }));
    EXPECT_EQ (b.usb->upgrades, 0);
    EXPECT_EQ (b.driver->upgrades, 1);
    // Compares addresses, not values: the backend must write to the very object that `getProgress`
    // returns, or a reader of the list would see no progress.
    EXPECT_EQ (b.driver->progress, &b.list->getProgress());
    // The fake has already reported 0, so a second entry here would mean that the list reported
    // the result again.
    EXPECT_EQ (results, (std::vector<int> { 0 }));
}

TEST (DfuInterfaceList, EndsAnUpgradeThatNothingRunsWithOneFailure)
{
    FirmwareImage image;

    // `std::tuple` deduces `const char*` for the texts, so both entries have one type in spite of
    // their different lengths, which the braced list needs.
    for (const auto& [what, kind, driverStarts] : { std::tuple { "no backend handles the device", 7, true },
                                                    std::tuple { "the owning backend does not start", 1, false } })
    {
        SCOPED_TRACE (what);
        auto b = makeList ({}, {}, driverStarts);
        std::vector<int> results;

        EXPECT_FALSE (b.list->upgrade (image, device ("x", kind), [&] (int r) { results.push_back (r); }));
        // In neither case does a fake call the callback, so the single -1 is the list's own. It
        // must come once: a caller may treat each call as the end of an upgrade.
        EXPECT_EQ (results, (std::vector<int> { -1 }));
        EXPECT_EQ (b.usb->upgrades, 0);
    }
}

TEST (DfuDeviceInfo, JoinsItsIdsInUnsignedDecimalAndItsTexts)
{
    DfuDeviceInfo d;
    d.vendorId = 0x0A1B;
    // The top bit is set on purpose: 0x8013 is 32787 unsigned but would print as -32749 if it
    // passed through a signed 16-bit type.
    d.productId = 0x8013;
    d.manufacturer = "Maronel";
    d.product = "TAVRA Mini";
    d.version = "1.2.3";

    EXPECT_EQ (d.toString (":"), "2587:32787:Maronel:TAVRA Mini:1.2.3");
}

TEST (FirmwareProducts, MatchesAnImageByVendorAndProductIdOrByAProductStringThatNamesItsModel)
{
    const std::uint16_t maker = 0x0A1B;

    struct Case { const char* what; std::uint16_t imageId; const char* model; std::uint16_t vendor, id; const char* product; bool matches; };
    // The vendor comes first: a foreign vendor is refused even with equal id and name. Where the
    // ids differ, containing the name is not enough, since "TAVRA Mini" contains "TAVRA" yet must
    // refuse a TAVRA image. An image without a name can match by its ids alone.
    const Case cases[] {
        { "the image's ids", 0x0013, "TAVRA Mini", maker, 0x0013, "", true },
        { "another vendor", 0x0013, "TAVRA Mini", 0x1234, 0x0013, "TAVRA Mini", false },
        { "another id, the model's name", 0x0013, "TAVRA Mini", maker, 0x5013, "TAVRA Mini", true },
        { "another id, a name around the model's", 0x000E, "TAVRA", maker, 0x500E, "TAVRA DFU", true },
        { "a TAVRA image, a TAVRA Mini's name", 0x000E, "TAVRA", maker, 0x5013, "TAVRA Mini", false },
        { "a TAVRA Mini image, a TAVRA's name", 0x0013, "TAVRA Mini", maker, 0x500E, "TAVRA", false },
        { "a part of the Mini's name", 0x000E, "Mini", maker, 0x5013, "TAVRA Mini Updater", false },
        { "an unnamed image", 0x000E, "", maker, 0x5013, "TAVRA Mini", false },
        { "another id, no name", 0x0013, "TAVRA Mini", maker, 0x000E, "UNKNOWN", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FirmwareProducts::matchesImage (maker, c.imageId, c.model, c.vendor, c.id, c.product), c.matches) << c.what;

    // `hasImageIds` takes no names, so the second id, which `matchesImage` accepted above with the
    // model's name, fails here.
    EXPECT_TRUE (FirmwareProducts::hasImageIds (maker, 0x0013, maker, 0x0013));
    EXPECT_FALSE (FirmwareProducts::hasImageIds (maker, 0x0013, maker, 0x5013));

    EXPECT_EQ (FirmwareProducts::getDisplayName (0x000E), "TAVRA");
    EXPECT_EQ (FirmwareProducts::getDisplayName (0x0013), "TAVRA Mini");
    EXPECT_TRUE (FirmwareProducts::getDisplayName (0x4242).isEmpty());
}

namespace
{
    /** How a boot loader may spell a model's name in its product string. */
    std::vector<juce::String> spellingsOf (const juce::String& model)
    {
        // For "TAVRA Mini" this gives "TAVRA Mini", "TAVRA MINI", "TAVRA-Mini DFU", the name with
        // two spaces, "TAVRAMini Loader" and "tavra_mini_boot".
        return { model, model.toUpperCase(), model.replaceCharacter (' ', '-') + " DFU", model.replace (" ", "  "),
                 model.removeCharacters (" ") + " Loader", model.toLowerCase().replace (" ", "_") + "_boot" };
    }

    // Returns 0 for an application id that the table lacks; the caller asserts against 0, so a
    // model added without its DFU-mode id fails the test.
    std::uint16_t dfuModeIdOf (std::uint16_t applicationId)
    {
        for (const auto& entry : kModelDfuModeIds)
            if (entry.applicationId == applicationId)
                return entry.dfuModeId;

        return 0;
    }
}

TEST (FirmwareProducts, FitsAnImageOnlyToItsOwnModelInEitherModeWhateverTheUnitsProductStringSays)
{
    // The name-only checks need an id outside the model tables. The assertion stops the test if a
    // model ever claims this one, as the id would then decide instead of the string.
    const std::uint16_t maker = 0x0A1B, unclaimedDfuModeId = 0x7777;
    ASSERT_EQ (FirmwareProducts::getModelOf (unclaimedDfuModeId), 0);

    for (const auto& image : kModelDisplayNames)
    {
        for (const auto& unit : kModelDisplayNames)
        {
            const auto sameModel = image.productId == unit.productId;
            const auto dfuModeId = dfuModeIdOf (unit.productId);
            SCOPED_TRACE (juce::String (image.name) + " image, " + unit.name + " unit");
            ASSERT_NE (dfuModeId, 0) << "every model has its DFU-mode id";

            // A known id decides, even when the product string names the image's model.
            for (const auto& claimed : { juce::String (unit.name), juce::String (image.name) })
            {
                // With two different models, the second round claims the image's own name for the
                // wrong unit; the known id must still refuse it.
                EXPECT_EQ (FirmwareProducts::matchesImage (maker, image.productId, image.name, maker, unit.productId, claimed), sameModel)
                    << "in its application, named " << claimed;
                EXPECT_EQ (FirmwareProducts::matchesImage (maker, image.productId, image.name, maker, dfuModeId, claimed), sameModel)
                    << "in DFU mode, named " << claimed;
            }

            // A boot loader of an id no model claims is known by its product string alone.
            for (const auto& spelling : spellingsOf (unit.name))
                EXPECT_EQ (FirmwareProducts::matchesImage (maker, image.productId, image.name, maker, unclaimedDfuModeId, spelling), sameModel)
                    << "unknown id, named " << spelling;

            EXPECT_FALSE (FirmwareProducts::matchesImage (maker, image.productId, image.name, 0x1234, unit.productId, unit.name))
                << "another vendor";
        }
    }
}

TEST (FirmwareProducts, TakesTheNameOfAnImageOnlyWhenItNamesTheModelOfItsOwnId)
{
    // Case two: id 0x000E belongs to TAVRA but the image says "TAVRA Mini", so the name is
    // disregarded and neither loader fits. Id 0x4242 has no model to contradict the name, so there
    // the name decides.
    const std::uint16_t maker = 0x0A1B, unclaimed = 0x7777;

    struct Case { const char* what; std::uint16_t imageId; const char* imageName; const char* product; bool fits; };
    const Case cases[] {
        { "a TAVRA image named TAVRA", 0x000E, "TAVRA", "TAVRA Loader", true },
        { "a TAVRA image named TAVRA Mini", 0x000E, "TAVRA Mini", "TAVRA Loader", false },
        { "a TAVRA image named TAVRA Mini, a Mini's loader", 0x000E, "TAVRA Mini", "TAVRA Mini Loader", false },
        { "an image of an id no model claims", 0x4242, "TAVRA Mini", "tavra-mini dfu", true },
        { "a Lumo image, a Lumo 6's loader", 0x000A, "Lumo", "LUMO 6 DFU", false },
        { "a Lumo 6 image, a Lumo 7's loader", 0x0006, "Lumo 6", "Lumo-7", false },
        { "a Lumo 7 image, its own loader", 0x0007, "Lumo 7", "lumo7 boot", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FirmwareProducts::matchesImage (maker, c.imageId, c.imageName, maker, unclaimed, c.product), c.fits) << c.what;
}

TEST (FirmwareProducts, FoldsCaseSpacesAndPunctuationOutOfNames)
{
    EXPECT_EQ (FirmwareProducts::foldName ("TAVRA  Mini"), "tavramini");
    EXPECT_EQ (FirmwareProducts::foldName ("TAVRA-Mini DFU"), "tavraminidfu");
    EXPECT_EQ (FirmwareProducts::foldName ("Lumo 6"), "lumo6");
    EXPECT_TRUE (FirmwareProducts::namesModel ("TAVRAMini Loader", "TAVRA Mini"));
    // The folded text "tavraminiloader" does contain "tavra", but it names the longer model, so
    // the shorter one must not match.
    EXPECT_FALSE (FirmwareProducts::namesModel ("TAVRAMini Loader", "TAVRA"));
    // Both arguments fold to nothing. A plain substring search would find an empty name in any
    // text, so this case has to be refused explicitly.
    EXPECT_FALSE (FirmwareProducts::namesModel ("-- --", " "));
}
