/*
 * Checks what a sender puts on the network at an evaluation and what value and messages it gives.
 * The mode child picks one payload source, the address and port children pick the target, and an
 * evaluation sets up a socket when the target changed or no socket could be had before. The value
 * is the number of bytes sent, minus an error number, or the kept code of a failed start-up. Tests
 * read datagrams from a loopback receiver, or captured sends where the target is elsewhere, and
 * clear the message sink before the evaluation whose messages they compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "SlingerTesting.h"
#include "lattice/DataChannels.h"
#include "sockets/SocketSeam.h"
#include "sockets/WinSock.h"

namespace slinger_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::Diagnostic;
using testing_support::Notice;
namespace seam = sockets::seam;
using Bytes = std::vector<unsigned char>;

// A buffer whose size and data the test chooses, for contents the host's own never has.
class OddBuffer : public Urk_BufferChannel {
public:
    // Both answers are fixed when the buffer is made, so size and data can contradict each other.
    OddBuffer(std::int32_t size, const void* data) : size(size), data(data) {}
    std::int32_t GetBufferSize() override { return size; }
    const void* GetBufferData() override { return data; }

private:
    std::int32_t size;
    // Held as given and not copied, so the bytes must outlive the buffer's use.
    const void* data;
};

// A Value child that raises from its value operation while armed.
class RaisingValue : public Urk_FloatChannel {
public:
    float GetFloat() override {
        // Tested on each call, so a test can link a working child, arm it for one evaluation and
        // disarm it again.
        if (armed)
            throw std::runtime_error("child failed");
        return Urk_FloatChannel::GetFloat();
    }
    bool armed = false;
};

// A sender aimed at the receiver with every payload source linked, each with content of its own
// length, so that what arrives tells which source the mode chose.
class PayloadTest : public SenderTest {
protected:
    // The lengths are 3 bytes for the text, 4 for the value, 12 for the vector, 64 for the matrix
    // and 20 for the buffer, no two alike, so the count alone names the source.
    PayloadTest() : sender(TargetedSender()) {
        Orb_Matrix matrix;
        for (int i = 0; i < 16; ++i)
            matrix.m[i] = static_cast<float>(i);
        matrixChild = &graph.Matrix("matrix");
        matrixChild->SetMatrix(matrix);
        bufferChild = &graph.Buffer("buffer");
        // Bytes 0xA0 to 0xB3, a run that none of the other sources contains, so content and order
        // are checked as well as length.
        for (int i = 0; i < 20; ++i)
            bufferBytes.push_back(static_cast<unsigned char>(0xA0 + i));
        bufferChild->SetBufferData(bufferBytes.data(), 20);
        sender.LinkChild(3, &graph.Text("text", "abc"));
        sender.LinkChild(4, &graph.Value("value", 1.0f));
        sender.LinkChild(5, &graph.Vector("vector", 1.0f, 2.0f, 3.0f));
        sender.LinkChild(6, matrixChild);
        sender.LinkChild(7, bufferChild);
        // The first evaluation sets up and announces; the cases start after it.
        sender.GetFloat();
        // Drains the set-up's datagram, or the first SendInMode would read it as its own.
        receiver.Receive();
    }

    // Evaluates once with the mode child at `mode` and gives the datagram received.
    Bytes SendInMode(float mode) {
        // The mode child is linked at the first call; until then the sender runs in mode 0 without
        // one.
        if (modeChild == nullptr) {
            modeChild = &graph.Value("mode", mode);
            sender.LinkChild(2, modeChild);
        }
        modeChild->SetFloat(mode);
        graph.sink.Clear();
        value = sender.GetFloat();
        auto datagram = receiver.Receive();
        EXPECT_TRUE(datagram.has_value()) << "nothing arrived in mode " << mode;
        return datagram.value_or(Bytes{});
    }

    Urk_FloatChannel& sender;
    Urk_FloatChannel* modeChild = nullptr;
    Urk_MatrixChannel* matrixChild;
    Urk_BufferChannel* bufferChild;
    Bytes bufferBytes;
    float value = 0.0f;
};

TEST_F(PayloadTest, EachModeSendsItsSourceAsGoldenBytes) {
    const Bytes text{'a', 'b', 'c'};
    // Floats go out as they lie in memory, low byte first: 1.0 is 0x3F800000 and arrives as 00 00
    // 80 3F.
    const Bytes one{0x00, 0x00, 0x80, 0x3F};
    const Bytes vector{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40};
    EXPECT_EQ(SendInMode(0), text);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(SendInMode(1), one);
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(SendInMode(2), vector);
    EXPECT_EQ(value, 12.0f);
    // The matrix was filled with its own indexes, so the datagram also shows that the elements
    // leave in storage order.
    EXPECT_EQ(SendInMode(3), FloatBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(value, 64.0f);
    EXPECT_EQ(SendInMode(4), bufferBytes);
    EXPECT_EQ(value, 20.0f);
    // Ordinary evaluations say nothing.
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
}

TEST_F(PayloadTest, ModeValueIsTruncatedAndOutOfRangeModesSendAnEmptyDatagram) {
    struct Case {
        float mode;
        std::size_t length; // of the datagram: tells the source chosen
        bool outOfRange;
        std::int32_t reported;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The mode is cut toward zero and its low 16 bits are read as a signed number. 4.9 gives 4;
    // -0.5 gives 0; 65538 is 65536 + 2 and gives 2, the 12-byte vector; 32772 - 65536 gives
    // -32764. A NaN or 3e9 does not fit an int and becomes 0x80000000, whose low half is 0, so the
    // text goes out.
    const Case cases[] = {
        {4.9f, 20, false, 0},     {-0.5f, 3, false, 0}, {65536.0f, 3, false, 0},
        {65538.0f, 12, false, 0}, {nan, 3, false, 0},   {3e9f, 3, false, 0},
        {5.0f, 0, true, 5},       {-1.0f, 0, true, -1}, {32772.0f, 0, true, -32764},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(SendInMode(c.mode).size(), c.length);
        EXPECT_EQ(value, static_cast<float>(c.length));
        // An unknown mode still sends a datagram, with length and value 0, and the notice gives
        // the converted mode and not the float.
        if (c.outOfRange)
            EXPECT_THAT(graph.sink.Messages(),
                        ElementsAre(Notice("Slinger: mode out of range", c.reported)));
        else
            EXPECT_THAT(graph.sink.Messages(), IsEmpty());
    }
}

TEST_F(SenderTest, MissingSourcesSendEmptyDatagrams) {
    Urk_FloatChannel& sender = TargetedSender();
    // No mode child is mode 0; no text child, or a text child without text, sends nothing.
    sender.GetFloat();
    graph.sink.Clear();
    auto& text = graph.Text("text", nullptr);
    // The null entry stands for no child at all, the second for a child whose text is null.
    Urk_TextChannel* const textChildren[] = {nullptr, &text};
    for (Urk_TextChannel* child : textChildren) {
        if (child != nullptr)
            sender.LinkChild(3, child);
        EXPECT_EQ(sender.GetFloat(), 0.0f);
        // Bytes{1} replaces a missing datagram, so silence fails the check for an empty one.
        EXPECT_THAT(receiver.Receive().value_or(Bytes{1}), IsEmpty());
    }
    text.SetText("");
    EXPECT_EQ(sender.GetFloat(), 0.0f);
    EXPECT_THAT(receiver.Receive().value_or(Bytes{1}), IsEmpty());

    auto& mode = graph.Value("mode", 1.0f);
    sender.LinkChild(2, &mode);
    for (float m : {1.0f, 2.0f, 3.0f}) {
        mode.SetFloat(m);
        EXPECT_EQ(sender.GetFloat(), 0.0f) << m;
        EXPECT_THAT(receiver.Receive().value_or(Bytes{1}), IsEmpty());
    }
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());

    mode.SetFloat(4.0f);
    EXPECT_EQ(sender.GetFloat(), 0.0f);
    EXPECT_THAT(receiver.Receive().value_or(Bytes{1}), IsEmpty());
    // Unlike modes 0 to 3, mode 4 reports its missing child. The sink was last cleared near the
    // top, so this line is also the sole message of the whole stretch.
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Diagnostic("Slinger:  Buffer child missing")));
}

TEST_F(SenderTest, OddBuffersCountAsEmpty) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.LinkChild(2, &graph.Value("mode", 4.0f));
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One buffer has data but a size of -5, the other a size of 8 but no data. Neither could be
    // read as it stands, and the sender takes both as length 0.
    auto& negative = graph.Adopt(new OddBuffer(-5, bytes));
    auto& noData = graph.Adopt(new OddBuffer(8, nullptr));
    Urk_BufferChannel* const buffers[] = {&negative, &noData};
    for (Urk_BufferChannel* buffer : buffers) {
        sender.LinkChild(7, buffer);
        EXPECT_EQ(sender.GetFloat(), 0.0f);
        EXPECT_THAT(receiver.Receive().value_or(Bytes{1}), IsEmpty());
    }
}

TEST_F(SenderTest, PayloadsUpToTheLimitGoOutWholeAndLongerOnesAreRefused) {
    Urk_FloatChannel& sender = TargetedSender();
    auto& mode = graph.Value("mode", 0.0f);
    // 1517 characters is the longest text that goes out, one less than the 1518 bytes allowed for
    // a buffer.
    auto& text = graph.Text("text", std::string(1517, 't').c_str());
    auto& buffer = graph.Buffer("buffer");
    sender.LinkChild(2, &mode);
    sender.LinkChild(3, &text);
    sender.LinkChild(7, &buffer);

    EXPECT_EQ(sender.GetFloat(), 1517.0f);
    EXPECT_EQ(receiver.Receive().value_or(Bytes{}), Bytes(1517, 't'));
    graph.sink.Clear();

    text.SetText(std::string(1518, 't').c_str());
    // A refused text gives minus the error number, so a caller can tell it from an empty send,
    // which gives 0.
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-winsock::WSAEMSGSIZE));
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Diagnostic("Slinger: text longer than 1517 characters, nothing sent")));

    // The overlong text stays linked; in mode 4 it is not looked at.
    mode.SetFloat(4.0f);
    const Bytes full(1518, 0x5A);
    buffer.SetBufferData(full.data(), 1518);
    EXPECT_EQ(sender.GetFloat(), 1518.0f);
    EXPECT_EQ(receiver.Receive().value_or(Bytes{}), full);
    graph.sink.Clear();

    const Bytes tooLong(1519, 0x5A);
    buffer.SetBufferData(tooLong.data(), 1519);
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-winsock::WSAEMSGSIZE));
    EXPECT_THAT(
        graph.sink.Messages(),
        ElementsAre(Diagnostic("Slinger: buffer longer than 1518 bytes, nothing sent: ", 1519)));
    // Nothing at all went out for the refused payloads.
    EXPECT_FALSE(receiver.HasPending());
}

TEST_F(SenderTest, FreshSenderSendsAtOnceToItsDefaultTarget) {
    // Sends are captured so that the target can be read back without a receiver at the default
    // port.
    seam::CaptureSends();
    Urk_FloatChannel& sender = NewSender();
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), 0.0f);
    // There is no address line, since no address child is linked, and yet the send below goes to
    // loopback.
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice("Slinger: default remote Port: ", 5000),
                                                   Diagnostic("set SO_BROADCAST OK"),
                                                   Diagnostic("Slinger: socketsetup OK.")));
    const auto sends = seam::CapturedSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].family, 2);
    EXPECT_EQ(sends[0].address, 0x7F000001u);
    EXPECT_EQ(sends[0].port, 5000);
}

TEST_F(SenderTest, FreshSenderWithChildrenAnnouncesAndSendsToThem) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.LinkChild(3, &graph.Text("text", "hello"));
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), 5.0f);
    EXPECT_EQ(graph.sink.Messages(), FirstSetUpMessages());
    EXPECT_EQ(receiver.Receive().value_or(Bytes{}), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(SenderTest, EveryEvaluationSendsOnceAndOnlyChangesSetUpAgain) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    graph.sink.Clear();
    const seam::Counters before = seam::GetCounters();
    for (int i = 0; i < 5; ++i) {
        sender.GetFloat();
        EXPECT_TRUE(receiver.Receive()) << i;
    }
    const seam::Counters after = seam::GetCounters();
    EXPECT_EQ(after.sends - before.sends, 5);
    // Sends grow by five while the count of opened sockets stays, so one socket carried them all.
    EXPECT_EQ(after.socketsOpened, before.socketsOpened);
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
}

TEST_F(SenderTest, NewAddressStampAnnouncesAgainAndReplacesTheSocket) {
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    Urk_FloatChannel& sender = TargetedSender(address, port);
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    graph.sink.Clear();
    const auto journalBefore = seam::Journal();

    address->SetText("127.0.0.1"); // same text, new stamp
    sender.GetFloat();
    EXPECT_TRUE(receiver.Receive());
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice("Slinger: remote IP:   ", "127.0.0.1"),
                                                   Diagnostic("set SO_BROADCAST OK"),
                                                   Diagnostic("Slinger: socketsetup OK.")));
    const auto journal = seam::Journal();
    // Two new entries, close before open: the old socket is given up before the new one is made,
    // and the send itself is not logged.
    ASSERT_EQ(journal.size(), journalBefore.size() + 2);
    const int oldSocket = journalBefore.back().socket;
    EXPECT_EQ(journal[journal.size() - 2], (seam::Event{seam::Event::Close, oldSocket}));
    EXPECT_EQ(journal.back().kind, seam::Event::Open);

    // A text child that gives no text is looked at again until it gives one.
    address->SetText(nullptr);
    graph.sink.Clear();
    // Null text is no new target: the evaluation still sends over the present socket, without
    // messages.
    sender.GetFloat();
    EXPECT_TRUE(receiver.Receive());
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
    address->SetText("127.0.0.1");
    sender.GetFloat();
    EXPECT_TRUE(receiver.Receive());
    EXPECT_EQ(graph.sink.Messages().size(), 3u);
}

TEST_F(SenderTest, PortChangeKeepsTheAddressAndSetsUpForTheNewPort) {
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    Urk_FloatChannel& sender = TargetedSender(address, port);
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    testing_support::LoopbackReceiver other;
    port->SetFloat(other.Port());
    graph.sink.Clear();
    const long opened = seam::GetCounters().socketsOpened;

    sender.GetFloat();
    EXPECT_TRUE(other.Receive());
    EXPECT_FALSE(receiver.HasPending());
    // The address child's stamp has not moved, so no address line appears before the port line.
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice("Slinger: remote Port: ", other.Port()),
                                                   Diagnostic("set SO_BROADCAST OK"),
                                                   Diagnostic("Slinger: socketsetup OK.")));
    EXPECT_EQ(seam::GetCounters().socketsOpened, opened + 1);
}

TEST_F(SenderTest, PortValuesConvertLikeTheProcessorsTruncation) {
    seam::CaptureSends();
    struct Case {
        float value;
        std::uint16_t port;
    };
    // Ports are cut toward zero too, with the low 16 bits read unsigned: 70000 - 65536 = 4464, -1
    // gives 65535, and -9000.7 is cut to -9000 and gives 65536 - 9000 = 56536. NaN, infinity and
    // values beyond an int give 0.
    const Case cases[] = {
        {9000.7f, 9000},
        {-1.0f, 65535},
        {70000.0f, 4464},
        {-9000.7f, 56536},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {3e9f, 0},
        {-3e9f, 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new sender for each case makes its first evaluation announce the port, even when
        // several cases in a row convert to 0.
        Urk_FloatChannel& sender = NewSender();
        sender.LinkChild(1, &graph.Value("port", c.value));
        graph.sink.Clear();
        sender.GetFloat();
        EXPECT_EQ(graph.sink.Messages().front(), Notice("Slinger: remote Port: ", c.port));
        ASSERT_FALSE(seam::CapturedSends().empty());
        EXPECT_EQ(seam::CapturedSends().back().port, c.port);
        graph.Destroy(sender);
    }
}

TEST_F(SenderTest, UnlinkingThePortFallsBackToPort5000AtOnce) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    // Turned on after the first send, so the list below starts with the send to port 5000.
    seam::CaptureSends();
    sender.UnlinkChild(1);
    graph.sink.Clear();

    sender.GetFloat();
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice("Slinger: default remote Port: ", 5000),
                                                   Diagnostic("set SO_BROADCAST OK"),
                                                   Diagnostic("Slinger: socketsetup OK.")));
    ASSERT_EQ(seam::CapturedSends().size(), 1u);
    EXPECT_EQ(seam::CapturedSends()[0].port, 5000);
    EXPECT_EQ(seam::CapturedSends()[0].address, 0x7F000001u);

    // Said once: the socket now has the default port.
    graph.sink.Clear();
    sender.GetFloat();
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
}

TEST_F(SenderTest, OverlongAddressIsRefusedOnceAndTheOldTargetKept) {
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    Urk_FloatChannel& sender = TargetedSender(address, port);
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());

    // Sixteen characters, one over the limit. The refused stamp is remembered, since the second
    // evaluation below must not report it again.
    address->SetText("127.000.000.0001");
    graph.sink.Clear();
    sender.GetFloat();
    // Arrival at the old receiver shows that the refused text did not disturb the target.
    EXPECT_TRUE(receiver.Receive());
    sender.GetFloat();
    EXPECT_TRUE(receiver.Receive());
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Diagnostic(
                    "Slinger: remote IP address longer than 15 characters, target kept")));

    // Fifteen characters are the longest dotted address and are taken.
    address->SetText("127.000.000.001");
    graph.sink.Clear();
    sender.GetFloat();
    // Leading zeros do not change the address: the datagram still comes to loopback.
    EXPECT_TRUE(receiver.Receive());
    EXPECT_EQ(graph.sink.Messages().front(), Notice("Slinger: remote IP:   ", "127.000.000.001"));
}

TEST_F(SenderTest, TextThatIsNotAnAddressTargetsTheLimitedBroadcast) {
    seam::CaptureSends();
    Urk_FloatChannel& sender = NewSender();
    sender.LinkChild(0, &graph.Text("address", "no.such.host"));
    sender.LinkChild(1, &graph.Value("port", 9000.0f));
    graph.sink.Clear();
    sender.GetFloat();
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice("Slinger: remote IP:   ", "no.such.host"),
                                                   Notice("Slinger: remote Port: ", 9000),
                                                   Diagnostic("set SO_BROADCAST OK"),
                                                   Diagnostic("Slinger: socketsetup OK.")));
    ASSERT_EQ(seam::CapturedSends().size(), 1u);
    EXPECT_EQ(seam::CapturedSends()[0].address, 0xFFFFFFFFu);
    EXPECT_EQ(seam::CapturedSends()[0].port, 9000);
}

TEST_F(SenderTest, FailedSendGivesMinusTheErrorAndFiveLines) {
    Urk_FloatChannel& sender = TargetedSender();
    sender.LinkChild(3, &graph.Text("text", "abcd"));
    sender.GetFloat();
    ASSERT_TRUE(receiver.Receive());
    // The opening is the last journal entry, and its number must return in the failure lines.
    const int socket = seam::Journal().back().socket;
    seam::FailSends(winsock::WSAENETUNREACH);
    graph.sink.Clear();

    // The value carries the error; the -1 returned by the call itself appears in the RC line.
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-winsock::WSAENETUNREACH));
    // Length 4 is the text abcd; 16 is the size of an IPv4 socket address.
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Diagnostic("Slinger: sendto failed", -winsock::WSAENETUNREACH),
                            Diagnostic("RC = ", -1), Diagnostic("socket = ", socket),
                            Diagnostic("payloadLenght ", 4),
                            Diagnostic("sizeof(targetSock) ", 16)));

    // The socket stays; the next evaluation sends again.
    seam::Reset();
    EXPECT_EQ(sender.GetFloat(), 4.0f);
    EXPECT_TRUE(receiver.Receive());
}

// A socket that could not be had is reported as such, nothing is sent, and every evaluation sets
// up again until one can be had. The captured sends show that not even a send on no socket is
// attempted.
TEST_F(SenderTest, FailedSocketCreationSendsNothingAndIsSetUpAgainUntilItSucceeds) {
    constexpr int kOutOfDescriptors = winsock::WSAEMFILE;
    seam::FailSocketCreation(kOutOfDescriptors);
    seam::CaptureSends();
    Urk_FloatChannel& sender = TargetedSender();
    sender.LinkChild(3, &graph.Text("text", "abc"));
    graph.sink.Clear();

    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-kOutOfDescriptors));
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote IP:   ", "127.0.0.1"),
                            Notice("Slinger: remote Port: ", receiver.Port()),
                            Diagnostic("Slinger: socket creation failed: ", -kOutOfDescriptors)));

    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-kOutOfDescriptors));
    // The second try announces the port but not the address: the address stamp was already taken
    // at the first try, while the port is still not that of an open socket.
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote Port: ", receiver.Port()),
                            Diagnostic("Slinger: socket creation failed: ", -kOutOfDescriptors)));
    EXPECT_THAT(seam::CapturedSends(), IsEmpty());
    EXPECT_EQ(seam::GetCounters().socketsOpened, 0);

    // Sockets can be had again: the pending set-up is made and the datagram goes out.
    seam::Reset();
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), 3.0f);
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote Port: ", receiver.Port()),
                            Diagnostic("set SO_BROADCAST OK"),
                            Diagnostic("Slinger: socketsetup OK.")));
    EXPECT_EQ(receiver.Receive().value_or(Bytes{}), (Bytes{'a', 'b', 'c'}));
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), 3.0f);
    EXPECT_TRUE(receiver.Receive());
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
    // One socket served both evaluations: after the success nothing is left pending.
    EXPECT_EQ(seam::GetCounters().socketsOpened, 1);
}

// A later change of target whose socket cannot be had closes the old socket, sends nothing on it,
// and is set up once sockets can be had; a channel that is not ready keeps its start-up's code.
TEST_F(SenderTest, FailedSocketCreationAfterAChangeDropsTheOldSocket) {
    Urk_TextChannel* address;
    Urk_FloatChannel* port;
    Urk_FloatChannel& sender = TargetedSender(address, port);
    // Zero bytes, since no text child is linked; the evaluation opens the socket that the later
    // change must close.
    EXPECT_EQ(sender.GetFloat(), 0.0f);
    ASSERT_TRUE(receiver.Receive());

    constexpr int kNoBuffers = winsock::WSAENOBUFS;
    seam::FailSocketCreation(kNoBuffers);
    address->SetText("127.0.0.1");
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(-kNoBuffers));
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote IP:   ", "127.0.0.1"),
                            Diagnostic("Slinger: socket creation failed: ", -kNoBuffers)));
    EXPECT_FALSE(receiver.HasPending());
    // The old socket is closed although no new one took its place.
    EXPECT_EQ(seam::GetCounters().socketsClosed, 1);

    seam::Reset();
    EXPECT_EQ(sender.GetFloat(), 0.0f);
    EXPECT_TRUE(receiver.Receive());
    graph.Destroy(sender);
    // Destroying the sender closes the one socket from the recovery and must not close the earlier
    // one again.
    EXPECT_EQ(seam::GetCounters().socketsOpened, seam::GetCounters().socketsClosed);
}

TEST_F(SenderTest, FailedSocketCreationLeavesANotReadyChannelsValue) {
    constexpr int kCode = 10091;
    seam::FailStartups(kCode, winsock::WSAENETDOWN);
    Urk_FloatChannel& sender = TargetedSender();
    // Set after the sender is made; both failures are now in force, and the value shows which one
    // wins: the start-up's code, not minus the socket error.
    seam::FailSocketCreation(winsock::WSAEMFILE);
    graph.sink.Clear();
    EXPECT_EQ(sender.GetFloat(), static_cast<float>(kCode));
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote IP:   ", "127.0.0.1"),
                            Notice("Slinger: remote Port: ", receiver.Port()),
                            Diagnostic("Slinger: socket creation failed: ", -winsock::WSAEMFILE)));
    EXPECT_EQ(seam::GetCounters().sends, 0);
}

TEST_F(SenderTest, RaisingChildCancelsTheEvaluationAndTheChangeIsSetUpNextTime) {
    Urk_FloatChannel& sender = NewSender();
    auto& address = graph.Text("address", "127.0.0.1");
    // Linked as the port, which is read after the address, so the address change has already been
    // announced when the child raises.
    auto& port = graph.Adopt(new RaisingValue());
    port.SetFloat(receiver.Port());
    sender.LinkChild(0, &address);
    sender.LinkChild(1, &port);
    sender.LinkChild(3, &graph.Text("text", "ok"));
    EXPECT_EQ(sender.GetFloat(), 2.0f);
    ASSERT_TRUE(receiver.Receive());

    address.SetText("127.0.0.1");
    port.armed = true;
    graph.sink.Clear();
    const long opened = seam::GetCounters().socketsOpened;
    // The exception must not leave GetFloat; the evaluation ends with minus ECANCELED instead.
    EXPECT_NO_THROW(EXPECT_EQ(sender.GetFloat(), static_cast<float>(-ECANCELED)));
    EXPECT_THAT(graph.sink.Messages(),
                ElementsAre(Notice("Slinger: remote IP:   ", "127.0.0.1"),
                            Diagnostic("Slinger: evaluation cancelled: a child channel failed")));
    EXPECT_FALSE(receiver.HasPending());

    port.armed = false;
    EXPECT_EQ(sender.GetFloat(), 2.0f);
    EXPECT_TRUE(receiver.Receive());
    // The address has not changed again, so this one new socket comes from the change left pending
    // by the cancelled evaluation.
    EXPECT_EQ(seam::GetCounters().socketsOpened, opened + 1);
}

} // namespace
} // namespace slinger_tests
