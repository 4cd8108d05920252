/*
 * Pins the byte layout of the network messages and the bookkeeping of the packets that carry them.
 * A test fills a message and compares its serialised form with literal big-endian bytes, or
 * decodes bytes again and compares the fields. Others check what a fresh message starts with, what
 * an empty payload raises, and how a packet hands its address, connection id and transport to the
 * message decoded from it. No socket or message loop is involved.
 */
#include "WireBytes.h"

#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/Packet.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using tavra::test::Bytes;
using tavra::test::concat;
using tavra::test::deserialised;
using tavra::test::hexBytes;
using tavra::test::serialised;

TEST (MaronelBaseMessage, HeaderOfAGoodByeIsTheGolden22Bytes)
{
    GoodByeMessage goodBye;
    goodBye.headerFlag = 1;
    goodBye.sequence = 5;
    // Eight different bytes, so that a swapped or narrowed id would show in the output.
    goodBye.nodeId = 0x0102030405060708LL;

    // 1 + 4 + 1 + 4 + 8 + 4 bytes make the header's 22. The type stands at offset 0 and again at
    // offset 5, which puts the sequence at offset 6; the node id after the header is the goodbye's
    // own 8 bytes.
    EXPECT_EQ (serialised (goodBye),
               hexBytes ("65 | 00 00 00 01 | 65 | 00 00 00 05 | 00 00 00 00 00 00 00 00 | 00 00 00 00"
                         "| 01 02 03 04 05 06 07 08"));
}

TEST (MaronelBaseMessage, NewMessagesHaveAZeroHeader)
{
    GoodByeMessage goodBye;
    EXPECT_EQ (goodBye.type, 101);
    EXPECT_EQ (goodBye.headerFlag, 0);
    EXPECT_EQ (goodBye.sequence, 0);
    EXPECT_EQ (serialised (goodBye).size(), (size_t) MaronelBaseMessage::headerSize + 8);
}

TEST (MaronelBaseMessage, AnEmptyPayloadFailsOnTheTypeByte)
{
    // Written out instead of EXPECT_THROW because the text of the exception matters too.
    try
    {
        deserialised<GoodByeMessage> ({});
        FAIL() << "decoded an empty payload";
    }
    catch (const MaronelNetworkException& e)
    {
        EXPECT_EQ (e.getMessage(), MaronelNetworkException::notEnoughData);
    }
}

TEST (MaronelBaseMessage, DecodingFillsTheEnvelopeFromTheStream)
{
    Packet packet (100, Packet::tcpTransport);
    packet.address = "198.51.100.7";
    packet.connectionId = 43;
    // The envelope is no part of the serialised bytes, so the decoded message can only get it
    // through the packet's stream.
    packet.writeMessage (GoodByeMessage());

    auto stream = packet.createReadingStream();
    GoodByeMessage decoded;
    decoded.deserialise (stream);
    EXPECT_EQ (decoded.address, "198.51.100.7");
    EXPECT_EQ (decoded.connectionId, 43);
    EXPECT_EQ (decoded.transport, Packet::tcpTransport);
}

TEST (AnnounceMessage, FieldsFollowTheHeaderInWireOrder)
{
    AnnounceMessage announce;
    announce.headerFlag = 1;
    announce.sequence = 2;
    announce.udpPort = 0x1234;
    announce.tcpPort = 0x5678;
    announce.nodeType = NodeType::ControlClient;
    announce.nodeId = -2;
    announce.name = "ab";
    announce.viaBroadcast = 1;

    const auto header = hexBytes ("64 00 00 00 01 64 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00");
    // The name's length counts its terminating zero: "ab" gives 3, then 61 62 00. The id -2 fills
    // all eight bytes in two's complement.
    const auto body = hexBytes ("00 00 12 34 | 00 00 56 78 | 00 00 00 00 00 00 00 00 | 00 00 00 02"
                                "| FF FF FF FF FF FF FF FE | 00 00 00 03 61 62 00 | 01");
    EXPECT_EQ (serialised (announce), concat (header, body));
}

TEST (AnnounceMessage, StartsEmptyAndACopyIsIndependentOfTheOriginal)
{
    AnnounceMessage empty;
    EXPECT_EQ (empty.udpPort, 0);
    EXPECT_EQ (empty.nodeType, NodeType::UnknownNode);
    EXPECT_EQ (empty.nodeId, 0);
    EXPECT_TRUE (empty.name.isEmpty());

    auto original = std::make_unique<AnnounceMessage>();
    original->nodeId = 77;
    original->name = "TAVRA";
    original->sequence = 9;
    original->address = "127.0.0.1";

    const AnnounceMessage copy (*original);
    // Taken while the original still exists; the copy is compared with these bytes after its
    // destruction.
    const auto expected = serialised (*original);
    original.reset(); // the copy's fields must not point into the destroyed original

    EXPECT_EQ (serialised (copy), expected);
    EXPECT_EQ (copy.address, "127.0.0.1");

    const auto decoded = deserialised<AnnounceMessage> (expected);
    EXPECT_EQ (decoded.nodeId, 77);
    EXPECT_EQ (decoded.name, "TAVRA");
    EXPECT_EQ (decoded.sequence, 9);
}

TEST (CommandMessage, CarriesCommandIdDeviceKeyAndAVarPayload)
{
    shared::messages::CommandMessage<106> command;
    command.commandId = 9;
    command.deviceKey = 0;
    command.payload = juce::Array<juce::var> { "Profile", 3 };

    const auto bytes = serialised (command);
    EXPECT_EQ (bytes[0], 106);
    // Offsets 22 to 29 follow the header directly: the command id 9, then the device key 0, four
    // bytes each.
    EXPECT_EQ (Bytes (bytes.begin() + 22, bytes.begin() + 30), hexBytes ("00 00 00 09 00 00 00 00"));

    const auto decoded = deserialised<shared::messages::CommandMessage<106>> (bytes);
    EXPECT_EQ (decoded.commandId, 9);
    EXPECT_EQ (decoded.deviceKey, 0);
    // A plain comparison of vars would let 3 match 3.0 or "3"; this one demands that the int comes
    // back as an int.
    EXPECT_TRUE (decoded.payload.equalsWithSameType (command.payload));
}

TEST (CommandMessage, IsNotAddressedToADeviceUntilGivenAKey)
{
    // Key 0 is a real key, as the test above sends it, so "no device" has to be -1.
    EXPECT_EQ (shared::messages::CommandMessage<106>().deviceKey, -1);
}

TEST (Packet, WriteMessageSetsSizeAndCopyKeepsOnlyTheValidBytes)
{
    Packet packet (1000, Packet::udpTransport);
    packet.address = "10.0.0.1";
    packet.writeMessage (GoodByeMessage());
    EXPECT_EQ (packet.size, 30);

    const auto copy = Packet::copyOfValidBytes (packet);
    EXPECT_EQ (copy.data.size(), 30u);
    EXPECT_EQ (copy.size, 30);
    EXPECT_EQ (copy.address, "10.0.0.1");
    EXPECT_EQ (copy.transport, Packet::udpTransport);

    // One byte short of the 30 a goodbye needs. The size stays 0, so a failed write leaves nothing
    // that looks like a valid packet.
    Packet tooSmall (29, Packet::udpTransport);
    EXPECT_THROW (tooSmall.writeMessage (GoodByeMessage()), MaronelNetworkException);
    EXPECT_EQ (tooSmall.size, 0);
}
