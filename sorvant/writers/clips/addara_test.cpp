// The Melodyne writer: the archive's container and frames, the persistent-id renaming, the
// taught records, and the session step on a session given the forms a Pro Tools save has for
// Melodyne (an empty 0x4820, plain clip runs, a track's render reference).
#include "sorvant/writers/clips/addara.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/ara_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addara_template.hpp"
#include "sorvant/writers/clips/addclip2.hpp"

namespace {

namespace fs = std::filesystem;
namespace TPL = addara_template;
using addara::Obj;
using addclip_testing::refusal;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

using namespace ara_testing;

// The usual archive: source "Vox.wav" and its modification "{take}".
Bytes vox_archive() { return one_edit_archive("Vox.wav", "{take}"); }

// Reads the text of a string object straight from its frame. The text starts after twelve leading
// bytes and two u32 counts (12 + 4 + 4 = 20) and stops before the closing NUL, hence the 21 taken
// off the size. A frame of 22 bytes gives one character. When two frames share a number the first
// one wins, and a number that no frame has gives nullopt, which compares unequal to any text.
std::optional<Bytes> text_at(const addara::Archive& a, std::uint32_t number) {
    for (const Obj& o : a.objs)
        if (o.number == number) return o.var.substr(20, o.var.size() - 21);
    return std::nullopt;
}

// ---- the container and the frames --------------------------------------------------------------

TEST(AraArchive, TheContainerOpensWhatItWraps) {
    // The empty archive pins the header byte by byte: seven letters, a 0, the u32s 6 and 1, and
    // the stream length 8, twenty bytes in all. The zlib stream follows: 78da marks the strongest
    // level, 0300 is an empty final block and 00000001 is the Adler-32 of no data.
    EXPECT_EQ(common::hex(addara::arc_wrap("")), "474e424b5641690006000000010000000800000078da030000000001");
    const Bytes u = vox_archive();
    Bytes blob = addara::arc_wrap(u);
    EXPECT_EQ(addara::arc_open(blob), u);
    // Bytes 7 to 15 are not read, nor bytes after the stream.
    blob.replace(7, 9, Bytes(9, '\x77'));
    EXPECT_EQ(addara::arc_open(blob + "trailing"), u);

    // Seven letters and twelve zeros make 19 bytes, one short of the header, so a container that
    // is merely too short gets the same sentence as one with wrong letters.
    EXPECT_EQ(refusal([] { addara::arc_open(Bytes("GNBKVAi", 7) + Bytes(12, '\0')); }), "REAPER's ARA archive does not begin GNBKVAi");
    EXPECT_EQ(refusal([&] { addara::arc_open("GNBKVAx" + blob.substr(7)); }), "REAPER's ARA archive does not begin GNBKVAi");
    // Twenty bytes pass the check, and nothing inflates; a stream cut short does not inflate either.
    EXPECT_THROW(addara::arc_open(Bytes("GNBKVAi", 7) + Bytes(13, '\0')), common::Fault);
    // The last four bytes of a zlib stream are its checksum, so cutting three leaves the
    // compressed data whole. The open must still fail, which shows that a stream without its full
    // ending is not accepted.
    EXPECT_THROW(addara::arc_open(blob.substr(0, blob.size() - 3)), common::Fault);
}

TEST(AraArchive, FramesParseAndBuildAgainByteForByte) {
    // Sixteen zero bytes are an archive with no classes and no objects. All of them belong to the
    // head, so building it again needs nothing but the head.
    const Bytes empty(16, '\0');
    const addara::Archive e = addara::arc_parse(empty);
    EXPECT_TRUE(e.classes.empty());
    EXPECT_TRUE(e.objs.empty());
    EXPECT_EQ(e.head, empty);

    // Two frames carry the number 4 and one has both parts empty, so parsing may neither merge nor
    // reorder frames by number, nor drop an empty one. The byte e9 in the class name checks that
    // names are kept byte for byte and not read as UTF-8.
    const Bytes u = archive({string_obj(4, "a"), {1, SRC, "", ""}, string_obj(4, "b")}, {"GNString", "Cl\xe9s"});
    const addara::Archive a = addara::arc_parse(u);
    EXPECT_EQ(a.classes, (std::vector<std::string>{"GNString", "Cl\xe9s"}));
    ASSERT_EQ(a.objs.size(), 3u);
    EXPECT_EQ(a.objs[1], (Obj{1, SRC, "", ""}));
    EXPECT_EQ(a.objs[2].number, 4u);
    EXPECT_EQ(addara::arc_build(a), u);
    // The head is an untouched prefix of the input. That is why the archive can be rebuilt without
    // understanding every field before the first frame.
    EXPECT_EQ(u.substr(0, a.head.size()), a.head);
}

TEST(AraArchive, DamagedArchivesAreRefusedOrFail) {
    const Bytes u = vox_archive();
    const std::string unparsed = "REAPER's ARA archive does not parse to its end";
    // Sixteen zeros are a whole empty archive; the seventeenth byte belongs to no frame, and
    // left-over bytes are refused.
    EXPECT_EQ(refusal([] { addara::arc_parse(Bytes(17, '\0')); }), unparsed);
    // The last frame's parts claim more than remains.
    EXPECT_EQ(refusal([&] { addara::arc_parse(u.substr(0, u.size() - 1)); }), unparsed);
    // A frame whose size is less than 4 + its fixed length.
    const Bytes head = archive({});
    // An archive without objects ends in two empty u32 tables, so eight bytes are cut and each
    // table is given one entry of 0. The frame then claims a size of 3 with a fixed length of 9.
    // Since the size counts the four bytes of the length field too, the variable part would be 3 -
    // 4 - 9 bytes long, a negative length that must be caught before it is used.
    const Bytes bad = head.substr(0, head.size() - 8) + le32(1) + le32(0) + le32(1) + le32(0) + le32(3) + le32(9) + "abcdefghi";
    EXPECT_EQ(refusal([&] { addara::arc_parse(bad); }), unparsed);
    // A count larger than what is there, an earlier frame that runs past, an order entry past the
    // object class table: faults, not refusals.
    EXPECT_THROW(addara::arc_parse(le32(5) + Bytes(12, '\0')), common::Fault);
    const Bytes two = archive({{0, STR, "", Bytes(3, 'x')}, {1, STR, "", "y"}});
    Bytes longer = two;
    longer.replace(two.size() - 9 - 4 - 4, 4, le32(200));  // the first frame's size
    EXPECT_THROW(addara::arc_parse(longer), common::Fault);
    Bytes past = archive({{0, STR, "", ""}});
    // A frame with two empty parts is eight bytes, its size and its fixed length, so the four
    // bytes before it are the single order entry. The object class table has one entry, which puts
    // index 3 outside it.
    past.replace(past.size() - 8 - 4, 4, le32(3));  // the order entry
    EXPECT_THROW(addara::arc_parse(past), common::Fault);
}

// ---- renaming ----------------------------------------------------------------------------------

TEST(AraRename, EachRecordsOwnStringGetsItsNewId) {
    // REAPER names a pooled modification with its source's very text, in a second string.
    const Bytes u = archive({string_obj(0, "P"), string_obj(1, "P"), source_obj(2, 0), mod_obj(3, 1), string_obj(4, "other")});
    // The two maps share the key P but give different new ids, so the result depends on following
    // each record to the string it names. The source record points at object 0 and the
    // modification at object 1; matching by text could not tell them apart.
    const addara::Renamed r = addara::arc_rename_ids(u, {{"P", "S"}}, {{"P", "M"}, {"none", "X"}});
    const addara::Archive a = addara::arc_parse(r.archive);
    EXPECT_EQ(text_at(a, 0), "S");
    EXPECT_EQ(text_at(a, 1), "M");
    EXPECT_EQ(text_at(a, 4), "other");
    // Hits list the source map before the modification map, in the order of their keys. A key that
    // matched nothing stays in the list with a count of 0, so a caller can see which ids the
    // archive lacks.
    const addara::IdHits hits = {{{"src", "P"}, 1}, {{"mod", "P"}, 1}, {{"mod", "none"}, 0}};
    EXPECT_EQ(r.hits, hits);
    // The renamed string: its twelve leading bytes, the new count twice, the text and its NUL.
    EXPECT_EQ(a.objs[0].var, Bytes("headheadhead") + le32(2) + le32(2) + "S" + '\0');
    // By text both strings become the source's id.
    const auto [by_text, counts] = addara::arc_rename(u, {{"P", "S"}});
    const addara::Archive b = addara::arc_parse(by_text);
    EXPECT_EQ(text_at(b, 1), "S");
    EXPECT_EQ(counts, (std::vector<std::pair<Bytes, int>>{{"P", 2}}));
    // Empty maps give the archive back.
    EXPECT_EQ(addara::arc_rename_ids(u, {}, {}).archive, u);
}

TEST(AraRename, ARecordNamedOnceIsRenamedOnce) {
    // The modification names the source's string: the source pass renamed it first.
    const Bytes u = archive({string_obj(0, "P"), source_obj(1, 0), mod_obj(2, 0)});
    // Both records name object 0. After the source pass its text is S, so the modification pass no
    // longer finds P there and reports 0 hits. Running the passes in the other order would leave M
    // in the string.
    const addara::Renamed r = addara::arc_rename_ids(u, {{"P", "S"}}, {{"P", "M"}});
    EXPECT_EQ(text_at(addara::arc_parse(r.archive), 0), "S");
    EXPECT_EQ(r.hits[1].second, 0);
}

TEST(AraRename, RecordsNotOfTheFormReadAreRefused) {
    struct Case {
        std::vector<Obj> objs;
        std::string sentence;
    };
    // The smallest source record read is 62 bytes and the smallest modification record 9, so 61
    // and 8 each fall one short. In the fifth case the string's two counts disagree, 3 against 2,
    // and it no longer counts as a well-formed string.
    const Case cases[] = {
        {{string_obj(0, "P"), {1, SRC, Bytes(61, 's'), ""}}, "a MUAraAudioSource record of 61 bytes, not the form read"},
        {{string_obj(0, "P"), {1, MOD, Bytes(8, 'm'), ""}}, "a MUAraAudioModification record of 8 bytes, not the form read"},
        {{string_obj(0, "P"), source_obj(1, 9)}, "a MUAraAudioSource names no object (9)"},
        {{mod_obj(0, 1), source_obj(1, 2), string_obj(2, "P")}, "a MUAraAudioModification's id is not a string"},
        {{{0, STR, "", Bytes(12, 'h') + le32(3) + le32(2) + "ab" + '\0'}, source_obj(1, 0)}, "a MUAraAudioSource's id is not a string"},
        {{{0, 7, "", ""}}, "REAPER's ARA archive gives an object the class 7 of 3"},
    };
    // Both maps are empty here and the refusals still come, so the form of the records is checked
    // even when there is nothing to rename.
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { addara::arc_rename_ids(archive(c.objs), {}, {}); }), c.sentence);
    // Exactly 62 and 9 bytes are read.
    const Bytes ok = archive({string_obj(0, ""), {1, SRC, Bytes(54, 's') + le64(0), ""}, {2, MOD, "m" + le64(0), ""}});
    EXPECT_EQ(addara::arc_rename_ids(ok, {{"", "E"}}, {}).hits[0].second, 1);
}

// ---- the taught records ------------------------------------------------------------------------

Bytes bytes_of(const templatelib::TemplateItem& item) { return templatelib::emit(*addara::template_(item)); }

TEST(AraTemplates, EveryItemDecodesToTheRecordTaught) {
    struct Case {
        std::span<const templatelib::TemplateItem> list;
        std::size_t items;
        int ctype;
        std::size_t size;
    };
    const Case cases[] = {{TPL::CHAIN, 1, 0x480c, 340},     {TPL::CLIPDESC, 1, 0x4807, 33},   {TPL::TRACKDESC, 1, 0x4807, 33},
                          {TPL::TYPES, 2, 0x1017, 82},      {TPL::STEREODESC, 1, 0x4807, 33}, {TPL::STEREOTYPES, 1, 0x1017, 82}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.list.size(), c.items);
        for (const auto& item : c.list) {
            const Bytes b = bytes_of(item);
            EXPECT_EQ(b.size(), c.size);
            // A block starts with 5a, two bytes and a u32 length, which puts its type at offset 7
            // and its content at offset 9.
            EXPECT_EQ(common::le16(b, 7), c.ctype);
        }
    }
    // The length field 1a is 26 and counts from the type at offset 7, so 7 + 26 gives the 33 bytes
    // expected above. The content ends in a u32 of 8 and the eight letters of Melodyne, the form
    // that pstr writes.
    EXPECT_EQ(common::hex(bytes_of(TPL::CLIPDESC[0])), "5a02001a0000000748656c6563474c504d54526f4d080000004d656c6f64796e65");
    EXPECT_EQ(bytes_of(TPL::CLIPDESC[0]), bytes_of(TPL::TRACKDESC[0]));
    const Bytes mono = bytes_of(TPL::CLIPDESC[0]), stereo = bytes_of(TPL::STEREODESC[0]);
    EXPECT_EQ(stereo.substr(19, 2), "tS");
    // With bytes 19 and 20 left out the two descriptors must be equal, so the mono and stereo
    // forms differ in those two bytes and nowhere else.
    EXPECT_EQ(mono.substr(0, 19) + mono.substr(21), stereo.substr(0, 19) + stereo.substr(21));
    EXPECT_EQ(bytes_of(TPL::TYPES[1]).substr(30, 8), Bytes("T217\x0a\x0e\x0a\x0e", 8));
    EXPECT_EQ(bytes_of(TPL::STEREOTYPES[0]).substr(74), le32(2) + le32(2));
    // The chain record's source id is the UUID its as_ name carries.
    const Bytes chain = bytes_of(TPL::CHAIN[0]);
    // The 16 id bytes at 92 are followed by a u32 length, so the name starts at 92 + 16 + 4 = 112.
    // The id's first four bytes, dd7eade0, reappear there as text; the step has to replace both
    // forms together or the record would contradict itself.
    EXPECT_EQ(common::hex(chain.substr(92, 16)), "dd7eade07ab867469c1bffb176374b90");
    EXPECT_EQ(chain.substr(112, 11), "as_dd7eade0");
}

TEST(AraTemplates, EachCallIsAFreshBlockAndDamageIsRefused) {
    auto a = addara::template_(TPL::CLIPDESC[0]);
    auto b = addara::template_(TPL::CLIPDESC[0]);
    // The step edits the blocks it gets from a template, so a shared block would carry one clip's
    // changes into the next. Changing a must leave both b and any later decode as they were.
    a->parts[0].raw()->edit()[0] = 'X';
    EXPECT_EQ(templatelib::emit(*b), bytes_of(TPL::CLIPDESC[0]));

    templatelib::TemplateItem size = TPL::CHAIN[0];
    // One less than the true 340 while the text and digest stay right, so it is the byte count
    // that triggers this refusal.
    size.size = 339;
    EXPECT_EQ(refusal([&] { addara::template_(size); }), "the Melodyne template's 0x480c is damaged");
    templatelib::TemplateItem digest = TPL::TYPES[0];
    const std::string zeros(64, '0');
    digest.digest = zeros;
    EXPECT_EQ(refusal([&] { addara::template_(digest); }), "the Melodyne template's 0x1017 is damaged");
    // The base64 text split in two gives the same block.
    const std::string whole(TPL::TYPES[1].b64[0]);
    // Ten characters are two and a half base64 groups of four, so the pieces have to be joined
    // before decoding; decoded one by one they would break inside a group. The halves are views
    // into whole, which therefore has to outlive them.
    const std::string_view halves[] = {std::string_view(whole).substr(0, 10), std::string_view(whole).substr(10)};
    templatelib::TemplateItem split = TPL::TYPES[1];
    split.b64 = halves;
    EXPECT_EQ(bytes_of(split), bytes_of(TPL::TYPES[1]));

    EXPECT_EQ(addara::pstr(""), Bytes(4, '\0'));
    EXPECT_EQ(addara::pstr("Melodyne"), le32(8) + "Melodyne");
}

TEST(AraRecords, UuidsAreVersionFourAndHoldNoBlockMarker) {
    // The first 16 bytes drawn hold 0x5a: they are drawn again.
    auto draws = std::make_shared<int>(0);
    // The counter sits behind a shared pointer because a std::function copies its callable, and
    // each copy must go on counting the same draws. The first draw is all 5a and later ones are
    // all ff.
    const addara::RandomBytes source = [draws](std::size_t n) { return Bytes(n, ++*draws == 1 ? '\x5a' : '\xff'); };
    // From sixteen ff bytes the version turns byte 6 into 4f and the variant turns byte 8 into bf;
    // the other bytes pass through as drawn. Two draws in total show that an id costs one call to
    // the source unless it is rejected.
    EXPECT_EQ(addara::uuid4(source), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(*draws, 2);
    EXPECT_EQ(common::hex(addara::uuid_bytes("ffffffff-ffff-4fff-bfff-ffffffffffff")), "ffffffffffff4fffbfffffffffffffff");
}

TEST(AraRecords, ChannelClipsNameOneOrTwoRecords) {
    addara::Item it{"Vox", "take", "{t}", "s.wav"};
    EXPECT_EQ(addara::channel_clips(it), (std::vector<std::pair<std::string, std::string>>{{"", "take"}}));
    it.channels = 2;
    EXPECT_EQ(addara::channel_clips(it), (std::vector<std::pair<std::string, std::string>>{{"L", "take.L"}, {"R", "take.R"}}));
}

// ---- the session step --------------------------------------------------------------------------

const addara::Item VOX{"Vox", "take 1", "{take}", "Vox.wav"};

TEST(AddAra, AMonoItemWritesItsArchiveAndRecords) {
    sorvant_testing::TempDir dir;
    const Bytes in = melodyne_session(dir, {{"Vox", {"take 1"}}});
    const std::string out = dir / "S";
    const Bytes blob = addara::arc_wrap(vox_archive());
    const addara::Result r = addara::add_ara(in, blob, {VOX}, out, seeded("one"));

    // Three identical files, named by the ids the archive now carries.
    const auto files = files_in(fs::path(out) / "ARA Data" / "Melodyne");
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
        EXPECT_EQ(bytes, files.begin()->second);
    }
    EXPECT_EQ(names[0].substr(0, 3), "am_");
    // 76 characters are the three of the prefix and 73 more, room for two UUIDs of 36 and a
    // separator. The ds_ name below has 39, the prefix and a single UUID.
    EXPECT_EQ(names[0].size(), 76u);
    EXPECT_EQ(names[1].substr(0, 3), "as_");
    EXPECT_EQ(names[2].substr(0, 3), "ds_");
    EXPECT_EQ(names[2].size(), 39u);
    // The new ids are random, so the test takes them from the file names and then demands the same
    // ids inside the archive, the chain record and the clip record. A mismatch in any of them
    // would break the tie between session and file.
    const std::string sid = names[1].substr(3, 36), mid = names[0].substr(3, 36);
    const addara::Archive arc = addara::arc_parse(addara::arc_open(files.begin()->second));
    EXPECT_EQ(text_at(arc, 0), sid);
    EXPECT_EQ(text_at(arc, 1), mid);
    for (const std::string& id : {sid, mid}) {
        // In canonical text the version digit is character 14, after 8 digits, a hyphen, 4 digits
        // and another hyphen.
        EXPECT_EQ(id[14], '4');
        EXPECT_EQ(common::unhex(common::replace_all(id, "-", "")).find('\x5a'), Bytes::npos);
    }

    ASSERT_EQ(r.log.size(), 5u);
    EXPECT_EQ(r.log[0], common::cfmt("ARA Data\\Melodyne: REAPER's archive (%zu bytes; 2 persistent id(s) renamed) under 3 name(s)",
                                     files.begin()->second.size()));
    EXPECT_EQ(r.log[1], "0x4820: 1 source(s), 1 modification(s), the ds_ file");
    EXPECT_EQ(r.log[2].substr(0, 38), "plug-in types: Melodyne's 2 appended (");
    EXPECT_EQ(r.log[3], "clip 'take 1': Melodyne's modification " + mid);
    EXPECT_EQ(r.log[4], "track 'Vox': Melodyne on the track (its ARA setting)");

    // A session is stored scrambled, so records and offsets can be examined in the unscrambled
    // bytes alone.
    const Bytes plain = ptxtree::unscramble(r.bytes);
    Tree t(plain);
    t.coverage();
    const std::vector<Block*> chains = all_of(t, 0x480c);
    ASSERT_EQ(chains.size(), 1u);
    const Bytes chain = templatelib::emit(*chains[0]);
    EXPECT_EQ(chain.size(), 340u);
    // Within the chain record the source's block starts at 83 and the modification's at 192. Each
    // has 9 bytes of block header, then the 16 id bytes, then a u32 length, then the file name,
    // which is why the name is 20 bytes past the id.
    EXPECT_EQ(chain.substr(83 + 9, 16), addara::uuid_bytes(sid));
    EXPECT_EQ(chain.substr(83 + 9 + 20, 76), names[1]);
    EXPECT_EQ(chain.substr(192 + 9, 16), addara::uuid_bytes(mid));
    // The ds_ name closes the record: 301 + 39 = 340, so the replaced names have the lengths of
    // the taught ones and no block size has to change.
    EXPECT_EQ(chain.substr(301), names[2]);
    Block* ara = all_of(t, 0x4820).at(0);
    // The empty list is a 9-byte header and 24 bytes of content; with the chain record's 340 under
    // it that makes 373. The u32 at offset 20, the last of the 24 bytes, counts the chain records
    // and has to go from 0 to 1 with it.
    EXPECT_EQ(templatelib::emit(*ara).size(), 373u);
    EXPECT_EQ(common::le32(ara->parts[0].raw()->data, 20), 1u);
    Block* types = all_of(t, 0x1018).at(0);
    // The list of types starts with its own count, so appending a type without raising that number
    // would leave the two disagreeing.
    EXPECT_EQ(common::le32(types->parts[0].raw()->data, 0), types->blocks().size());
    EXPECT_EQ(templatelib::emit(*types->blocks().back()), bytes_of(TPL::TYPES[1]));

    Block* rec = all_of(t, 0x2629).at(0);
    const auto& mark = rec->parts[rec->parts.size() - 2].raw()->data;
    // The first byte of a plain run grows into 18: a 1, the modification's 16 id bytes and another
    // 1. The rest of the run stays as it was, and the descriptor block follows it.
    EXPECT_EQ(mark, "\x01" + addara::uuid_bytes(mid) + "\x01" + plain_run(1).substr(1));
    EXPECT_EQ(templatelib::emit(*rec->parts.back().block()), bytes_of(TPL::CLIPDESC[0]));
    Block* setting = all_of(t, 0x200b).at(0);
    EXPECT_EQ(setting->parts[setting->parts.size() - 2].raw()->data.back(), '\x01');
    EXPECT_EQ(templatelib::emit(*setting->parts.back().block()), bytes_of(TPL::TRACKDESC[0]));
    EXPECT_EQ(all_of(t, 0x2104).at(0)->parts[0].raw()->data, Bytes(28, '\0'));

    EXPECT_EQ(addara::read(r.bytes), (std::vector<std::pair<std::string, std::string>>{{"take 1", common::hex(addara::uuid_bytes(mid))}}));
    EXPECT_NO_THROW(addara::read_back(r.bytes, {VOX}));
    EXPECT_TRUE(addara::read(in).empty());
    // Each id a fixed source gives is given again; the system's differ from run to run.
    EXPECT_EQ(addara::add_ara(in, blob, {VOX}, dir / "T", seeded("one")).bytes, r.bytes);
    // No source is passed here, so the ids come from the system's randomness and the written bytes
    // differ.
    EXPECT_NE(addara::add_ara(in, blob, {VOX}, dir / "U").bytes, r.bytes);
    // The session's 0x4820 is no longer empty.
    EXPECT_EQ(refusal([&] { addara::add_ara(r.bytes, blob, {VOX}, dir / "V"); }),
              "the session's 0x4820 is not the empty one (24 bytes, count 0)");
}

TEST(AddAra, AStereoItemMarksBothChannelRecords) {
    sorvant_testing::TempDir dir;
    const Bytes in = melodyne_session(dir, {{"Pad", {"wide.L"}}, {"Pad 2", {"wide.R"}}, {"Vox", {"take 1"}}});
    addara::Item wide{"Pad", "wide", "{w}", "Pad.wav", 2};
    const Bytes blob = addara::arc_wrap(archive({string_obj(0, "Vox.wav"), string_obj(1, "{take}"), source_obj(2, 0), mod_obj(3, 1),
                                                 string_obj(4, "Pad.wav"), string_obj(5, "{w}"), source_obj(6, 4), mod_obj(7, 5)}));
    const addara::Result r = addara::add_ara(in, blob, {wide, VOX}, dir / "S", seeded("two"));
    EXPECT_EQ(r.log[1], "0x4820: 2 source(s), 2 modification(s), the ds_ file");
    const std::string stereo_line = "plug-in types: Melodyne's stereo one appended (";
    EXPECT_EQ(r.log[3].substr(0, stereo_line.size()), stereo_line);
    const Bytes plain = ptxtree::unscramble(r.bytes);
    Tree t(plain);
    const std::vector<Block*> recs = all_of(t, 0x2629);
    ASSERT_EQ(recs.size(), 3u);
    const Bytes l(recs[0]->parts[recs[0]->parts.size() - 2].raw()->data), rr(recs[1]->parts[recs[1]->parts.size() - 2].raw()->data);
    // 121 is the 18 marking bytes and the 103 that remain of a 104-byte plain run, the same form a
    // mono clip gets.
    EXPECT_EQ(l.size(), 121u);
    ASSERT_EQ(rr.size(), 28u);
    // Both channels carry the same modification id, since a stereo item is one edit. The right
    // record is shorter: 18 marking bytes, two zeros and the last 8 bytes of its plain run, 28
    // together.
    EXPECT_EQ(rr.substr(1, 16), l.substr(1, 16));
    EXPECT_EQ(rr.substr(18, 2), Bytes(2, '\0'));
    EXPECT_EQ(rr.substr(20), plain_run(2).substr(96));
    for (int k : {0, 1}) EXPECT_EQ(templatelib::emit(*recs[k]->parts.back().block()), bytes_of(TPL::STEREODESC[0]));
    EXPECT_EQ(templatelib::emit(*recs[2]->parts.back().block()), bytes_of(TPL::CLIPDESC[0]));
    // Each track gets the descriptor of its own width, the tracks in the order of their names.
    const std::vector<Block*> settings = all_of(t, 0x200b);
    EXPECT_EQ(templatelib::emit(*settings[0]->parts.back().block()), bytes_of(TPL::STEREODESC[0]));
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_TRUE(settings[1]->parts.back().is_raw());  // "Pad 2" holds no item of its own
    EXPECT_EQ(templatelib::emit(*settings[2]->parts.back().block()), bytes_of(TPL::TRACKDESC[0]));
    EXPECT_EQ(r.log[r.log.size() - 2], "track 'Pad': Melodyne on the track (its ARA setting)");
    // The chain record keeps its mono descriptor.
    EXPECT_EQ(templatelib::emit(*all_of(t, 0x480c).at(0)->blocks().at(0)), bytes_of(TPL::CLIPDESC[0]));
    const auto back = addara::read(r.bytes);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].first, "wide.L");
    EXPECT_EQ(back[1].first, "wide.R");
    EXPECT_NO_THROW(addara::read_back(r.bytes, {wide, VOX}));
    // A record that carries Melodyne without an item to account for it is refused too, not just a
    // missing one. The sentence lists the clips that were expected, not the extra ones found.
    EXPECT_EQ(refusal([&] { addara::read_back(r.bytes, {VOX}); }),
              "the written session, read back, does not hold Melodyne on the clips ['take 1']");
}

TEST(AddAra, WhatTheStepWasNotTaughtIsRefused) {
    sorvant_testing::TempDir dir;
    const Bytes in = melodyne_session(dir, {{"Vox", {"take 1"}}});
    const Bytes blob = addara::arc_wrap(vox_archive());
    addara::Item other = VOX, pooled = VOX, lost = VOX, nowhere = VOX, stereo = VOX;
    other.take = "{other}";
    // Clip and take text both differ from the first item's, yet the pair is refused as one name:
    // the part before the colon does not make a separate modification.
    pooled.take = "POOL:{take}";
    pooled.clip = "take 2";
    // Source and take are both unknown to the archive, and one refusal names the two together.
    lost.source = "Lost.wav";
    lost.take = "{gone}";
    nowhere.track = "Bass";
    stereo.clip = "take 2";
    stereo.channels = 2;
    struct Case {
        std::vector<addara::Item> items;
        std::string sentence;
    };
    const Case cases[] = {
        {{}, "no Melodyne item"},
        {{VOX, other}, "clip 'take 1' carries two modifications"},
        {{VOX, pooled}, "two modifications of one name"},
        {{lost}, "REAPER's ARA archive does not name 'src Lost.wav', 'mod {gone}'"},
        {{nowhere}, "no track 'Bass'"},
        {{VOX, stereo}, "0 clip(s) named 'take 2.L'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(refusal([&] { addara::add_ara(in, blob, c.items, dir / "S"); }), c.sentence);
    }
    // Two tracks of the item's track's name.
    const Bytes other_vox = melodyne_session(dir, {{"Vox", {"take 1"}}, {"Vo2", {"take 2"}}});
    // The replacement has the same length, so no size or offset in the session shifts. It has to
    // be made on the unscrambled bytes, where the name can be found as text, and the result
    // scrambled again for add_ara.
    const Bytes twice = ptxtree::scramble(common::replace_all(ptxtree::unscramble(other_vox), "Vo2", "Vox"));
    EXPECT_EQ(refusal([&] { addara::add_ara(twice, blob, {VOX}, dir / "W"); }), "track 'Vox': 2 tracks of that name");
    // A record that carries Melodyne and whose name runs past its run.
    const Bytes written = addara::add_ara(in, blob, {VOX}, dir / "X").bytes;
    const Bytes plain = ptxtree::unscramble(written);
    Tree t(plain);
    // The run starts with the name's u32 length. Raising it to 5000 in place keeps the block's
    // size and makes the name alone run past the data, so read must refuse instead of returning a
    // cut name.
    blocks::kids(all_of(t, 0x2629).at(0), 0x2628).at(0)->parts[0].raw()->edit().replace(0, 4, le32(5000));
    EXPECT_EQ(refusal([&] { addara::read(t.to_file_bytes()); }), "the session: a clip record that carries Melodyne holds no whole name");
    // Two items of one clip and one take make one modification, and count for the track's width.
    addara::Item again = VOX;
    // The two items differ in the report text and nothing else; it plays no part in telling
    // modifications apart.
    again.where = "elsewhere";
    const addara::Result r = addara::add_ara(in, blob, {VOX, again}, dir / "T");
    EXPECT_EQ(r.log[1], "0x4820: 1 source(s), 1 modification(s), the ds_ file");
    EXPECT_EQ(addara::read(r.bytes).size(), 1u);
}

// harlune, run as a program, ties the clip to its Melodyne records, finds every file they name
// in "ARA Data/Melodyne" and carries the whole archive they hold into its project.
TEST(AddAra, HarluneFindsTheClipsMelodyneAndItsFiles) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    const Bytes in = melodyne_session(dir, {{"Vox", {"take 1"}}});
    const std::string out = dir / "S";
    const addara::Result r = addara::add_ara(in, addara::arc_wrap(vox_archive()), {VOX}, out, seeded("harlune"));
    // The session goes into the same folder that add_ara was given, because the program looks for
    // the Melodyne files beside the session it opens.
    common::write_file(out + "/S.zud", r.bytes);
    const auto [rc, text] = child_testing::output({harlune, out + "/S.zud", "-o", dir / "S.rpp"});
    ASSERT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("1 clip(s) carry their Melodyne (ARA) edits into REAPER"), std::string::npos) << text;
    // Files that cannot be found or read are reported in the program's output, so the test checks
    // that neither message appears as well as that the clip was counted.
    EXPECT_EQ(text.find("not found beside the session"), std::string::npos) << text;
    EXPECT_EQ(text.find("not a Melodyne archive this converter reads"), std::string::npos) << text;
}

}  // namespace
