// The tempo and meter maps: their two contents, both copies written and read.
#include "sorvant/writers/timeline/settempo.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace settempo {

using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

// The length is given because the text ends in a zero byte, where a plain C string would stop one
// byte short.
const Bytes METER_HEAD("Meter\x02\x00", 7);
constexpr std::uint64_t U32_MAX = 0xffffffffULL;

// Appends V as eight bytes, lowest first.
void put64(Bytes& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
// Writes V over eight bytes already there, lowest first. The caller must see that O + 8 lies
// within B.
void set64(Bytes& b, std::size_t o, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) b[o + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}
// The bit pattern of D, taken by memcpy because reading a double through an integer pointer is
// undefined. 90.0 gives 0x4056800000000000.
std::uint64_t bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

// For log lines: six significant digits, so tick 15360000 reads as 16, but a long or odd place is
// rounded.
std::string quarters(std::int64_t tick) { return cfmt("%.6g", static_cast<double>(tick) / static_cast<double>(TPQ)); }

}  // namespace

// Makes the new content from OLD's own bytes: the first entry serves as the pattern for each
// event, and the tail is carried over unchanged. Just the place, the tempo and two bytes of later
// entries are set here, so whatever else OLD's first entry holds reaches every new one.
Bytes build_tempo(BytesView old, const std::vector<Tempo>& pts) {
    // Called for its refusals alone. It turns down a content with no entry or with a size that
    // does not add up, so the offsets taken from the count below stay within OLD.
    parse_tempo(old);
    const std::uint32_t count = common::le32(old, 11);
    const Bytes first(old.substr(15, ENTRY));
    const BytesView tail = old.substr(15 + ENTRY * count);
    Bytes out = TEMPO_HEAD;
    // The length covers the count field and the entries but not the tail: three events give 4 + 3
    // * 61 = 187. The Meter block differs, its length running to the end of the block.
    common::put_le32(out, static_cast<std::uint32_t>(4 + ENTRY * pts.size()));
    common::put_le32(out, static_cast<std::uint32_t>(pts.size()));
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // A negative tick would fall before the origin, which is the stored place of tick 0.
        need(pts[k].tick >= 0 && static_cast<std::uint64_t>(pts[k].tick) <= ~std::uint64_t{0} - ORIGIN,
             cfmt("a tempo event at tick %lld does not fit its place", static_cast<long long>(pts[k].tick)));
        Bytes e = first;
        // Bytes 25 and 43 keep the pattern's values in the first entry and are zero in all later
        // ones.
        if (k > 0) e[25] = e[43] = 0;
        // Places are stored from the origin, 1000000000000, so tick 15360000 is written as
        // 1000015360000.
        set64(e, 34, static_cast<std::uint64_t>(ORIGIN + pts[k].tick));
        set64(e, 44, bits(pts[k].bpm));
        out += e;
    }
    out += tail;
    return out;
}

// Reads a content laid out as a 7-byte head, a length, a count, one 36-byte entry per event, then
// one 16-byte entry per event, and last the origin. Each constant field is checked, so that
// build_meter, which writes those constants itself, gives the same bytes back for whatever is
// accepted here.
std::vector<Meter> parse_meter(BytesView d) {
    need(d.substr(0, 7) == METER_HEAD, "a Meter block does not begin as taught");
    const std::uint32_t length = le32_at(d, 7), count = le32_at(d, 11);
    // Reckoned in 64 bits, since a large count would wrap in 32: 82595525 events would come out as
    // length 16. One event gives length 64 and 75 bytes in all. Once this holds, every offset used
    // below lies within D.
    need(length == 4 + 52 * std::uint64_t{count} + 8 && d.size() == 11 + std::uint64_t{length},
         cfmt("a Meter block of %zu bytes says length %u, count %u", d.size(), length, count));
    need(common::le64(d, d.size() - 8) == static_cast<std::uint64_t>(ORIGIN), "the Meter block does not end in the origin");
    std::vector<Meter> out;
    for (std::uint32_t k = 0; k < count; ++k) {
        const BytesView e = d.substr(15 + 36 * std::size_t{k}, 36);
        const std::uint64_t place = common::le64(e, 0);
        // The place must not lie below the origin, or the unsigned subtraction that makes the tick
        // would wrap to a huge number.
        need(place >= static_cast<std::uint64_t>(ORIGIN) && common::le16(e, 20) == 1 && common::le32(e, 24) == 0 &&
                 common::le32(e, 28) == 2 && common::le32(e, 32) == 3,
             cfmt("meter entry %u is not as taught (%s)", k, common::hex(e).c_str()));
        const std::uint32_t bar = common::le32(e, 8);
        // The second table begins after all the 36-byte entries, not after this event's own; its
        // entry K repeats the bar of entry K in the first.
        const BytesView s = d.substr(15 + 36 * std::size_t{count} + 16 * std::size_t{k}, 16);
        need(common::le32(s, 0) == bar && common::le32(s, 4) == 1 && common::le32(s, 8) == 0 && common::le32(s, 12) == 0,
             cfmt("the second entry of meter %u is not (bar, 1, 0, 0): %s", k, common::hex(s).c_str()));
        // The click is kept as stored and not worked out from the denominator, so that check can
        // rebuild a save with the click it really has.
        out.push_back({static_cast<std::int64_t>(place - static_cast<std::uint64_t>(ORIGIN)), bar, common::le32(e, 12),
                       common::le32(e, 16), common::le16(e, 22)});
    }
    return out;
}

// The inverse of parse_meter. An empty list is valid and gives 23 bytes: head, length 12, count 0
// and the origin.
Bytes build_meter(const std::vector<Meter>& meters) {
    // The fields in the block are narrower than those of Meter, and the casts below would cut a
    // larger value without a sign, so all events are checked before any byte is written.
    for (const Meter& m : meters)
        need(m.tick >= 0 && static_cast<std::uint64_t>(m.tick) <= ~std::uint64_t{0} - ORIGIN && m.bar >= 0 &&
                 static_cast<std::uint64_t>(m.bar) <= U32_MAX && m.num >= 0 &&
                 static_cast<std::uint64_t>(m.num) <= U32_MAX && m.den >= 0 &&
                 static_cast<std::uint64_t>(m.den) <= U32_MAX && m.click >= 0 && m.click <= 0xffff,
             cfmt("a meter at tick %lld, bar %lld does not fit its fields", static_cast<long long>(m.tick),
                  static_cast<long long>(m.bar)));
    Bytes out = METER_HEAD;
    // Four bytes for the count, 52 for each event and eight for the closing origin.
    common::put_le32(out, static_cast<std::uint32_t>(52 * meters.size() + 12));
    common::put_le32(out, static_cast<std::uint32_t>(meters.size()));
    for (const Meter& m : meters) {
        put64(out, static_cast<std::uint64_t>(ORIGIN + m.tick));
        common::put_le32(out, static_cast<std::uint32_t>(m.bar));
        common::put_le32(out, static_cast<std::uint32_t>(m.num));
        common::put_le32(out, static_cast<std::uint32_t>(m.den));
        common::put_le16(out, 1);
        common::put_le16(out, static_cast<std::uint16_t>(m.click));
        common::put_le32(out, 0);
        common::put_le32(out, 2);
        common::put_le32(out, 3);
    }
    // A second pass, because the short entries stand together after all the long ones.
    for (const Meter& m : meters) {
        common::put_le32(out, static_cast<std::uint32_t>(m.bar));
        common::put_le32(out, 1);
        common::put_le32(out, 0);
        common::put_le32(out, 0);
    }
    put64(out, static_cast<std::uint64_t>(ORIGIN));
    return out;
}

// Only a denominator of 8 gets the eighth-note click: 6/8 gives 4, while 3/4, 2/2 and 7/16 give 3.
int click_for(std::int64_t den) { return den == 8 ? 4 : 3; }

// Each map given is checked in full before its blocks are touched, then changed in the tree; the
// tree is written out once at the end and the result read again. A map not given differs from an
// empty one: an empty meter list removes all meter events, an empty tempo list is refused.
std::pair<Bytes, std::vector<std::string>> set_maps(BytesView raw_in, const std::optional<std::vector<Tempo>>& tempo,
                                                    const std::optional<std::vector<Meter>>& meters) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    std::vector<std::string> log;
    if (tempo) {
        const auto& t = *tempo;
        need(!t.empty() && t[0].tick == 0, "the first tempo event must be at 0");
        // With the first event at 0 and each later one greater, no tick can be negative, and the
        // last is the largest.
        for (std::size_t k = 0; k + 1 < t.size(); ++k)
            need(t[k].tick < t[k + 1].tick, "the tempo events are not in order, each at its own place");
        // Both limits are themselves refused. A BPM that is not a number fails the comparisons and
        // is refused as well.
        for (const Tempo& e : t) need(e.bpm > 5 && e.bpm < 1000, "a tempo outside 5 to 1000 BPM");
        // Keeps the sum of origin and tick within a signed 64-bit number; testing the last event
        // is enough, as the ticks ascend.
        need(t.back().tick <= std::numeric_limits<std::int64_t>::max() - ORIGIN,
             cfmt("a tempo event at tick %lld lies beyond any session's length", static_cast<long long>(t.back().tick)));
        const auto copies = blocks(tree, 0x2028, "Tempo");
        need(copies.size() == 2, cfmt("IN holds %zu Tempo blocks", copies.size()));
        std::size_t had = 0;
        for (const Found& f : copies) {
            // Where part of the content reads as a nested block, the block can still be read but
            // is not rewritten.
            need(f.whole, "a Tempo block of IN is not one run of bytes");
            had = parse_tempo(f.run->data).size();
            // The right side is worked out first, so build_tempo sees the old bytes. Each copy is
            // built from its own content; read_maps at the end requires that the two came out
            // equal.
            f.run->edit() = build_tempo(f.run->data, t);
        }
        std::string list;
        // The log names the first six events at most; the count before them is the full one.
        for (std::size_t k = 0; k < t.size() && k < 6; ++k)
            list += (k ? ", " : "") + cfmt("%.6g BPM at ", t[k].bpm) + quarters(t[k].tick) + " quarters";
        if (t.size() > 6) list += " ...";
        log.push_back(cfmt("0x2028 Tempo, both copies: %zu event(s) -> %zu: ", had, t.size()) + list);
    }
    if (meters) {
        const auto& m = *meters;
        need(m.empty() || (m[0].tick == 0 && m[0].bar == 1), "the first meter event must be at 0, bar 1");
        // Tick and bar must both rise from event to event. Together with the first at tick 0, bar
        // 1, this makes the last event the largest in both, which the range test below relies on.
        for (std::size_t k = 0; k + 1 < m.size(); ++k)
            need(m[k].tick < m[k + 1].tick && m[k].bar < m[k + 1].bar, "the meter events are not in order");
        static const std::int64_t DENS[] = {1, 2, 4, 8, 16, 32, 64};
        for (const Meter& e : m)
            need(e.num >= 1 && e.num <= 99 && std::find(std::begin(DENS), std::end(DENS), e.den) != std::end(DENS),
                 "a meter this tool does not write");
        // An empty list has no last event to look at.
        if (!m.empty())
            need(m.back().tick <= std::numeric_limits<std::int64_t>::max() - ORIGIN &&
                     static_cast<std::uint64_t>(m.back().bar) <= U32_MAX,
                 cfmt("a meter at tick %lld, bar %lld does not fit its fields", static_cast<long long>(m.back().tick),
                      static_cast<long long>(m.back().bar)));
        const auto copies = blocks(tree, 0x2029, "Meter");
        need(copies.size() == 2, cfmt("IN holds %zu Meter blocks", copies.size()));
        std::vector<Meter> entries = m;
        // The click follows from the denominator, whatever the caller put in the field. This is
        // done on a copy, so the list asked for stays as it was for the comparison at the end.
        for (Meter& e : entries) e.click = click_for(e.den);
        std::size_t had = 0;
        for (const Found& f : copies) {
            need(f.whole, "a Meter block of IN is not one run of bytes");
            had = parse_meter(f.run->data).size();
            f.run->edit() = build_meter(entries);
        }
        std::string list;
        for (std::size_t k = 0; k < m.size(); ++k)
            list += (k ? ", " : "") +
                    cfmt("%lld/%lld at bar %lld (", static_cast<long long>(m[k].num), static_cast<long long>(m[k].den),
                         static_cast<long long>(m[k].bar)) +
                    quarters(m[k].tick) + " quarters)";
        log.push_back(cfmt("0x2029 Meter, both copies: %zu event(s) -> %zu: ", had, m.size()) + list);
    }
    Bytes out = ptxtree::scramble(tree.serialize());
    // Reads the finished bytes and not the tree, so the container's own writing is tested too. It
    // runs even when neither map was given, so a session without two equal copies of each map is
    // refused in any case.
    const auto [t2, m2] = read_maps(out);
    // The comparison can be exact, since a tempo is stored as the full bits of its double.
    if (tempo) need(t2 == *tempo, "the tempo map read back is not what was asked for");
    if (meters) {
        // Starting from the sizes keeps the loop from running when they differ, so the index is
        // good in both lists. The click is left out, as it was set here and not asked for.
        bool same = m2.size() == meters->size();
        for (std::size_t k = 0; same && k < m2.size(); ++k) {
            const Meter &a = m2[k], &b = (*meters)[k];
            same = a.tick == b.tick && a.bar == b.bar && a.num == b.num && a.den == b.den;
        }
        need(same, "the meter map read back is not what was asked for");
    }
    return {std::move(out), std::move(log)};
}

std::pair<std::vector<Tempo>, std::vector<Meter>> read_maps(BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const auto tempos = blocks(tree, 0x2028, "Tempo");
    const auto meters = blocks(tree, 0x2029, "Meter");
    // The counts come first, because the next test takes entries 0 and 1 of both lists.
    need(tempos.size() == 2 && meters.size() == 2,
         cfmt("the session holds %zu Tempo and %zu Meter blocks, not two of each", tempos.size(), meters.size()));
    // The copies are compared as raw bytes, so reading the first of each is enough.
    need(tempos[0].run->data == tempos[1].run->data && meters[0].run->data == meters[1].run->data,
         "the two copies of the tempo or of the meter map differ");
    return {parse_tempo(tempos[0].run->data), parse_meter(meters[0].run->data)};
}

namespace {

const char* USAGE =
    "settempo: the tempo map and the meter map of a session, written into a copy of it\n"
    "\n"
    "  settempo IN.zud OUT.zud [--tempo QUARTERS=BPM ...] [--meter QUARTERS=BAR:NUM/DEN ...]\n"
    "  settempo --read FILE.zud\n"
    "  settempo --check EMPTY.zud SAVE.zud [SAVE.zud ...]\n"
    "\n"
    "--tempo puts a tempo of BPM beats a minute at so many quarter notes from the session start;\n"
    "the first must be at 0 when any is given, each later one further on, every BPM above 5 and\n"
    "below 1000. --meter starts bar BAR in the meter NUM/DEN at so many quarter notes; the first at\n"
    "0 and bar 1 when any is given. A map given no option is left as IN holds it.\n"
    "\n"
    "Each map is held twice, in 0x2028 \"Tempo\" blocks (a header, 61 bytes an event, a 17-byte tail\n"
    "ending in the sample rate) and 0x2029 \"Meter\" blocks (36 and 16 bytes an event, then the\n"
    "origin); both copies are written alike and read back. A meter in eighths gets an eighth-note\n"
    "click, every other meter a quarter-note click.\n"
    "\n"
    "--check builds each SAVE's Tempo and Meter blocks again from its own events (the Tempo entries\n"
    "from EMPTY's) and compares them byte for byte with both copies.\n";

std::string tick_text(std::int64_t tick) {
    return cfmt("tick %lld (%.6f quarters)", static_cast<long long>(tick), static_cast<double>(tick) / TPQ);
}

// Cuts S at every SEP and insists on exactly two parts. WHAT opens the message, so it names the
// option and value as typed. A part may be empty here: \"1:\" gives \"1\" and nothing, which whole
// refuses.
std::vector<std::string> split(const std::string& s, char sep, const std::string& what) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    need(parts.size() >= 2, cfmt("%s: two parts expected around '%c', one found", what.c_str(), sep));
    need(parts.size() == 2, cfmt("%s: two parts expected around '%c', more found", what.c_str(), sep));
    return parts;
}

// Lets nan through, as read_double takes it for a number. A place is then stopped by tick_of, a
// tempo by the range test in set_maps.
double number(const std::string& s) {
    const auto v = read_double(s);
    need(v.has_value(), "not a number: " + common::repr_text(s));
    return *v;
}

std::int64_t whole(const std::string& s) {
    // Digits alone, so a sign is refused, and at most 18 of them, which fits 64 bits and keeps
    // stoll from throwing.
    need(!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos,
         "not a whole number: " + common::repr_text(s));
    return std::stoll(s);
}

// Rounds to the nearest tick: 0.333333 quarters is 319999.68 and becomes 320000. A negative place
// passes here and is turned down by the order tests of set_maps.
std::int64_t tick_of(const std::string& q) {
    const double v = common::round_half_even(number(q) * static_cast<double>(TPQ));
    // Must come before the cast, which is undefined for a value that does not fit. The limit is 2
    // to the power 62.
    need(std::isfinite(v) && std::fabs(v) < 4611686018427387904.0, "no tick at " + common::repr_text(q) + " quarters");
    return static_cast<std::int64_t>(v);
}

// Shows that the builders give the bytes a save really holds. The Tempo entries are built on
// EMPTY's first entry and not the save's own, since a save used as its own pattern would prove
// less.
int check(const std::string& empty, const std::vector<std::string>& saves) {
    const ptxtree::Tree et(ptxtree::unscramble(common::read_file(empty)));
    const auto et_copies = blocks(et, 0x2028, "Tempo");
    need(!et_copies.empty(), empty + " holds no Tempo block");
    const Bytes templ(et_copies[0].run->data);
    bool passed = true;
    for (const std::string& save : saves) {
        const ptxtree::Tree st(ptxtree::unscramble(common::read_file(save)));
        const auto tc = blocks(st, 0x2028, "Tempo");
        const auto mc = blocks(st, 0x2029, "Meter");
        need(!tc.empty() && !mc.empty(), save + " holds no Tempo or no Meter block");
        std::vector<Tempo> t;
        std::vector<Meter> m;
        // A save that does not parse is counted as a failure and the rest are still checked.
        try {
            t = parse_tempo(tc[0].run->data);
            m = parse_meter(mc[0].run->data);
        } catch (const Refuse& r) {
            std::cout << "FAIL " << save << ": " << r.what() << "\n";
            passed = false;
            continue;
        }
        const auto& own = tc[0].run->data;
        // The tail ends in the sample rate, which may differ between EMPTY and the save, so the
        // save's own tail is put over the one build_tempo took from EMPTY.
        const Bytes tail = own.substr(own.size() - TAIL);
        Bytes tb = build_tempo(templ, t);
        tb.replace(tb.size() - TAIL, TAIL, tail);
        const Bytes mb = build_meter(m);
        // Passes just when there are exactly two copies and both equal the rebuilt bytes.
        auto all = [](const std::vector<Found>& c, const Bytes& b) {
            return c.size() == 2 && c[0].run->data == b && c[1].run->data == b;
        };
        const bool tp = all(tc, tb), mp = all(mc, mb);
        passed = passed && tp && mp;
        std::string clicks = "[";
        for (std::size_t k = 0; k < m.size(); ++k) clicks += (k ? ", " : "") + std::to_string(m[k].click);
        clicks += "]";
        std::cout << (tp && mp ? "ok  " : "FAIL") << " " << std::filesystem::path(save).filename().string() << ": "
                  << t.size() << " tempo event(s) rebuilt " << (tp ? "byte for byte in both copies" : "DIFFERENT")
                  << ", " << m.size() << " meter event(s) rebuilt " << (mp ? "byte for byte in both copies" : "DIFFERENT")
                  << " (clicks " << clicks << "); tail " << common::hex(tail) << "\n";
    }
    return passed ? 0 : 1;
}

}  // namespace

// Tells the forms apart by the number of arguments after the program name, so ARGV must hold at
// least that name. Gives 0 when done, 1 for a refusal or a failed check, 2 for a wrong form or an
// output that is the source.
int main(const std::vector<std::string>& argv) {
    const std::size_t n = argv.size() - 1;
    if (n == 2 && argv[1] == "--read") {
        const auto [t, m] = read_maps(common::read_file(argv[2]));
        for (const Tempo& e : t) std::cout << cfmt("tempo  %.6f BPM at ", e.bpm) << tick_text(e.tick) << "\n";
        for (const Meter& e : m)
            std::cout << cfmt("meter  %lld/%lld at bar %lld, ", static_cast<long long>(e.num), static_cast<long long>(e.den),
                              static_cast<long long>(e.bar))
                      << tick_text(e.tick) << cfmt(", click %d", e.click) << "\n";
        if (m.empty()) std::cout << "meter  none (4/4 throughout)\n";
        return 0;
    }
    if (n >= 3 && argv[1] == "--check") return check(argv[2], std::vector<std::string>(argv.begin() + 3, argv.end()));
    // A first argument with two dashes that reaches this point is a reading or checking form with
    // the wrong number of files, or an unknown word.
    if (n < 2 || argv[1].rfind("--", 0) == 0) {
        std::cout << USAGE;
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    // Comes before the options are read, so writing over the source gives 2 even when an option is
    // bad as well.
    if (sessiontool::over_input(in, out, std::nullopt)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    try {
        std::vector<Tempo> tempo;
        std::vector<Meter> meters;
        // Options come in pairs of name and value. Events stay in the order typed and are not
        // sorted, so each map must be given from its first event onward.
        for (std::size_t k = 3; k < argv.size(); k += 2) {
            const std::string& opt = argv[k];
            need(opt == "--tempo" || opt == "--meter", opt);
            need(k + 1 < argv.size(), opt + ": its value is missing");
            const auto qv = split(argv[k + 1], '=', opt + " " + argv[k + 1]);
            if (opt == "--tempo") {
                const std::int64_t tick = tick_of(qv[0]);
                tempo.push_back({tick, number(qv[1])});
            } else {
                const std::int64_t tick = tick_of(qv[0]);
                const auto bs = split(qv[1], ':', opt + " " + argv[k + 1]);
                const auto nd = split(bs[1], '/', opt + " " + argv[k + 1]);
                // The click given here has no effect, as set_maps sets it from the denominator.
                meters.push_back({tick, whole(bs[0]), whole(nd[0]), whole(nd[1]), 3});
            }
        }
        const Bytes raw = common::read_file(in);
        std::optional<std::vector<Tempo>> t;
        std::optional<std::vector<Meter>> m;
        // No event of a kind means the map is left alone, so the command cannot empty a meter map;
        // that takes a call of set_maps with an empty list.
        if (!tempo.empty()) t = tempo;
        if (!meters.empty()) m = meters;
        auto [bytes, log] = set_maps(raw, t, m);
        // read_maps serves as the test of the written file: it throws when a map does not parse or
        // its two copies differ. The log is printed after this, so a refused write reports no
        // change.
        sessiontool::write_checked(out, bytes, [&](const Bytes& back) { read_maps(back); });
        for (const auto& line : log) std::cout << line << "\n";
        std::cout << "written " << out << " (" << bytes.size() << " bytes)\n";
        return 0;
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    }
}

}  // namespace settempo
