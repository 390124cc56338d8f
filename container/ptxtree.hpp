#pragma once
// The .zud container as a lossless tree: header and scrambling, the block scanner, checks,
// tail pointer and offset index, serialization, loading and the kept tree.
#include <algorithm>
#include <atomic>
#include <compare>
#include <iterator>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "container/ticks.hpp"
#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace ptxtree {

using common::Bytes;
using common::BytesView;

inline constexpr std::size_t HEADER_LEN = 20;
inline constexpr int HEAD_TYPE = -1;
inline constexpr int OPAQUE[] = {0x103a, 0x2000, 0x1038};
inline constexpr std::string_view BITCODE = "0010111100101011";

// The container's one error: a single sentence.
class ZudError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- header and scrambling -------------------------------------------------------------

int xor_delta(int xor_value, int mul, bool negative);
// Scrambles or unscrambles: the operation is its own inverse.
Bytes scramble(BytesView data);
// The same, in place on bytes the caller hands over.
Bytes scramble(Bytes&& data);
inline Bytes unscramble(BytesView data) { return scramble(data); }
inline Bytes unscramble(Bytes&& data) { return scramble(std::move(data)); }
// The SHA-256 of the stored form of plain session bytes, scrambled a piece at a time.
Bytes stored_sha256(BytesView plain);
// Whether `stored` is the stored form of plain session bytes (scramble(plain)), compared a piece
// at a time without a copy of either.
bool stores(BytesView stored, BytesView plain);
bool header_ok(BytesView header);

// ---- nodes -----------------------------------------------------------------------------

struct Raw;
struct Block;

// One part of a body: a raw run or a block, owned. One tagged pointer wide. A node made in a
// tree's arena is only ended by its part: the arena gives its memory back all at once.
class Part {
public:
    Part(std::unique_ptr<Raw> r);
    Part(std::unique_ptr<Block> b);
    static Part in_arena(Raw* r) { return Part(reinterpret_cast<std::uintptr_t>(r) | ARENA); }
    static Part in_arena(Block* b) { return Part(reinterpret_cast<std::uintptr_t>(b) | ARENA | 1); }
    Part(Part&& o) noexcept : bits_(o.bits_) { o.bits_ = 0; }
    Part& operator=(Part&& o) noexcept {
        if (this != &o) {
            if (bits_) reset();
            bits_ = o.bits_;
            o.bits_ = 0;
        }
        return *this;
    }
    // A part moved from holds nothing: its end costs no call.
    ~Part() {
        if (bits_) reset();
    }

    bool is_block() const { return (bits_ & 1) != 0; }
    bool is_raw() const { return bits_ != 0 && (bits_ & 1) == 0; }
    bool arena_made() const { return (bits_ & ARENA) != 0; }
    Block* block() const { return is_block() ? reinterpret_cast<Block*>(bits_ & ~TAGS) : nullptr; }
    Raw* raw() const { return is_raw() ? reinterpret_cast<Raw*>(bits_ & ~TAGS) : nullptr; }
    // The node's address, for identity comparisons.
    const void* node() const { return reinterpret_cast<const void*>(bits_ & ~TAGS); }

private:
    friend class Tree;
    static constexpr std::uintptr_t ARENA = 2, TAGS = 3;
    explicit Part(std::uintptr_t bits) : bits_(bits) {}
    // Lets go of the node without ending it: its memory goes with its arena.
    void forget() noexcept { bits_ = 0; }
    void reset() noexcept;
    std::uintptr_t bits_ = 0;
};
// A list of parts, a block's or the top level's. A parse or a copy lays it out in its tree's arena,
// exactly as long as it is; a list that grows past that moves to the heap. Two words wide.
class Parts {
public:
    using value_type = Part;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Part&;
    using const_reference = const Part&;
    using pointer = Part*;
    using const_pointer = const Part*;
    using iterator = Part*;
    using const_iterator = const Part*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    Parts() noexcept = default;
    Parts(Parts&& o) noexcept : p_(o.p_), n_(o.n_), room_(o.room_) { o.p_ = nullptr, o.n_ = o.room_ = 0; }
    Parts& operator=(Parts&& o) noexcept {
        if (this != &o) {
            Parts gone(std::move(*this));
            p_ = o.p_, n_ = o.n_, room_ = o.room_;
            o.p_ = nullptr, o.n_ = o.room_ = 0;
        }
        return *this;
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    ~Parts() {
        clear();
        if (room_ & HEAP) release();
    }

    size_type size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    size_type capacity() const noexcept { return room_ & ~HEAP; }
    Part* data() noexcept { return p_; }
    const Part* data() const noexcept { return p_; }
    iterator begin() noexcept { return p_; }
    iterator end() noexcept { return p_ + n_; }
    const_iterator begin() const noexcept { return p_; }
    const_iterator end() const noexcept { return p_ + n_; }
    const_iterator cbegin() const noexcept { return p_; }
    const_iterator cend() const noexcept { return p_ + n_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    Part& operator[](size_type i) noexcept { return p_[i]; }
    const Part& operator[](size_type i) const noexcept { return p_[i]; }
    Part& at(size_type i) {
        if (i >= n_) out_of_range();
        return p_[i];
    }
    const Part& at(size_type i) const {
        if (i >= n_) out_of_range();
        return p_[i];
    }
    Part& front() noexcept { return p_[0]; }
    const Part& front() const noexcept { return p_[0]; }
    Part& back() noexcept { return p_[n_ - 1]; }
    const Part& back() const noexcept { return p_[n_ - 1]; }

    void reserve(size_type n) {
        if (n > capacity()) grow(n);
    }
    void push_back(Part&& x) { emplace_back(std::move(x)); }
    template <class... A>
    Part& emplace_back(A&&... a) {
        if (n_ == capacity()) {
            // Made before the list moves: it may be made from one of its parts.
            Part made(std::forward<A>(a)...);
            grow(n_ + 1);
            return *::new (static_cast<void*>(p_ + n_++)) Part(std::move(made));
        }
        Part* q = ::new (static_cast<void*>(p_ + n_)) Part(std::forward<A>(a)...);
        ++n_;
        return *q;
    }
    void pop_back() noexcept { p_[--n_].~Part(); }
    void clear() noexcept {
        for (std::uint32_t i = 0; i < n_; ++i) p_[i].~Part();
        n_ = 0;
    }
    iterator insert(const_iterator at, Part&& x) {
        const auto k = at - p_;
        emplace_back(std::move(x));
        std::rotate(p_ + k, p_ + n_ - 1, p_ + n_);
        return p_ + k;
    }
    template <class It>
    iterator insert(const_iterator at, It first, It last) {
        const auto k = at - p_;
        const size_type was = n_;
        reserve(n_ + static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
        std::rotate(p_ + k, p_ + was, p_ + n_);
        return p_ + k;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        Part* f = p_ + (first - p_);
        Part* l = p_ + (last - p_);
        if (f != l) {
            Part* e = std::move(l, end(), f);
            while (end() != e) pop_back();
        }
        return f;
    }
    void swap(Parts& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(room_, o.room_);
    }
    friend void swap(Parts& a, Parts& b) noexcept { a.swap(b); }

private:
    friend class Tree;
    friend struct ScanOwner;
    friend struct NodeAccess;
    static constexpr std::uint32_t HEAP = 0x80000000u;
    // Room for n parts from the arena `where` (the heap where there is none), for a list that
    // holds none yet.
    void lay_out(std::pmr::memory_resource* where, size_type n);
    // Lets go of the list's heap room, its parts already ended or moved out.
    void release() noexcept;
    void grow(size_type n);
    [[noreturn]] static void out_of_range();
    Part* p_ = nullptr;
    std::uint32_t n_ = 0;
    std::uint32_t room_ = 0;  // the parts it has room for; HEAP where that room is the heap's
};

// Ends the nodes of a list without a call nesting per level of the file's depth.
void end_parts(Parts& list) noexcept;

// Nodes come from a per-thread pool: a session parse makes and frees them by the million.
void* node_alloc(std::size_t size);
void node_free(void* p, std::size_t size) noexcept;

// Every change to a node is noted by the place the node held in its tree's bytes when they were
// last written (a node made since holds the place it was made with; one made at -1 is not noted,
// as it holds no place in them): a tree written again
// writes anew only the parts of its bytes that hold a noted place. A run's change notes its
// length then too (a block's, -1): a run that keeps it is written over its old bytes.
void note_edit(std::int64_t pos, std::int64_t length = -1) noexcept;
// One such note: the place, and the run's length (a block's, -1).
struct EditNote {
    std::int64_t at, length;
    auto operator<=>(const EditNote&) const = default;
};
struct NodeAccess;

// A run's bytes, once changed: a byte string of its own on the heap. Read as a byte string; a
// part of it, or the whole as a Bytes, is a copy of its own. Every change to a node goes through
// its edit(), the one way to its bytes or its list to change.
class RunText : public std::pmr::string {
public:
    using std::pmr::string::basic_string;
    using std::pmr::string::operator=;
    Bytes substr(size_type pos = 0, size_type n = npos) const { return Bytes(BytesView(*this).substr(pos, n)); }
    operator Bytes() const { return Bytes(data(), size()); }
    friend bool operator==(const RunText& a, BytesView b) noexcept { return BytesView(a) == b; }
    friend bool operator==(const RunText& a, const RunText& b) noexcept { return BytesView(a) == BytesView(b); }
};

// A run's bytes, read only: they change through the node's edit(). Those a parse or a copy made
// lie in its tree's arena; a run changed since holds a RunText of its own. One word wide: a
// short run's address and length, or the address of what holds a longer one's.
class RunBytes {
public:
    using size_type = std::size_t;
    using value_type = char;
    using const_iterator = const char*;
    static constexpr size_type npos = BytesView::npos;

    RunBytes() noexcept = default;
    RunBytes(const RunBytes&) = delete;
    RunBytes& operator=(const RunBytes&) = delete;
    ~RunBytes() {
        if (kind() == HEAP) release();
    }

    BytesView view() const noexcept {
        switch (kind()) {
            case VIEW: return BytesView(address<char>(), short_length());
            case LONG: return *address<BytesView>();
            default: return BytesView(*address<RunText>());
        }
    }
    size_type size() const noexcept {
        switch (kind()) {
            case VIEW: return short_length();
            case LONG: return address<BytesView>()->size();
            default: return address<RunText>()->size();
        }
    }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept {
        switch (kind()) {
            case VIEW: return address<char>();
            case LONG: return address<BytesView>()->data();
            default: return address<RunText>()->data();
        }
    }
    char operator[](size_type i) const noexcept { return data()[i]; }
    char at(size_type i) const { return view().at(i); }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    template <class... A>
    size_type find(A&&... a) const noexcept {
        return view().find(std::forward<A>(a)...);
    }
    template <class... A>
    size_type rfind(A&&... a) const noexcept {
        return view().rfind(std::forward<A>(a)...);
    }
    template <class... A>
    size_type find_first_of(A&&... a) const noexcept {
        return view().find_first_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_type find_first_not_of(A&&... a) const noexcept {
        return view().find_first_not_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_type find_last_of(A&&... a) const noexcept {
        return view().find_last_of(std::forward<A>(a)...);
    }
    template <class... A>
    size_type find_last_not_of(A&&... a) const noexcept {
        return view().find_last_not_of(std::forward<A>(a)...);
    }
    template <class... A>
    int compare(A&&... a) const {
        return view().compare(std::forward<A>(a)...);
    }
    template <class T>
    bool starts_with(T&& x) const noexcept {
        return view().starts_with(std::forward<T>(x));
    }
    template <class T>
    bool ends_with(T&& x) const noexcept {
        return view().ends_with(std::forward<T>(x));
    }
    Bytes substr(size_type pos = 0, size_type n = npos) const { return Bytes(view().substr(pos, n)); }
    operator BytesView() const noexcept { return view(); }
    operator Bytes() const { return Bytes(view()); }
    friend bool operator==(const RunBytes& a, BytesView b) noexcept { return a.view() == b; }
    friend bool operator==(const RunBytes& a, const RunBytes& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const RunBytes& a, const char* b) noexcept { return a.view() == BytesView(b); }

private:
    friend struct Raw;
    friend struct NodeAccess;
    friend class Tree;
    // The bytes as a RunText of their own, made so on the first call: on the heap, or with its
    // bytes in the arena `where`, the run's own tree's.
    RunText& text(std::pmr::memory_resource* where = nullptr);
    // Whether it holds a RunText of the heap.
    bool owned() const noexcept { return kind() == HEAP; }
    // Ends a RunText of the heap.
    void release() noexcept;
    // Views `bytes`; a view too long for the word is held in `where`.
    void view_of(BytesView bytes, std::pmr::memory_resource* where);
    // The word: the kind in its top two bits, a short view's length in the next 14, an address
    // (of the bytes, of the view of a long run, or of a RunText) in the low 48.
    enum Kind : std::uint64_t { VIEW, LONG, HEAP, ARENA };
    static constexpr std::uint64_t ADDRESS = (std::uint64_t{1} << 48) - 1;
    static constexpr std::size_t SHORT = (std::size_t{1} << 14) - 1;  // the longest short view
    Kind kind() const noexcept { return static_cast<Kind>(w_ >> 62); }
    std::size_t short_length() const noexcept { return static_cast<std::size_t>(w_ >> 48) & SHORT; }
    template <class T>
    T* address() const noexcept {
        return reinterpret_cast<T*>(static_cast<std::uintptr_t>(w_ & ADDRESS));
    }
    void set(Kind k, const void* at, std::size_t n = 0) noexcept {
        w_ = std::uint64_t{k} << 62 | std::uint64_t{n} << 48 | (reinterpret_cast<std::uintptr_t>(at) & ADDRESS);
    }
    static_assert(sizeof(void*) == 8, "a run's word holds a 48-bit address");
    std::uint64_t w_ = 0;
};

// Read only: a block's list changes through the block's edit().
class PartList {
public:
    using value_type = Part;
    using size_type = std::size_t;
    using const_iterator = Parts::const_iterator;
    PartList() noexcept = default;
    size_type size() const noexcept { return v_.size(); }
    bool empty() const noexcept { return v_.empty(); }
    const Part& operator[](size_type i) const { return v_[i]; }
    const Part& at(size_type i) const { return v_.at(i); }
    const Part& front() const { return v_.front(); }
    const Part& back() const { return v_.back(); }
    const_iterator begin() const noexcept { return v_.begin(); }
    const_iterator end() const noexcept { return v_.end(); }
    Parts::const_reverse_iterator rbegin() const noexcept { return v_.rbegin(); }
    Parts::const_reverse_iterator rend() const noexcept { return v_.rend(); }
    operator const Parts&() const noexcept { return v_; }
    const Parts& list() const noexcept { return v_; }

private:
    friend struct Block;
    friend struct NodeAccess;
    Parts v_;
};

struct Raw {
    std::int64_t pos;
    RunBytes data;
    // The bytes are copied into `where` (for a run of the heap, the default resource: its own).
    Raw(std::int64_t pos, BytesView data, std::pmr::memory_resource* where = std::pmr::get_default_resource());
    // The run's bytes, to change.
    RunText& edit() {
        note_edit(pos, static_cast<std::int64_t>(data.size()));
        return data.text();
    }
    static void* operator new(std::size_t size) { return node_alloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept { node_free(p, size); }
};

struct Block {
    std::int64_t pos;
    std::uint16_t btype;
    std::uint32_t stored_size;
    int ctype;
    // Set by the serializer: the block's place, plus one, among the extents it last kept for the
    // block's list (0: none), by which an unedited block is copied from the bytes it last wrote.
    std::uint32_t written = 0;
    PartList parts;

    Block(std::int64_t pos, std::uint16_t btype, std::uint32_t stored_size, int ctype)
        : pos(pos), btype(btype), stored_size(stored_size), ctype(ctype) {}
    // The block's list, to change.
    Parts& edit() noexcept {
        note_edit(pos);
        return parts.v_;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // Frees nested bodies without recursing on their depth.
    ~Block();
    static void* operator new(std::size_t size) { return node_alloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept { node_free(p, size); }

    std::vector<Block*> blocks() const;
};

Part make_raw(std::int64_t pos, BytesView data);
// A run of the heap viewing `data`, which must stay as it is while the run views it: its first
// edit() copies the bytes. A run too long for a view is a copy.
Part make_raw_viewing(std::int64_t pos, BytesView data);
Part make_block(std::int64_t pos, std::uint16_t btype, std::uint32_t stored_size, int ctype);

// The enclosing blocks of a block, outermost first; shared by siblings.
using Ancestors = std::shared_ptr<const std::vector<Block*>>;

struct WalkEntry {
    Block* block;
    int depth;
    Ancestors ancestors;
};

struct Rejected {
    std::int64_t pos;
    unsigned btype;
    std::uint32_t size;
    unsigned ctype;
    std::int64_t room;
    std::string reason;
    bool operator==(const Rejected&) const = default;
};

// One recomputed value that differs from the stored one.
struct Finding {
    std::int64_t pos;
    std::variant<int, std::string> label;  // a content type, "pointer" or "index"
    std::int64_t stored;
    std::int64_t derived;
    bool operator==(const Finding&) const = default;
};
using Findings = std::vector<Finding>;

// An index body read by parse_index.
struct IndexStep {
    std::uint32_t slot;
    unsigned ctype;
    std::uint32_t parent;
    Bytes value;  // 5 bytes
};
struct IndexItem {
    std::uint32_t slot;
    std::uint32_t offset;
    Bytes head;     // 5 bytes: kind, byte count, n
    Bytes trailer;  // 6 bytes
};
struct IndexEntry {
    std::vector<IndexStep> steps;
    std::vector<IndexItem> records;
};
std::vector<IndexEntry> parse_index(BytesView body);
// The offsets an index body lists, in its order, as (slot, value): each path step's parent other
// than ff ff ff ff, then each record's offsets; `most`, the most offsets of one record. Reads the
// body as parse_index does and throws where it throws.
void index_offsets(BytesView body, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out, unsigned& most);

using Slots = std::vector<std::pair<std::uint32_t, Block*>>;
using Places = std::unordered_map<const Block*, std::int64_t>;

// The minimum a bare scan needs: the header reader's byte order and the counters.
struct ScanOwner {
    bool big_endian = false;
    int nblocks = 0;
    int maxdepth = 0;
    std::vector<Rejected> rejected;
    // Offsets whose 0x5a the scan passes over (sorted): stray bytes that the offset index
    // shows are not block starts.
    std::vector<std::size_t> not_blocks;
    // Where parse makes its nodes and their lists; null for the heap.
    std::pmr::memory_resource* arena = nullptr;
    // Where it puts the bytes of its runs, apart from the nodes, so that a walk of the nodes
    // reads dense memory; null for the nodes' own place.
    std::pmr::memory_resource* text = nullptr;
    // Whether its runs view the bytes it scans rather than copies of them: those bytes then
    // outlive the nodes, unchanged.
    bool view_runs = false;
    // While the bytes it scans are still being written from their start: how many are there
    // (null: all). The scan reads none past it, and waits for all of them before it returns.
    const std::atomic<std::size_t>* ready = nullptr;
    // A block's body the scan leaves to be scanned later, as it would have scanned it there: the
    // body's frame, and how many rejected candidates the scan had met before it.
    struct Later {
        Block* owner;
        std::size_t run, p, end;
        int depth;
        std::size_t rejected_before;
        bool whole = true;  // every body below it read, whatever `inside` holds
    };
    // Where set, the bodies of the blocks of [later_least, later_most] bytes are left here, in
    // file order, and their lists left empty.
    std::vector<Later>* later = nullptr;
    std::size_t later_least = 0, later_most = 0;
    // Where set, places in the file (sorted): below a body read whole, the scan reads the body of
    // a block only where one of them lies inside its extent, and leaves any other as one run.
    const std::vector<std::uint32_t>* inside = nullptr;
    // Where set, content types: the body of a top-level block of one of them is left as one run.
    const std::vector<int>* top_runs = nullptr;
    // Scans d[start, end) into parts; nested bodies are scanned with an explicit stack.
    Parts parse(BytesView d, std::size_t start, std::size_t end, int depth);
    // Scans a body left for later into its block's list.
    void parse_later(BytesView d, const Later& l);

private:
    // Scans d[p, end) into parts, the body of `owner` (null: of none) whose run begins at `run`:
    // into the owner's list, or returned.
    Parts scan(BytesView d, Block* owner, std::size_t run, std::size_t p, std::size_t end, int depth, bool whole);

protected:
    // Whether one of the places `inside` holds lies in (p, end).
    bool holds_inside(std::size_t p, std::size_t end) const;

public:
    // Of the top-level parts scanned from d: the first block, four bytes at the header's end
    // holding the place of the last, is marked as the head (its pointer's low half would read as
    // any content type). Returns that place, where there is such a head.
    std::optional<std::uint32_t> mark_head(Parts& tops, BytesView d) const;
};

// The SHA-256 of the stored form of bytes as a write lays them down, made on the digests' thread
// behind it: every block's size foreseen before the write, and the bytes hashed as far as the
// write has made them final. A write that finds a size it did not foresee, or that would move
// its buffer, lets it go (live() false), and the caller makes the digest afresh.
class DigestBehind {
public:
    bool live() const { return state_ && !gone_; }
    // The digest, once the write has ended; `keep` holds the bytes until it is made.
    common::BegunDigest take(std::shared_ptr<const void> keep);

private:
    friend class Tree;
    struct State;
    void start(const char* base);
    void reached(std::size_t n);
    // Stops the digest's thread reading the bytes, unless they were taken; it is then not made.
    void drop();
    // Drops the digest as it goes, unless it was taken or `b` was cleared.
    struct LetGo {
        DigestBehind* b;
        ~LetGo() {
            if (b) b->drop();
        }
    };
    std::shared_ptr<State> state_;
    common::BegunDigest digest_;
    std::size_t end_ = 0, published_ = 0;
    bool gone_ = false, taken_ = false;
};

class Tree : public ScanOwner {
    // The parse's nodes and lists, and the bytes of its runs; declared first, so they outlive them.
    struct Arena {
        Arena() = default;
        // Both sized for a file of this length.
        explicit Arena(std::size_t length);
        std::unique_ptr<std::pmr::memory_resource> nodes, text;
        // Those of the scans made on other threads.
        std::vector<std::unique_ptr<std::pmr::memory_resource>> more;
    };
    Arena arena_;
    // Arenas of the trees this one was copied from, holding blocks it took over whole.
    std::vector<Arena> older_;
    // The arenas of the nodes writers made for the tree (made_raw, made_block), the last one in use.
    std::vector<std::unique_ptr<std::pmr::memory_resource>> made_;
    // The bytes those made since the last write take in the file, at most: the next write makes
    // room for them at once rather than as it grows.
    std::size_t made_bytes_ = 0;
    // What resized() said since the last write, where it was called.
    std::optional<std::int64_t> resized_by_;

public:
    explicit Tree(BytesView data);
    // The tree Tree(data) gives, scanned on the caller's thread alone.
    struct OneThread {};
    Tree(BytesView data, OneThread);
    // The tree Tree(data) gives, its runs viewing `data` rather than copies of it: the bytes must
    // stay as they are while the tree, or a tree copied from it, lives.
    static std::shared_ptr<Tree> viewing(BytesView data);
    // The same, read in part: below the top level, the blocks of the top-level ones of the
    // content types `whole`, and every block whose extent holds a place the offset index lists
    // (so the index, and the passes over stray blocks, read as in the whole parse); the body of
    // any other block is one run. Its top level, those blocks, its index and its bytes are the
    // whole parse's; its counts and rejected candidates are those of the bodies it reads, on the
    // caller's thread.
    static std::shared_ptr<Tree> viewing_in_part(BytesView data, std::vector<int> whole);
    // The same as viewing, but for the top-level blocks of the content types `runs`: the body of
    // each is one run, unless a place the offset index lists lies inside it, when it is read whole.
    // The rest of the tree, its index and its bytes are the whole parse's; its counts and rejected
    // candidates are those of the bodies it reads. For a reader that reads nothing below those blocks.
    static std::shared_ptr<Tree> viewing_but(BytesView data, std::vector<int> runs);
    // The same for unscramble(raw), written into `plain` on a thread of its own while the tree is
    // parsed from the bytes already there.
    static std::shared_ptr<Tree> unscrambled(BytesView raw, Bytes& plain);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Nodes a writer puts into the tree by the thousand, made in an arena the tree keeps: none
    // takes an allocation of its own, nor is ended on its own when the tree goes. Each holds no
    // place (pos -1). A run's bytes are copied there; a block's list is laid out there with room
    // for `room` parts, put in through its edit() (past that room, the list moves to the heap).
    Part made_raw(BytesView data);
    Part made_block(std::uint16_t btype, std::uint32_t stored_size, int ctype, std::size_t room);
    // A writer that lengthens runs through their edit() says by how much: the next write makes
    // room for those bytes at once, as for the nodes made, rather than as it grows.
    void lengthened(std::size_t bytes) { made_bytes_ += bytes; }
    // A writer that knows by how much its edits change the file's length says so: the next write
    // makes room for that length alone (with the nodes made since), not for growth to come, and
    // so fits where a copy of the file's size was freed.
    void resized(std::int64_t by) { resized_by_ = resized_by_.value_or(0) + by; }

    std::int64_t length = 0;
    Bytes header;
    Parts parts;
    std::optional<std::uint32_t> tail_ptr;
    std::optional<Slots> index;
    int index_entries = 0;
    std::optional<std::string> index_error;
    std::optional<Bytes> index_body;

    // Every block in file order with its depth and ancestors; the callback returns false
    // to stop. A block's parts are read when the walk moves past it.
    void walk(const std::function<bool(const WalkEntry&)>& visit) const;
    std::vector<Block*> top_blocks() const;

    std::int64_t coverage() const;
    std::pair<Raw*, std::vector<Block*>> locate(std::int64_t offset, std::int64_t length) const;

    Bytes serialize(Findings* findings = nullptr);
    // Whether serialize would return exactly `plain`, found without making the bytes (false
    // also where that cannot be told so: serialize then tells). The tree changes as serialize
    // changes it, and the findings, when true, are the ones it gives.
    bool serializes_to(BytesView plain, Findings* findings = nullptr);
    Bytes to_file_bytes(Findings* findings = nullptr);
    Places place() const;

    // Makes an edited tree the tree a parse of `plain` gives, where `plain` is what serialize
    // has just returned for it: every node's pos its place, every size the one written,
    // neighbouring raw runs joined and empty ones dropped, the counters, the rejected
    // candidates, the tail pointer and the offset index as read from those bytes. The work is
    // one walk over the nodes and a byte search of the raw runs for block markers. Returns
    // false, with the tree unchanged, when the bytes would parse into another shape (a marker
    // in a raw run that passes for a block, a pointer or an index that does not hold up): the
    // caller then parses the bytes afresh.
    bool settle(BytesView plain);
    // serialize and settle in one walk: the plain bytes, and whether the tree is now what their
    // parse gives. Either way every block's pos is then its place in those bytes; when not
    // settled the caller parses them afresh. `last`, when given, is what this call returned the
    // time before: the blocks below the top level that no edit since has touched are copied
    // from it, their places moved, instead of being written node by node. With `hand_over`, the
    // bytes are handed to it as soon as they are written, before the tree takes them over (a
    // digest of them can begin meanwhile): it returns where they now lie, and the call returns
    // no bytes.
    // With `behind`, the digest of the stored bytes is made as they are written, for hand_over to take.
    Bytes serialize_settled(bool& settled, BytesView last = {}, const std::function<BytesView(Bytes)>& hand_over = {},
                            DigestBehind* behind = nullptr);
    // For the tests: each serialize_settled that copies from `last` also writes the whole tree
    // and fails with a Fault where the two differ.
    static void check_copies(bool on);
    // The extents kept for the next serialize_settled go: that write is then a whole one.
    void forget_extents() noexcept { std::vector<Extent>().swap(spans_); }
    // For a tree written for the last time: a write from here on makes no extents, unless it
    // copies from those kept before; the write after it is a whole one.
    void keep_no_extents() noexcept { keep_extents_ = false; }
    // How many groups of block bodies its last scan left to other threads (0: it scanned them all
    // on the caller's).
    std::size_t later_groups() const { return later_groups_; }
    // How many times the tree has been settled since it was parsed.
    int settles() const { return settles_; }
    // The blocks it held when it was last parsed or laid out afresh.
    int laid_out_blocks() const { return laid_out_blocks_; }
    // A settled tree laid out afresh: its nodes, lists and runs copied in file order into one
    // arena, as a parse of its bytes makes them, without scanning the bytes again. Null where
    // the offset index names a block that is not in the tree. With `release`, this tree's nodes
    // are ended as they are copied, and it is left with none, to be freed; a block below the top
    // level that no write has laid out node by node since the last copy (so all of it is in an
    // arena) is then taken over whole, and its arena with it, every other copy.
    std::shared_ptr<Tree> compacted(bool release = false);

private:
    Tree() = default;
    Tree(BytesView data, bool view);
    void read(BytesView data);
    // Ends the nodes made on the heap before the arena goes; the nodes made in the arena, their
    // lists and their runs' bytes are the arena's memory and need no ending of their own.
    void drop_nodes() noexcept;
    void build(BytesView d);
    // The scan of viewing_in_part.
    void build_in_part(BytesView d);
    bool in_part_ = false;
    std::vector<int> whole_;
    // The content types of viewing_but, and the bodies of theirs it reads after the scan.
    std::vector<int> runs_;
    void read_listed_runs(BytesView d);
    // The last top-level block where it is an offset index that is read, else null and why not.
    Block* index_block(std::string& why) const;
    // The places that index lists, sorted, once each; none where it is not read.
    std::vector<std::uint32_t> listed_places(BytesView d) const;
    // Scans the bodies build left for later on a few threads, each into arenas of its own, and
    // takes up their counts and rejected candidates as one scan in file order would have.
    void scan_later(BytesView d, const std::vector<Later>& later);
    bool one_thread_ = false;
    std::size_t later_groups_ = 0;
    // Reads the offset index of d; `held`, when given, is an index whose blocks are all in the
    // tree at their places in d, taken over where d's index lists the same slots at them.
    void load_index(BytesView d, Slots* held = nullptr);
    std::optional<std::size_t> stray_block_over(std::uint32_t offset) const;
    // What a parse of plain would count and find, taken over by a settled tree; the offset index
    // read from plain. Whether the index is usable.
    bool take_over(BytesView plain, int blocks, int depth, std::vector<Rejected> rej, std::uint32_t tail);
    std::vector<std::uint32_t> listed_;    // the index's offsets, sorted, from the last load of a parse
    std::vector<std::uint32_t> unlisted_;  // those that were not block starts
    int settles_ = 0;
    int laid_out_blocks_ = 0;
    // A block below the top level as serialize_settled last wrote it, in file order, and the
    // blocks of its list likewise, a few levels down: its extent in those bytes (from the start
    // of the block whose list holds it; from the file's for one below the top level), the blocks
    // in it (itself too), the deepest level in it and the index's blocks among them. A block's
    // `written` is its place in its list, plus one.
    struct Extent {
        Block* b = nullptr;
        std::int64_t at = 0, end = 0;
        int blocks = 0, depth = 0, named = 0;
        bool edited = false;     // an edit since falls in it
        bool rewritten = false;  // a change to a run's bytes since falls in it
        bool fresh = false;      // written node by node since the tree was last laid out afresh
        std::vector<Extent> kids;
    };
    std::vector<Extent> spans_;
    bool keep_extents_ = true;
    static constexpr std::size_t SPAN_LEVELS = 2;  // the levels below the top one whose extents are kept
    // Whether the extents `a` of a write that copied are those of `b`, the write of every level,
    // at `level` (0: the blocks below the top level).
    static bool same_extents(const std::vector<Extent>& a, const std::vector<Extent>& b, std::size_t level);
    // The extent of `list` (none: null) that the block's `written` names, where it names that block.
    static Extent* extent_of(std::vector<Extent>* list, const Block* b);
    // Clears the marks of changed runs in an extent and those below it.
    static void unmark(Extent& e);
    int spans_settle_ = -1;             // the settle they were written at
    const char* spans_bytes_ = nullptr;  // the bytes they were written into
    std::uint64_t edits_seen_ = 0;       // the edits noted before that settle
    struct Written;
    // Copies from `last` the blocks of `was` (the extents of the write of `last`) that no edit
    // touched, and those where only the runs noted in `runs` (in place order) changed, their new
    // bytes written over the old.
    Bytes write_settled(Written& w, std::vector<Extent>* was, BytesView last, const std::vector<EditNote>& runs = {});
    // The length a write gives the tree, each block's size it gives set as the block's stored size
    // where the block is written node by node (where `was` names an extent untouched since, its
    // length as then), and the place of the last top-level block.
    std::int64_t foresee(std::vector<Extent>* was, const Block* last_block, std::int64_t& tail);
    // Writes the tree into `out`, a byte string or a comparison with one.
    template <class Sink>
    void serialize_to(Sink& out, Findings* findings);
    template <class Sink>
    void serialize_fast(Sink& out, Findings* findings, const std::vector<Block*>& tops);
    template <class Sink>
    void serialize_general(Sink& out, Findings* findings, const std::vector<Block*>& tops);
    // The index body with each listed block at place_of(block) (-1: not in the tree); `moved`, how
    // many of them that moves.
    Bytes index_body_with(const std::function<std::int64_t(const Block*)>& place_of, int& moved) const;
};

// ---- loading and the kept tree ---------------------------------------------------------

using TreePtr = std::shared_ptr<Tree>;

struct Loaded {
    Bytes raw;  // the file as stored (scrambled)
    TreePtr tree;
};
// Reads a session file whole; a file that cannot be read raises std::system_error.
Loaded load(const std::string& path);
// The kept tree when it was made from these very bytes (taken out of the slot), else a
// new parse of the unscrambled bytes.
TreePtr tree_of(BytesView raw);
// Holds (raw, tree) for the next tree_of of the same bytes. The caller may go on reading
// the tree, and must not change it.
void keep(Bytes raw, TreePtr tree);
std::string sha(BytesView b);

// ---- a session held in memory ----------------------------------------------------------

// A session passed from step to step in memory: its plain bytes, the tree a parse of them gives
// (as parsed, or settled after an edit), and its file bytes as stored, made from the plain ones
// when first asked for (a step that only needs their digest is given one begun on another thread).
class Held {
public:
    Held() = default;
    Held(Bytes raw, Bytes plain, TreePtr tree) : plain(std::move(plain)), tree(std::move(tree)), raw_(std::move(raw)) {}
    common::SharedBytes plain;
    TreePtr tree;
    // The tree goes once the next rewrite's checks are made: it is settled then, never laid out
    // afresh in a copy of its own, and keeps nothing for a later write.
    bool last_round = false;
    // Whether a write begins the digest of its stored bytes at once, on the digests' thread, for
    // the step after it; off, the digest is made only where a step asks for it.
    bool digest_ahead = true;
    // For the tests: how many digests of written bytes the writes of held sessions have begun.
    static int digests_begun();
    // For the tests: how many times held sessions have been written anew from their trees.
    static int writes();
    // The stored bytes.
    const common::SharedBytes& raw();
    // The same, handed over: made again if asked for later.
    Bytes take_raw();
    // The stored bytes, where made, dropped: made again if asked for later.
    void drop_raw() noexcept { raw_ = common::SharedBytes(); }
    // The SHA-256 of the stored bytes.
    common::DigestOf digest();
    // Takes plain bytes written anew from the tree: their stored form is made when asked for,
    // their digest begun now.
    // With `behind` live, the digest is the one made as they were written.
    void written(Bytes plain, DigestBehind* behind = nullptr);

private:
    common::SharedBytes raw_;  // empty until asked for, where the plain bytes were written anew
    common::BegunDigest digest_;  // the digest of those, begun when they were
};
// The session of these stored bytes, parsed (or the kept tree of the same bytes).
Held hold(Bytes raw);
// The held tree, edited in place, written anew: its plain and stored bytes made from it and the
// tree settled, or parsed afresh from the plain bytes where it cannot be.
struct Rewritten {
    std::vector<std::int64_t> at;  // the places the blocks asked for take in the new bytes
    bool settled = false;          // the tree is the edited one, settled; else a new parse
    bool copied = false;           // the new tree is a copy of the settled one, its blocks at the same places
};
Rewritten rewrite(Held& s, Findings* findings = nullptr, const std::vector<const Block*>& wanted = {});

// ---- inspection command line -----------------------------------------------------------

int main(const std::vector<std::string>& argv);
void dump(const Tree& tree, std::optional<int> maxdepth);

}  // namespace ptxtree
