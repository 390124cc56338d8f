// The opening checks and the output of the in-place session tools.
#include "sorvant/session/sessiontool.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <tuple>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace sessiontool {

using blocks::need;

namespace {
// The opening checks of a tree as a parse of `plain` gives it.
void check_opened(ptxtree::Tree& t, BytesView plain, bool reason) {
    // Coverage comes first, so a tree whose leaves do not tile the bytes fails with the
    // container's own error before its index is looked at.
    t.coverage();
    need(t.index && t.tail_ptr && !t.big_endian,
         "the pointer or the offset index of IN is not usable" +
             (reason ? " (" + t.index_error.value_or("None") + ")" : std::string()));
    // The model has to be installed before the bytes are compared below; otherwise the comparison
    // would say nothing of whether the model writes the index back as it was.
    blocks::index_install(t, blocks::index_model(t));
    // A tree that writes the very plain bytes it was parsed from is compared as it writes: those
    // bytes scrambled are IN's, the key stream being its own inverse, so no stored form is made.
    const bool same = t.serializes_to(plain) || t.serialize() == plain;
    need(same, "IN does not round-trip through the index model");
}
}  // namespace

std::unique_ptr<ptxtree::Tree> plain_checked(BytesView plain, bool reason) {
    auto tree = std::make_unique<ptxtree::Tree>(plain);
    check_opened(*tree, plain, reason);
    return tree;
}

ptxtree::TreePtr viewing_checked(BytesView plain, bool reason, std::vector<int> runs) {
    ptxtree::TreePtr tree = ptxtree::Tree::viewing_but(plain, std::move(runs));
    check_opened(*tree, plain, reason);
    return tree;
}

Opened open_checked(BytesView raw_in, bool reason) {
    Opened o;
    o.plain = ptxtree::unscramble(raw_in);
    o.tree = plain_checked(o.plain, reason);
    return o;
}

ptxtree::TreePtr load(BytesView raw) {
    auto tree = std::make_shared<ptxtree::Tree>(ptxtree::unscramble(raw));
    tree->coverage();
    blocks::index_install(*tree, blocks::index_model(*tree));
    // The comparison here is with the file's bytes as stored, so it covers the scrambling as well
    // as the index model.
    need(tree->to_file_bytes() == raw, "the session does not round-trip through the index model");
    return tree;
}

void held_checked(const ptxtree::Tree& tree) {
    tree.coverage();
    need(tree.index && tree.tail_ptr && !tree.big_endian,
         "the pointer or the offset index of IN is not usable (" + tree.index_error.value_or("None") + ")");
    // The tree is const, so no model is installed in it; the round trip is asked of
    // index_round_trips instead.
    need(blocks::index_round_trips(tree), "IN does not round-trip through the index model");
}

std::size_t differing(BytesView a, BytesView b) {
    std::size_t n = 0;
    const std::size_t m = std::min(a.size(), b.size());
    // Equal stretches, most of a rewrite, are passed over a block at a time.
    constexpr std::size_t BLOCK = 256;
    // Lengths of 600 and 610 give m = 600, gone through as stretches of 256, 256 and 88 bytes.
    // Only a stretch that memcmp finds unequal is counted byte by byte.
    for (std::size_t i = 0; i < m; i += BLOCK) {
        const std::size_t k = std::min(BLOCK, m - i);
        if (std::memcmp(a.data() + i, b.data() + i, k) == 0) continue;
        for (std::size_t j = i; j < i + k; ++j) n += a[j] != b[j];
    }
    // Bytes past the end of the shorter input each count as differing, so 600 against 610 bytes
    // adds 10 to the count.
    return n + (a.size() > m ? a.size() - m : b.size() - m);
}

std::string quoted(BytesView name) { return common::repr_text(common::utf8_lenient(std::string(name))); }

void write_checked(const std::string& out, const Bytes& bytes, const std::function<void(const Bytes&)>& check) {
    common::TempFile part(out);
    auto fail = [&](int e, const std::string& what) { throw std::system_error(e, std::generic_category(), what + " " + part.path()); };
    if (part.error() != 0) fail(part.error(), "cannot create");
    // The file is closed before it is read back, so an error that shows only at closing is
    // reported too. A failed write skips the close.
    if (part.write(bytes) != 0 || part.close() != 0) fail(part.error(), "cannot write");
    const Bytes back = common::read_file(part.path());
    need(back == bytes, "OUT read back differs from what was written");
    // The check is given the bytes read back, not the caller's buffer, and runs before place(), so
    // a check that throws keeps OUT from being replaced.
    check(back);
    if (const int e = part.place()) fail(e, "cannot replace " + out + " with");
}
// argv must hold at least the program's name: position 0 is skipped, and the search for the
// manifest starts at begin() + 1.
std::optional<CommandArgs> command_args(const std::vector<std::string>& argv) {
    CommandArgs a;
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (argv[i].rfind("--", 0) != 0) a.pos.push_back(argv[i]);
    // For "tool a.zud b.zud --manifest m.txt" the loop above has gathered a.zud, b.zud and m.txt;
    // the manifest's name is then taken out, leaving the first two. Other words that begin with
    // "--" are passed over without a complaint.
    if (auto m = std::find(argv.begin() + 1, argv.end(), "--manifest"); m != argv.end()) {
        if (m + 1 == argv.end() || (m + 1)->rfind("--", 0) == 0) return std::nullopt;
        a.manifest = *(m + 1);
        if (auto p = std::find(a.pos.begin(), a.pos.end(), *a.manifest); p != a.pos.end()) a.pos.erase(p);
    }
    return a;
}

bool over_input(const std::string& in, const std::string& out, const std::optional<std::string>& manifest) {
    // An empty manifest name counts as none, as it does in print_account.
    return common::same_file(in, out) || (manifest && !manifest->empty() && common::same_file(in, *manifest));
}

bool refused_over_input(const std::string& in, const std::string& out, const std::optional<std::string>& manifest) {
    auto folded = [](const std::string& p) {
        std::string s = std::filesystem::absolute(p).lexically_normal().string();
        // The lambda takes unsigned char because tolower is undefined for negative values other
        // than EOF, which a plain char may hold.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    // The first test finds links and other names of one file; the second works on spelling alone,
    // so it needs neither file to exist. "./A.zud" and "a.ZUD" fold to the same absolute path and
    // are refused.
    const bool over = over_input(in, out, manifest) || folded(in) == folded(out);
    if (over) std::cout << "refusing to write over the source\n";
    return over;
}

std::optional<double> read_double(const std::string& s) {
    std::size_t used = 0;
    double v = 0;
    try {
        // stod skips leading blanks and stops at the first character it can't use, leaving that
        // position in `used`. For "1.5 x" it stops at 3, the blank moves it to 4, and 4 is not the
        // length 5, so there is no number. "1e999" is out of range and gives none either.
        v = std::stod(s, &used);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    while (used < s.size() && std::isspace(static_cast<unsigned char>(s[used]))) ++used;
    if (used != s.size()) return std::nullopt;
    return v;
}


std::vector<std::string> account_head(const std::string& banner, const std::string& in, const Bytes& raw,
                                      const std::string& out, const Bytes& written) {
    return {banner,
            "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
            "",
            "source   " + in,
            common::cfmt("         %zu bytes, sha256 ", raw.size()) + ptxtree::sha(raw),
            "written  " + out,
            common::cfmt("         %zu bytes, sha256 ", written.size()) + ptxtree::sha(written),
            ""};
}

std::optional<std::vector<std::string>> edit_file(const std::string& banner, const std::string& in,
                                                  const std::string& out, const Edit& edit,
                                                  const std::function<void(const Bytes&)>& check) {
    // Reading IN stands outside the try, and only Refuse is caught below, so errors of reading or
    // writing files pass to the caller instead of being printed as refusals.
    const Bytes raw = common::read_file(in);
    Bytes written;
    std::vector<std::string> log;
    try {
        // Both results are declared outside the try because the account, made only once OUT is in
        // place, needs the written bytes and the log.
        std::tie(written, log) = edit(raw);
        write_checked(out, written, check);
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file kept.\n";
        return std::nullopt;
    }
    std::vector<std::string> m = account_head(banner, in, raw, out, written);
    for (const auto& l : log) m.push_back("  " + l);
    return m;
}

void print_account(const std::vector<std::string>& lines, const std::optional<std::string>& manifest) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    if (manifest && !manifest->empty()) common::write_file(*manifest, text);
    std::cout << text;
}

}  // namespace sessiontool
