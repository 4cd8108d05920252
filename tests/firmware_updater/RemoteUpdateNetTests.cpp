/*
 * Runs RemoteUpdate against HTTPS servers on loopback: version lookups, the step from the primary
 * host to the fallback, certificate checks and downloads into a FirmwareImage. A test first places
 * a products.json, then builds a RemoteUpdate from settings() and asks it for a version or a file.
 * Results are compared with the servers' request logs, the captured log lines and what is left in
 * the download folder. Both servers share one certificate, so leaving out the CA file is enough to
 * make trust fail.
 */
#include "firmware_updater/RemoteUpdate.h"

#include "tests/support/firmware/FirmwareFile.h"
#include "tests/firmware_updater/HttpsTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using tavra::test::FirmwareFile;

    const juce::String tavraId ("14");       // product id 0x000E as the table gives it
    const juce::String tavraName ("tavra"); // its name in the products list

    // Builds a list with one product and three components: one of another name without a release,
    // the wanted one, and a second of the wanted name at 0.0.1. A test that gets 0.0.1 has
    // therefore picked the wrong match. The arguments are pasted in without escaping, so they must
    // not hold quotes or backslashes.
    juce::String productsList (const juce::String& name, const juce::String& version, const juce::String& url)
    {
        return R"({ "products": [ { "name": ")" + name + R"(", "components": [
                     { "name": "manual" },
                     { "name": "firmware-img", "latest_release": { "version": ")" + version + R"(", "binary": { "url": ")" + url + R"(" } } },
                     { "name": "firmware-img", "latest_release": { "version": "0.0.1" } } ] } ] })";
    }

    class RemoteUpdateTest : public ::testing::Test
    {
    protected:
        RemoteUpdate::Settings settings (const juce::String& primary, const juce::String& fallback) const
        {
            RemoteUpdate::Settings s;
            s.primaryHost = primary;
            s.fallbackHost = fallback;
            // A self-signed certificate is its own authority, so this one file lets the client
            // accept both servers.
            s.caFile = certificate.getCertificateFile();
            s.downloadFolder = downloads.getFolder();
            s.connectTimeoutSeconds = 5;
            return s;
        }

        /** A host on which nothing listens. */
        static juce::String closedHost() { return "127.0.0.1:9"; }

        // Returns the version text; "untouched" means that getLatestVersion() left its argument
        // alone. The true given to addProduct() marks the last row of a poll, which sets off the
        // lookup. The bool result is dropped here, so tests that care about it call
        // getLatestVersion() themselves.
        juce::String latestVersion (RemoteUpdate& remote, const juce::String& productId)
        {
            remote.addProduct (productId, true);
            juce::String version ("untouched");
            remote.getLatestVersion (productId, version);
            return version;
        }

        /** Downloads the product's firmware; whether a firmware file was obtained. */
        bool download (RemoteUpdate& remote, FirmwareImage& holder, const juce::String& productId = tavraId)
        {
            std::atomic<int> ends { 0 };
            std::atomic<bool> obtained { false };

            // A false return means that no run was started, so there is no callback to wait for.
            // The callback stores the outcome before it raises the count: whoever sees ends above
            // 0 also sees the final value of obtained.
            if (! remote.requestDownload (productId, holder, [&] (bool got) { obtained = got; ++ends; }))
                return false;

            EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ends > 0; }, 20000));
            // Pumps a little longer so that a second callback, which would be an error, shows up
            // in the count below.
            tavra::test::pumpMessagesFor (10);
            EXPECT_EQ (ends.load(), 1);
            return obtained;
        }

        // Product id 0x000E is 14, the same product as tavraId. The two images hold 300 + 200 =
        // 500 bytes, the total that the download test expects of the holder.
        static std::vector<std::uint8_t> tavraFirmware (std::uint8_t major = 1, std::uint8_t minor = 2, std::uint8_t patch = 3)
        {
            FirmwareFile file;
            file.productId = 0x000E;
            file.name = "TAVRA";
            file.version[0] = major;
            file.version[1] = minor;
            file.version[2] = patch;
            file.images = { FirmwareFile::pattern (300, 1), FirmwareFile::pattern (200, 2) };
            return file.build();
        }

        tavra::test::LogCapture logLines;
        // Must stay above the servers: members are built in declaration order, and the servers
        // take the certificate's paths in their constructors.
        tavra::test::TestCertificate certificate;
        tavra::test::HttpsTestServer primary { certificate }, fallback { certificate };
        tavra::test::TemporaryFolder downloads;
    };
}

TEST_F (RemoteUpdateTest, TheFallbackHostIsReadWhenThePrimaryCannotBeReached)
{
    fallback.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + fallback.host() + "/tavra.img"));
    RemoteUpdate remote (settings (closedHost(), fallback.host()));

    EXPECT_EQ (latestVersion (remote, tavraId), "1.2.3");
}

TEST_F (RemoteUpdateTest, ABadPrimaryAnswerMovesOnToTheFallbackHost)
{
    struct Case { const char* what; juce::String primaryList; };
    // In each case the primary can be reached but is of no use. 5000 nested arrays could exhaust
    // the stack of a recursive parser, so they must end as an ordinary bad answer. The last list
    // is sound but names another product, which shows that a missing product also leads on to the
    // fallback.
    const Case cases[] = {
        { "no such file (404)", {} },
        { "not JSON", "{ \"products\": [ " },
        { "nested deeper than any products list", juce::String::repeatedString ("[", 5000) },
        { "a list without the product", productsList ("another", "9.9.9", "https://" + primary.host() + "/x.img") },
    };

    fallback.serve ("products.json", productsList (tavraName, "2.0.0", "https://" + fallback.host() + "/tavra.img"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty string stands for no file at all. Both branches replace whatever the case
        // before left on the server.
        if (c.primaryList.isEmpty())
            primary.remove ("products.json");
        else
            primary.serve ("products.json", c.primaryList);

        // Built anew for each case, so a result kept from an earlier one cannot pass for this one.
        RemoteUpdate remote (settings (primary.host(), fallback.host()));
        EXPECT_EQ (latestVersion (remote, tavraId), "2.0.0");
    }
}

TEST_F (RemoteUpdateTest, APrimaryListWithoutProductsEndsTheSearch)
{
    // Valid JSON without a "products" member counts as an answer, unlike the cases above: the
    // version becomes "N/A" and the fallback gets no request.
    primary.serve ("products.json", "{ \"items\": [] }");
    fallback.serve ("products.json", productsList (tavraName, "2.0.0", "https://" + fallback.host() + "/tavra.img"));
    RemoteUpdate remote (settings (primary.host(), fallback.host()));

    EXPECT_EQ (latestVersion (remote, tavraId), "N/A");
    EXPECT_TRUE (fallback.requests().isEmpty());
}

TEST_F (RemoteUpdateTest, TheFirstFirmwareComponentOfTheProductGivesTheRelease)
{
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + primary.host() + "/tavra.img"));
    // With a fallback that cannot be reached, whatever is found must come from the primary.
    RemoteUpdate remote (settings (primary.host(), closedHost()));

    juce::var release;
    ASSERT_TRUE (remote.findLatestRelease (tavraName, release));
    EXPECT_EQ (release.getProperty ("version", {}).toString(), "1.2.3");
    EXPECT_FALSE (remote.findLatestRelease ("Tavra", release)); // names compare case-sensitively
}

TEST_F (RemoteUpdateTest, ProductsAreLookedUpOnceOnThePollThatFirstSeesThemAfterItsLastRow)
{
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + primary.host() + "/tavra.img"));
    RemoteUpdate remote (settings (primary.host(), closedHost()));

    // Two devices of one model on one poll.
    remote.addProduct (tavraId, false);
    // The false says that more rows of this poll follow, so no request goes out yet. The row
    // marked true then starts one lookup for both, and the count goes from 0 to 1.
    EXPECT_TRUE (primary.requests().isEmpty());
    remote.addProduct (tavraId, true);
    EXPECT_EQ (primary.requests().size(), 1);

    juce::String version;
    EXPECT_TRUE (remote.getLatestVersion (tavraId, version));
    EXPECT_EQ (version, "1.2.3");

    // On a later poll the product is already known, so the count has to stay at 1.
    remote.addProduct (tavraId, true);
    EXPECT_EQ (primary.requests().size(), 1);
}

TEST_F (RemoteUpdateTest, VersionsOfUnlistedAndUnknownProducts)
{
    primary.serve ("products.json", productsList ("another", "1.0.0", "https://" + primary.host() + "/x.img"));
    RemoteUpdate remote (settings (primary.host(), closedHost()));

    EXPECT_EQ (latestVersion (remote, tavraId), "N/A"); // known to the updater, not on the service
    EXPECT_EQ (latestVersion (remote, "4660"), RemoteUpdate::notListed);

    juce::String version ("untouched");
    // No product was added to this temporary object, so the call returns false and leaves the text
    // alone. Callers must look at the result before they use the version.
    EXPECT_FALSE (RemoteUpdate (settings (primary.host(), closedHost())).getLatestVersion (tavraId, version));
    EXPECT_EQ (version, "untouched"); // not added yet
}

TEST_F (RemoteUpdateTest, AServerWhoseCertificateIsNotTrustedIsNotRead)
{
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + primary.host() + "/tavra.img"));
    auto untrusted = settings (primary.host(), closedHost());
    // Without the CA file nothing vouches for the self-signed certificate. The lookup has to end
    // in "N/A" although the list on the server holds 1.2.3.
    untrusted.caFile = juce::File();
    RemoteUpdate remote (untrusted);

    EXPECT_EQ (latestVersion (remote, tavraId), "N/A");
}

TEST_F (RemoteUpdateTest, TheLatestFirmwareIsDownloadedIntoTheHolder)
{
    // host (true) gives the localhost form, so this download also covers the second name in the
    // certificate.
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + primary.host (true) + "/files/tavra.img"));
    primary.serve ("files/tavra.img", tavraFirmware());
    RemoteUpdate remote (settings (primary.host (true), closedHost()));
    FirmwareImage holder;

    ASSERT_TRUE (download (remote, holder));
    // An ASSERT rather than an EXPECT, because the lines below dereference the header.
    ASSERT_NE (holder.getHeader(), nullptr);
    EXPECT_EQ (holder.getHeader()->productId, 0x000E);
    EXPECT_EQ (holder.getFileName(), "firmware.img");
    EXPECT_EQ (holder.getImageCount(), 2);
    EXPECT_EQ (holder.getTotalSize(), 500u);

    // The download's file was the holder's way in, nothing more.
    EXPECT_EQ (downloads.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (RemoteUpdateTest, DownloadsThatYieldNoFirmwareFile)
{
    // url goes into the products list, served is the body of tavra.img (empty means 404), and
    // logStart begins the log line that must appear exactly once.
    struct Case { const char* what; juce::String url; std::vector<std::uint8_t> served; juce::String logStart; };
    const auto here = "https://" + primary.host();
    const Case cases[] = {
        { "no url in the release", "", {}, "Firmware address refused" },
        { "a plain http url", "http://" + primary.host() + "/tavra.img", tavraFirmware(), "Firmware address refused, not an HTTPS address: http://" },
        { "a missing file", here + "/missing.img", {}, "Firmware download failed" },
        { "not a firmware file", here + "/tavra.img", { 1, 2, 3, 4 }, "Downloaded file is not a firmware file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        logLines.clear();
        juce::String list = productsList (tavraName, "1.2.3", c.url);

        // productsList() would write an empty url string; this case needs a release that has no
        // "binary" member at all.
        if (c.url.isEmpty())
            list = R"({ "products": [ { "name": "tavra", "components": [ { "name": "firmware-img", "latest_release": { "version": "1.2.3" } } ] } ] })";

        primary.serve ("products.json", list);

        if (c.served.empty())
            primary.remove ("tavra.img");
        else
            primary.serve ("tavra.img", c.served);

        RemoteUpdate remote (settings (primary.host(), closedHost()));
        FirmwareImage holder;
        // The server and its log live through all the cases, so requests are counted from this
        // starting value.
        const auto before = primary.requests().size();

        EXPECT_FALSE (download (remote, holder));
        EXPECT_EQ (holder.getHeader(), nullptr);
        EXPECT_EQ (logLines.countStartingWith (c.logStart), 1) << logLines.getLines().joinIntoString ("\n");
        // A failed download must not leave a partial file behind either.
        EXPECT_EQ (downloads.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        if (c.logStart.startsWith ("Firmware address refused"))
        {
            EXPECT_EQ (primary.requests().size(), before + 1); // the list only
            EXPECT_TRUE (remote.getDownloadNote().contains ("is not an HTTPS address")) << remote.getDownloadNote();
        }
    }
}

// The service may keep its files on a storage host of its own: the products list's address is taken as it is.
TEST_F (RemoteUpdateTest, AFirmwareFileOnAnotherHttpsHostIsDownloaded)
{
    // Has its own port and folder but the same certificate, so the CA file in the settings covers
    // it too. The single request in its log shows where the firmware came from.
    tavra::test::HttpsTestServer storage { certificate };
    storage.serve ("releases/tavra-1.2.3.img", tavraFirmware());
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + storage.host (true) + "/releases/tavra-1.2.3.img"));
    RemoteUpdate remote (settings (primary.host(), closedHost()));
    FirmwareImage holder;

    ASSERT_TRUE (download (remote, holder)) << logLines.getLines().joinIntoString ("\n");
    ASSERT_NE (holder.getHeader(), nullptr);
    EXPECT_EQ (holder.getHeader()->productId, 0x000E);
    EXPECT_EQ (storage.requests().size(), 1);
    EXPECT_TRUE (remote.getDownloadNote().isEmpty());
}

TEST_F (RemoteUpdateTest, AFileOfAnotherVersionThanAnnouncedIsTakenAndSaysSo)
{
    primary.serve ("products.json", productsList (tavraName, "1.2.3", "https://" + primary.host() + "/tavra.img"));
    // The file says 1.2.4 while the list announces 1.2.3. The download still counts as a success;
    // the difference is only reported, once in the log and once in the note.
    primary.serve ("tavra.img", tavraFirmware (1, 2, 4));
    RemoteUpdate remote (settings (primary.host(), closedHost()));
    FirmwareImage holder;

    ASSERT_TRUE (download (remote, holder));
    EXPECT_EQ (holder.getDisplayVersion(), "1.2.4");
    EXPECT_EQ (logLines.countStartingWith ("Firmware file version 1.2.4 differs from the announced 1.2.3"), 1);
    EXPECT_EQ (remote.getDownloadNote(), "The downloaded firmware is version 1.2.4; the update service announced 1.2.3.");
}

TEST_F (RemoteUpdateTest, AProductTheServiceDoesNotListHasNoDownload)
{
    primary.serve ("products.json", productsList ("another", "1.0.0", "https://" + primary.host() + "/x.img"));
    RemoteUpdate remote (settings (primary.host(), closedHost()));
    FirmwareImage holder;

    // The false return is the whole answer, so each callback fails the test if it runs. The first
    // id is known to the updater but not listed by the service; the second is not known at all.
    EXPECT_FALSE (remote.requestDownload (tavraId, holder, [] (bool) { FAIL() << "no download runs"; }));
    EXPECT_FALSE (remote.requestDownload ("4660", holder, [] (bool) { FAIL() << "no download runs"; }));
}
