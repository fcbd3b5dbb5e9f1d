// The byte-level parts: OSC packet parser, MQTT packets, MIDI encoding, value texts, validators.
#include "ControlTestSupport.h"
#include "control/MIDIEncoding.h"
#include "control/MQTTPackets.h"
#include "control/OSCPacketParser.h"
#include "control/Validation.h"
#include "control/ValueText.h"
#include "app/Theme.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>

using namespace zentrel::app;
using namespace zentrel::control;

using namespace zentrel;
using zentrel::test::bytesOf;
using zentrel::test::hexOf;

namespace
{
    // Builds an OSC datagram part by part: strings are written with their zero and padding.
    struct Packet
    {
        // Writes at least one zero, then more up to a multiple of 4: "hi" takes 4 bytes, ",ifs"
        // takes 8. The padding counts from the start of the packet, so the parts before must be
        // aligned. Without pad the string stays unterminated, for the truncation tests.
        Packet& str (const std::string& s, bool pad = true)
        {
            data.append (s.data(), s.size());
            if (pad) { const char zero = 0; do data.append (&zero, 1); while (data.getSize() % 4 != 0); }
            return *this;
        }
        // Appends the bytes as they are, without alignment, so a test can build a broken packet.
        Packet& raw (std::initializer_list<int> b) { data.append (bytesOf (b).getData(), b.size()); return *this; }
        // Big-endian, as OSC has it: -7 is written as ff ff ff f9.
        Packet& i32 (juce::int32 v) { return raw ({ (v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255 }); }
        // Sends the float's bit pattern through i32: 0.25f is written as 3e 80 00 00.
        Packet& f32 (float f) { juce::uint32 u; std::memcpy (&u, &f, 4); return i32 ((juce::int32) u); }

        bool parse (osc::SimpleOSCMessage& m) const { return osc::parsePacket (data.getData(), data.getSize(), m); }
        juce::MemoryBlock data;
    };
}

TEST (OscParser, AcceptsMessagesAndReadsArgumentsInOrder)
{
    // One message object serves for all the packets, so the test also shows that a parse drops the
    // arguments of the one before: the packet without type tags follows one with two arguments and
    // must leave none.
    osc::SimpleOSCMessage m;

    ASSERT_TRUE (Packet().raw ({ '/', 'a', 0, 0 }).parse (m));
    EXPECT_EQ (m.address, "/a");
    EXPECT_TRUE (m.args.empty());

    ASSERT_TRUE (Packet().str ("/zentrel/volume").str (",ifs").i32 (-7).f32 (0.25f).str ("hi").parse (m));
    EXPECT_EQ (m.address, "/zentrel/volume");
    ASSERT_EQ (m.args.size(), 3u);
    EXPECT_TRUE (m.args[0].isInt());    EXPECT_EQ ((int) m.args[0], -7);
    // 0.25 has an exact float form, so the exact comparison holds after widening to double.
    EXPECT_TRUE (m.args[1].isDouble()); EXPECT_EQ ((double) m.args[1], 0.25);
    EXPECT_TRUE (m.args[2].isString()); EXPECT_EQ (m.args[2].toString(), "hi");

    // An empty string takes one 4-byte field; the next argument follows it.
    ASSERT_TRUE (Packet().str ("/x").str (",si").str ("").i32 (5).parse (m));
    ASSERT_EQ (m.args.size(), 2u);
    EXPECT_EQ (m.args[0].toString(), "");
    EXPECT_EQ ((int) m.args[1], 5);

    // No type tag string: accepted without arguments.
    ASSERT_TRUE (Packet().str ("/x").i32 (1).parse (m));
    EXPECT_TRUE (m.args.empty());

    // Non-ASCII address in UTF-8.
    ASSERT_TRUE (Packet().str ("/k\xc3\xa5").parse (m));
    EXPECT_EQ (m.address, juce::String::fromUTF8 ("/k\xc3\xa5"));
}

TEST (OscParser, RejectsWhatIsNotAMessage)
{
    osc::SimpleOSCMessage m;
    EXPECT_FALSE (Packet().raw ({ '/', 'a', 0 }).parse (m));                 // 3 bytes
    EXPECT_FALSE (Packet().str ("#bundle").i32 (0).i32 (1).parse (m));       // a bundle
    EXPECT_FALSE (Packet().raw ({ '/', 'a', 'b', 'c', 'd' }).parse (m));     // address without its zero
    EXPECT_FALSE (Packet().raw ({ '/', 0xff, 0xfe, 0 }).parse (m));          // address not UTF-8
    // The bytes c0 80 would decode to a zero character, which UTF-8 allows only as the single byte
    // 00.
    EXPECT_FALSE (Packet().raw ({ '/', 0xc0, 0x80, 0 }).parse (m));          // overlong form of zero
    // The bytes ed a0 80 would decode to U+D800, half of a UTF-16 pair. A string argument that is
    // not UTF-8 rejects the whole message, whereas one cut short only ends the argument list.
    EXPECT_FALSE (Packet().str ("/x").str (",s").raw ({ 0xed, 0xa0, 0x80, 0 }).parse (m)); // a surrogate
    EXPECT_FALSE (osc::parsePacket (nullptr, 0, m));
}

// With a good address, a message is accepted even when its arguments run out; the arguments read
// in full up to there are kept.
TEST (OscParser, TruncatedAndUnknownArgumentsNeverReadPastTheEnd)
{
    osc::SimpleOSCMessage m;

    // iif with 8 data bytes: two ints, the float has nothing left.
    ASSERT_TRUE (Packet().str ("/x").str (",iif").i32 (1).i32 (2).parse (m));
    ASSERT_EQ (m.args.size(), 2u);

    // 'h' consumes nothing: the int is read from the first 4 bytes of the 8-byte field.
    ASSERT_TRUE (Packet().str ("/x").str (",hi").i32 (0).i32 (9).parse (m));
    // The unknown tag adds no argument either, so the int is the first and only one. It reads 0,
    // not 9: had 'h' skipped four bytes, the result would be 9.
    ASSERT_EQ (m.args.size(), 1u);
    EXPECT_EQ ((int) m.args[0], 0);

    // Unterminated string: accepted with what came before.
    ASSERT_TRUE (Packet().str ("/x").str (",s").str ("abcd", false).parse (m));
    EXPECT_TRUE (m.args.empty());
    ASSERT_TRUE (Packet().str ("/x").str (",is").i32 (3).str ("abcd", false).parse (m));
    ASSERT_EQ (m.args.size(), 1u);
    EXPECT_EQ ((int) m.args[0], 3);

    // Type tags without a zero before the end.
    ASSERT_TRUE (Packet().str ("/x").raw ({ ',', 'i', 'i', 'i' }).parse (m));
    EXPECT_TRUE (m.args.empty());
}

TEST (OscParser, NonFiniteFloatsKeepTheirPlaceButAreNoNumber)
{
    // A NaN read as 0 would be a command to silence the show; it is no number instead.
    osc::SimpleOSCMessage m;
    ASSERT_TRUE (Packet().str ("/x").str (",fffi").f32 (NAN).f32 (INFINITY).f32 (-INFINITY).i32 (4).parse (m));
    // Each non-finite float leaves a void value in the list, so the int after the three is still
    // found at index 3.
    ASSERT_EQ (m.args.size(), 4u);
    EXPECT_TRUE (m.args[0].isVoid());
    EXPECT_TRUE (m.args[1].isVoid());
    EXPECT_TRUE (m.args[2].isVoid());
    EXPECT_EQ ((int) m.args[3], 4);
}

TEST (MqttPackets, ConnectPublishAndFixedPackets)
{
    // The second byte counts what follows it: 0x0e is 14, made of 10 bytes of fixed fields and 4
    // for the client id (a two-byte length and "c1"). The 02 before the keep-alive asks for a
    // clean session, and 003c is 60 seconds.
    EXPECT_EQ (hexOf (mqtt::buildConnect ("c1", {}, {})), "100e00044d5154540402003c00026331");

    const auto withBoth = mqtt::buildConnect ("c", "u", "p");
    // The flags add up: 0x80 for the user name, 0x40 for the password and 0x02 for the clean
    // session give c2. Each one-character field takes 3 bytes, so the length is 10 + 9 = 19, or
    // 0x13.
    EXPECT_EQ (hexOf (withBoth), "101300044d515454" "04c2003c" "000163" "000175" "000170");
    // Byte 9 holds the connect flags: it follows the packet type, one length byte, the 6 bytes of
    // the protocol name and the protocol level.
    EXPECT_EQ (((const juce::uint8*) mqtt::buildConnect ("c", "u", {}).getData())[9], 0x82);
    // MQTT 3.1.1 allows no password without a user name, so the password is left out altogether,
    // from the flags and from the fields.
    EXPECT_EQ (hexOf (mqtt::buildConnect ("c", {}, "secret")), "1014c8b937456a2942daa8b0cfca4e");

    // The topic carries a two-byte length but the payload none, as it takes the rest of the
    // packet: 2 + 3 + 2 = 7.
    EXPECT_EQ (hexOf (mqtt::buildPublish ("a/b", "on")), "30070003612f626f6e");
    EXPECT_EQ (hexOf (mqtt::buildPingRequest()), "c000");
    EXPECT_EQ (hexOf (mqtt::buildDisconnect()), "e000");

    // Each byte carries 7 bits, lowest first, and its top bit says that another follows: 205 is 77
    // + 1 * 128, so cd (77 with the top bit set) and then 01. Four bytes reach 268435455 at most.
    struct { juce::uint32 length; const char* hex; } lengths[] = { { 0, "00" }, { 127, "7f" }, { 128, "8001" },
                                                                   { 205, "cd01" }, { 16384, "808001" },
                                                                   { 268435455, "ffffff7f" } };
    for (auto& c : lengths)
    {
        juce::MemoryBlock b;
        ASSERT_TRUE (mqtt::appendRemainingLength (b, c.length));
        EXPECT_EQ (hexOf (b), c.hex) << c.length;
    }

    juce::MemoryBlock none;
    // One more than four bytes can hold: refused, with nothing appended to the block.
    EXPECT_FALSE (mqtt::appendRemainingLength (none, 268435456));
    EXPECT_TRUE (none.isEmpty());
}

TEST (MqttPackets, OversizedFieldsAreRefusedNotCut)
{
    // Strings in MQTT carry a 16-bit length, so 65535 bytes still fit and 65536 do not. Refusal
    // shows as an empty block.
    const auto longText = juce::String::repeatedString ("x", 65536);
    EXPECT_TRUE (mqtt::buildPublish (longText, "p").isEmpty());
    EXPECT_FALSE (mqtt::buildPublish (longText.dropLastCharacters (1), "p").isEmpty());
    EXPECT_TRUE (mqtt::buildConnect (longText, {}, {}).isEmpty());
    EXPECT_TRUE (mqtt::buildConnect ("c", "u", longText).isEmpty());
}

TEST (MqttPackets, ReaderTakesConnAckAndPublish)
{
    auto read = [] (std::initializer_list<int> b) { auto d = bytesOf (b); return mqtt::readPacket (d.getData(), d.getSize()); };
    using Kind = mqtt::ReceivedPacket::Kind;

    auto ack = read ({ 0x20, 0x02, 0x00, 0x05 });
    EXPECT_EQ (ack.kind, Kind::connAck);
    EXPECT_EQ (ack.connAckReturnCode, 5);
    // The return code is missing.
    EXPECT_EQ (read ({ 0x20, 0x02, 0x00 }).kind, Kind::malformed);
    // A packet of a type the reader does not take apart is reported as other, not as malformed.
    EXPECT_EQ (read ({ 0xd0, 0x00 }).kind, Kind::other);

    // The lowest bit of the first byte is the retain flag: 0x31 is a publish with retain and QoS
    // 0.
    auto pub = read ({ 0x31, 0x07, 0x00, 0x03, 'a', '/', 'b', 'o', 'n' });
    ASSERT_EQ (pub.kind, Kind::publish);
    EXPECT_EQ (pub.topic, "a/b");
    EXPECT_EQ (pub.payload, "on");
    EXPECT_TRUE (pub.retain);
    EXPECT_EQ (pub.qos, 0);

    // QoS sits in bits 1 and 2 of the first byte, so 0x32 means QoS 1. Such a publish has a
    // two-byte packet id after the topic, here 00 07, which must not end up in the payload.
    auto qos1 = read ({ 0x32, 0x08, 0x00, 0x01, 't', 0x00, 0x07, 'x', 'y' });
    ASSERT_EQ (qos1.kind, Kind::publish);
    EXPECT_EQ (qos1.qos, 1);
    EXPECT_EQ (qos1.payload, "xy");

    EXPECT_EQ (read ({ 0x30, 0x80, 0x80, 0x80, 0x80, 0x01 }).kind, Kind::malformed);   // 5 length bytes
    EXPECT_EQ (read ({ 0x30, 0x05, 0x00, 0x09, 'a' }).kind, Kind::malformed);          // topic past the end
    EXPECT_EQ (read ({ 0x32, 0x03, 0x00, 0x01, 't', 0x00 }).kind, Kind::malformed);    // half a packet id
    EXPECT_EQ (read ({ 0x30, 0x04, 0x00, 0x01, 't', 0xff }).kind, Kind::malformed);    // payload not UTF-8
}

TEST (MidiEncoding, ByteTable)
{
    // Channels count from 1, while the low four bits of the status byte count from 0: type 1 on
    // channel 2 starts with 0x81. Only the type 4 cases give a bend other than 0.
    struct Case { int type, channel, d1, d2, bend; std::vector<int> bytes; };
    // Out-of-range data is treated by kind: a velocity is clamped (200 gives 127), while a
    // controller value or program number keeps its low 7 bits (200 gives 72, 130 gives 2). A bend
    // is clamped to -8192..8191 and shifted up by 8192, then sent low 7 bits first, so 0 gives 00
    // 40. Types 3 and 6 have one data byte. The unknown type 9 gives a fixed note message,
    // whatever its channel and data.
    const Case cases[] = {
        { 0, 1, 60, 100, 0, { 0x90, 60, 100 } },
        { 0, 0, 60, 100, 0, { 0x90, 60, 100 } },      // channel 0 goes to channel 1
        { 0, 17, 60, 100, 0, { 0x9f, 60, 100 } },     // above 16 goes to 16
        { 0, 1, 60, 200, 0, { 0x90, 60, 127 } },      // velocity clamped
        { 0, 1, 60, 300, 0, { 0x90, 60, 127 } },
        { 1, 2, 61, -4, 0, { 0x81, 61, 0 } },
        { 2, 1, 7, 200, 0, { 0xb0, 7, 200 & 0x7f } },
        { 3, 3, 130, 0, 0, { 0xc2, 2 } },
        { 4, 1, 0, 0, -8192, { 0xe0, 0x00, 0x00 } },
        { 4, 1, 0, 0, 0, { 0xe0, 0x00, 0x40 } },
        { 4, 1, 0, 0, 8191, { 0xe0, 0x7f, 0x7f } },
        { 4, 1, 0, 0, 999999, { 0xe0, 0x7f, 0x7f } },
        { 5, 1, 60, 70, 0, { 0xa0, 60, 70 } },
        { 6, 16, 90, 0, 0, { 0xdf, 90 } },
        { 9, 5, 1, 1, 0, { 0x90, 0x3c, 0x64 } },
        { 0, INT_MIN, INT_MAX, INT_MIN, 0, { 0x90, 0x7f, 0 } },
    };

    for (auto& c : cases)
    {
        auto bytes = midi::encodeMessage (c.type, c.channel, c.d1, c.d2, c.bend);
        EXPECT_EQ (std::vector<int> (bytes.begin(), bytes.end()), c.bytes) << "type " << c.type << " ch " << c.channel;
    }

    // Here the two data bytes of a bend are given directly and pass through unchanged, without the
    // shift that encodeMessage applies to its bend value.
    auto bend = midi::encodeSceneMessage (4, 1, 0x11, 0x22);
    EXPECT_EQ (std::vector<int> (bend.begin(), bend.end()), (std::vector<int> { 0xe0, 0x11, 0x22 }));
}

TEST (ValueText, IntFloatAndBoolReadings)
{
    // The number at the start counts and the text after it is ignored; text without a number reads
    // as 0.
    EXPECT_EQ (valuetext::toInt ("12abc"), 12);
    EXPECT_EQ (valuetext::toInt (""), 0);
    EXPECT_EQ (valuetext::toInt ("  -5"), -5);
    // Too large a number stops at the limit of int instead of wrapping round.
    EXPECT_EQ (valuetext::toInt ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (valuetext::toInt ("-99999999999999999999"), std::numeric_limits<int>::min());

    EXPECT_FLOAT_EQ (valuetext::toFloat ("0.5"), 0.5f);
    EXPECT_FLOAT_EQ (valuetext::toFloat ("abc"), 0.0f);
    // Text never yields a non-finite float: "nan" reads as 0, and 1e300 stops at the largest float
    // rather than becoming infinity.
    EXPECT_FLOAT_EQ (valuetext::toFloat ("nan"), 0.0f);
    EXPECT_FLOAT_EQ (valuetext::toFloat ("1e300"), std::numeric_limits<float>::max());

    // Spaces around the word and its case do not matter, a number other than 0 is true, and an
    // unknown word is false.
    struct { const char* text; bool value; } bools[] = { { " YES ", true }, { "2", true }, { "abc", false },
                                                         { "Off", false }, { "on", true }, { "0", false }, { "maybe", false } };
    for (auto& b : bools)
        EXPECT_EQ (valuetext::toBool (b.text), b.value) << b.text;
}

TEST (Validation, OscAddressRulesInOrder)
{
    // The first offending character from the left decides the message: "/a b#" is reported for its
    // space and "/a#b c" for its '#', though each holds both. Non-ASCII letters are refused here,
    // although the packet parser accepts them in a received address.
    struct { juce::String address, message; } cases[] = {
        { "", "OSC address cannot be empty" },
        { "play", "OSC address must start with '/'" },
        { "/a b#", "OSC address cannot contain spaces" },
        { "/a#b c", "OSC address cannot contain '#'" },
        { juce::String::fromUTF8 ("/caf\xc3\xa9"), "OSC address contains invalid characters" },
        { "/a\tb", "OSC address contains invalid characters" },
        { "/a/{b}", "OSC address cannot contain '{'" },
        { "/a*", "OSC address cannot contain '*'" },
        { "/", "" }, { "//x/", "" }, { "/zentrel/play/0/1/2", "" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (OSCValidation::validateOSCAddress (c.address), c.message) << c.address;
        // The yes-or-no check must agree with the text: valid exactly when the message is empty.
        EXPECT_EQ (OSCValidation::isValidOSCAddress (c.address), c.message.isEmpty()) << c.address;
    }
}

TEST (Validation, MqttTopicRulesInOrder)
{
    // Unlike OSC addresses, topics may hold spaces and non-ASCII letters, and need no leading
    // slash. A topic with both '#' and a control character after it is reported for the '#'.
    struct { juce::String topic, message; } cases[] = {
        { "", "MQTT topic cannot be empty" },
        { "$SYS/x", "MQTT topic cannot start with '$' (reserved for system topics)" },
        { "a/#", "MQTT topic cannot contain '#' (wildcard not allowed for publishing)" },
        { "a/+/b", "MQTT topic cannot contain '+' (wildcard not allowed for publishing)" },
        { "a\t", "MQTT topic contains invalid control characters" },
        { "x#\x01", "MQTT topic cannot contain '#' (wildcard not allowed for publishing)" },
        { "/", "" }, { "studio lights/on", "" }, { juce::String::fromUTF8 ("k\xc3\xb6k"), "" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (MQTTValidation::validateMQTTTopic (c.topic), c.message) << c.topic;
        EXPECT_EQ (MQTTValidation::isValidMQTTTopic (c.topic), c.message.isEmpty()) << c.topic;
    }

    // The same limit that makes buildPublish refuse a topic: 65536 bytes do not fit its 16-bit
    // length.
    EXPECT_FALSE (MQTTValidation::isValidMQTTTopic (juce::String::repeatedString ("t", 65536)));
}

TEST (Validation, StyleColoursEditorAndLogs)
{
    // The flag is shared state, so it is set here rather than relying on what another test left;
    // the theme colours are compared below.
    lightThemeFlag = 0;
    juce::TextEditor editor;
    zentrel::test::LogCapture log;
    // Two distinct made-up colours, so that finding them in the editor shows that the arguments
    // were used.
    const juce::Colour outline (0xff123456), background (0xff654321);

    editor.setText ("/ok", false);
    OSCValidation::applyValidationStyle (editor, outline, background, log.sink());
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), outline);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), Theme::accent());
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), background);
    EXPECT_TRUE (log.contains ("[OSCValidation] applyValidationStyle: text='/ok', isValid=true"));
    EXPECT_TRUE (log.contains ("[OSCValidation]   -> Setting VALID colors"));

    editor.setText ("a/#", false);
    // The style must also work without a log function.
    MQTTValidation::applyValidationStyle (editor, outline, juce::Colours::transparentBlack, nullptr);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    // For invalid text the passed outline and background give way to fixed warning colours, and
    // the tooltip carries the validator's message.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x40ff3333));
    EXPECT_EQ (editor.getTooltip(), "MQTT topic cannot contain '#' (wildcard not allowed for publishing)");

    // The same editor turns from invalid to valid, so the warning colours must be replaced again.
    // The transparent background passed in is not used as it is: the theme's secondary background
    // takes its place, whereas the opaque one in the first case was kept.
    editor.setText ("a/b", false);
    MQTTValidation::applyValidationStyle (editor, outline, juce::Colours::transparentBlack, log.sink());
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), Theme::secondaryBackground());
    EXPECT_TRUE (log.contains ("[MQTTValidation]   -> Setting VALID colors"));
}
