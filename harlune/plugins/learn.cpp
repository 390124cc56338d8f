/*
 * Reads one REAPER chain export, takes the names, identity and pin counts of its first VST block,
 * and appends them as a row to the learned-plug-ins file. The <VST line gives the text fields, the
 * first base64 line gives the binary header, and the joined lines show what the state begins with.
 * Checks on the block, the header magic and the field texts come before the write, so a refused
 * export leaves the rows as they were. Unreadable pins are no refusal: stereo defaults go into the
 * row.
 */
#include "harlune/plugins/learn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "harlune/session/console.hpp"
#include "harlune/plugins/fronttext.hpp"

namespace zud {

namespace {

using common::Bytes;

constexpr std::uint32_t MAGIC_A = 0xFEED5EEE;
constexpr std::uint32_t MAGIC_B = 0xFEED5EEF;
constexpr std::uint32_t MOST_CHUNK = 16u << 20;

// The defaults are what the row gets when no pin layout fits: 2 in, 2 out, tail word 0.
struct Pins {
    std::uint32_t inputs = 2, outputs = 2, tail = 0, chunk = 0;
    std::size_t after_masks = 0;  // where the chunk size sits
};

// The pin layout with masks of mask_bytes each, when it holds.
std::optional<Pins> read_pins(const Bytes& h, std::size_t mask_bytes) {
    // Each size test comes before the read it guards, and the pin range of 1 to 64 is checked
    // before a count scales an offset. For 1 in, 2 out and 8-byte masks the output count sits at
    // 12 + 8 = 20, and the three words after the masks start at 16 + 8 + 16 = 40.
    if (h.size() < 12) return std::nullopt;
    Pins p;
    p.inputs = common::le32(h, 8);
    if (p.inputs < 1 || p.inputs > 64) return std::nullopt;
    std::size_t out_at = 12 + mask_bytes * p.inputs;
    if (h.size() < out_at + 4) return std::nullopt;
    p.outputs = common::le32(h, out_at);
    if (p.outputs < 1 || p.outputs > 64) return std::nullopt;
    std::size_t a = 16 + mask_bytes * p.inputs + mask_bytes * p.outputs;
    if (h.size() < a + 12) return std::nullopt;
    p.chunk = common::le32(h, a);
    // The fixed word 1 and the size limit help tell a true layout from mask bytes read at wrong
    // offsets.
    if (common::le32(h, a + 4) != 1) return std::nullopt;
    p.tail = common::le32(h, a + 8);
    if (p.chunk > MOST_CHUNK) return std::nullopt;
    p.after_masks = a;
    return p;
}

// Lines as a fixed 8192-byte read gives them: a longer line arrives in pieces.
bool read_piece(std::FILE* f, std::string& line) {
    char buf[8192];
    if (!std::fgets(buf, sizeof buf, f)) return false;
    line = buf;
    return true;
}

// The file with the row appended, written whole under a fresh name beside it and renamed onto
// it, so that no half row is left and no link at its name is written through.
bool append_row(const std::string& path, const std::string& row) {
    Bytes text;
    try {
        text = common::read_file(path);
    } catch (const std::system_error& e) {
        // A missing file counts as empty and gets created; after another read error the write is
        // not tried, since it would replace the existing rows with this one alone.
        if (e.code() != std::errc::no_such_file_or_directory) return false;
    }
    try {
        common::write_file_atomic(path, text + row);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool breaks_a_row(const std::string& s) { return s.find_first_of("|\r\n") != std::string::npos; }

}  // namespace

int learn_plugin(const Console& console, const std::string& chain, const std::string& sign, const std::string& program_path) {
    std::FILE* f = std::fopen(chain.c_str(), "rb");
    if (!f) {
        console_printf(console, "  cannot open %s\n", chain.c_str());
        return 1;
    }
    std::string display, file, ident, state_text;
    Bytes header;
    bool in_block = false, have_header = false;
    std::string line;
    while (read_piece(f, line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos) continue;
        std::string_view l = std::string_view(line).substr(lead);
        if (!in_block) {
            if (l.substr(0, 5) != "<VST ") continue;
            std::size_t pos = 5;
            display = next_token(l, pos);
            file = next_token(l, pos);
            // Two tokens lie between the file name and the identity; they are read just to move
            // pos past them.
            next_token(l, pos);
            next_token(l, pos);
            ident = next_token(l, pos);
            if (display.empty() || ident.empty()) {
                std::fclose(f);
                console_printf(console, "  could not read the <VST line\n");
                return 1;
            }
            in_block = true;
            continue;
        }
        // A closing > or a nested tag ends the block, so a second plug-in in the chain is not
        // read.
        if (l[0] == '>' || l[0] == '<') break;
        if (!have_header) {
            header = base64_decode(l);
            have_header = true;
        }
        // The header line is added too, so offsets found in the header hold in the decoded state
        // as well.
        state_text += l;
    }
    std::fclose(f);

    if (!have_header) {
        console_printf(console, "  %s does not look like an .RfxChain\n", chain.c_str());
        return 1;
    }
    // A header under 8 bytes is shown as magic 00000000 instead of being read past its end.
    std::uint32_t magic = header.size() >= 8 ? common::le32(header, 4) : 0;
    if (header.size() < 8 || (magic != MAGIC_A && magic != MAGIC_B)) {
        console_printf(console, "  header magic is %08X, expected FEED5EEE/FEED5EEF - is this one plug-in?\n", magic);
        return 1;
    }
    // A row is one line of fields separated by " | ": a field holding either breaks it.
    const std::string path = learned_plugins_path(program_path);
    const std::pair<const std::string*, const char*> fields[] = {
        {&sign, "plug-in code"}, {&display, "display name"}, {&file, "file name"}, {&ident, "identity"}};
    for (const auto& [field, what] : fields)
        if (breaks_a_row(*field)) {
            console_printf(console, "  cannot learn from %s: its %s holds a \"|\" or a line break, which would break the rows of %s\n",
                           chain.c_str(), what, path.c_str());
            return 1;
        }

    // The 8-byte layout is tried first. A 2-in, 2-out header with 4-byte masks fails it because
    // byte 28 then falls inside the output masks, where mask bytes of 0x02 read as 0x02020202, far
    // above 64.
    std::optional<Pins> pins = read_pins(header, 8);
    if (!pins) pins = read_pins(header, 4);
    bool container = false;
    if (pins) {
        Bytes state = base64_decode(state_text);
        // The state starts after the chunk size, the word 1 and the tail word, 12 bytes in all: at
        // 52 when after_masks is 40.
        std::size_t at = pins->after_masks + 12;
        container = state.size() >= at + 4 && state.compare(at, 4, "FabF") == 0;
    }
    Pins shown = pins.value_or(Pins{});

    console_printf(console, "\n  learned from %s\n", chain.c_str());
    console_printf(console, "    display  %s\n    file     %s\n    ident    %s\n", display.c_str(), file.c_str(), ident.c_str());
    if (pins)
        console_printf(console, "    pins     %u in, %u out    tail word %u    chunk %u bytes\n", shown.inputs, shown.outputs,
                       shown.tail, shown.chunk);
    else
        console_printf(console, "    pins     could not be read from this header variant (%08X,\n"
                       "             %u bytes) - written as stereo 2 in / 2 out. If this\n"
                       "             plug-in then loads with wrong routing, send this\n"
                       "             .RfxChain file.\n",
                       magic, static_cast<unsigned>(header.size()));

    // The eighth field is added just when the state begins with FabF; otherwise the row ends with
    // the tail word.
    std::string row = sign + " | " + display + " | " + file + " | " + ident + " | " + std::to_string(shown.inputs) +
                      " | " + std::to_string(shown.outputs) + " | " + std::to_string(shown.tail) +
                      (container ? " | Default Setting" : "") + "\n";
    if (!append_row(path, row)) {
        console_printf(console, "  cannot write %s\n", path.c_str());
        return 1;
    }
    console_printf(console, "\n  appended to %s\n", path.c_str());
    console_printf(console, "  The IDENTITY is now known: this plug-in will be inserted in the\n"
                   "  right slot, in the right order, with its bypass state.\n");
    if (container)
        console_printf(console, "  Its REAPER state uses a container this build can write, so its\n"
                       "  Pro Tools SETTINGS will transfer too, not just the identity.\n");
    else
        console_printf(console, "  Its REAPER state does NOT use a container this build can synthesise,\n"
                       "  so SETTINGS will not transfer: it goes in offline and labeled\n"
                       "  rather than loading with values that would silently be wrong.\n");
    return 0;
}

}  // namespace zud
