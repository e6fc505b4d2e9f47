// The decoder against liblo: its serialiser as a second writer, its deserialiser as a second
// reader of single messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>
#include <string>
#include <vector>

#include "DatagramText.h"

namespace {

using namespace decoder_test;

const Bytes kGood = B("/ok\0,i\0\0\0\0\0\x01");

// liblo's serialiser as a second writer: what it writes, the decoder reads back the same.
TEST(Decoder, ReadsWhatLibloWrites) {
    lo_message message = lo_message_new();
    const unsigned char blobBytes[] = {9, 8, 7, 6, 5};
    lo_blob blob = lo_blob_new(sizeof blobBytes, blobBytes);
    lo_message_add_int32(message, -40);
    lo_message_add_float(message, 0.25f);
    lo_message_add_string(message, "liblo");
    lo_message_add_blob(message, blob);
    lo_message_add_int64(message, 1234567890123ll);
    lo_message_add_double(message, -0.5);
    lo_message_add_symbol(message, "sym");
    lo_message_add_char(message, 'q');
    lo_message_add_timetag(message, lo_timetag{3, 4});
    lo_message_add_true(message);
    lo_message_add_false(message);
    lo_message_add_nil(message);
    lo_message_add_infinitum(message);
    const std::string args =
        " -40 0.25 \"liblo\" b5:98765 1234567890123 -0.5 \"sym\" c71 t300000004 T F N I\n";

    std::size_t size = 0;
    void* bytes = lo_message_serialise(message, "/from/liblo", nullptr, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Describe(Bytes(static_cast<unsigned char*>(bytes),
                             static_cast<unsigned char*>(bytes) + size)),
              "0 1 /from/liblo ,ifsbhdSctTFNI" + args);
    std::free(bytes);

    lo_bundle inner = lo_bundle_new(lo_timetag{0x10, 0x20});
    lo_bundle_add_message(inner, "/inner", message);
    lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle_add_message(outer, "/outer", message);
    lo_bundle_add_bundle(outer, inner);
    size = 0;
    bytes = lo_bundle_serialise(outer, nullptr, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Describe(Bytes(static_cast<unsigned char*>(bytes),
                             static_cast<unsigned char*>(bytes) + size)),
              "1 1 /outer ,ifsbhdSctTFNI" + args + "2 1000000020 /inner ,ifsbhdSctTFNI" + args);
    std::free(bytes);
    // The bundles hold the message and the inner bundle counted: one recursive free ends all.
    lo_bundle_free_recursive(outer);
    lo_blob_free(blob);
}

// liblo's deserialiser as a second reader of single messages: it refuses what the decoder
// refuses and accepts what the decoder accepts.
TEST(Decoder, AgreesWithLibloOnWhichMessagesAreWellFormed) {
    struct Case {
        Bytes message;
        bool wellFormed;
    };
    const Case cases[] = {
        {kGood, true},
        {B("/ping\0\0\0,\0\0\0"), true},
        {B("/a\0\0,sb\0ab\0\0\0\0\0\x01\1\0\0\0"), true},
        {B("/a\0\0,i\0\0\0\0\0\x01\0\0\0\0"), false},
        {B("/a\0\0,b\0\0\0\0\0\x09\1\2\3\4"), false},
        {B("/a\0\0,s\0\0abcd"), false},
        {B("/a\0\0,x\0\0"), false},
        {B("/abcdefg"), false},
        {B("/a\0\0,i\0\0"), false},
        {B("/a\0x,\0\0\0"), false},
    };
    for (const Case& c : cases) {
        Bytes copy = c.message;
        int result = 0;
        lo_message parsed = lo_message_deserialise(copy.data(), copy.size(), &result);
        EXPECT_EQ(parsed != nullptr, c.wellFormed) << Describe(c.message);
        EXPECT_EQ(decoder::Check(c.message.data(), c.message.size()) == nullptr, c.wellFormed)
            << Describe(c.message);
        if (parsed != nullptr)
            lo_message_free(parsed);
    }
}

} // namespace
