/*
 * Pins down the host behaviour that modules build on: GUID text and layout, record defaults, child
 * numbering, link checks, change stamps, message recording, allocation, and saving and loading.
 * Each test builds its channels through a HostGraph, and the child tests share a fixture whose
 * owner channel has four declared slots. Besides the successful path, many tests check that a
 * refused operation leaves the earlier state as it was. The allocator test changes process-wide
 * failure settings and has to restore them before other channels are created.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "HostGraph.h"
#include "lattice/Allocator.h"
#include "lattice/Channel.h"
#include "lattice/ChannelType.h"
#include "lattice/DataChannels.h"
#include "lattice/Guid.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::Diagnostic;
using testing_support::HostGraph;
using testing_support::Notice;

TEST(Guid, RegistryFormRoundTripsAndMalformedTextIsRefused) {
    char text[lattice::kGuidTextSize];
    lattice::FormatGuid(ChannelTypeIds::ValueVector, text);
    EXPECT_STREQ(text, "{9D045960-EAC2-4C40-9BBF-10F32F7FA305}");

    Guid parsed{};
    ASSERT_TRUE(lattice::ParseGuid(text, parsed));
    EXPECT_EQ(parsed, ChannelTypeIds::ValueVector);
    // Lower-case digits without braces are accepted as well, although FormatGuid writes upper case
    // with braces.
    ASSERT_TRUE(lattice::ParseGuid("be69ccc4-cfc1-4362-ac81-767d199bbfc3", parsed));
    EXPECT_EQ(parsed, ChannelTypeIds::Value);

    // Standard layout: the first three parts little-endian, the last eight bytes as written.
    const unsigned char valueBytes[16] = {0xC4, 0xCC, 0x69, 0xBE, 0xC1, 0xCF, 0x62, 0x43,
                                          0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC3};
    // The first part, BE69CCC4, is stored as C4 CC 69 BE, while AC81 stays AC 81. Comparing raw
    // memory this way holds on a little-endian host.
    EXPECT_EQ(std::memcmp(&ChannelTypeIds::Value, valueBytes, 16), 0);

    // In order: empty, closing brace missing, dashes missing, a digit that is not hexadecimal, and
    // null.
    for (const char* bad : std::initializer_list<const char*>{
             "", "{9D045960-EAC2-4C40-9BBF-10F32F7FA305", "9D045960EAC24C409BBF10F32F7FA305",
             "{9D045960-EAC2-4C40-9BBF-10F32F7FA30G}", nullptr}) {
        // Starts from a known id, so a parser that wrote some parts before failing would show up
        // in the comparison below.
        Guid untouched = ChannelTypeIds::Text;
        EXPECT_FALSE(lattice::ParseGuid(bad, untouched)) << (bad ? bad : "null");
        EXPECT_EQ(untouched, ChannelTypeIds::Text);
    }
}

TEST(Records, DefaultsAreTheHostsOwn) {
    const ChannelType type;
    EXPECT_EQ(type.typeName[0], '\0');
    EXPECT_EQ(type.typeId, ChannelTypeIds::AnyType);
    EXPECT_EQ(type.baseTypeId, ChannelTypeIds::AnyType);
    for (std::int32_t word :
         {type.typeWord1, type.typeWord2, type.typeWord3, type.typeWord4, type.typeWord5})
        EXPECT_EQ(word, ChannelType::kUnsetTypeWord);

    const ChildCreation slot;
    // Compares the whole name array, so the bytes after the terminator have to match too.
    EXPECT_EQ(std::memcmp(slot.typeName, type.typeName, sizeof slot.typeName), 0);
    EXPECT_EQ(slot.typeId, ChannelTypeIds::AnyType);
    EXPECT_EQ(slot.baseTypeId, ChannelTypeIds::AnyType);
    EXPECT_EQ(slot.typeWord5, ChannelType::kUnsetTypeWord);
    // A default record therefore describes a repeatable slot, since -1 is the position the
    // repeatable slot is declared with below; single slots have to set their own index.
    EXPECT_EQ(slot.position, -1);
    EXPECT_EQ(slot.slotByte1, 0);
    EXPECT_EQ(slot.slotByte2, 0);
    EXPECT_EQ(slot.description[0], '\0');
    EXPECT_EQ(slot.slotGuid, ChannelTypeIds::None);
    EXPECT_EQ(slot.slotWord, 0);
    EXPECT_EQ(slot.slotOption, 1);
}

// A channel with the encoder's shape: two single slots, a repeatable one, one single slot after it.
class ChildNumbering : public ::testing::Test {
protected:
    void SetUp() override {
        owner.SetChildCreationCount(0);
        Declare(0, "Buffer", ChannelTypeIds::Buffer, 0);
        Declare(1, "Text", ChannelTypeIds::Text, 1);
        // Position -1 makes this the repeatable slot, and AnyType lets it take channels of every
        // type. The slot declared after it has no fixed child index.
        Declare(2, "WOZU?", ChannelTypeIds::AnyType, -1);
        Declare(3, "Text", ChannelTypeIds::Text, 3);
    }
    void Declare(int slotIndex, const char* typeName, const Guid& typeId, int position) {
        ChildCreation record;
        // The name must fit the record's fixed array with its terminator; strcpy does not check.
        std::strcpy(record.typeName, typeName);
        record.typeId = typeId;
        record.position = position;
        owner.SetChildCreateType(record, slotIndex);
    }

    HostGraph graph;
    Orb_Channel& owner = graph.Adopt(new Orb_Channel());
};

// A single slot counts as one child even when empty, a repeatable slot counts one per link. With n
// arguments, slot 3 is therefore at child index 2 + n: index 2 at first, index 4 once two
// arguments are linked.
TEST_F(ChildNumbering, SingleSlotsKeepTheirIndexAndArgumentsFollowInLinkOrder) {
    auto& tag = graph.Text("tag", nullptr);
    EXPECT_EQ(owner.GetChildCount(), 3) << "three single slots, no arguments yet";
    owner.LinkChild(3, &tag);
    EXPECT_EQ(owner.GetChild(0), nullptr);
    EXPECT_EQ(owner.GetChild(2), &tag) << "the slot after an empty repeatable slot";

    auto& buffer = graph.Buffer("out");
    auto& first = graph.Value("x", 1.0f);
    auto& second = graph.Text("s", "hi");
    owner.LinkChild(0, &buffer);
    owner.LinkChild(2, &first);
    owner.LinkChild(2, &second);
    EXPECT_EQ(owner.GetChildCount(), 5);
    std::vector<Orb_Channel*> byIndex;
    // Runs one past both ends: -1 and 5 are out of range and must give null, as the empty slot at
    // index 1 does.
    for (int i = -1; i <= 5; ++i)
        byIndex.push_back(owner.GetChild(i));
    EXPECT_THAT(byIndex, ElementsAre(nullptr, &buffer, nullptr, &first, &second, &tag, nullptr));
    // Here the index is a slot and a position inside it, so slot 3 is found at 3, 0 however many
    // arguments come before it.
    EXPECT_EQ(owner.GetChildFromLinkPosition(2, 1), &second);
    EXPECT_EQ(owner.GetChildFromLinkPosition(2, 2), nullptr);
    EXPECT_EQ(owner.GetChildFromLinkPosition(3, 0), &tag);
    EXPECT_EQ(owner.GetChildFromLinkPosition(9, 0), nullptr);

    // Unlinking closes the gap: the second argument moves from child index 3 to 2, and the count
    // drops from 5 to 4.
    owner.UnlinkChild(2, 0);
    EXPECT_EQ(owner.GetChild(2), &second);
    EXPECT_EQ(owner.GetChildCount(), 4);
}

TEST_F(ChildNumbering, GapsInTheRepeatableSlotKeepTheirIndex) {
    auto& value = graph.Value("x", 1.0f);
    // Setting position 2 of the empty slot creates positions 0 and 1 as empty links. The count is
    // 3 single slots plus 3 positions, and the value is at child index 2 + 2 = 4.
    owner.SetLinkAt(2, 2, &value);
    EXPECT_EQ(owner.GetChildCount(), 6);
    EXPECT_EQ(owner.GetChildFromLinkPosition(2, 0), nullptr);
    EXPECT_EQ(owner.GetChildFromLinkPosition(2, 2), &value);
    EXPECT_EQ(owner.GetChild(4), &value);
}

TEST_F(ChildNumbering, ACopyKeepsTheNumberingAndRedeclaringForgetsIt) {
    auto& text = graph.Text("address", "/a");
    auto& value = graph.Value("x", 1.0f);
    owner.LinkChild(1, &text);
    owner.LinkChild(2, &value);
    // The copy refers to the same child channels but keeps its own list of links, so the changes
    // to the owner below must not reach it.
    Orb_Channel& copy = graph.Adopt(new Orb_Channel(owner));
    EXPECT_EQ(copy.GetChildCount(), 4);
    EXPECT_EQ(copy.GetChild(1), &text);
    EXPECT_EQ(copy.GetChild(2), &value);

    // Setting the count to 0 drops the declarations and their links together; otherwise the slot
    // declared next would start with the old text channel.
    owner.SetChildCreationCount(0);
    EXPECT_EQ(owner.GetChildCount(), 0);
    EXPECT_EQ(owner.GetChild(1), nullptr);
    Declare(0, "Text", ChannelTypeIds::Text, 0);
    EXPECT_EQ(owner.GetChildCount(), 1);
    EXPECT_EQ(owner.GetChild(0), nullptr) << "a slot declared anew starts empty";
    EXPECT_EQ(copy.GetChild(2), &value) << "the copy's links are its own";
}

TEST_F(ChildNumbering, MismatchedLinksAreRefusedWithAClearError) {
    auto& value = graph.Value("level", 1.0f);
    // Caught by hand because EXPECT_THROW cannot look at the message. FAIL covers the case where
    // nothing is thrown.
    try {
        owner.LinkChild(1, &value);
        FAIL() << "a Value channel went into a Text slot";
    } catch (const lattice::LinkError& error) {
        EXPECT_THAT(error.what(), HasSubstr("the slot takes Text channels only"));
        EXPECT_THAT(error.what(), HasSubstr("\"level\" (Value)"));
    }
    EXPECT_EQ(owner.GetChild(1), nullptr);
    // Slot 7 was never declared, and the single slot 1 has no position 1; both are refused
    // whatever the channel's type.
    EXPECT_THROW(owner.LinkChild(7, &value), lattice::LinkError);
    EXPECT_THROW(owner.SetLinkAt(1, 1, &value), lattice::LinkError);

    // The any-type slot takes every channel, and a channel whose base type is the slot's fits.
    auto& matrix = graph.Matrix("m");
    EXPECT_NO_THROW(owner.LinkChild(2, &matrix));
    auto& derived = graph.Adopt(new Urk_TextChannel());
    ChannelType record = derived.GetChannelType();
    // Only the channel's own type id is replaced, with one no slot asks for, so the link can only
    // be accepted through the base type.
    record.typeId = Guid{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    derived.SetChannelTypeRecord(record);
    EXPECT_NO_THROW(owner.LinkChild(1, &derived));
}

TEST_F(ChildNumbering, ALinkThatWouldCloseACycleIsRefused) {
    EXPECT_THROW(owner.LinkChild(2, &owner), lattice::LinkError);

    // owner -> middle -> inner; linking owner under inner would close the loop.
    auto& middle = graph.Adopt(new Orb_Channel());
    auto& inner = graph.Adopt(new Orb_Channel());
    for (Orb_Channel* channel : {&middle, &inner}) {
        // The default record is enough here: any type, repeatable.
        ChildCreation any;
        channel->SetChildCreateType(any, 0);
    }
    owner.LinkChild(2, &middle);
    middle.LinkChild(0, &inner);
    try {
        inner.LinkChild(0, &owner);
        FAIL() << "a cycle was linked";
    } catch (const lattice::LinkError& error) {
        EXPECT_THAT(error.what(), HasSubstr("would close a cycle"));
    }
    // SetLinkAt must make the same check, and before it grows the slot: had it first made room for
    // position 3, the child count below would not be 0.
    EXPECT_THROW(inner.SetLinkAt(0, 3, &middle), lattice::LinkError);
    EXPECT_EQ(inner.GetChildCount(), 0);

    // The same channel twice, side by side, is no cycle.
    EXPECT_NO_THROW(owner.LinkChild(2, &inner));
    EXPECT_NO_THROW(owner.LinkChild(2, &inner));
}

TEST(TypeRecords, AChannelCannotClaimADataTypeItsClassIsNot) {
    HostGraph graph;
    auto& value = graph.Value("v", 0.0f);
    ChannelType record = value.GetChannelType();
    // A link trusts baseTypeId, so a Value channel claiming to be Text would pass into a Text
    // slot. The record is refused as a whole and the old one stays.
    record.baseTypeId = ChannelTypeIds::Text;
    EXPECT_THROW(value.SetChannelTypeRecord(record), lattice::LinkError);
    EXPECT_EQ(value.GetChannelType().baseTypeId, ChannelTypeIds::Value);

    auto& plain = graph.Adopt(new Orb_Channel());
    EXPECT_EQ(plain.GetChannelType().typeId, ChannelTypeIds::AnyType);
}

TEST(DataChannels, EveryChangeMovesTheStampOnAndStorageIsReused) {
    HostGraph graph;
    auto& text = graph.Adopt(new Urk_TextChannel());
    EXPECT_EQ(text.GetText(), nullptr);
    // Stamp 0 belongs to a channel that was never changed; the first SetText already moves it on.
    EXPECT_EQ(text.GetTimeStamp(), 0u);
    text.SetText("abc");
    const std::uint32_t first = text.GetTimeStamp();
    text.SetText("abc");
    EXPECT_GT(text.GetTimeStamp(), first) << "the same text set again is still a change";
    EXPECT_STREQ(text.GetText(), "abc");
    text.SetText(nullptr);
    EXPECT_EQ(text.GetText(), nullptr);

    auto& buffer = graph.Buffer("b");
    EXPECT_EQ(buffer.GetBufferData(), nullptr);
    const unsigned char bytes[20] = {1, 2, 3};
    buffer.SetBufferData(bytes, 20);
    const void* storage = buffer.GetBufferData();
    // Shrinking to 12 bytes must keep the 20-byte storage, so that growing back to 20 needs no new
    // allocation and returns the same pointer.
    buffer.SetBufferData(bytes, 12);
    buffer.SetBufferData(bytes, 20);
    EXPECT_EQ(buffer.GetBufferData(), storage) << "same-size contents reuse the storage";
    EXPECT_EQ(buffer.GetBufferSize(), 20);
    EXPECT_EQ(std::memcmp(buffer.GetBufferData(), bytes, 20), 0);
    // A negative size counts as empty: size 0 and a null data pointer, even though storage was in
    // use before.
    buffer.SetBufferData(bytes, -5);
    EXPECT_EQ(buffer.GetBufferSize(), 0);
    EXPECT_EQ(buffer.GetBufferData(), nullptr);

    auto& value = graph.Value("v", 1.5f);
    value.SetFloat(2.5f);
    EXPECT_EQ(value.GetFloat(), 2.5f);
    // The value before the latest SetFloat stays readable; here the 1.5 the channel was created
    // with.
    EXPECT_EQ(value.GetOldFloat(), 1.5f);
    EXPECT_NE(value.GetTimeStamp(), buffer.GetTimeStamp());
}

TEST(Engine, RecordsEveryCallInOrderAcrossBothSinksAndEchoesOneLineEach) {
    HostGraph graph;
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    graph.engine.SetEcho(echo);
    graph.engine.NoticeSink(" ");
    graph.engine.DiagnosticSink("instance= ", 7);
    graph.engine.NoticeSink("Plug-in ", "Quipu");
    // A null text is recorded as an empty string but echoed as "(null)".
    graph.engine.DiagnosticSink(nullptr);
    EXPECT_THAT(graph.sink.Messages(), ElementsAre(Notice(" "), Diagnostic("instance= ", 7),
                                                   Notice("Plug-in ", "Quipu"), Diagnostic("")));

    // The stream was last written to, and C requires repositioning before it is read. The read
    // leaves out the last byte of the zeroed array, so the text stays terminated.
    std::rewind(echo);
    char printed[256] = {};
    std::fread(printed, 1, sizeof printed - 1, echo);
    std::fclose(echo);
    EXPECT_STREQ(printed, "[notice]  \n[diagnostic] instance= 7\n[notice] Plug-in Quipu\n"
                          "[diagnostic] (null)\n");
}

TEST(Allocator, ChannelsLiveInTheHostAllocatorAndExhaustionConstructsNothing) {
    HostGraph graph;
    // The counts run on across tests, so only differences from this point are compared.
    const auto before = lattice::allocator::GetCounts();
    Orb_Channel* channel = new Urk_TextChannel();
    ASSERT_NE(channel, nullptr);
    delete channel;
    auto after = lattice::allocator::GetCounts();
    EXPECT_EQ(after.allocations - before.allocations, 1);
    EXPECT_EQ(after.frees - before.frees, 1);

    // Makes the very next channel allocation fail. operator new then returns null, so the
    // constructor is not run. The setting is turned off right after, before anything else needs a
    // channel.
    lattice::allocator::FailAfter(0);
    Urk_TextChannel* refused = new Urk_TextChannel();
    lattice::allocator::FailAfter(-1);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(lattice::allocator::GetCounts().failures - after.failures, 1);
}

TEST(Persistence, SavingAndLoadingKeepsNameAndValueOnly) {
    HostGraph graph;
    auto& source = graph.Value("gain", 0.25f);
    OrbFileSaver saver;
    ASSERT_TRUE(source.SaveChannel(saver));

    auto& restored = graph.Value("other", 9.0f);
    OrbFileLoader loader(saver.Bytes());
    ASSERT_TRUE(restored.LoadChannel(loader, nullptr));
    EXPECT_TRUE(loader.AtEnd());
    EXPECT_STREQ(restored.GetChannelName(), "gain");
    EXPECT_EQ(restored.GetStoredFloat(), 0.25f);

    // With the last two bytes gone the load must fail and change nothing, neither name nor value,
    // so a partly read record never shows in the channel.
    std::vector<unsigned char> cut(saver.Bytes().begin(), saver.Bytes().end() - 2);
    OrbFileLoader broken(cut);
    auto& untouched = graph.Value("kept", 3.0f);
    EXPECT_FALSE(untouched.LoadChannel(broken, nullptr));
    EXPECT_STREQ(untouched.GetChannelName(), "kept");
    EXPECT_EQ(untouched.GetStoredFloat(), 3.0f);
}

TEST(Dependencies, AddDLLDependRecordsNamesInOrder) {
    HostGraph graph;
    auto& channel = graph.Value("v", 0.0f);
    Orb_List list;
    channel.AddDLLDepend("a.dll", &list);
    channel.AddDLLDepend("b.dll", &list);
    // A null list is accepted and ignored, which the count of 2 below confirms.
    channel.AddDLLDepend("ignored", nullptr);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.Get(0), "a.dll");
    EXPECT_STREQ(list.Get(1), "b.dll");
    EXPECT_EQ(list.Get(2), nullptr);
}

} // namespace
