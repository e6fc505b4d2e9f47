/*
 * Examines the built Quipu module from the host's side: its type record, the creation of channels
 * with and without memory, the dependency list, the banner, the slot declarations, and saving and
 * loading. HostGraph loads the module and makes the channels, and graph.sink collects what they
 * report. Tests that judge messages clear the sink after their set-up, so that only the step in
 * question is seen. Registry and Names turn identifiers and lists into strings that can be
 * compared and read in a failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BuildDate.h"
#include "EncoderGraph.h"
#include "Fields.h"
#include "HostGraph.h"
#include "lattice/Allocator.h"
#include "lattice/ChannelType.h"
#include "lattice/Guid.h"
#include "lattice/Support.h"

namespace {

using quipu_testing::EncoderGraph;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::HostGraph;
using testing_support::Message;
using testing_support::Notice;
using testing_support::PaddedField;
using testing_support::WholeField;

std::string Registry(const Guid& id) {
    char text[lattice::kGuidTextSize];
    lattice::FormatGuid(id, text);
    return text;
}

std::vector<std::string> Names(const Orb_List& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.Get(i));
    return names;
}

TEST(QuipuModule, GetTypeRewritesTheSameRecordOnEveryCall) {
    HostGraph graph;
    lattice::Module& module = graph.Load("Quipu");
    ChannelType* record = module.GetType();
    ASSERT_NE(record, nullptr);

    const char expectedName[80] = "Quipu"; // and zero bytes to the end of the field
    // The comparison covers all 80 bytes, so leftovers behind the terminating NUL fail it, which a
    // string comparison would let pass.
    EXPECT_EQ(std::memcmp(record->typeName, expectedName, sizeof expectedName), 0);
    EXPECT_EQ(Registry(record->typeId), "{19686054-24D9-4BE2-A2B0-E4B24FD73461}");
    EXPECT_EQ(Registry(record->baseTypeId), "{BE69CCC4-CFC1-4362-AC81-767D199BBFC3}");
    EXPECT_EQ(record->typeWord3, 1);
    EXPECT_EQ(record->typeWord5, 0);
    EXPECT_EQ(record->typeWord1, ChannelType::kUnsetTypeWord);
    EXPECT_EQ(record->typeWord2, ChannelType::kUnsetTypeWord);
    EXPECT_EQ(record->typeWord4, ChannelType::kUnsetTypeWord);

    // GetType hands out the same record each time, so the first answer has to be copied before the
    // record is spoiled; a kept pointer would only compare the record with itself.
    ChannelType firstAnswer;
    std::memcpy(&firstAnswer, record, sizeof firstAnswer);
    // Whatever the host did to the record since, the next call writes it whole again, except
    // for the words that only the construction at load sets.
    std::memset(record->typeName, 'x', sizeof record->typeName);
    record->typeId = ChannelTypeIds::None;
    record->baseTypeId = ChannelTypeIds::Text;
    record->typeWord3 = 7;
    record->typeWord5 = 7;
    EXPECT_EQ(module.GetType(), record);
    EXPECT_EQ(std::memcmp(record, &firstAnswer, sizeof firstAnswer), 0);
}

TEST(QuipuModule, InitDLLGivesIndependentChannels) {
    HostGraph graph;
    Orb_Channel& first = graph.Create("Quipu");
    Orb_Channel& second = graph.Create("Quipu");
    EXPECT_NE(&first, &second);
    EXPECT_STREQ(first.GetChannelName(), "Quipu");
    EXPECT_STREQ(second.GetChannelName(), "Quipu");

    second.LinkChild(0, &graph.Buffer("message"));
    second.LinkChild(1, &graph.Text("address", "/ping"));
    // Destroying the first channel before the second is evaluated shows that the second does not
    // depend on it.
    graph.Destroy(first);
    graph.sink.Clear();
    // Without arguments the message is 8 bytes for "/ping" and 4 for the comma. The type-tag slot
    // is empty here, which the encoder passes over in silence.
    EXPECT_EQ(dynamic_cast<Urk_FloatChannel&>(second).GetFloat(), 12.0f);
    EXPECT_THAT(graph.sink.Messages(), IsEmpty());
}

TEST(QuipuModule, InitDLLUnderAnExhaustedAllocatorGivesNullAndConstructsNothing) {
    HostGraph graph;
    lattice::Module& module = graph.Load("Quipu");
    graph.sink.Clear();
    // Read after the module is loaded, so that the differences below belong to CreateChannel
    // alone.
    const lattice::allocator::Counts before = lattice::allocator::GetCounts();

    // The failure is switched on for this one call and off again before the checks.
    lattice::allocator::FailAfter(0);
    Orb_Channel* channel = module.CreateChannel();
    lattice::allocator::FailAfter(-1);

    EXPECT_EQ(channel, nullptr);
    const lattice::allocator::Counts after = lattice::allocator::GetCounts();
    // The refused request counts as a failure and not as an allocation, and one failure only means
    // that no second attempt was made.
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.failures, before.failures + 1);
    EXPECT_THAT(graph.sink.Messages(), IsEmpty()) << "no banner without a channel";
    // Deleting null does nothing. The line matters when the expectation above has failed, since
    // the test goes on and would otherwise keep the channel.
    delete channel;
}

TEST(QuipuModule, DoDependencyInitAddsTheFourRuntimeFilesToTheListGiven) {
    HostGraph graph;
    Orb_Channel& channel = graph.Create("Quipu");
    Orb_List first;
    Orb_List second;
    // Two lists are filled in turn because one alone would not show a list remembered from the
    // first call: the first would then hold eight names and the second none.
    channel.DoDependencyInit(&first);
    channel.DoDependencyInit(&second);
    for (const Orb_List* list : {&first, &second})
        EXPECT_THAT(Names(*list), ElementsAre("MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL",
                                              "Microsoft.VC80.CRT.manifest"));
}

TEST(QuipuModule, NewChannelShowsTheThreeLineBannerOnTheNoticeSinkOnly) {
    HostGraph graph;
    // Loading comes first and the sink is cleared after it, so the three messages counted below
    // stem from creating the channel.
    graph.Load("Quipu");
    graph.sink.Clear();
    graph.Create("Quipu");

    const std::vector<Message>& messages = graph.sink.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], Notice(" "));
    EXPECT_EQ(messages[1], Notice("Plug-in ", "Quipu"));
    EXPECT_EQ(messages[2].sink, lattice::Sink::Notice);
    EXPECT_EQ(messages[2].form, lattice::SinkMessage::Form::TextText);
    EXPECT_FALSE(messages[2].text.empty());
    // The module's build date as the compiler gives it, e.g. "Oct 18 2012" or "Dec  2 2026".
    EXPECT_THAT(messages[2].second, testing_support::IsBuildDate());
}

TEST(QuipuModule, DeclaresItsFourSlotsWithEveryOtherFieldAtItsDefault) {
    struct Row {
        std::int32_t position;
        const char* typeName;
        Guid typeId;
        const char* description;
        std::int32_t slotOption;
    };
    // The argument slot has position -1 where the others give their own number, and it is the slot
    // that adds nothing to the child count of 3 checked at the end.
    const Row rows[] = {
        {0, "Buffer", ChannelTypeIds::Buffer, "OUT OSC message (Buffer)", 0},
        {1, "Text", ChannelTypeIds::Text, "IN OSC Address Pattern", 1},
        {-1, "WOZU?", ChannelTypeIds::AnyType, "IN OSC argument (any type)", 1},
        {3, "Text", ChannelTypeIds::Text, "OUT OSC Type Tag (optional, Value)", 1},
    };
    HostGraph graph;
    Orb_Channel& channel = graph.Create("Quipu");
    ASSERT_EQ(channel.GetSlotCount(), 4);
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const Row& row = rows[slot];
        const ChildCreation* record = channel.GetSlotRecord(slot);
        ASSERT_NE(record, nullptr);
        // The same record serves every slot: no byte of an earlier slot's texts may remain.
        EXPECT_EQ(WholeField(record->typeName), PaddedField<80>(row.typeName));
        EXPECT_EQ(Registry(record->typeId), Registry(row.typeId));
        EXPECT_EQ(record->position, row.position);
        EXPECT_EQ(WholeField(record->description), PaddedField<100>(row.description));
        EXPECT_EQ(record->slotOption, row.slotOption);

        EXPECT_EQ(record->baseTypeId, ChannelTypeIds::AnyType);
        for (std::int32_t word : {record->typeWord1, record->typeWord2, record->typeWord3,
                                  record->typeWord4, record->typeWord5})
            EXPECT_EQ(word, ChannelType::kUnsetTypeWord);
        EXPECT_EQ(record->slotByte1, 0);
        EXPECT_EQ(record->slotByte2, 0);
        EXPECT_EQ(record->slotGuid, ChannelTypeIds::None);
        EXPECT_EQ(record->slotWord, 0);
    }
    EXPECT_EQ(channel.GetChildCount(), 3) << "slots 0, 1 and 3 each hold one child index";
}

TEST(QuipuModule, SavingAndLoadingAreTheHostsOwn) {
    EncoderGraph encoder;
    encoder.SetAddress("/ping");
    ASSERT_EQ(encoder.Evaluate(), 12.0f);

    OrbFileSaver saved;
    EXPECT_TRUE(encoder.quipu.SaveChannel(saved));
    // Exactly what the host writes for any Value channel of that name and value.
    OrbFileSaver hostSaved;
    // The evaluation left 12.0f as the stored value, so a plain Value of the same name and value
    // must give the same stream. A field added by the module would make the two differ.
    encoder.graph.Value("Quipu", 12.0f).SaveChannel(hostSaved);
    EXPECT_EQ(saved.Bytes(), hostSaved.Bytes());

    auto& loaded = encoder.graph.CreateAs<Urk_FloatChannel>("Quipu");
    // The new name makes sure that the "Quipu" found after loading was read from the saved bytes
    // and is not left from creation.
    loaded.SetChannelName("renamed");
    OrbFileLoader loader(saved.Bytes());
    EXPECT_TRUE(loaded.LoadChannel(loader, nullptr));
    EXPECT_TRUE(loader.AtEnd());
    EXPECT_STREQ(loaded.GetChannelName(), "Quipu");
    EXPECT_EQ(loaded.GetStoredFloat(), 12.0f);
    EXPECT_EQ(loaded.GetSlotCount(), 4);

    // These two bytes cannot hold a saved channel. The load must report failure and leave the name
    // from the earlier load in place.
    const unsigned char malformed[] = {'O', 'R'};
    OrbFileLoader badLoader(malformed, sizeof malformed);
    EXPECT_FALSE(loaded.LoadChannel(badLoader, nullptr));
    EXPECT_STREQ(loaded.GetChannelName(), "Quipu");
}

} // namespace
