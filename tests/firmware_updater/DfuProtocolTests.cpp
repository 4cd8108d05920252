/*
 * Runs the DFU upgrade protocol against a scripted unit and a clock that moves only when told to
 * sleep, then compares the complete sequence of requests. Each table row gives the unit's status
 * answers, the words expected in `sent` and the result. The script advances by one answer per
 * status request, whatever else was sent, so a row's answers and its "status" words have to be
 * read side by side.
 */
#include "platform/usbdfu/DfuProtocol.h"

#include "firmware_updater/FirmwareImage.h"

#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    using Dfu::DfuProtocol;
    using Dfu::DfuTransport;

    /** One answer to GETSTATUS: a state and status, or a failed request. */
    struct Reply
    {
        // The defaults describe an idle unit without an error. A nonzero `error` replaces the
        // transfer's result, while the state and status bytes are still written to the buffer.
        std::uint8_t state = DfuStatus::dfuIDLE;
        std::uint8_t status = 0;
        int error = 0;
    };

    // `unreadable` and `gone` differ in their error code alone, and the protocol must tell them
    // apart: after the first it tries to recover, after the second it stops without another
    // request.
    constexpr Reply appIdle { DfuStatus::appIDLE }, idle { DfuStatus::dfuIDLE }, busy { DfuStatus::dfuDNBUSY },
                    dnloadIdle { DfuStatus::dfuDNLOAD_IDLE }, manifesting { DfuStatus::dfuMANIFEST },
                    waitingForReset { DfuStatus::dfuMANIFEST_WAIT_RESET }, failed { DfuStatus::dfuERROR, 14 },
                    unreadable { 0, 0, DfuTransport::ioError }, gone { 0, 0, DfuTransport::noDevice };

    // Works on a copy, so the shared constants keep their status.
    constexpr Reply withStatus (Reply reply, std::uint8_t status)    { reply.status = status; return reply; }

    /** A DFU unit that answers GETSTATUS from a script (its last answer repeating) and writes down every
        request as a word: "status", "dnload:<block>/<length>", "select:<image>", "clear", "abort", "detach",
        "return", "reset". It is in DFU mode once detached. */
    class ScriptedUnit : public DfuTransport
    {
    public:
        ScriptedUnit (bool inApplication, std::vector<Reply> script, std::string failingRequest)
            : replies (std::move (script)), failing (std::move (failingRequest))
        {
            // The ids, bus 1 and ports { 2 } must agree with the target that the test passes to
            // `upgrade`, or the search would not find the unit.
            unit.vendorId = tavra::build::makerVendorId;
            unit.productId = 0x0013;
            unit.busNumber = 1;
            unit.portPath = { 2 };
            unit.maxPacketSize0 = 8;
            // Sets the block size: the 10-byte image goes out as 8 bytes and then 2.
            unit.functional.wTransferSize = 8;
            unit.alternateSetting = inApplication ? 0 : 1;
            unit.dfuMode = ! inApplication;
        }

        bool isAvailable() const override      { return true; }
        void refreshDeviceList() override      {}
        void releaseInterfaces() override      {}
        // `open` and `close` are not written to `sent`; they just set a flag, which the test reads
        // at the end to see that the unit was closed on failing runs too.
        int open (std::size_t) override        { isOpen = true; return 0; }
        void close() override                  { isOpen = false; }

        std::vector<FoundInterface> findInterfaces (const Filter& wanted, const Filter& named) override
        {
            // A null filter accepts the unit. The filters see its current mode, so a search after
            // "detach" finds it in DFU mode.
            const auto kept = (wanted == nullptr || wanted (unit)) && (named == nullptr || named (unit));
            return kept ? std::vector<FoundInterface> { unit } : std::vector<FoundInterface>();
        }

        std::string readString (std::uint8_t, int, const char* fallback) override    { return fallback; }
        int claimInterface (std::uint8_t) override                                   { return 0; }
        int releaseInterface (std::uint8_t) override                                 { return 0; }
        int setAlternateSetting (std::uint8_t, std::uint8_t) override                { return 0; }
        // A reset is not a control request, but it is recorded with them because its place in the
        // sequence matters. It leaves the mode as it is.
        int resetDevice() override                                                   { return record ("reset", 0); }
        const char* getErrorName (int) const override                                { return "ERROR"; }

        int controlIn (std::uint8_t, std::uint16_t, std::uint16_t, std::uint8_t* data, std::uint16_t length, unsigned int) override
        {
            // Past the end of the script the last answer repeats: with a single answer, the first,
            // second and third request all read index 0. The script must hold at least one answer,
            // since `size() - 1` would wrap for an empty one.
            const auto reply = replies[std::min (next++, replies.size() - 1)];
            // The layout of a DFU status answer: the status, a poll timeout of three bytes with
            // the lowest first (5 ms here), the state, and a string index.
            const std::uint8_t bytes[DfuStatus::size] { reply.status, 5, 0, 0, reply.state, 0 };
            std::memcpy (data, bytes, std::min<std::size_t> (length, sizeof (bytes)));
            return record ("status", reply.error != 0 ? reply.error : DfuStatus::size);
        }

        int controlOut (std::uint8_t request, std::uint16_t value, std::uint16_t, const std::uint8_t*, std::uint16_t length,
                        unsigned int) override
        {
            const auto number = std::to_string (value);

            switch (request)
            {
                // Returns the length, as a transfer that took all its bytes does. The block number
                // and length in the word expose a wrong split or a missing closing block of length
                // 0.
                case DfuProtocol::dnloadRequest:              return record ("dnload:" + number + "/" + std::to_string (length), length);
                case DfuProtocol::selectImageRequest:         return record ("select:" + number, 0);
                case DfuProtocol::clearStatusRequest:         return record ("clear", 0);
                case DfuProtocol::abortRequest:               return record ("abort", 0);
                case DfuProtocol::returnToApplicationRequest: return record ("return", 0);
                // The mode changes here, so the unit counts as detached before any reset arrives.
                case DfuProtocol::detachRequest:              unit.dfuMode = true; return record ("detach", 0);
                // A request the script does not know is still written down, so it shows up as a
                // difference in `sent`.
                default:                                      return record ("request:" + std::to_string (request), 0);
            }
        }

        std::string sent;
        bool isOpen = false;

    private:
        int record (const std::string& word, int result)
        {
            // The word is added before the failure is decided, so a refused request also appears
            // in `sent`. The comparison takes the whole word: "select:0" fails that selection and
            // no other.
            sent += (sent.empty() ? "" : " ") + word;
            return word == failing ? DfuTransport::stalled : result;
        }

        FoundInterface unit;
        std::vector<Reply> replies;
        std::size_t next = 0;
        std::string failing;
    };

    // Time passes only through `sleep`, so timeouts and poll waits run without real delay and with
    // the same outcome on each run.
    class ManualClock : public Dfu::DfuClock
    {
    public:
        void sleep (int milliseconds) override    { elapsed += milliseconds; }
        std::int64_t now() override               { return elapsed; }

    private:
        std::int64_t elapsed = 0;
    };

    // Puts a row's opening answers in front of `writing`; `a` is a copy, so neither operand
    // changes.
    std::vector<Reply> operator+ (std::vector<Reply> a, const std::vector<Reply>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // A 10-byte image in blocks of 8: what the unit answers, and what it is sent, from its selection on.
    const std::vector<Reply> writing { idle, busy, dnloadIdle, busy, dnloadIdle, manifesting, idle };
    // The seven answers of `writing` meet the seven "status" words in order: idle after the
    // selection, busy then dnloadIdle after block 0 and again after block 1, and manifesting then
    // idle after the empty block 2. Changing one of the two constants means changing the other.
    const std::string written = "select:0 status dnload:0/8 status status dnload:1/2 status status dnload:2/0 status status return";

    struct Run
    {
        const char* what;
        std::vector<Reply> replies;
        std::string sent;
        int result = 0;
        // The word of the request that the unit stalls, spelled as in `sent`.
        std::string failing = {};
        bool inApplication = false;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the row's description instead
    // of its raw bytes.
    void PrintTo (const Run& run, std::ostream* os)    { *os << run.what; }

    class DfuProtocolRun : public ::testing::TestWithParam<Run>
    {
    protected:
        tavra::test::LogCapture log;
    };
}

TEST_P (DfuProtocolRun, SendsTheRequestsTheUnitsAnswersCallForAndEndsWithTheirResult)
{
    const auto& run = GetParam();
    ScriptedUnit unit (run.inApplication, run.replies, run.failing);
    ManualClock clock;
    DfuProtocol protocol (unit, clock, { 3, 4, 60 * 1000 });

    tavra::test::FirmwareFile file;
    file.images = { tavra::test::FirmwareFile::pattern (10, 1) };
    const auto bytes = file.build();
    FirmwareImage image;
    ASSERT_TRUE (image.loadData (bytes.data(), bytes.size(), "firmware.img"));
    std::atomic<double> progress { 0.0 };

    EXPECT_EQ (protocol.upgrade (image, { file.vendorId, file.productId, 1, { 2 } }, &progress), run.result);
    EXPECT_EQ (unit.sent, run.sent);
    // Checked in both directions: a failed run must not leave the progress at 1.0, and a
    // successful one must reach it.
    EXPECT_EQ (progress.load() == 1.0, run.result == 0) << "the whole file written exactly when the run succeeds";
    EXPECT_FALSE (unit.isOpen);
}

// An example: in the row where an error follows a block, the first idle settles the unit, the
// second follows the selection, and the busy answer with status 3 follows block 0, so the run ends
// with -1 and sends nothing more. In the row that never settles, the one answer repeats, and four
// pairs of status and abort go out before the timeout.
INSTANTIATE_TEST_SUITE_P (
    EveryPath, DfuProtocolRun,
    ::testing::Values (
        Run { "an idle unit is written block by block and sent back", std::vector { idle } + writing, "status " + written },
        Run { "a transfer left over is aborted until the unit idles", std::vector { dnloadIdle, manifesting, idle } + writing,
              "status abort status status " + written },
        Run { "dfuERROR is cleared and the transfer aborted", std::vector { failed, idle } + writing,
              "status clear abort status " + written },
        Run { "an unreadable status counts as dfuERROR", std::vector { unreadable, idle } + writing,
              "status clear abort status " + written },
        Run { "an error status of an idle unit is cleared first", std::vector { withStatus (idle, 3), idle } + writing,
              "status clear status " + written },
        Run { "a unit in its application is detached and reset", std::vector { appIdle, idle } + writing,
              "status detach reset status " + written, 0, {}, true },
        Run { "a manifestation waiting for a reset gets it",
              std::vector { idle, idle, busy, dnloadIdle, busy, dnloadIdle, waitingForReset, idle },
              "status select:0 status dnload:0/8 status status dnload:1/2 status status dnload:2/0 status reset status return" },
        Run { "an error status after a block ends the run", { idle, idle, withStatus (busy, 3) },
              "status select:0 status dnload:0/8 status", -1 },
        Run { "a refused image selection ends the run with its error", { idle }, "status select:0", DfuTransport::stalled,
              "select:0" },
        Run { "a unit that never settles ends at the poll limit", { dnloadIdle },
              "status abort status abort status abort status abort", DfuTransport::timedOut },
        Run { "a unit gone before the download ends the run at once", { gone }, "status", DfuTransport::noDevice }),
    [] (const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names. Other characters
        // such as commas are dropped, so two descriptions must differ in more than punctuation.
        return juce::String (info.param.what).replaceCharacters (" -'", "___").retainCharacters (
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString();
    });
