#include "container/ptxtree.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "common/digest.hpp"
#include "common/prefault.hpp"
#include "common/sha256_stream.hpp"
#include "common/small_pool.hpp"
#include "common/files.hpp"
#include "common/made.hpp"
#include "common/parallel.hpp"
#include "common/signals.hpp"
#include "common/text.hpp"
#include "container/room.hpp"

namespace ptxtree {

using common::cfmt;

namespace {
// The room past the tree's length that its written bytes are laid out in.
constexpr std::size_t WRITE_ROOM = 64;
}  // namespace

// ---- header and scrambling -------------------------------------------------------------

int xor_delta(int xor_value, int mul, bool negative) {
    for (int i = 0; i < 256; ++i) {
        if ((i * mul) % 256 == xor_value) return negative ? (256 - i) % 256 : i;
    }
    throw ZudError(cfmt("no xor delta for value 0x%02x", xor_value));
}

namespace {
// The key stream from file offset 0: the 256 key bytes in turn, each `run` times (1 or 4,096),
// over and over.
struct KeyPeriod {
    std::array<unsigned char, 256> key;
    std::size_t run;
};

KeyPeriod key_period(int xor_type, int xor_value) {
    if (xor_type != 0x01 && xor_type != 0x05) throw ZudError(cfmt("unknown xor type 0x%02x", xor_type));
    int delta = xor_type == 0x01 ? xor_delta(xor_value, 53, false) : xor_delta(xor_value, 11, true);
    KeyPeriod period{{}, xor_type == 0x01 ? std::size_t{1} : std::size_t{4096}};
    for (int i = 0; i < 256; ++i) period.key[i] = static_cast<unsigned char>((i * delta) % 256);
    return period;
}

// The key stream of the session whose header begins at `header` (its xor type and value).
KeyPeriod period_of(const unsigned char* header) { return key_period(header[0x12], header[0x13]); }

// 16 bytes, xored as one vector register (two machine words where the target has none).
using Lanes = std::uint64_t __attribute__((vector_size(16)));

// out[j] = in[j] XOR the key stream of `period` at file offset from + j, for j < len; in may be out.
void xor_span(const KeyPeriod& period, const unsigned char* in, unsigned char* out, std::size_t from, std::size_t len) {
    const std::size_t plen = period.key.size() * period.run;
    const unsigned char* k = period.key.data();
    // The long period repeats each key byte 4096 times: its runs are one byte, spread over a vector.
    const bool long_runs = period.run > 1;
    const std::size_t run = long_runs ? period.run : plen;
    for (std::size_t i = 0; i < len;) {
        const std::size_t at = (from + i) % plen;
        const std::size_t n = std::min(len - i, run - at % run);
        const unsigned char* p = in + i;
        unsigned char* q = out + i;
        std::size_t j = 0;
        if (long_runs) {
            const unsigned char c = k[at / run];
            Lanes b;
            std::memset(&b, c, sizeof b);
            for (; j + sizeof b <= n; j += sizeof b) {
                Lanes a;
                std::memcpy(&a, p + j, sizeof a);
                a ^= b;
                std::memcpy(q + j, &a, sizeof a);
            }
            for (; j < n; ++j) q[j] = p[j] ^ c;
        } else {
            for (; j + sizeof(Lanes) <= n; j += sizeof(Lanes)) {
                Lanes a, b;
                std::memcpy(&a, p + j, sizeof a);
                std::memcpy(&b, k + at + j, sizeof b);
                a ^= b;
                std::memcpy(q + j, &a, sizeof a);
            }
            for (; j < n; ++j) q[j] = p[j] ^ k[at + j];
        }
        i += n;
    }
}

// o[HEADER_LEN, n) = in[HEADER_LEN, n) XOR the key stream chosen by the header's xor type and
// value (in's, which o's header is, or is to be); in may be o.
void xor_key(const unsigned char* in, unsigned char* o, std::size_t n) {
    if (n < HEADER_LEN) throw ZudError(cfmt("shorter than the 20-byte header (%zu bytes)", n));
    xor_span(period_of(in), in + HEADER_LEN, o + HEADER_LEN, HEADER_LEN, n - HEADER_LEN);
}
}  // namespace

namespace {
// The length from which fresh memory a file's bytes or nodes fill is faulted in ahead.
constexpr std::size_t PREFAULT_FROM = std::size_t{16} << 20;
}  // namespace

namespace {
// `out`, room for data's bytes reserved and its header in place, takes the rest of them scrambled
// with `period`; `ready`, where given, tells how many are there after each stretch.
void scramble_body(BytesView data, Bytes& out, const KeyPeriod& period, std::atomic<std::size_t>* ready) {
    // A large file's pages are faulted in ahead of the copy.
    std::optional<common::Prefault> ahead;
    if (data.size() >= PREFAULT_FROM) ahead.emplace().region(out.data(), out.data() + data.size());
    // A stretch at a time, xored while the caches still hold its copy.
    constexpr std::size_t STRETCH = 256 * 1024;
    for (std::size_t at = HEADER_LEN; at < data.size(); at += STRETCH) {
        const std::size_t n = std::min(STRETCH, data.size() - at);
        out.append(data.substr(at, n));
        auto* q = reinterpret_cast<unsigned char*>(out.data() + at);
        xor_span(period, q, q, at, n);
        if (ahead) ahead->reached(out.data() + at + n);
        if (ready) {
            ready->store(at + n, std::memory_order_release);
            ready->notify_all();
        }
    }
}
// The header checks and the room of scramble(data): the period that scrambles its body.
KeyPeriod scramble_start(BytesView data, Bytes& out) {
    if (data.size() < HEADER_LEN) throw ZudError(cfmt("shorter than the 20-byte header (%zu bytes)", data.size()));
    common::reserve_large(out, data.size());
    out.assign(data.substr(0, HEADER_LEN));
    return period_of(reinterpret_cast<const unsigned char*>(data.data()));
}
}  // namespace

Bytes scramble(BytesView data) {
    Bytes out;
    const KeyPeriod period = scramble_start(data, out);
    scramble_body(data, out, period, nullptr);
    return out;
}

Bytes scramble(Bytes&& data) {
    auto* q = reinterpret_cast<unsigned char*>(data.data());
    xor_key(q, q, data.size());
    return std::move(data);
}

namespace {
// The SHA-256 of plain bytes' stored form, their body scrambled and hashed a piece at a time,
// each piece one the caches hold.
class StoredHash {
public:
    static constexpr std::size_t PIECE = 64 * 1024;
    explicit StoredHash(const unsigned char* base) : base_(base), period_(period_of(base)), piece_(PIECE) {
        sha_.update(base, HEADER_LEN);
    }
    // The n bytes (at most PIECE) at `at`, past the header.
    void add(std::size_t at, std::size_t n) {
        xor_span(period_, base_ + at, piece_.data(), at, n);
        sha_.update(piece_.data(), n);
    }
    Bytes digest() { return sha_.digest(); }

private:
    const unsigned char* base_;
    const KeyPeriod period_;
    std::vector<unsigned char> piece_;
    common::Sha256Stream sha_;
};
}  // namespace

Bytes stored_sha256(BytesView plain) {
    if (plain.size() < HEADER_LEN) throw ZudError(cfmt("shorter than the 20-byte header (%zu bytes)", plain.size()));
    StoredHash hash(reinterpret_cast<const unsigned char*>(plain.data()));
    for (std::size_t at = HEADER_LEN; at < plain.size(); at += StoredHash::PIECE)
        hash.add(at, std::min(StoredHash::PIECE, plain.size() - at));
    return hash.digest();
}

bool stores(BytesView stored, BytesView plain) {
    if (stored.size() != plain.size()) return false;
    if (plain.size() < HEADER_LEN) return stored == plain;
    if (stored.substr(0, HEADER_LEN) != plain.substr(0, HEADER_LEN)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
    const KeyPeriod period = period_of(p);
    constexpr std::size_t PIECE = 16 * 1024;
    std::array<unsigned char, PIECE> piece;
    for (std::size_t at = HEADER_LEN; at < plain.size(); at += PIECE) {
        const std::size_t n = std::min(PIECE, plain.size() - at);
        xor_span(period, p + at, piece.data(), at, n);
        if (std::memcmp(piece.data(), stored.data() + at, n) != 0) return false;
    }
    return true;
}

struct DigestBehind::State {
    const unsigned char* base = nullptr;
    std::atomic<std::size_t> ready{0};     // the bytes final so far
    std::atomic<std::uint32_t> signal{0};  // bumped at each change the thread waits for
    std::atomic<bool> done{false}, dropped{false};
    std::shared_ptr<const void> keep;      // set before done
    void wake() {
        signal.fetch_add(1, std::memory_order_release);
        signal.notify_one();
    }
    // The digest of the bytes as stored_sha256 makes it, a piece at a time as they are made final.
    Bytes follow() {
        if (dropped.load(std::memory_order_acquire)) return Bytes();
        StoredHash hash(base);
        constexpr std::size_t PIECE = StoredHash::PIECE;
        std::size_t at = HEADER_LEN;
        for (;;) {
            const std::uint32_t seen = signal.load(std::memory_order_acquire);
            if (dropped.load(std::memory_order_acquire)) return Bytes();
            const bool last = done.load(std::memory_order_acquire);
            const std::size_t n = std::min(PIECE, ready.load(std::memory_order_acquire) - at);
            if (n > 0 && (last || n == PIECE)) {
                hash.add(at, n);
                at += n;
                continue;
            }
            if (last) break;
            signal.wait(seen, std::memory_order_acquire);
        }
        keep.reset();
        return hash.digest();
    }
};

void DigestBehind::start(const char* base) {
    state_ = std::make_shared<State>();
    state_->base = reinterpret_cast<const unsigned char*>(base);
    state_->ready.store(HEADER_LEN, std::memory_order_relaxed);
    published_ = HEADER_LEN;
    digest_ = common::begin_digest([st = state_] { return st->follow(); });
}

void DigestBehind::reached(std::size_t n) {
    published_ = n;
    state_->ready.store(n, std::memory_order_release);
    state_->wake();
}

void DigestBehind::drop() {
    if (!live() || taken_) return;
    gone_ = true;
    state_->dropped.store(true, std::memory_order_release);
    state_->wake();
    digest_.wait();
}

common::BegunDigest DigestBehind::take(std::shared_ptr<const void> keep) {
    state_->keep = std::move(keep);
    taken_ = true;
    state_->ready.store(end_, std::memory_order_release);
    state_->done.store(true, std::memory_order_release);
    state_->wake();
    return digest_;
}

bool header_ok(BytesView header) {
    if (header.size() < 17) return false;
    return static_cast<unsigned char>(header[0]) == 0x03 && header.substr(1, 16) == BITCODE;
}

// ---- nodes -----------------------------------------------------------------------------

namespace {
// The nodes made on the heap and not yet ended, in every thread: with none, no tree holds one.
std::atomic<std::size_t> heap_nodes{0};
}  // namespace

void* node_alloc(std::size_t size) {
    void* p = common::small_alloc(size);
    heap_nodes.fetch_add(1, std::memory_order_relaxed);
    return p;
}

namespace {
// The arenas' memory: a few chunks a tree gives back are kept for the next tree, so a parse
// does not fault in fresh pages for every session. Each chunk notes its own length before it.
class ChunkCache final : public std::pmr::memory_resource {
public:
    static ChunkCache& instance() {
        static ChunkCache* cache = new ChunkCache;  // outlives every tree, also at exit
        return *cache;
    }

private:
    static constexpr std::size_t KEEP = std::size_t{256} << 20, HEAD = alignof(std::max_align_t);
    static constexpr std::size_t MAX_CHUNKS = 3;
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        if (align > HEAD) throw std::bad_alloc();
        const std::size_t want = bytes + HEAD;
        {
            std::lock_guard lock(mutex_);
            // The smallest kept chunk that holds the request, if it is not twice too large.
            std::size_t best = kept_.size(), best_have = 0;
            for (std::size_t i = 0; i < kept_.size(); ++i) {
                const std::size_t have = *static_cast<std::size_t*>(kept_[i]);
                if (have >= want && have / 2 <= want && (best == kept_.size() || have < best_have)) best = i, best_have = have;
            }
            if (best != kept_.size()) {
                void* p = kept_[best];
                kept_.erase(kept_.begin() + static_cast<long>(best));
                held_ -= best_have;
                return static_cast<char*>(p) + HEAD;
            }
        }
        void* p = ::operator new(want);
        common::advise_large(p, want);
        *static_cast<std::size_t*>(p) = want;
        return static_cast<char*>(p) + HEAD;
    }
    void do_deallocate(void* q, std::size_t, std::size_t) override {
        void* p = static_cast<char*>(q) - HEAD;
        const std::size_t have = *static_cast<std::size_t*>(p);
        {
            std::lock_guard lock(mutex_);
            if (held_ + have <= KEEP && kept_.size() < MAX_CHUNKS) {
                kept_.push_back(p);
                held_ += have;
                return;
            }
        }
        ::operator delete(p);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
    std::mutex mutex_;
    std::vector<void*> kept_;
    std::size_t held_ = 0;
};

// Memory handed out in order from chunks of the cache, each half as large again as the last,
// and given back all at once. While a parse fills a large one, its pages are faulted in ahead
// of the parse on threads of their own.
class NodeArena final : public std::pmr::memory_resource {
public:
    explicit NodeArena(std::size_t first) : next_size_(std::max<std::size_t>(4096, first)), room_(Room::current()) {
        if (first >= PREFAULT_FROM) ahead_.emplace();
    }
    ~NodeArena() override {
        ahead_.reset();
        for (const auto& [p, n] : chunks_) {
            if (room_ && n >= ROOM_FROM) room_->give(p, n);
            else ChunkCache::instance().deallocate(p, n, HEAD);
        }
    }
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    // allocate() without the virtual call, for a parse that makes its nodes by the million.
    void* take(std::size_t bytes, std::size_t align) {
        const auto at = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
        if (at + bytes > reinterpret_cast<std::uintptr_t>(stop_)) [[unlikely]]
            return past_stop(bytes, align);
        cur_ = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }
    // Takes its first chunk now, on the calling thread.
    void begin() {
        if (!end_) take(1, 1);
    }
    // The parse is over: no more pages are faulted in ahead.
    void filled() noexcept {
        ahead_.reset();
        stop_ = end_;
    }

private:
    static constexpr std::size_t HEAD = alignof(std::max_align_t);
    // Where the writer's progress is told to the threads that fault pages in ahead.
    static constexpr std::size_t TELL = std::size_t{1} << 20;
    // The chunks from this length on come from the room the arena was made in, where it was: the
    // allocator hands blocks that long back to the system as soon as they are freed, and keeps
    // shorter ones a while for the next blocks to take.
    static constexpr std::size_t ROOM_FROM = std::size_t{8} << 20;
    void* do_allocate(std::size_t bytes, std::size_t align) override { return take(bytes, align); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
    // The end of the chunk, or the next place to tell the threads of.
    [[gnu::noinline]] void* past_stop(std::size_t bytes, std::size_t align) {
        auto at = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
        if (at + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
            std::size_t n = std::max(next_size_, bytes + align);
            char* p = nullptr;
            if (room_ && n >= ROOM_FROM) {
                // A kept chunk may be a little shorter or longer than asked: the next is sized from it.
                std::size_t got = 0;
                p = static_cast<char*>(room_->take(n, std::max(bytes + align, ROOM_FROM), got));
                n = got;
            } else {
                p = static_cast<char*>(ChunkCache::instance().allocate(n, HEAD));
            }
            chunks_.emplace_back(p, n);
            next_size_ = n + n / 2;
            end_ = p + n;
            if (ahead_) ahead_->region(p, end_);
            at = (reinterpret_cast<std::uintptr_t>(p) + align - 1) & ~(align - 1);
        }
        cur_ = reinterpret_cast<char*>(at + bytes);
        if (ahead_) ahead_->reached(cur_);
        stop_ = ahead_ && static_cast<std::size_t>(end_ - cur_) > TELL ? cur_ + TELL : end_;
        return reinterpret_cast<void*>(at);
    }
    char* cur_ = nullptr;
    char* end_ = nullptr;
    char* stop_ = nullptr;
    std::size_t next_size_;
    std::vector<std::pair<void*, std::size_t>> chunks_;
    std::shared_ptr<Room> room_;
    std::optional<common::Prefault> ahead_;
};

// A tree's arena, sized for the nodes of a file of this length.
std::unique_ptr<std::pmr::memory_resource> arena_for(std::size_t length) { return std::make_unique<NodeArena>(length); }
// The parse into the arena is over.
void filled(const std::unique_ptr<std::pmr::memory_resource>& a) noexcept {
    if (a) static_cast<NodeArena*>(a.get())->filled();
}
}  // namespace
void node_free(void* p, std::size_t size) noexcept {
    common::small_free(p, size);
    heap_nodes.fetch_sub(1, std::memory_order_relaxed);
}

// A list's heap room counts with the heap's nodes: a tree that holds one has something to end.
void Parts::grow(size_type n) {
    if (n > HEAP - 1) throw std::length_error("a parts list too long");
    const size_type room = std::min<size_type>(HEAP - 1, std::max<size_type>({n, 2 * capacity(), 4}));
    auto* q = static_cast<Part*>(::operator new(room * sizeof(Part)));
    heap_nodes.fetch_add(1, std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n_; ++i) ::new (static_cast<void*>(q + i)) Part(std::move(p_[i]));
    const std::uint32_t held = n_;
    if (room_ & HEAP) release();
    p_ = q;
    n_ = held;
    room_ = static_cast<std::uint32_t>(room) | HEAP;
}

void Parts::release() noexcept {
    if (room_ & HEAP) {
        ::operator delete(p_);
        heap_nodes.fetch_sub(1, std::memory_order_relaxed);
    }
    p_ = nullptr;
    n_ = room_ = 0;
}

void Parts::lay_out(std::pmr::memory_resource* where, size_type n) {
    if (!where || n > HEAP - 1) {
        reserve(n);
        return;
    }
    clear();
    release();
    if (n == 0) return;
    p_ = static_cast<Part*>(where->allocate(n * sizeof(Part), alignof(Part)));
    room_ = static_cast<std::uint32_t>(n);
}

void Parts::out_of_range() { throw std::out_of_range("no such part in the list"); }

namespace {
// The heap for the bytes of runs changed since: plain operator new where the alignment asks no
// more than it gives, as the default resource asks the aligned one for every string.
class RunHeap final : public std::pmr::memory_resource {
public:
    static RunHeap& instance() {
        static RunHeap* heap = new RunHeap;  // outlives every run, also at exit
        return *heap;
    }

private:
    static constexpr std::size_t PLAIN = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        return align <= PLAIN ? ::operator new(bytes) : ::operator new(bytes, std::align_val_t(align));
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        if (align <= PLAIN) ::operator delete(p, bytes);
        else ::operator delete(p, bytes, std::align_val_t(align));
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};
}  // namespace

RunText& RunBytes::text(std::pmr::memory_resource* where) {
    if (kind() == VIEW || kind() == LONG) {
        const BytesView was = view();
        if (where) set(ARENA, ::new (where->allocate(sizeof(RunText), alignof(RunText))) RunText(was, where));
        else set(HEAP, ::new (node_alloc(sizeof(RunText))) RunText(was, &RunHeap::instance()));
    }
    return *address<RunText>();
}

void RunBytes::release() noexcept {
    if (kind() == HEAP) {
        RunText* t = address<RunText>();
        t->~RunText();
        node_free(t, sizeof(RunText));
    }
    w_ = 0;
}

void RunBytes::view_of(BytesView bytes, std::pmr::memory_resource* where) {
    if (bytes.size() <= SHORT) set(VIEW, bytes.data(), bytes.size());
    else set(LONG, ::new (where->allocate(sizeof(BytesView), alignof(BytesView))) BytesView(bytes));
}

Raw::Raw(std::int64_t pos, BytesView bytes, std::pmr::memory_resource* where) : pos(pos) {
    if (bytes.empty()) return;
    if (where == std::pmr::get_default_resource()) {
        data.text().assign(bytes);
        return;
    }
    auto* q = static_cast<char*>(where->allocate(bytes.size(), 1));
    std::memcpy(q, bytes.data(), bytes.size());
    data.view_of(BytesView(q, bytes.size()), where);
}

// The container's own changes to nodes: they are its writing, not edits to note.
struct NodeAccess {
    static Parts& list(Block& b) noexcept { return b.parts.v_; }
    static RunText& text(Raw& r, std::pmr::memory_resource* where = nullptr) { return r.data.text(where); }
    // Makes an empty run's bytes a view of `bytes`; a long view is held in `where`.
    static void view(Raw& r, BytesView bytes, std::pmr::memory_resource* where) { r.data.view_of(bytes, where); }
    // The same for bytes a short view holds; false, the run left as it is, for longer ones.
    static bool view_short(Raw& r, BytesView bytes) noexcept {
        if (bytes.size() > RunBytes::SHORT) return false;
        r.data.set(RunBytes::VIEW, bytes.data(), bytes.size());
        return true;
    }
};
namespace {
inline Parts& list_of(Block* b) noexcept { return NodeAccess::list(*b); }
// A run's bytes, to change as the container's own writing: those of a run of the arena `where`
// holds (the tree's) stay in it, so a tree the container alone changed holds nothing of the heap.
inline RunText& text_of(const Part& p, std::pmr::memory_resource* where) {
    return NodeAccess::text(*p.raw(), p.arena_made() ? where : nullptr);
}
}  // namespace

Part::Part(std::unique_ptr<Raw> r) : bits_(reinterpret_cast<std::uintptr_t>(r.release())) {}
Part::Part(std::unique_ptr<Block> b) : bits_(reinterpret_cast<std::uintptr_t>(b.release()) | 1) {}
void Part::reset() noexcept {
    if (!bits_) return;
    if (arena_made()) {
        if (is_block()) block()->~Block();
        else raw()->~Raw();
    } else if (is_block()) {
        delete block();
    } else {
        delete raw();
    }
    bits_ = 0;
}

void end_parts(Parts& list) noexcept {
    // Blocks are taken out of their lists onto one stack, so each is ended with no blocks
    // left below it.
    Parts stack;
    for (auto& p : list)
        if (p.is_block() && !p.block()->parts.empty()) stack.push_back(std::move(p));
    while (!stack.empty()) {
        Part top = std::move(stack.back());
        stack.pop_back();
        for (auto& p : list_of(top.block()))
            if (p.is_block() && !p.block()->parts.empty()) stack.push_back(std::move(p));
    }
    list.clear();
}

Block::~Block() {
    // Children whose own parts hold no blocks go with the parts list; anything deeper is
    // taken apart one level at a time.
    for (const auto& p : parts) {
        if (!p.is_block()) continue;
        for (const auto& q : p.block()->parts)
            if (q.is_block()) {
                end_parts(list_of(this));
                return;
            }
    }
}

std::vector<Block*> Block::blocks() const {
    std::vector<Block*> out;
    for (const auto& p : parts)
        if (p.is_block()) out.push_back(p.block());
    return out;
}

Part make_raw(std::int64_t pos, BytesView data) { return Part(std::make_unique<Raw>(pos, data)); }
Part make_block(std::int64_t pos, std::uint16_t btype, std::uint32_t stored_size, int ctype) {
    return Part(std::make_unique<Block>(pos, btype, stored_size, ctype));
}
Part make_raw_viewing(std::int64_t pos, BytesView data) {
    auto r = std::make_unique<Raw>(pos, BytesView{});
    if (!NodeAccess::view_short(*r, data)) return make_raw(pos, data);
    return Part(std::move(r));
}

namespace {
// A node made in the arena `where` with its list or bytes (a run's in `text`, where given), ended
// only by the arena's release; on the heap where there is none.
Part raw_in(std::pmr::memory_resource* where, std::pmr::memory_resource* text, std::int64_t pos, BytesView data) {
    if (!where) return make_raw(pos, data);
    return Part::in_arena(::new (where->allocate(sizeof(Raw), alignof(Raw))) Raw(pos, data, text ? text : where));
}
// The same, its bytes a view of `data` where it is in an arena and not too long to view.
Part raw_viewing(std::pmr::memory_resource* where, std::int64_t pos, BytesView data) {
    if (!where) return raw_in(where, nullptr, pos, data);
    Raw* r = ::new (where->allocate(sizeof(Raw), alignof(Raw))) Raw(pos, {}, where);
    NodeAccess::view(*r, data, where);
    return Part::in_arena(r);
}
Part block_in(std::pmr::memory_resource* where, std::int64_t pos, std::uint16_t btype, std::uint32_t stored_size, int ctype) {
    if (!where) return make_block(pos, btype, stored_size, ctype);
    return Part::in_arena(::new (where->allocate(sizeof(Block), alignof(Block))) Block(pos, btype, stored_size, ctype));
}
}  // namespace

// ---- the block scanner -----------------------------------------------------------------

namespace {
// Lists whose body opens with a u32 count run: a 0x5a among the count's bytes is never a
// block. 3162 clips read 5a 0c 00 00, which with the first clip passes for a header; 346 files
// read 5a 01 00 00, which with the path tree's header after it passes for a block of 88576
// bytes that swallows the path tree's header and cuts a file record in two. A list is taken as
// counted only when a block follows the four bytes (see count_first).
inline bool counted(unsigned ctype) { return ctype == 0x262a || ctype == 0x1004 || ctype == 0x0f3d || ctype == 0x1054; }
inline bool is_opaque(unsigned ctype) {
    for (int t : OPAQUE)
        if (static_cast<unsigned>(t) == ctype) return true;
    return false;
}
struct Header {
    unsigned btype;
    std::uint32_t size;
    unsigned ctype;
};
// The 8 bytes after a block's marker at q: its type, size and content type.
inline Header read_header(const unsigned char* q, bool big) {
    const common::BytesView h(reinterpret_cast<const char*>(q), 8);
    if (big) return {common::be16(h, 0), common::be32(h, 2), common::be16(h, 6)};
    return {common::le16(h, 0), common::le32(h, 2), common::le16(h, 6)};
}
// Whether the body [body, end) of a counted list opens with its count: a block that passes the
// scanner's tests stands right after the four bytes. A body without one is scanned from its start.
inline bool count_first(const unsigned char* base, std::size_t body, std::size_t end, bool big) {
    const std::size_t q = body + 4;
    if (q + 9 > end || base[q] != 0x5a) return false;
    const Header h = read_header(base + q + 1, big);
    return !(h.btype & 0xff00) && h.size >= 2 && static_cast<std::uint64_t>(q) + 7 + h.size <= end;
}
// A location (0x2077) opens with the run u16 number, 4 kind bytes, u32 N, the N-byte name, and its
// start and end (u64 each). The name is the user's text and the times any number: a name "ZZZZ" at
// 1.504 s (48 kHz) or a marker at 699.137875 s reads as a block that swallows the location's parts.
// The run up to the end's last byte is never a block.
inline std::size_t location_times_end(const unsigned char* base, std::size_t body, std::size_t end, bool big) {
    if (body + 10 > end) return body;
    const common::BytesView v(reinterpret_cast<const char*>(base + body + 6), 4);
    const std::uint64_t to = body + 10 + std::uint64_t{big ? common::be32(v, 0) : common::le32(v, 0)} + 16;
    return to <= end ? static_cast<std::size_t>(to) : body;
}
// A clip's header (0x2628) opens with u32 N, the N-byte name, five bytes whose second to fourth
// give in their nibbles the widths of the values after them (offset, length, start, and in the
// fourth's low nibble one more). A name "abcZ" of a whole-file clip of 409600 samples reads with
// the bytes after it as a block of 48 bytes: the run up to the last value's last byte is never a block.
inline std::size_t clip_values_end(const unsigned char* base, std::size_t body, std::size_t end, bool big) {
    if (body + 4 > end) return body;
    const common::BytesView v(reinterpret_cast<const char*>(base + body), 4);
    std::uint64_t to = body + 4 + std::uint64_t{big ? common::be32(v, 0) : common::le32(v, 0)};
    if (to + 5 > end) return body;
    const auto widths = [&](std::uint64_t at) { return (base[at] >> 4) + (base[at] & 0x0f); };
    to += 5 + widths(to + 1) + widths(to + 2) + widths(to + 3);
    return to <= end ? static_cast<std::size_t>(to) : body;
}
// Where the first child block of the body [body, end) of a block of content type ctype may stand.
inline std::size_t body_first(const unsigned char* base, unsigned ctype, std::size_t body, std::size_t end, bool big) {
    if (counted(ctype) && count_first(base, body, end, big)) return body + 4;
    if (ctype == 0x2077) return location_times_end(base, body, end, big);
    if (ctype == 0x2628) return clip_values_end(base, body, end, big);
    return body;
}
// The room an edited tree's bytes are written into: its last length and what a step adds, so
// the buffer is not grown (and copied) while it is filled.
// How many parts ahead a walk asks for the nodes it will read.
inline constexpr std::size_t AHEAD = 4;
// Raw runs up to this length are searched for block markers byte by byte.
inline constexpr std::size_t SHORT_RUN = 16;
// The bytes a block's header takes: the marker, its type, its size and its content type.
inline constexpr std::size_t BLOCK_HEAD = 9;
inline std::size_t room_for(std::int64_t length) {
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
    return n + n / 8 + (std::size_t{1} << 16);
}
// A MIDI strip (0x2620) opens with 0x102d and then the 13-byte run u32 M, 01 00 00 00, u32 M, 01,
// M the track's place among the MIDI and instrument tracks, with its 0x2611 right after. At place
// 90 the run opens with 0x5a and its bytes pass for a block that swallows the strip's parts: the
// run is never a block.
inline bool midi_place_run(const unsigned char* q, std::size_t p, std::size_t end) {
    if (p + 13 + 9 > end || q[p + 13] != 0x5a) return false;
    if (q[p + 4] != 1 || q[p + 5] || q[p + 6] || q[p + 7] || q[p + 12] != 1) return false;
    return std::memcmp(q + p, q + p + 8, 4) == 0;
}
[[gnu::always_inline]] inline void pack_header(unsigned char* q, bool big, std::uint16_t btype, std::uint32_t size, std::uint16_t ctype) {
    q[0] = 0x5a;
    if (big) {
        q[1] = btype >> 8, q[2] = btype & 0xff;
        q[3] = size >> 24, q[4] = (size >> 16) & 0xff, q[5] = (size >> 8) & 0xff, q[6] = size & 0xff;
        q[7] = ctype >> 8, q[8] = ctype & 0xff;
    } else {
        q[1] = btype & 0xff, q[2] = btype >> 8;
        q[3] = size & 0xff, q[4] = (size >> 8) & 0xff, q[5] = (size >> 16) & 0xff, q[6] = size >> 24;
        q[7] = ctype & 0xff, q[8] = ctype >> 8;
    }
}
void pack_header(Bytes& out, std::size_t at, bool big, std::uint16_t btype, std::uint32_t size, std::uint16_t ctype) {
    pack_header(reinterpret_cast<unsigned char*>(out.data() + at), big, btype, size, ctype);
}
}  // namespace

Parts ScanOwner::parse(BytesView d, std::size_t start, std::size_t end, int depth) {
    return scan(d, nullptr, start, start, end, depth, true);
}

void ScanOwner::parse_later(BytesView d, const Later& l) { scan(d, l.owner, l.run, l.p, l.end, l.depth, l.whole); }

bool ScanOwner::holds_inside(std::size_t p, std::size_t end) const {
    const auto after = std::upper_bound(inside->begin(), inside->end(), p, [](std::size_t v, std::uint32_t x) { return v < x; });
    return after != inside->end() && *after < end;
}

Parts ScanOwner::scan(BytesView d, Block* owner, std::size_t run_from, std::size_t start, std::size_t end, int depth,
                      bool whole) {
    // Each open body gathers its parts in a scratch list of its level, whose capacity is
    // reused; the finished list moves into the block with one allocation.
    struct Frame {
        Block* owner;  // null for the range itself
        std::size_t run, p, end;
        int depth;
        bool whole;  // every body below read, whatever `inside` holds
    };
    // The open bodies, pushed and popped once per block: kept to a few inlined stores.
    class Stack {
    public:
        bool empty() const noexcept { return n_ == 0; }
        std::size_t size() const noexcept { return n_; }
        Frame& back() noexcept { return v_[n_ - 1]; }
        void pop_back() noexcept { --n_; }
        void push_back(Block* owner, std::size_t run, std::size_t p, std::size_t end, int depth, bool whole) {
            if (n_ == v_.size()) [[unlikely]]
                v_.resize(std::max<std::size_t>(16, 2 * n_));
            Frame& f = v_[n_++];
            f.owner = owner, f.run = run, f.p = p, f.end = end, f.depth = depth, f.whole = whole;
        }

    private:
        std::vector<Frame> v_;
        std::size_t n_ = 0;
    };
    std::vector<Parts> scratch(1);
    Stack stack;
    stack.push_back(owner, run_from, start, end, depth, whole);
    if (depth > maxdepth) maxdepth = depth;
    std::vector<Later>* const left = later;
    const auto* base = reinterpret_cast<const unsigned char*>(d.data());
    std::pmr::memory_resource* const where = arena;
    std::pmr::memory_resource* const bytes = text;
    const bool views = view_runs;
    // The tree's own arena is called without a virtual call for each node.
    NodeArena* const fast = where ? dynamic_cast<NodeArena*>(where) : nullptr;
    auto run = [&](std::size_t from, std::size_t to) {
        const BytesView b = d.substr(from, to - from);
        if (views && fast) {
            Raw* r = ::new (fast->take(sizeof(Raw), alignof(Raw))) Raw(static_cast<std::int64_t>(from), {}, where);
            if (!NodeAccess::view_short(*r, b)) NodeAccess::view(*r, b, where);
            return Part::in_arena(r);
        }
        if (views) return raw_viewing(where, static_cast<std::int64_t>(from), b);
        return raw_in(where, bytes, static_cast<std::int64_t>(from), b);
    };
    auto block = [&](std::size_t p, const Header& h) {
        if (!fast) return block_in(where, static_cast<std::int64_t>(p), static_cast<std::uint16_t>(h.btype), h.size, static_cast<int>(h.ctype));
        return Part::in_arena(::new (fast->take(sizeof(Block), alignof(Block)))
                                  Block(static_cast<std::int64_t>(p), static_cast<std::uint16_t>(h.btype), h.size, static_cast<int>(h.ctype)));
    };
    // The bytes there to read: all of them, or those written so far.
    std::size_t there = ready ? ready->load(std::memory_order_acquire) : d.size();
    auto wait_for = [&](std::size_t n) {
        n = std::min(n, d.size());
        while (there < n) {
            ready->wait(there, std::memory_order_acquire);
            there = ready->load(std::memory_order_acquire);
        }
    };
    // The next marker in [from, to), and the bytes after it that the checks below read.
    auto marker = [&](std::size_t from, std::size_t to) -> const void* {
        if (from >= to) return nullptr;
        if (to <= there) {
#ifdef __SSE2__
            // Most markers stand a few bytes on: the first sixteen are looked at without a call.
            if (from + 16 <= to) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + from));
                const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x5a))));
                if (m) return base + from + __builtin_ctz(m);
                return std::memchr(base + from + 16, 0x5a, to - from - 16);
            }
#endif
            return std::memchr(base + from, 0x5a, to - from);
        }
        while (true) {
            wait_for(from + 1);
            const std::size_t upto = std::min(to, there);
            if (const void* hit = std::memchr(base + from, 0x5a, upto - from)) {
                wait_for(static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base) + 32);
                return hit;
            }
            if (upto == to) return nullptr;
            from = upto;
        }
    };
    Parts result;
    while (!stack.empty()) {
        const std::size_t level = stack.size() - 1;
        Frame& f = stack.back();
        Parts& out = scratch[level];
        bool descended = false;
        while (true) {
            const void* hit = marker(f.p, f.end);
            if (!hit) break;
            std::size_t p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base);
            if (p + 9 > f.end) break;
            if (!not_blocks.empty() && std::binary_search(not_blocks.begin(), not_blocks.end(), p)) {
                f.p = p + 1;
                continue;
            }
            if (f.owner && f.owner->ctype == 0x2620 && p == f.run && !out.empty() && out.back().is_block() &&
                out.back().block()->ctype == 0x102d && midi_place_run(base, p, f.end)) {
                f.p = p + 13;
                continue;
            }
            Header h = read_header(base + p + 1, big_endian);
            if (h.btype & 0xff00) {
                f.p = p + 1;
                continue;
            }
            if (h.size < 2 || static_cast<std::uint64_t>(p) + 7 + h.size > f.end) {
                rejected.push_back({static_cast<std::int64_t>(p), h.btype, h.size, h.ctype,
                                    static_cast<std::int64_t>(f.end) - static_cast<std::int64_t>(p) - 7,
                                    h.size < 2 ? "size<2" : "overflow"});
                f.p = p + 1;
                continue;
            }
            if (p > f.run) out.push_back(run(f.run, p));
            out.push_back(block(p, h));
            Block* b = out.back().block();
            ++nblocks;
            std::size_t bend = p + 7 + h.size;
            f.run = f.p = bend;
            // A body the scan does not read is one run, as a block with no blocks in it holds.
            if (is_opaque(h.ctype) || (inside && !f.whole && !holds_inside(p, bend)) ||
                (top_runs && !f.owner && std::find(top_runs->begin(), top_runs->end(), static_cast<int>(h.ctype)) != top_runs->end())) {
                if (bend > p + 9) {
                    list_of(b).lay_out(where, 1);
                    list_of(b).push_back(run(p + 9, bend));
                }
                continue;
            }
            int child_depth = f.depth + 1;
            if (child_depth > maxdepth) maxdepth = child_depth;
            // A clip's name is read before the scan of its header's body reaches it.
            if (ready && h.ctype == 0x2628) wait_for(bend);
            const std::size_t first = body_first(base, h.ctype, p + 9, bend, big_endian);
            if (left && h.size >= later_least && h.size <= later_most) {
                left->push_back({b, p + 9, first, bend, child_depth, rejected.size()});
                continue;
            }
            stack.push_back(b, p + 9, first, bend, child_depth, f.whole);
            if (scratch.size() < stack.size()) scratch.emplace_back();
            descended = true;
            break;
        }
        if (descended) continue;
        Frame& done = stack.back();
        Parts& parts_here = scratch[level];
        if (done.end > done.run)
            parts_here.push_back(run(done.run, done.end));
        Parts& target = done.owner ? list_of(done.owner) : result;
        // The parts move over as they are: a part is its one word.
        const std::uint32_t n = parts_here.n_;
        if (fast && n > 0 && n < Parts::HEAP) {
            target.p_ = static_cast<Part*>(fast->take(n * sizeof(Part), alignof(Part)));
            target.room_ = n;
        } else {
            target.lay_out(where, n);
        }
        if (n > 0) std::memcpy(static_cast<void*>(target.p_), static_cast<const void*>(parts_here.p_), n * sizeof(Part));
        target.n_ = n;
        parts_here.n_ = 0;
        stack.pop_back();
    }
    if (ready) wait_for(d.size());
    return result;
}

// ---- the tree --------------------------------------------------------------------------

Tree::Tree(BytesView data) : Tree(data, false) {}

Tree::Tree(BytesView data, OneThread) {
    one_thread_ = true;
    read(data);
}

std::shared_ptr<Tree> Tree::viewing(BytesView data) { return std::shared_ptr<Tree>(new Tree(data, true)); }

std::shared_ptr<Tree> Tree::viewing_in_part(BytesView data, std::vector<int> whole) {
    std::shared_ptr<Tree> tree(new Tree);
    tree->in_part_ = true;
    tree->whole_ = std::move(whole);
    tree->view_runs = true;
    tree->read(data);
    tree->view_runs = false;
    return tree;
}

std::shared_ptr<Tree> Tree::viewing_but(BytesView data, std::vector<int> runs) {
    std::shared_ptr<Tree> tree(new Tree);
    tree->runs_ = std::move(runs);
    tree->view_runs = true;
    tree->read(data);
    tree->view_runs = false;
    return tree;
}

std::shared_ptr<Tree> Tree::unscrambled(BytesView raw, Bytes& plain) {
    plain.clear();
    const KeyPeriod period = scramble_start(raw, plain);
    std::atomic<std::size_t> there{HEADER_LEN};
    const BytesView data(plain.data(), raw.size());
    std::shared_ptr<Tree> tree(new Tree);
    {
        // The body made plain on a thread of its own while the tree is read, or first, here,
        // where the system gives no thread.
        std::jthread fill = common::beside([&] { scramble_body(raw, plain, period, &there); });
        tree->view_runs = true;
        tree->ready = &there;
        tree->read(data);
        tree->ready = nullptr;
        tree->view_runs = false;
    }
    return tree;
}

Tree::Tree(BytesView data, bool view) {
    // Only the parse of `data` views it: a later one, of an edited tree's bytes, copies its runs.
    view_runs = view;
    read(data);
    view_runs = false;
}

void Tree::read(BytesView data) {
    if (data.size() < HEADER_LEN) throw ZudError(cfmt("shorter than the 20-byte header (%zu bytes)", data.size()));
    length = static_cast<std::int64_t>(data.size());
    header = Bytes(data.substr(0, HEADER_LEN));
    big_endian = data[0x11] != 0;
    build(data);
    if (index || unlisted_.empty()) return;
    // A count or other value whose first byte is 0x5a can pass for a block whose size runs
    // through the real blocks after it; the offset index names those blocks. Pass over the
    // stray block that holds a listed offset and scan again, a bounded number of times.
    const std::string first_error = *index_error;
    for (int round = 0; round < 64 && !index && !unlisted_.empty(); ++round) {
        std::vector<std::size_t> strays;
        for (std::uint32_t x : unlisted_)
            if (auto s = stray_block_over(x)) strays.push_back(*s);
        if (strays.empty()) break;
        not_blocks.insert(not_blocks.end(), strays.begin(), strays.end());
        std::sort(not_blocks.begin(), not_blocks.end());
        not_blocks.erase(std::unique(not_blocks.begin(), not_blocks.end()), not_blocks.end());
        build(data);
    }
    if (!index) {
        not_blocks.clear();
        build(data);
        index_error = first_error;
    }
}

Tree::~Tree() { drop_nodes(); }

namespace {
// The first chunk of an arena of made nodes; each chunk after it is half as large again.
constexpr std::size_t MADE_FIRST = std::size_t{64} << 10;
NodeArena& made_in(std::vector<std::unique_ptr<std::pmr::memory_resource>>& made) {
    if (made.empty()) made.push_back(arena_for(MADE_FIRST));
    return static_cast<NodeArena&>(*made.back());
}
}  // namespace

Part Tree::made_raw(BytesView data) {
    NodeArena& a = made_in(made_);
    Raw* r = ::new (a.take(sizeof(Raw), alignof(Raw))) Raw(-1, {}, &a);
    made_bytes_ += data.size();
    if (!data.empty()) {
        auto* q = static_cast<char*>(a.take(data.size(), 1));
        std::memcpy(q, data.data(), data.size());
        NodeAccess::view(*r, BytesView(q, data.size()), &a);
    }
    return Part::in_arena(r);
}

Part Tree::made_block(std::uint16_t btype, std::uint32_t stored_size, int ctype, std::size_t room) {
    NodeArena& a = made_in(made_);
    Block* b = ::new (a.take(sizeof(Block), alignof(Block))) Block(-1, btype, stored_size, ctype);
    made_bytes_ += BLOCK_HEAD;
    if (room > 0 && room < Parts::HEAP) {
        Parts& list = list_of(b);
        list.p_ = static_cast<Part*>(a.take(room * sizeof(Part), alignof(Part)));
        list.room_ = static_cast<std::uint32_t>(room);
    }
    return Part::in_arena(b);
}

void Tree::drop_nodes() noexcept {
    // A tree of arena nodes only (as parsed or copied, and not edited since) has nothing to end.
    if (heap_nodes.load(std::memory_order_relaxed) == 0) {
        for (Part& p : parts) p.forget();
        parts = Parts();
        return;
    }
    // In file order, the order the parse made the nodes in, so the walk reads the arena forwards.
    struct Frame {
        Parts* list;
        std::size_t i;
        Block* heap;  // a block of the heap the list is of, ended once its list is walked
    };
    std::vector<Frame> stack{{&parts, 0, nullptr}};
    std::vector<Block*> grown;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.list->size()) {
            Block* const heap = f.heap;
            stack.pop_back();
            delete heap;  // its list holds no node any more, and its room of the heap goes with it
            continue;
        }
        Part& p = (*f.list)[f.i++];
        if (!p.arena_made()) {
            // A block made on the heap is walked as the arena's are, and then ended: the arena
            // nodes below it end with their arena, not one by one. A run of the heap ends here.
            if (p.is_block() && !p.block()->parts.empty()) {
                Block* b = p.block();
                p.forget();
                stack.push_back({&list_of(b), 0, b});
            } else {
                Part gone = std::move(p);
            }
            continue;
        }
        // An arena node's memory is the arena's too; a run changed since holds bytes of the heap,
        // and a list grown since, room of the heap, let go of here.
        if (Raw* r = p.raw()) {
            r->data.release();
            p.forget();
            continue;
        }
        Block* b = p.block();
        p.forget();
        if (list_of(b).room_ & Parts::HEAP) grown.push_back(b);
        if (!b->parts.empty()) stack.push_back({&list_of(b), 0, nullptr});
    }
    for (Block* b : grown) list_of(b).release();
    parts = Parts();
}

Tree::Arena::Arena(std::size_t length) : nodes(arena_for(length)), text(arena_for(length)) {}

namespace {
// A file from this length on is scanned on a few threads: the serial scan walks the top level and
// the blocks of more than a share of the file, and leaves the bodies of the blocks below them.
constexpr std::size_t SCAN_THREADS_FROM = 256 * 1024;
constexpr std::size_t SCAN_SHARES = 32;
// The least body left for another thread; a smaller one is scanned where it stands.
constexpr std::size_t LATER_LEAST = 256;
// The bodies left are scanned in this many groups of about equal bytes, on up to SCAN_THREADS.
constexpr std::size_t LATER_GROUPS = 8, SCAN_THREADS = 4;
}  // namespace

void Tree::build(BytesView data) {
    nblocks = 0;
    maxdepth = 0;
    rejected.clear();
    drop_nodes();
    const bool threads = !one_thread_ && data.size() >= SCAN_THREADS_FROM;
    // Fresh ones for each scan; where the bodies go to other threads, theirs hold most nodes, and
    // a scan in part makes a few of the nodes of the whole.
    arena_ = Arena(threads || in_part_ ? data.size() / 4 : data.size());
    arena = arena_.nodes.get();
    text = arena_.text.get();
    index.reset();
    index_entries = 0;
    index_error.reset();
    index_body.reset();
    later_groups_ = 0;
    if (in_part_) {
        build_in_part(data);
    } else {
        std::vector<Later> left;
        if (threads) {
            later = &left;
            later_least = LATER_LEAST;
            later_most = data.size() / SCAN_SHARES;
        }
        if (!runs_.empty()) top_runs = &runs_;
        parts = parse(data, HEADER_LEN, data.size(), 0);
        later = nullptr;
        top_runs = nullptr;
        filled(arena_.nodes);
        filled(arena_.text);
        if (!left.empty()) scan_later(data, left);
        tail_ptr = mark_head(parts, data);
        if (!runs_.empty()) read_listed_runs(data);
    }
    load_index(data);
    laid_out_blocks_ = nblocks;
}

void Tree::build_in_part(BytesView data) {
    // The top level first, every body left for later; then the bodies to read, on this thread,
    // once the offset index it ends in tells which blocks hold the places it lists.
    std::vector<Later> left;
    later = &left;
    later_least = 0;
    later_most = data.size();
    parts = parse(data, HEADER_LEN, data.size(), 0);
    later = nullptr;
    tail_ptr = mark_head(parts, data);
    const std::vector<std::uint32_t> listed = listed_places(data);
    inside = &listed;
    for (Later& l : left) {
        l.whole = std::find(whole_.begin(), whole_.end(), l.owner->ctype) != whole_.end();
        if (l.whole || holds_inside(static_cast<std::size_t>(l.owner->pos), l.end)) {
            parse_later(data, l);
        } else if (l.end > l.run) {
            const BytesView body = data.substr(l.run, l.end - l.run);
            const auto at = static_cast<std::int64_t>(l.run);
            list_of(l.owner).lay_out(arena, 1);
            list_of(l.owner).push_back(view_runs ? raw_viewing(arena, at, body) : raw_in(arena, text, at, body));
        }
    }
    filled(arena_.nodes);
    filled(arena_.text);
    inside = nullptr;
}

void Tree::read_listed_runs(BytesView data) {
    // A body left as one run that holds a place the offset index lists is read as the whole parse
    // reads it, once the index tells.
    const std::vector<std::uint32_t> listed = listed_places(data);
    if (listed.empty()) return;
    inside = &listed;
    const auto* base = reinterpret_cast<const unsigned char*>(data.data());
    for (const Part& p : parts) {
        Block* b = p.block();
        if (!b || std::find(runs_.begin(), runs_.end(), b->ctype) == runs_.end()) continue;
        const auto at = static_cast<std::size_t>(b->pos), end = at + 7 + b->stored_size;
        if (!holds_inside(at, end)) continue;
        parse_later(data, {b, at + 9, body_first(base, static_cast<unsigned>(b->ctype), at + 9, end, big_endian), end, 1,
                           rejected.size(), true});
    }
    inside = nullptr;
}

std::vector<std::uint32_t> Tree::listed_places(BytesView d) const {
    std::vector<std::uint32_t> out;
    std::string why;
    const Block* last = index_block(why);
    if (!last) return out;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;
    unsigned most = 0;
    try {
        index_offsets(d.substr(static_cast<std::size_t>(last->pos) + 9, last->stored_size - 2), slots, most);
    } catch (const ZudError&) {
        return out;
    }
    out.reserve(slots.size());
    for (const auto& sv : slots) out.push_back(sv.second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Tree::scan_later(BytesView data, const std::vector<Later>& left) {
    // Contiguous groups of about equal bytes.
    std::size_t total = 0;
    for (const Later& l : left) total += l.end - l.run;
    const std::size_t groups = std::min(LATER_GROUPS, left.size());
    std::vector<std::size_t> cut{0};
    std::size_t sum = 0;
    for (std::size_t i = 0; i < left.size() && cut.size() < groups; ++i) {
        sum += left[i].end - left[i].run;
        if (sum * groups >= total * cut.size()) cut.push_back(i + 1);
    }
    if (cut.back() != left.size()) cut.push_back(left.size());
    struct Group {
        ScanOwner scan;
        Arena arena;
        std::vector<std::size_t> rejected_after;  // the group's rejected candidates after each body
    };
    std::vector<Group> g(cut.size() - 1);
    later_groups_ = g.size();
    // Each group's arenas take their first chunks here, from this thread's heap, as one scan would.
    for (std::size_t k = 0; k < g.size(); ++k) {
        std::size_t bytes = 0;
        for (std::size_t i = cut[k]; i < cut[k + 1]; ++i) bytes += left[i].end - left[i].run;
        g[k].arena = Arena(bytes);
        static_cast<NodeArena*>(g[k].arena.nodes.get())->begin();
        static_cast<NodeArena*>(g[k].arena.text.get())->begin();
    }
    common::each_of(
        g.size(),
        [&](std::size_t k) {
            Group& q = g[k];
            ScanOwner& s = q.scan;
            s.big_endian = big_endian;
            s.not_blocks = not_blocks;
            s.view_runs = view_runs;
            s.arena = q.arena.nodes.get();
            s.text = q.arena.text.get();
            q.rejected_after.reserve(cut[k + 1] - cut[k]);
            for (std::size_t i = cut[k]; i < cut[k + 1]; ++i) {
                s.parse_later(data, left[i]);
                q.rejected_after.push_back(s.rejected.size());
            }
            filled(q.arena.nodes);
            filled(q.arena.text);
        },
        SCAN_THREADS, 1);
    bool more_rejected = false;
    for (Group& q : g) {
        nblocks += q.scan.nblocks;
        maxdepth = std::max(maxdepth, q.scan.maxdepth);
        more_rejected = more_rejected || !q.scan.rejected.empty();
        arena_.more.push_back(std::move(q.arena.nodes));
        arena_.more.push_back(std::move(q.arena.text));
    }
    if (!more_rejected) return;
    // Each body's candidates among this scan's, where the scan met them.
    std::vector<Rejected> all;
    std::size_t from = 0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        std::size_t mine = 0;
        for (std::size_t i = cut[k]; i < cut[k + 1]; ++i) {
            const std::size_t upto = left[i].rejected_before;
            all.insert(all.end(), std::make_move_iterator(rejected.begin() + static_cast<std::ptrdiff_t>(from)),
                       std::make_move_iterator(rejected.begin() + static_cast<std::ptrdiff_t>(upto)));
            from = upto;
            const std::size_t after = g[k].rejected_after[i - cut[k]];
            auto& theirs = g[k].scan.rejected;
            all.insert(all.end(), std::make_move_iterator(theirs.begin() + static_cast<std::ptrdiff_t>(mine)),
                       std::make_move_iterator(theirs.begin() + static_cast<std::ptrdiff_t>(after)));
            mine = after;
        }
    }
    all.insert(all.end(), std::make_move_iterator(rejected.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(rejected.end()));
    rejected = std::move(all);
}

// The innermost block that holds the offset inside its extent and is not itself listed:
// the stray block that swallowed a listed one.
std::optional<std::size_t> Tree::stray_block_over(std::uint32_t offset) const {
    std::optional<std::size_t> found;
    const Parts* list = &parts;
    while (list) {
        const Parts* next = nullptr;
        for (const auto& p : *list) {
            if (!p.is_block()) continue;
            const Block* b = p.block();
            std::int64_t end = b->pos + 7 + static_cast<std::int64_t>(b->stored_size);
            if (b->pos < offset && offset < end) {
                if (!std::binary_search(listed_.begin(), listed_.end(), static_cast<std::uint32_t>(b->pos)))
                    found = static_cast<std::size_t>(b->pos);
                next = &b->parts.list();
                break;
            }
        }
        list = next;
    }
    return found;
}

std::vector<Block*> Tree::top_blocks() const {
    std::vector<Block*> out;
    for (const auto& p : parts)
        if (p.is_block()) out.push_back(p.block());
    return out;
}

void Tree::walk(const std::function<bool(const WalkEntry&)>& visit) const {
    std::vector<WalkEntry> stack;
    static const Ancestors none = std::make_shared<const std::vector<Block*>>();
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (it->is_block()) stack.push_back({it->block(), 0, none});
    while (!stack.empty()) {
        WalkEntry e = std::move(stack.back());
        stack.pop_back();
        if (!visit(e)) return;
        Ancestors mine;
        for (auto it = e.block->parts.rbegin(); it != e.block->parts.rend(); ++it) {
            if (!it->is_block()) continue;
            if (!mine) {
                auto v = std::make_shared<std::vector<Block*>>(*e.ancestors);
                v->push_back(e.block);
                mine = std::move(v);
            }
            stack.push_back({it->block(), e.depth + 1, mine});
        }
    }
}

namespace {
// The place past the nodes of `list`, which begins at `pos`, each node checked to stand where the
// one before it ends. A block `leaf` takes is not descended into: it gives the place past it.
template <class Leaf>
std::int64_t covered(const Parts& list, std::int64_t pos, Leaf&& leaf) {
    // The list walked is held in locals; the stack holds the rest of each list above it.
    struct Frame {
        const Part* at;
        const Part* end;
    };
    std::vector<Frame> stack;
    const Part* at = list.begin();
    const Part* end = list.end();
    for (;;) {
        if (at == end) {
            if (stack.empty()) break;
            at = stack.back().at;
            end = stack.back().end;
            stack.pop_back();
            continue;
        }
        const Part& p = *at++;
        if (p.is_raw()) {
            if (p.raw()->pos != pos) throw ZudError(cfmt("coverage: node at 0x%llx, expected 0x%llx", (long long)p.raw()->pos, (long long)pos));
            pos += static_cast<std::int64_t>(p.raw()->data.size());
        } else {
            const Block* b = p.block();
            if (b->pos != pos) throw ZudError(cfmt("coverage: node at 0x%llx, expected 0x%llx", (long long)b->pos, (long long)pos));
            if (std::optional<std::int64_t> end_at = leaf(b)) {
                pos = *end_at;
                continue;
            }
            pos = b->pos + 9;
            const Parts& kids = b->parts.list();
            stack.push_back({at, end});
            at = kids.begin();
            end = kids.end();
        }
    }
    return pos;
}
std::int64_t covered(const Parts& list, std::int64_t pos) {
    return covered(list, pos, [](const Block*) { return std::optional<std::int64_t>(); });
}
}  // namespace

std::int64_t Tree::coverage() const {
    std::int64_t pos = HEADER_LEN;
    if (length < static_cast<std::int64_t>(PREFAULT_FROM)) {
        pos = covered(parts, pos);
    } else {
        // A large tree's blocks are walked on a few threads, each from the place after its header,
        // but for those that hold more than a share of the file: their lists are walked here, and
        // the ends of the others, and the first fault in file order, taken up in turn.
        const std::int64_t share = length / 64;
        auto large = [share](const Block* b) { return static_cast<std::int64_t>(b->stored_size) > share && !b->parts.empty(); };
        // The other blocks in the order the walk below meets them.
        std::vector<const Block*> leaves;
        std::vector<std::pair<const Parts*, std::size_t>> open{{&parts, 0}};
        while (!open.empty()) {
            auto& [list, i] = open.back();
            if (i == list->size()) {
                open.pop_back();
                continue;
            }
            const Part& p = (*list)[i++];
            if (!p.is_block()) continue;
            if (large(p.block())) open.push_back({&p.block()->parts.list(), 0});
            else leaves.push_back(p.block());
        }
        std::vector<std::int64_t> ends(leaves.size(), 0);
        std::vector<std::exception_ptr> faults(leaves.size());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < leaves.size();) {
                try {
                    ends[i] = covered(leaves[i]->parts.list(), leaves[i]->pos + 9);
                } catch (...) {
                    faults[i] = std::current_exception();
                }
            }
        };
        {
            std::vector<std::jthread> helpers;
            try {
                for (int k = 0; k < 2; ++k) helpers.emplace_back(work);
            } catch (const std::system_error&) {
                // Fewer threads, or none but this one.
            }
            work();
        }
        std::size_t k = 0;
        pos = covered(parts, pos, [&](const Block* b) -> std::optional<std::int64_t> {
            if (large(b)) return std::nullopt;
            if (faults[k]) std::rethrow_exception(faults[k]);
            return ends[k++];
        });
    }
    if (pos != length) throw ZudError(cfmt("coverage: ended at 0x%llx, file is 0x%llx", (long long)pos, (long long)length));
    return pos;
}

std::pair<Raw*, std::vector<Block*>> Tree::locate(std::int64_t offset, std::int64_t len) const {
    std::vector<Block*> ancestors;
    const Parts* list = &parts;
    while (true) {
        const Parts* next = nullptr;
        for (const auto& p : *list) {
            if (p.is_raw()) {
                const Raw* r = p.raw();
                if (r->pos <= offset && offset + len <= r->pos + static_cast<std::int64_t>(r->data.size()))
                    return {p.raw(), ancestors};
                continue;
            }
            Block* b = p.block();
            if (b->pos <= offset && offset < b->pos + 7 + static_cast<std::int64_t>(b->stored_size)) {
                ancestors.push_back(b);
                if (offset < b->pos + 9) return {nullptr, ancestors};
                next = &b->parts.list();
                break;
            }
        }
        if (!next) return {nullptr, ancestors};
        list = next;
    }
}

// ---- tail pointer and offset index -----------------------------------------------------

std::optional<std::uint32_t> ScanOwner::mark_head(Parts& tops, BytesView d) const {
    Block* first = nullptr;
    const Block* last = nullptr;
    for (const Part& p : tops)
        if (p.is_block()) {
            if (!first) first = p.block();
            last = p.block();
        }
    if (!first || first == last) return std::nullopt;
    if (first->pos != static_cast<std::int64_t>(HEADER_LEN) || first->stored_size != 4) return std::nullopt;
    std::uint32_t v = big_endian ? common::be32(d, HEADER_LEN + 7) : common::le32(d, HEADER_LEN + 7);
    if (static_cast<std::int64_t>(v) != last->pos) return std::nullopt;
    first->ctype = HEAD_TYPE;
    return v;
}

namespace {
// The grammar of an index body: entry(i) as each entry begins, step(p) for each path step at
// +p, record(p, k) for each record of k offsets at +p. Throws on a body that does not fit it.
template <class Entry, class Step, class Record>
void read_index(BytesView body, Entry&& entry, Step&& step, Record&& record) {
    const std::size_t n = body.size();
    if (n < 4) throw ZudError("index: body shorter than its count");
    auto u16 = [&](std::size_t o) { return common::le16(body, o); };
    auto u32 = [&](std::size_t o) { return common::le32(body, o); };
    std::uint32_t entries = u32(0);
    std::size_t p = 4;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (p + 4 > n) throw ZudError(cfmt("index: entry runs past the block (entry %u at +%zu)", i, p));
        std::uint32_t depth = u32(p);
        p += 4;
        if (depth == 0 || depth > 16 || p + 11 * static_cast<std::size_t>(depth) + 4 > n)
            throw ZudError(cfmt("index: path depth does not fit (entry %u, depth %u at +%zu)", i, depth, p));
        entry(i);
        for (std::uint32_t s = 0; s < depth; ++s) {
            step(p);
            p += 11;
        }
        std::uint32_t count = u32(p);
        p += 4;
        for (std::uint32_t r = 0; r < count; ++r) {
            if (p + 5 > n) throw ZudError(cfmt("index: record runs past the block (entry %u at +%zu)", i, p));
            unsigned bytes = u16(p + 1), k = u16(p + 3);
            if (bytes != 4 * k || k == 0 || p + 11 + bytes > n)
                throw ZudError(cfmt("index: record does not fit (entry %u, %u bytes for %u offsets at +%zu)", i, bytes, k, p));
            record(p, k);
            p += 11 + bytes;
        }
    }
    if (p != n) throw ZudError(cfmt("index: grammar ends before the block does (at +%zu of %zu)", p, n));
}
}  // namespace

std::vector<IndexEntry> parse_index(BytesView body) {
    std::vector<IndexEntry> out;
    read_index(
        body, [&](std::uint32_t) { out.emplace_back(); },
        [&](std::size_t p) {
            out.back().steps.push_back({static_cast<std::uint32_t>(p + 2), common::le16(body, p), common::le32(body, p + 2),
                                        Bytes(body.substr(p + 6, 5))});
        },
        [&](std::size_t p, unsigned k) {
            const Bytes head(body.substr(p, 5));
            const Bytes trailer(body.substr(p + 5 + 4 * k, 6));
            for (unsigned j = 0; j < k; ++j)
                out.back().records.push_back(
                    {static_cast<std::uint32_t>(p + 5 + 4 * j), common::le32(body, p + 5 + 4 * j), head, trailer});
        });
    return out;
}

void index_offsets(BytesView body, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out, unsigned& most) {
    out.clear();
    most = 0;
    read_index(
        body, [](std::uint32_t) {},
        [&](std::size_t p) {
            const std::uint32_t parent = common::le32(body, p + 2);
            if (parent != 0xffffffffu) out.emplace_back(static_cast<std::uint32_t>(p + 2), parent);
        },
        [&](std::size_t p, unsigned k) {
            most = std::max(most, k);
            for (unsigned j = 0; j < k; ++j)
                out.emplace_back(static_cast<std::uint32_t>(p + 5 + 4 * j), common::le32(body, p + 5 + 4 * j));
        });
}

Block* Tree::index_block(std::string& why) const {
    if (!tail_ptr) {
        why = "no pointer at 0x1b to a last block";
        return nullptr;
    }
    Block* last = top_blocks().back();
    if (last->ctype != 0x0002) {
        why = cfmt("the last block is content %s, not 0x0002", ("0x" + common::hex_int(last->ctype, 4)).c_str());
        return nullptr;
    }
    if (big_endian) {
        why = "the session is big endian, and its offset index is read only in little-endian sessions";
        return nullptr;
    }
    return last;
}

void Tree::load_index(BytesView d, Slots* held) {
    listed_.clear();
    unlisted_.clear();
    std::string why;
    Block* last = index_block(why);
    if (!last) {
        index_error = std::move(why);
        return;
    }
    Bytes body(d.substr(static_cast<std::size_t>(last->pos) + 9, last->stored_size - 2));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;
    unsigned most = 0;
    try {
        index_offsets(body, slots, most);
    } catch (const ZudError& e) {
        index_error = e.what();
        return;
    }
    const int entries = static_cast<int>(common::le32(body, 0));
    int dissolved = 0;
    std::vector<const Block*> stack;
    for (const auto& p : last->parts)
        if (p.is_block()) stack.push_back(p.block());
    while (!stack.empty()) {
        const Block* b = stack.back();
        stack.pop_back();
        ++dissolved;
        for (const auto& p : b->parts)
            if (p.is_block()) stack.push_back(p.block());
    }
    nblocks -= dissolved;
    list_of(last).clear();
    // In the arena, with the parse's own runs: a tree as parsed holds no node of the heap.
    list_of(last).push_back(raw_in(arena_.nodes.get(), arena_.text.get(), last->pos + 9, body));

    // Every block of the tree starts at a place of its own, so a listed offset that is the
    // place of a held block is the start of that block and of no other. The sorted offsets are
    // read only by a parse's search for stray blocks: a tree that takes its index over goes
    // without them.
    if (held && held->size() == slots.size() &&
        std::equal(slots.begin(), slots.end(), held->begin(), [](const auto& sv, const auto& sb) {
            return sv.first == sb.first && static_cast<std::int64_t>(sv.second) == sb.second->pos;
        })) {
        index = std::move(*held);
        index_entries = entries;
        index_body = std::move(body);
        return;
    }
    std::vector<std::uint32_t> wanted;
    wanted.reserve(slots.size());
    for (const auto& sv : slots) wanted.push_back(sv.second);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // The blocks at the listed offsets. A block whose extent holds no listed offset has
    // no listed block below it, so the walk skips it.
    // A fresh tree in pre-order is in offset order, so one cursor over the sorted offsets
    // serves the whole walk.
    std::vector<Block*> st(wanted.size(), nullptr);  // the block at each wanted offset
    {
        struct Frame {
            const Parts* list;
            std::size_t i;
        };
        std::vector<Frame> stack{{&parts, 0}};
        std::size_t cursor = 0;
        while (!stack.empty() && cursor < wanted.size()) {
            Frame& f = stack.back();
            if (f.i == f.list->size()) {
                stack.pop_back();
                continue;
            }
            const Part& part = (*f.list)[f.i++];
            if (!part.is_block()) continue;
            Block* b = part.block();
            while (cursor < wanted.size() && static_cast<std::int64_t>(wanted[cursor]) < b->pos) ++cursor;
            if (cursor == wanted.size()) break;
            const std::int64_t end = b->pos + 7 + static_cast<std::int64_t>(b->stored_size);
            if (static_cast<std::int64_t>(wanted[cursor]) >= end) continue;
            if (static_cast<std::int64_t>(wanted[cursor]) == b->pos) {
                st[cursor] = b;
                // A listed block with no other listed offset inside it is not entered.
                if (cursor + 1 == wanted.size() || static_cast<std::int64_t>(wanted[cursor + 1]) >= end) continue;
            }
            stack.push_back({&b->parts.list(), 0});
        }
    }
    std::size_t missing = 0;
    std::uint32_t first_missing = 0;
    listed_ = wanted;
    unlisted_.clear();
    auto block_at = [&](std::uint32_t value) {
        return st[static_cast<std::size_t>(std::lower_bound(wanted.begin(), wanted.end(), value) - wanted.begin())];
    };
    for (const auto& [slot, value] : slots) {
        if (!block_at(value)) {
            if (missing++ == 0) first_missing = value;
            unlisted_.push_back(value);
        }
    }
    if (missing) {
        index_error = cfmt("%zu listed offset(s) are not the start of a block, first 0x%x", missing, first_missing);
        return;
    }
    Slots ties;
    ties.reserve(slots.size());
    for (const auto& [slot, value] : slots) ties.emplace_back(slot, block_at(value));
    index = std::move(ties);
    index_entries = entries;
    index_body = std::move(body);
}

// ---- serialization ---------------------------------------------------------------------

namespace {
// A set of block addresses, looked up once per block of a walk.
class BlockSet {
public:
    explicit BlockSet(const Slots& slots) {
        std::size_t n = 16;
        while (n < 4 * slots.size()) n <<= 1;
        table_.assign(n, nullptr);
        std::size_t bits = 512;
        while (bits < 32 * slots.size()) bits <<= 1;
        seen_.assign(bits / 64, 0);
        for (const auto& sb : slots) {
            std::size_t i = slot_of(sb.second);
            while (table_[i] && table_[i] != sb.second) i = (i + 1) & (table_.size() - 1);
            if (!table_[i]) table_[i] = sb.second, ++size_;
            const std::size_t k = bit_of(sb.second);
            seen_[k / 64] |= std::uint64_t{1} << (k % 64);
        }
    }
    static constexpr std::size_t NONE = ~std::size_t{0};
    // The block's place in the table, NONE when it is not in the set.
    std::size_t find(const Block* b) const {
        const std::size_t k = bit_of(b);
        if (!(seen_[k / 64] >> (k % 64) & 1)) return NONE;
        for (std::size_t i = slot_of(b); table_[i]; i = (i + 1) & (table_.size() - 1))
            if (table_[i] == b) return i;
        return NONE;
    }
    bool has(const Block* b) const { return find(b) != NONE; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return table_.size(); }

private:
    // Neighbouring addresses take neighbouring slots: a walk meets the blocks of an arena in
    // the order they were made, so its look-ups run along the table instead of across it.
    static std::size_t spread(const Block* b) {
        const auto a = reinterpret_cast<std::uintptr_t>(b);
        return static_cast<std::size_t>((a >> 4) ^ (a >> 28));
    }
    std::size_t slot_of(const Block* b) const { return spread(b) & (table_.size() - 1); }
    // The same for a filter with eight places for each slot of the table, a bit each: a walk
    // over many megabytes of nodes sweeps the table again and again, where the filter, an eighth
    // of its bytes, stays in the caches. Most blocks are in no set; at most one bit in 32 is set,
    // and only a block whose bit is set is looked for in the table.
    std::size_t bit_of(const Block* b) const { return spread(b) & (seen_.size() * 64 - 1); }
    std::vector<const Block*> table_;
    std::vector<std::uint64_t> seen_;  // bit_of of each block in the set
    std::size_t size_ = 0;
};
}  // namespace


Places Tree::place() const {
    Places map;
    struct Frame {
        const Parts* parts;
        std::size_t i;
    };
    std::int64_t c = HEADER_LEN;
    std::vector<Frame> stack{{&parts, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.parts->size()) {
            stack.pop_back();
            continue;
        }
        const Part& p = (*f.parts)[f.i++];
        if (p.is_raw()) {
            c += static_cast<std::int64_t>(p.raw()->data.size());
        } else {
            map[p.block()] = c;
            c += 9;
            stack.push_back({&p.block()->parts.list(), 0});
        }
    }
    return map;
}

Bytes Tree::index_body_with(const std::function<std::int64_t(const Block*)>& place_of, int& moved) const {
    Bytes body = *index_body;
    moved = 0;
    for (const auto& [slot, block] : *index) {
        const std::int64_t at = place_of(block);
        if (at < 0) throw common::Fault("the offset index names a block that is not in the tree");
        if (at != block->pos) ++moved;
        if (at > 0xffffffffLL) throw common::Fault("a block lands past the 32-bit offset range");
        common::set_le32(body, slot, static_cast<std::uint32_t>(at));
    }
    return body;
}

namespace {
std::uint16_t ctype_field(const Block* b) {
    if (b->ctype == HEAD_TYPE) return 0;
    if (b->ctype < 0 || b->ctype > 0xffff) throw common::Fault(cfmt("content type %d does not fit 16 bits", b->ctype));
    return static_cast<std::uint16_t>(b->ctype);
}
}  // namespace

namespace {
// A serialization's bytes, made.
struct ByteSink {
    Bytes& out;
    std::size_t size() const noexcept { return out.size(); }
    void append(BytesView b) { out.append(b); }
    void room(std::size_t n) { out.append(n, '\0'); }
    void header(std::size_t at, bool big, std::uint16_t btype, std::uint32_t size, std::uint16_t ctype) {
        pack_header(out, at, big, btype, size, ctype);
    }
    void replace(std::size_t at, std::size_t n, BytesView with) { out.replace(at, n, with); }
};

// A serialization compared with the bytes it should give, made nowhere. The ranges that differ
// are kept (a few) while a later replace may still write them over.
class Matcher {
public:
    explicit Matcher(BytesView want) : want_(want) {}
    std::size_t size() const noexcept { return n_; }
    void append(BytesView b) {
        check(n_, b);
        n_ += b.size();
    }
    void room(std::size_t n) { n_ += n; }  // a header's, checked when it is packed
    void header(std::size_t at, bool big, std::uint16_t btype, std::uint32_t size, std::uint16_t ctype) {
        unsigned char h[9];
        pack_header(h, big, btype, size, ctype);
        // A header that matches, as nearly all do, is told by two loads.
        if (at + sizeof h <= want_.size()) {
            std::uint64_t a, b;
            std::memcpy(&a, h, 8);
            std::memcpy(&b, want_.data() + at, 8);
            if (a == b && static_cast<char>(h[8]) == want_[at + 8]) return;
        }
        check(at, BytesView(reinterpret_cast<const char*>(h), sizeof h));
    }
    void replace(std::size_t at, std::size_t n, BytesView with) {
        // A replace that moves what follows is not followed: the bytes are then told by a write.
        if (with.size() != n) {
            lost_ = true;
            return;
        }
        std::erase_if(differ_, [&](const auto& d) { return d.first >= at && d.second <= at + n; });
        check(at, with);
    }
    bool same() const noexcept { return !lost_ && differ_.empty() && n_ == want_.size(); }

private:
    void check(std::size_t at, BytesView b) {
        if (lost_) return;
        // A run that views the bytes compared with, at its own place, is them.
        if (at + b.size() <= want_.size() && (b.data() == want_.data() + at || std::memcmp(want_.data() + at, b.data(), b.size()) == 0))
            return;
        if (differ_.size() == 8) lost_ = true;
        else differ_.emplace_back(at, at + b.size());
    }
    BytesView want_;
    std::size_t n_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> differ_;
    bool lost_ = false;
};
}  // namespace

Bytes Tree::serialize(Findings* findings) {
    Bytes out;
    // Room for what edits add (a few paths, names), so that a session grown by them is not
    // moved into a string of twice its length.
    const auto n = static_cast<std::size_t>(length);
    common::reserve_large(out, n + n / 64 + WRITE_ROOM);
    ByteSink sink{out};
    serialize_to(sink, findings);
    return out;
}

bool Tree::serializes_to(BytesView plain, Findings* findings) {
    Matcher m(plain);
    serialize_to(m, findings);
    return m.same();
}

template <class Sink>
void Tree::serialize_to(Sink& out, Findings* findings) {
    auto tops = top_blocks();
    bool general = index && !tops.empty() && !tops.back()->blocks().empty();
    if (general) serialize_general(out, findings, tops);
    else serialize_fast(out, findings, tops);
}

template <class Sink>
void Tree::serialize_general(Sink& out, Findings* findings, const std::vector<Block*>& tops) {
    // The index block holds blocks of its own: place everything first, then write.
    const Places where = place();
    int moved = 0;
    Bytes body = index_body_with(
        [&](const Block* b) {
            auto it = where.find(b);
            return it == where.end() ? std::int64_t{-1} : it->second;
        },
        moved);
    Block* last = tops.back();
    if (last->parts.empty() || !last->parts[0].is_raw()) throw common::Fault("the index block's first part is not a raw run");
    text_of(last->parts[0], text) = body;
    Findings local;
    if (moved > 0) local.push_back({last->pos, std::string("index"), moved, static_cast<std::int64_t>(index->size())});
    serialize_fast(out, &local, {});  // no index in play for this pass
    if (findings) findings->insert(findings->end(), local.begin(), local.end());
}

template <class Sink>
void Tree::serialize_fast(Sink& out, Findings* findings, const std::vector<Block*>& tops_in) {
    // tops_in empty with a non-empty tree means: the index body is already in place.
    std::vector<Block*> tops = tops_in.empty() ? top_blocks() : tops_in;
    const bool index_here = index && !tops_in.empty() && !tops.empty();
    Block* last = index_here ? tops.back() : nullptr;
    Findings pre;  // index finding, collected by the general form's caller otherwise
    if (!tops_in.empty() || !index) {
        // nothing
    }
    const BlockSet named(last ? *index : Slots{});
    // The places of the blocks the index names, by their places in `named`.
    std::vector<std::int64_t> placed(last ? named.capacity() : 0, -1);
    out.append(header);
    Findings found;
    std::optional<Finding> index_finding;
    std::optional<std::int64_t> tail;
    std::size_t first_at = 0, first_end = 0;
    Block* head = (tail_ptr && !tops.empty()) ? tops.front() : nullptr;

    struct Frame {
        Block* b;
        std::size_t i;
        std::size_t at;  // where its header lands in out
    };
    std::vector<Frame> stack;
    auto enter = [&](Block* x) {
        std::int64_t cur = static_cast<std::int64_t>(out.size());
        if (last) {
            if (const std::size_t i = named.find(x); i != BlockSet::NONE) placed[i] = cur;
            if (x == last) {
                int moved = 0;
                Bytes body = index_body_with(
                    [&](const Block* b) {
                        const std::size_t i = named.find(b);
                        return i == BlockSet::NONE ? std::int64_t{-1} : placed[i];
                    },
                    moved);
                if (x->parts.empty() || !x->parts[0].is_raw()) throw common::Fault("the index block's first part is not a raw run");
                text_of(x->parts[0], text) = std::move(body);
                if (moved > 0) index_finding = Finding{x->pos, std::string("index"), moved, static_cast<std::int64_t>(index->size())};
            }
        }
        stack.push_back({x, 0, out.size()});
        out.room(9);
    };
    auto finish = [&](Frame& f) {
        std::int64_t derived = static_cast<std::int64_t>(out.size() - f.at) - 9 + 2;
        if (derived > 0xffffffffLL) throw common::Fault("a block grows past the 32-bit size range");
        if (derived != f.b->stored_size) found.push_back({f.b->pos, f.b->ctype, f.b->stored_size, derived});
        out.header(f.at, big_endian, f.b->btype, static_cast<std::uint32_t>(derived), ctype_field(f.b));
    };
    auto visit_block = [&](Block* x) {
        enter(x);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.i == f.b->parts.size()) {
                finish(f);
                stack.pop_back();
                continue;
            }
            const Part& p = f.b->parts[f.i++];
            if (p.is_raw()) out.append(p.raw()->data);
            else enter(p.block());
        }
    };
    for (const auto& p : parts) {
        if (p.is_raw()) {
            out.append(p.raw()->data);
            continue;
        }
        Block* b = p.block();
        if (tail_ptr && b == tops.back()) tail = static_cast<std::int64_t>(out.size());
        if (b == head) first_at = out.size();
        visit_block(b);
        if (b == head) first_end = out.size();
    }
    if (findings) {
        if (index_finding) findings->push_back(*index_finding);
        findings->insert(findings->end(), found.begin(), found.end());
    }
    if (tail_ptr) {
        std::int64_t at = tail ? *tail : 0;
        if (at != *tail_ptr && findings) findings->push_back({0x1b, std::string("pointer"), *tail_ptr, at});
        if (at > 0xffffffffLL) throw common::Fault("the last block lands past the 32-bit offset range");
        Bytes form(11, '\0');
        pack_header(form, 0, big_endian, head->btype, 4, 0);
        auto v = static_cast<std::uint32_t>(at);
        auto* q = reinterpret_cast<unsigned char*>(form.data() + 7);
        if (big_endian) q[0] = v >> 24, q[1] = (v >> 16) & 0xff, q[2] = (v >> 8) & 0xff, q[3] = v & 0xff;
        else q[0] = v & 0xff, q[1] = (v >> 8) & 0xff, q[2] = (v >> 16) & 0xff, q[3] = v >> 24;
        out.replace(first_at, first_end - first_at, form);
    }
}

Bytes Tree::to_file_bytes(Findings* findings) { return scramble(serialize(findings)); }

// ---- settling an edited tree -------------------------------------------------------------

namespace {
// A parts list as a parse gives it: no empty raw run, no two raw runs side by side. A run of the
// arena `where` joined to another keeps its bytes in it.
void join_runs(Parts& list, std::pmr::memory_resource* where) {
    bool plain = true;
    for (std::size_t i = 0; plain && i < list.size(); ++i) {
        if (!list[i].is_raw()) continue;
        if (list[i].raw()->data.empty() || (i > 0 && list[i - 1].is_raw())) plain = false;
    }
    if (plain) return;
    Parts out;
    out.reserve(list.size());
    for (auto& p : list) {
        if (p.is_raw()) {
            if (p.raw()->data.empty()) continue;
            if (!out.empty() && out.back().is_raw()) {
                text_of(out.back(), where) += p.raw()->data;
                continue;
            }
        }
        out.push_back(std::move(p));
    }
    list = std::move(out);
}
}  // namespace

bool Tree::settle(BytesView plain) {
    if (!tail_ptr || !index || big_endian || !not_blocks.empty()) return false;
    const std::size_t n = plain.size();
    if (n < HEADER_LEN || plain.substr(0, HEADER_LEN) != header) return false;
    const auto tops = top_blocks();
    if (tops.size() < 2 || tops.front()->ctype != HEAD_TYPE) return false;
    const Block* last = tops.back();
    if (last->ctype != 0x0002) return false;
    const auto* d = reinterpret_cast<const unsigned char*>(plain.data());

    // Pass 1, reading only: every block where the parser would take it and no other.
    std::vector<Rejected> rej;
    std::vector<std::int64_t> starts;  // each block's place, in file order
    int blocks = 0, depth_max = 0;
    std::size_t last_at = 0, last_end = 0, first_at = 0, first_size = 0;
    int index_depth = 0;
    struct Frame {
        const Parts* list;
        std::size_t i, c, end, first;
        int depth;
    };
    std::vector<Frame> stack{{&parts, 0, HEADER_LEN, n, HEADER_LEN, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.list->size()) {
            if (f.c != f.end) return false;
            stack.pop_back();
            continue;
        }
        const Part& part = (*f.list)[f.i++];
        if (part.is_raw()) {
            const std::size_t stop = f.c + part.raw()->data.size();
            if (stop > f.end) return false;
            std::size_t p = std::max(f.c, f.first);
            f.c = stop;
            while (p < stop) {
                const void* hit = std::memchr(d + p, 0x5a, stop - p);
                if (!hit) break;
                p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d);
                if (p + 9 > f.end) break;
                const Header h = read_header(d + p + 1, false);
                if (!(h.btype & 0xff00)) {
                    if (h.size >= 2 && static_cast<std::uint64_t>(p) + 7 + h.size <= f.end) return false;
                    rej.push_back({static_cast<std::int64_t>(p), h.btype, h.size, h.ctype,
                                   static_cast<std::int64_t>(f.end) - static_cast<std::int64_t>(p) - 7,
                                   h.size < 2 ? "size<2" : "overflow"});
                }
                ++p;
            }
            continue;
        }
        const Block* b = part.block();
        const std::size_t at = f.c;
        if (at + 9 > f.end || d[at] != 0x5a) return false;
        const Header h = read_header(d + at + 1, false);
        if ((h.btype & 0xff00) || h.btype != b->btype || h.size < 2 || static_cast<std::uint64_t>(at) + 7 + h.size > f.end)
            return false;
        const std::size_t bend = at + 7 + h.size;
        starts.push_back(static_cast<std::int64_t>(at));
        ++blocks;
        f.c = bend;
        const int depth = f.depth;
        if (stack.size() == 1 && b == tops.front()) first_at = at, first_size = h.size;
        if (stack.size() == 1 && b == last) {
            // The index body, scanned as the parser scans it before the index folds it.
            for (const auto& q : b->parts)
                if (!q.is_raw()) return false;
            ScanOwner scan;
            scan.parse(plain, at + 9, bend, depth + 1);
            index_depth = scan.maxdepth;
            rej.insert(rej.end(), scan.rejected.begin(), scan.rejected.end());
            last_at = at, last_end = bend;
            continue;
        }
        if (is_opaque(h.ctype)) {
            for (const auto& q : b->parts)
                if (!q.is_raw()) return false;
            continue;
        }
        depth_max = std::max(depth_max, depth + 1);
        const std::size_t first = body_first(d, h.ctype, at + 9, bend, false);
        stack.push_back({&b->parts.list(), 0, at + 9, bend, first, depth + 1});
    }
    if (first_at != HEADER_LEN || first_size != 4 || last_end == 0) return false;
    if (common::le32(plain, HEADER_LEN + 7) != last_at) return false;
    try {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> offsets;
        unsigned most = 0;
        index_offsets(plain.substr(last_at + 9, last_end - last_at - 9), offsets, most);
        for (const auto& [slot, at] : offsets)
            if (!std::binary_search(starts.begin(), starts.end(), at)) return false;
    } catch (const ZudError&) {
        return false;
    }

    // Pass 2: the places, sizes and runs written into the tree.
    struct Put {
        Parts* list;
        std::size_t i, c;
    };
    join_runs(parts, text);
    std::vector<Put> todo{{&parts, 0, HEADER_LEN}};
    while (!todo.empty()) {
        Put& f = todo.back();
        if (f.i == f.list->size()) {
            todo.pop_back();
            continue;
        }
        Part& part = (*f.list)[f.i++];
        if (Raw* r = part.raw()) {
            r->pos = static_cast<std::int64_t>(f.c);
            f.c += r->data.size();
            continue;
        }
        Block* b = part.block();
        b->pos = static_cast<std::int64_t>(f.c);
        b->stored_size = common::le32(plain, f.c + 3);
        f.c += 7 + b->stored_size;
        join_runs(list_of(b), text);
        todo.push_back({&list_of(b), 0, static_cast<std::size_t>(b->pos) + 9});
    }
    // The head block's two raw bytes are the upper half of the pointer as written.
    Block* head = tops.front();
    if (head->parts.size() == 1 && head->parts[0].is_raw()) text_of(head->parts[0], text) = Bytes(plain.substr(HEADER_LEN + 9, 2));
    return take_over(plain, blocks, std::max(depth_max, index_depth), std::move(rej), static_cast<std::uint32_t>(last_at));
}

bool Tree::take_over(BytesView plain, int blocks, int depth, std::vector<Rejected> rej, std::uint32_t tail) {
    ++settles_;
    length = static_cast<std::int64_t>(plain.size());
    nblocks = blocks;
    maxdepth = depth;
    rejected = std::move(rej);
    tail_ptr = tail;
    // The index the tree held names its blocks where they now sit: a read of the new bytes that
    // lists the same slots at those blocks' places needs no search for them.
    std::optional<Slots> held = std::move(index);
    index.reset();
    index_entries = 0;
    index_error.reset();
    index_body.reset();
    load_index(plain, held ? &*held : nullptr);
    return index.has_value();
}

namespace {
// The copies a block is taken over whole through before it is copied again, with every other.
constexpr std::size_t TAKE_OVER_ROUNDS = 1;
}  // namespace

std::shared_ptr<Tree> Tree::compacted(bool release) {
    std::shared_ptr<Tree> t(new Tree());
    t->big_endian = big_endian;
    t->nblocks = t->laid_out_blocks_ = nblocks;
    t->maxdepth = maxdepth;
    t->rejected = rejected;
    t->not_blocks = not_blocks;
    t->length = length;
    t->header = header;
    t->tail_ptr = tail_ptr;
    t->index_entries = index_entries;
    t->index_error = index_error;
    t->index_body = index_body;
    t->listed_ = listed_;
    t->unlisted_ = unlisted_;
    // What the last write noted of the blocks below the top level holds for the copy: the same
    // bytes, each block at the same place.
    const bool spans = spans_settle_ == settles_;
    // Blocks are taken over whole from arenas of this many copies back at most.
    const bool take = release && spans && older_.size() < TAKE_OVER_ROUNDS;
    std::int64_t taken_bytes = 0;
    if (spans) {
        if (release) t->spans_ = std::move(spans_);
        else t->spans_ = spans_;
        t->spans_settle_ = t->settles_;
        t->spans_bytes_ = spans_bytes_;
        t->edits_seen_ = edits_seen_;
        if (take)
            for (const Extent& e : t->spans_)
                if (!e.fresh) taken_bytes += e.end - e.at;
    }
    t->arena_ = Arena(static_cast<std::size_t>(length - taken_bytes));
    t->arena = t->arena_.nodes.get();
    t->text = t->arena_.text.get();
    std::pmr::memory_resource* const where = t->arena;
    std::pmr::memory_resource* const bytes = t->text;
    std::optional<BlockSet> named;
    std::vector<Block*> copies;  // by each listed block's place in `named`
    if (index) {
        named.emplace(*index);
        copies.assign(named->capacity(), nullptr);
    }
    // Each block, then its list, then what the list holds: a walk of the copy reads forwards.
    struct Frame {
        Parts* from;
        Parts* to;
        std::size_t i;
        bool in_heap;            // below a node made on the heap
        Extent* ext = nullptr;  // the copy's extent of the block whose list this is
    };
    // The nodes made on the heap with none above them: what ending this tree has to end.
    std::vector<Part*> heap_made;
    int named_taken = 0;
    bool taken = false;
    t->parts.lay_out(where, parts.size());
    // This tree's arena nodes not taken over that hold heap memory: let go of it once copied.
    std::vector<Raw*> runs_gone;
    std::vector<Block*> lists_gone;
    std::vector<Frame> stack{{&parts, &t->parts, 0, false}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.from->size()) {
            stack.pop_back();
            continue;
        }
        Part& part = (*f.from)[f.i++];
        const bool heap = f.in_heap || !part.arena_made();
        if (release && heap && !f.in_heap) heap_made.push_back(&part);
        if (Raw* r = part.raw()) {
            f.to->push_back(raw_in(where, bytes, r->pos, r->data));
            if (release && !heap && r->data.owned()) runs_gone.push_back(r);
            continue;
        }
        Block* b = part.block();
        Extent* ext = extent_of(stack.size() == 2 ? &t->spans_ : f.ext ? &f.ext->kids : nullptr, b);
        if (take && stack.size() == 2 && !heap && ext && !ext->fresh) {
            named_taken += ext->named;
            taken = true;
            f.to->push_back(std::move(part));
            continue;
        }
        if (release && !heap && (list_of(b).room_ & Parts::HEAP)) lists_gone.push_back(b);
        f.to->push_back(block_in(where, b->pos, b->btype, b->stored_size, b->ctype));
        Block* c = f.to->back().block();
        if (named)
            if (const std::size_t k = named->find(b); k != BlockSet::NONE) copies[k] = c;
        // The extents of the last write name the copies.
        if (ext) {
            ext->b = c;
            c->written = b->written;
        }
        if (!b->parts.empty()) {
            list_of(c).lay_out(where, b->parts.size());
            stack.push_back({&list_of(b), &list_of(c), 0, heap, ext});
        }
    }
    if (index) {
        // A listed block not copied is in a block taken over whole, where the extents count it.
        int copied = 0;
        for (const Block* c : copies) copied += c != nullptr;
        if (copied + named_taken != static_cast<int>(named->size())) return nullptr;
        Slots slots;
        slots.reserve(index->size());
        for (const auto& [slot, b] : *index) {
            Block* c = copies[named->find(b)];
            slots.emplace_back(slot, c ? c : b);
        }
        t->index = std::move(slots);
    }
    filled(t->arena_.nodes);
    filled(t->arena_.text);
    for (Extent& e : t->spans_) e.fresh = false;
    if (taken) {
        t->older_ = std::move(older_);
        t->older_.push_back(std::move(arena_));
        t->made_ = std::move(made_);
        arena = text = nullptr;
    }
    if (release) {
        // The heap's nodes end with what they hold; the rest is the arena's memory, given back
        // with it, so the tree's end walks nothing.
        for (Part* p : heap_made) Part gone = std::move(*p);
        for (Raw* r : runs_gone) r->data.release();
        for (Block* b : lists_gone) list_of(b).release();
        for (Part& p : parts)
            if (p.arena_made()) p.forget();
        parts.clear();
        index.reset();
    }
    return t;
}

namespace {
// A lock held for a few instructions at a time, by the notes of edits made by the hundred
// thousand: one exchange takes it where no other thread holds it. A thread that finds it held
// gives way to the others until it is free.
class NoteLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire))
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// The notes of the nodes changed, in every thread, oldest first. A tree reads the notes made
// since it was last written; when the record runs full it starts again, and a tree whose edits
// went with it is written whole.
class EditRecord {
public:
    static EditRecord& instance() {
        static EditRecord* record = new EditRecord;  // outlives every tree, also at exit
        return *record;
    }
    void note(EditNote n) noexcept {
        std::lock_guard held(lock_);
        // A node changed twice running is noted once, where no reader has taken the first note.
        if (!at_.empty() && at_.size() + gone_ > floor_ && at_.back() == n) return;
        if (at_.size() == CAP) {
            gone_ += at_.size();
            at_.clear();
        }
        at_.push_back(n);
    }
    // The notes from the `from`th on, into `out` where `want`; false where some of them are gone.
    // `now`, the number of notes so far.
    bool take(std::uint64_t from, bool want, std::vector<EditNote>& out, std::uint64_t& now) {
        std::lock_guard held(lock_);
        now = floor_ = gone_ + at_.size();
        if (from < gone_) return false;
        if (want) out.assign(at_.begin() + static_cast<std::ptrdiff_t>(from - gone_), at_.end());
        return true;
    }

private:
    EditRecord() { at_.reserve(CAP); }
    static constexpr std::size_t CAP = std::size_t{1} << 16;
    NoteLock lock_;
    std::vector<EditNote> at_;
    std::uint64_t gone_ = 0, floor_ = 0;
};

std::atomic<bool> check_copies_on{false};

// Sorts notes made mostly in order, a stretch in order for each pass of an editor over its
// part of the tree: each stretch is taken whole and merged with the one before it where it is
// no less than half as long, and the rest at the end, so that a list holds few merges.
void sort_stretches(std::vector<EditNote>& v) {
    struct Stretch {
        std::size_t from, to;
    };
    std::vector<Stretch> open;
    std::vector<EditNote> room;
    auto merge_last = [&] {
        const Stretch b = open.back();
        open.pop_back();
        Stretch& a = open.back();
        if (v[b.from - 1] > v[b.from]) {
            room.assign(v.begin() + static_cast<std::ptrdiff_t>(a.from), v.begin() + static_cast<std::ptrdiff_t>(a.to));
            auto x = room.begin();
            std::size_t y = b.from, out = a.from;
            while (x != room.end() && y != b.to) v[out++] = v[y] < *x ? v[y++] : *x++;
            while (x != room.end()) v[out++] = *x++;
        }
        a.to = b.to;
    };
    for (std::size_t from = 0; from < v.size();) {
        std::size_t to = from + 1;
        while (to < v.size() && !(v[to] < v[to - 1])) ++to;
        open.push_back({from, to});
        while (open.size() >= 2 && 2 * (open.back().to - open.back().from) >= open[open.size() - 2].to - open[open.size() - 2].from)
            merge_last();
        from = to;
    }
    while (open.size() >= 2) merge_last();
}

// Moves every node of a block, the block too, by `delta` bytes. The nodes are visited in file
// order, the order a parse and a copy of the tree lay them out in, so the walk reads forwards.
void shift(Block* top, std::int64_t delta) {
    if (delta == 0) return;
    top->pos += delta;
    // The rest of each list left open above the one at hand; its room kept from call to call:
    // a write moves blocks by the thousand.
    struct Rest {
        const Part* at;
        const Part* end;
    };
    thread_local std::vector<Rest> stack;
    stack.clear();
    const Parts& first = top->parts.list();
    const Part* at = first.data();
    const Part* end = at + first.size();
    for (;;) {
        while (at != end) {
            const Part& p = *at++;
            if (!p.is_block()) {
                p.raw()->pos += delta;
                continue;
            }
            Block* b = p.block();
            b->pos += delta;
            const Parts& kids = b->parts.list();
            if (kids.empty()) continue;
            if (at != end) stack.push_back({at, end});
            at = kids.data();
            end = at + kids.size();
        }
        if (stack.empty()) return;
        at = stack.back().at;
        end = stack.back().end;
        stack.pop_back();
    }
}

// The run a block holds at `at`, as its nodes were last written, or null.
Raw* run_at(Block* b, std::int64_t at) {
    for (;;) {
        const Parts& list = b->parts.list();
        auto it = std::upper_bound(list.begin(), list.end(), at,
                                   [](std::int64_t v, const Part& p) { return v < (p.is_raw() ? p.raw()->pos : p.block()->pos); });
        if (it == list.begin()) return nullptr;
        --it;
        if (Raw* r = it->raw()) return r->pos == at ? r : nullptr;
        b = it->block();
    }
}

}  // namespace

bool Tree::same_extents(const std::vector<Extent>& a, const std::vector<Extent>& b, std::size_t level) {
    // Below the levels always kept, a list is kept only where it was opened before: `b`, written
    // with every level, holds each one `a` holds.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const Extent& x, const Extent& y) {
        return x.b == y.b && x.at == y.at && x.end == y.end && x.blocks == y.blocks && x.depth == y.depth && x.named == y.named &&
               ((level + 1 >= SPAN_LEVELS && x.kids.empty()) || same_extents(x.kids, y.kids, level + 1));
    });
}

void Tree::unmark(Extent& e) {
    e.rewritten = false;
    for (Extent& k : e.kids)
        if (k.rewritten) unmark(k);
}

Tree::Extent* Tree::extent_of(std::vector<Extent>* list, const Block* b) {
    if (!list || b->written == 0 || b->written > list->size()) return nullptr;
    Extent& e = (*list)[b->written - 1];
    return e.b == b ? &e : nullptr;
}

void note_edit(std::int64_t pos, std::int64_t length) noexcept {
    // A node made since the bytes were written holds no place in them: its change marks nothing.
    if (pos < 0) return;
    EditRecord::instance().note({pos, length});
}

void Tree::check_copies(bool on) { check_copies_on = on; }

struct Tree::Written {
    bool every_level = false;  // extents kept at every level, for the check of a write that copies
    bool extents = true;       // extents made of the write, for the next one to copy by
    bool ok = true;
    int blocks = 0, depth_max = 0, index_depth = 0;
    std::uint32_t tail = 0;
    std::vector<Rejected> rej;  // in file order
    std::vector<Extent> spans;
    // Blocks copied from the last bytes whose nodes are still to be moved, and by how much: the
    // bytes need none of their places, so the move waits until they have been handed over.
    bool defer_moves = false;
    std::vector<std::pair<Block*, std::int64_t>> moves;
    DigestBehind* behind = nullptr;  // the digest made as the bytes are written
    int depth() const { return std::max(depth_max, index_depth); }
    void move_nodes() {
        for (const auto& [b, delta] : moves) shift(b, delta);
        moves.clear();
    }
};

Bytes Tree::serialize_settled(bool& settled, BytesView last, const std::function<BytesView(Bytes)>& hand_over,
                              DigestBehind* behind) {
    settled = false;
    const auto tops = top_blocks();
    const bool fits = tail_ptr && index && index_body && !big_endian && not_blocks.empty() && tops.size() >= 2 &&
                      !parts.empty() && parts.front().block() == tops.front() && tops.front()->ctype == HEAD_TYPE &&
                      tops.back()->ctype == 0x0002 && !tops.back()->parts.empty() && tops.back()->parts[0].is_raw() &&
                      tops.back()->blocks().empty();
    std::vector<EditNote> noted, runs;
    std::uint64_t now = 0;
    const bool usable = !spans_.empty() && spans_settle_ == settles_ && !last.empty() && last.data() == spans_bytes_ &&
                        static_cast<std::int64_t>(last.size()) == length;
    const bool copy = EditRecord::instance().take(edits_seen_, usable, noted, now) && usable && fits;
    // The bytes handed over where asked for, and where they now lie.
    auto handed = [&](Bytes& out) { return hand_over ? hand_over(std::move(out)) : BytesView(out); };
    if (!fits) {
        spans_.clear();
        Bytes out = serialize();
        const BytesView at = handed(out);
        settled = settle(at);
        if (!settled)
            for (const auto& [b, pos] : place()) const_cast<Block*>(b)->pos = pos;
        return out;
    }
    // Taken out first: a write that fails leaves none, and the next is a whole one.
    std::vector<Extent> was = std::move(spans_);
    spans_.clear();
    // Each edit marks the extents that hold its place, down from the top.
    if (copy) {
        for (const EditNote& n : noted) {
            // A node made since the bytes were written holds no place in them: it marks no
            // extent, and no run written over its old bytes is one of its.
            if (n.at < 0) continue;
            std::vector<Extent>* list = &was;
            std::int64_t base = 0;
            while (!list->empty()) {
                auto it = std::upper_bound(list->begin(), list->end(), n.at - base, [](std::int64_t v, const Extent& e) { return v < e.at; });
                if (it == list->begin() || n.at - base >= (--it)->end) break;
                (n.length < 0 ? it->edited : it->rewritten) = true;
                base += it->at;
                list = &it->kids;
            }
            if (n.length >= 0) runs.push_back(n);
        }
        // A place noted with two lengths is left twice: no run that kept its length.
        sort_stretches(runs);
        runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    }
    Written w;
    w.defer_moves = !check_copies_on;
    // A write that copies finds what it copies by the extents it makes.
    w.extents = keep_extents_ || copy;
    // Asked once: each asking reads the system's list of processors. Alone, no thread follows.
    static const bool alone = std::thread::hardware_concurrency() < 2;
    if (hand_over && !alone) w.behind = behind;
    Bytes out = write_settled(w, copy ? &was : nullptr, last, runs);
    // The digest's thread reads the bytes until it is handed over with them.
    const DigestBehind::LetGo let_go{w.behind};
    if (copy && check_copies_on) {
        Written whole;
        whole.every_level = true;
        const Bytes again = write_settled(whole, nullptr, {});
        const bool agree = again == out && whole.ok == w.ok && whole.blocks == w.blocks && whole.tail == w.tail &&
                           whole.depth() == w.depth() && whole.rej == w.rej && same_extents(w.spans, whole.spans, 0);
        if (!agree) throw common::Fault("a tree written from its last bytes differs from the tree written whole");
    }
    const BytesView at = handed(out);
    if (w.behind) w.behind->drop();
    w.move_nodes();
    if (!w.ok) return out;
    settled = take_over(at, w.blocks, w.depth(), std::move(w.rej), w.tail);
    if (settled) {
        spans_ = std::move(w.spans);
        spans_settle_ = settles_;
        spans_bytes_ = at.data();
        edits_seen_ = now;
    }
    return out;
}

Bytes Tree::write_settled(Written& w, std::vector<Extent>* was, BytesView last, const std::vector<EditNote>& runs) {
    const auto tops = top_blocks();
    Block* head = tops.front();
    Block* last_block = tops.back();
    const BlockSet named(*index);
    int named_seen = 0;
    Bytes out;
    // With a digest made behind the write, every size is written as its block opens: the buffer
    // holds the whole and never moves while the digest's thread reads it.
    DigestBehind* const behind = w.behind;
    std::int64_t foreseen_tail = 0;
    const std::int64_t foreseen = behind ? foresee(was, last_block, foreseen_tail) : 0;
    const std::int64_t made = length + static_cast<std::int64_t>(made_bytes_);
    const std::size_t wanted = resized_by_ ? static_cast<std::size_t>(std::max<std::int64_t>(made + *resized_by_, 0)) : room_for(made);
    common::reserve_large(out, std::max(wanted, static_cast<std::size_t>(foreseen)));
    made_bytes_ = 0;
    resized_by_.reset();
    out.append(header);
    if (behind && out.size() == HEADER_LEN) behind->start(out.data());
    DigestBehind::LetGo let_go{behind};
    auto live = [&] { return behind && behind->live(); };
    // Before an append: a buffer that would move is not read any more.
    auto room = [&](std::size_t n) {
        if (out.size() + n > out.capacity() && live()) behind->drop();
    };
    // Bytes written over: those the digest's thread may have read are not read any more.
    auto patch = [&](std::size_t at, const unsigned char* q, std::size_t n) {
        char* to = out.data() + at;
        if (std::memcmp(to, q, n) == 0) return;
        if (live() && at < behind->published_) behind->drop();
        std::memcpy(to, q, n);
    };
    // The head block with the pointer to the last top-level block.
    auto head_bytes = [&](std::int64_t tail, unsigned char* q) {
        pack_header(q, false, head->btype, 4, 0);
        q[7] = tail & 0xff, q[8] = (tail >> 8) & 0xff, q[9] = (tail >> 16) & 0xff, q[10] = (tail >> 24) & 0xff;
    };
    constexpr std::size_t PUBLISH_STEP = 64 * 1024;
    std::size_t publish_at = HEADER_LEN + PUBLISH_STEP;
    bool& ok = w.ok;
    int& blocks = w.blocks;
    int& depth_max = w.depth_max;
    std::vector<Rejected>& rej = w.rej;
    std::vector<std::size_t> pending;  // markers in raw runs of the open bodies
    std::vector<Parts*> joins;         // lists with empty or neighbouring raw runs
    struct Frame {
        Block* b;  // null for the top level
        std::size_t i, at, first, from;
        int depth;
        bool opaque, raw_before;
        // For a block whose extent is kept: that extent, the start it counts from, and the block's
        // extent in `was` (null if none) with its place in `last`.
        Extent* ext = nullptr;
        std::int64_t base = 0;
        Extent* old = nullptr;
        std::int64_t old_at = 0;
    };
    auto candidates = [&](std::size_t from, std::size_t end) {
        for (std::size_t k = from; k < pending.size(); ++k) {
            const std::size_t p = pending[k];
            if (p + 9 > end) break;
            const Header h = read_header(reinterpret_cast<const unsigned char*>(out.data()) + p + 1, false);
            if (h.btype & 0xff00) continue;
            if (h.size >= 2 && static_cast<std::uint64_t>(p) + 7 + h.size <= end) ok = false;
            else
                rej.push_back({static_cast<std::int64_t>(p), h.btype, h.size, h.ctype,
                               static_cast<std::int64_t>(end) - static_cast<std::int64_t>(p) - 7, h.size < 2 ? "size<2" : "overflow"});
        }
        pending.resize(from);
    };
    // The first of the last write's rejected candidates at `from` or after.
    auto rejected_from = [&](std::int64_t from) {
        return std::lower_bound(rejected.begin(), rejected.end(), from, [](const Rejected& x, std::int64_t v) { return x.pos < v; });
    };
    // The bytes copied from the last write and not yet appended: blocks copied one after another
    // mostly lie one after another there too, and go in as one.
    std::size_t held_from = 0, held_len = 0;
    auto flush = [&] {
        if (held_len == 0) return;
        room(held_len);
        out.append(last.substr(held_from, held_len));
        held_len = 0;
    };
    // A block that no edit has touched since the last write, there at `from`: its bytes as then,
    // its nodes moved to where they now fall, its counts as then. Where it now starts.
    auto copy_in = [&](Block* b, std::int64_t from, const Extent& e) {
        const auto at = static_cast<std::int64_t>(out.size() + held_len);
        const std::int64_t len = e.end - e.at, delta = at - from;
        if (held_len == 0 || held_from + held_len != static_cast<std::size_t>(from)) {
            flush();
            held_from = static_cast<std::size_t>(from);
        }
        held_len += static_cast<std::size_t>(len);
        // The index's blocks are written at their places, and a rewritten run's bytes at its own:
        // a block holding either moves now.
        if (w.defer_moves && e.named == 0 && !e.rewritten) {
            if (delta != 0) w.moves.emplace_back(b, delta);
        } else {
            shift(b, delta);
        }
        blocks += e.blocks;
        named_seen += e.named;
        depth_max = std::max(depth_max, e.depth);
        for (auto r = rejected_from(from); r != rejected.end() && r->pos < from + len; ++r) {
            rej.push_back(*r);
            rej.back().pos += delta;
        }
        return at;
    };
    // The runs of a block no list edit touched, there at `from`, whose bytes changed and kept
    // their length, into `over`; false where a changed run is not one of them. Such a run holds
    // no marker, then or now, and no candidate for a block in the eight bytes before it reads
    // into it: no candidate's verdict, nor a count's at the opening of a body, moves.
    std::vector<Raw*> over;
    auto kept_runs = [&](Block* b, std::int64_t from, const Extent& e) {
        over.clear();
        const std::int64_t end = from + e.end - e.at;
        auto it = std::lower_bound(runs.begin(), runs.end(), from, [](const EditNote& r, std::int64_t v) { return r.at < v; });
        for (; it != runs.end() && it->at < end; ++it) {
            if (it + 1 != runs.end() && (it + 1)->at == it->at) return false;
            Raw* r = run_at(b, it->at);
            if (!r || it->length == 0 || static_cast<std::int64_t>(r->data.size()) != it->length || it->at + it->length > end) return false;
            const BytesView then = last.substr(static_cast<std::size_t>(it->at), static_cast<std::size_t>(it->length));
            if (then.find('\x5a') != BytesView::npos || BytesView(r->data).find('\x5a') != BytesView::npos) return false;
            if (auto near = rejected_from(it->at - 8); near != rejected.end() && near->pos < it->at) return false;
            over.push_back(r);
        }
        return true;
    };
    // Each block in a top one the parser searches takes an extent: room for them all at once,
    // however many the edits since the last write have added.
    if (w.extents) {
        std::size_t below = 0;
        for (const Part& t : parts)
            if (const Block* top = t.block(); top && (top == head || !is_opaque(static_cast<unsigned>(top->ctype))))
                for (const Part& p : top->parts) below += p.is_block();
        w.spans.reserve(std::max(was ? was->size() + 1 : 0, below));
    }
    std::vector<Frame> stack{{nullptr, 0, HEADER_LEN, HEADER_LEN, 0, 0, false, false}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        Parts& list = f.b ? list_of(f.b) : parts;
        if (f.i == list.size()) {
            flush();
            if (!f.b) {
                candidates(f.from, out.size());
                stack.pop_back();
                continue;
            }
            Block* b = f.b;
            const std::size_t end = out.size();
            const std::int64_t derived = static_cast<std::int64_t>(end - f.at) - 7;
            if (derived > 0xffffffffLL) throw common::Fault("a block grows past the 32-bit size range");
            unsigned char h[9];
            pack_header(h, false, b->btype, static_cast<std::uint32_t>(derived), ctype_field(b));
            patch(f.at, h, 9);
            b->stored_size = static_cast<std::uint32_t>(derived);

            if (b == last_block) {
                ScanOwner scan;
                scan.parse(out, f.at + 9, end, f.depth);
                w.index_depth = scan.maxdepth;
                rej.insert(rej.end(), scan.rejected.begin(), scan.rejected.end());
            } else if (!f.opaque) {
                depth_max = std::max(depth_max, f.depth);
                // A count's bytes, or a record's name and values, are no candidates once the body shows them.
                const std::size_t first = body_first(reinterpret_cast<const unsigned char*>(out.data()),
                                                     static_cast<unsigned>(b->ctype), f.at + 9, end, false);
                if (first > f.at + 9) {
                    auto k = pending.begin() + static_cast<std::ptrdiff_t>(f.from);
                    pending.erase(k, std::find_if(k, pending.end(), [&](std::size_t p) { return p >= first; }));
                }
                candidates(f.from, end);
            }
            if (Extent* e = f.ext) {
                // Its counts were kept in it when it was opened.
                e->end = static_cast<std::int64_t>(end) - f.base;
                e->blocks = blocks - e->blocks;
                e->named = named_seen - e->named;
                std::swap(e->depth, depth_max);
                depth_max = std::max(depth_max, e->depth);
            }
            if (b == head && live() && foreseen_tail <= 0xffffffffLL) {
                unsigned char h[11];
                head_bytes(foreseen_tail, h);
                patch(HEADER_LEN, h, 11);
            }
            stack.pop_back();
            continue;
        }
        if (out.size() >= publish_at && live()) {
            behind->reached(out.size());
            publish_at = out.size() + PUBLISH_STEP;
        }
        // The walk waits on memory more than it computes: the nodes a few parts on are fetched
        // while this one is written.
        if (f.i + AHEAD < list.size()) __builtin_prefetch(list[f.i + AHEAD].node());
        if (f.i + 1 < list.size())
            if (const Raw* next = list[f.i + 1].raw()) __builtin_prefetch(next->data.data());
        Part& part = list[f.i++];
        if (Raw* r = part.raw()) {
            if (r->data.empty() || f.raw_before) {
                if (joins.empty() || joins.back() != &list) joins.push_back(&list);
            }
            f.raw_before = true;
            flush();
            const std::size_t start = out.size();
            r->pos = static_cast<std::int64_t>(start);
            room(r->data.size());
            out.append(r->data);
            if (f.opaque || (f.b == last_block)) continue;
            const char* base = out.data();
            const std::size_t from = std::max(start, f.first);
            if (out.size() - from <= SHORT_RUN) {
                // Most runs are a few bytes: a call to memchr costs more than looking at them.
                for (std::size_t p = from; p < out.size(); ++p)
                    if (base[p] == 0x5a) pending.push_back(p);
                continue;
            }
            for (std::size_t p = from; p < out.size();) {
                const void* hit = std::memchr(base + p, 0x5a, out.size() - p);
                if (!hit) break;
                p = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
                pending.push_back(p++);
            }
            continue;
        }
        Block* b = part.block();
        f.raw_before = false;
        Extent* ext = nullptr;
        Extent* old = nullptr;
        std::int64_t base = 0;
        // Below the levels always kept, the blocks of a list get extents where the block that
        // holds it had one in the last write too: where writes open the same block again and
        // again, the extents reach down one more level at each write, and the next copy the
        // blocks no edit touched.
        if (!f.opaque && ((stack.size() == 2 && w.extents) || (f.ext && (stack.size() <= SPAN_LEVELS + 1 || f.old || w.every_level)))) {
            // A block whose extent is kept: copied where no edit touched it, else opened.
            std::vector<Extent>& into = f.ext ? f.ext->kids : w.spans;
            base = f.ext ? static_cast<std::int64_t>(f.at) : 0;
            std::vector<Extent>* before = stack.size() == 2 ? was : f.old ? &f.old->kids : nullptr;
            const std::int64_t before_base = f.ext ? f.old_at : 0;
            if (Extent* e = extent_of(before, b); e && before_base + e->at == b->pos) {
                if (!e->edited && (!e->rewritten || kept_runs(b, b->pos, *e))) {
                    const std::int64_t at = copy_in(b, b->pos, *e) - base;
                    if (e->rewritten) {
                        flush();
                        for (Raw* r : over) std::memcpy(out.data() + r->pos, r->data.data(), r->data.size());
                        unmark(*e);
                    }
                    e->end += at - e->at;
                    e->at = at;
                    into.push_back(std::move(*e));
                    b->written = static_cast<std::uint32_t>(into.size());
                    continue;
                }
                old = e;
            }
            flush();
            into.emplace_back();
            ext = &into.back();
            ext->b = b;
            ext->at = static_cast<std::int64_t>(out.size()) - base;
            ext->blocks = blocks;
            ext->named = named_seen;
            ext->depth = depth_max;
            ext->fresh = true;
            // Its list is mostly the one written last time: room for it once, not as it grows. Each
            // of its blocks takes an extent, so a list grown since has room for all of them too. A
            // list new to the extents has room for one a block where the extents reach below it.
            const bool kept_below =
                old || ((b == head || !is_opaque(static_cast<unsigned>(b->ctype))) &&
                        (stack.size() + 1 <= SPAN_LEVELS + 1 || w.every_level));
            if (kept_below) {
                std::size_t kids = 0;
                for (const Part& p : b->parts) kids += p.is_block();
                ext->kids.reserve(old ? std::max(old->kids.size() + 1, kids) : kids);
            }
            depth_max = 0;
            b->written = static_cast<std::uint32_t>(into.size());
        }
        flush();
        const std::int64_t old_at = old ? b->pos : 0;
        if (b->btype & 0xff00) ok = false;
        if (f.opaque) ok = false;  // a block in a body the parser never searches
        const std::size_t at = out.size();
        b->pos = static_cast<std::int64_t>(at);
        ++blocks;
        if (named.has(b)) ++named_seen;
        if (b == last_block) {
            if (named_seen != static_cast<int>(named.size()))
                throw common::Fault("the offset index names a block that is not in the tree");
            Bytes body = *index_body;
            for (const auto& [slot, x] : *index) common::set_le32(body, slot, static_cast<std::uint32_t>(x->pos));
            text_of(b->parts[0], text) = std::move(body);
        }
        room(9);
        out.append(9, '\0');
        if (live()) pack_header(reinterpret_cast<unsigned char*>(out.data() + at), false, b->btype, b->stored_size, ctype_field(b));
        const bool opaque = b != head && is_opaque(static_cast<unsigned>(b->ctype));
        stack.push_back({b, 0, at, at + 9, pending.size(), f.depth + 1, opaque, false, ext, base, old, old_at});
    }
    // The head block: the pointer to the last top-level block.
    const std::size_t tail = static_cast<std::size_t>(last_block->pos);
    if (tail > 0xffffffffULL) throw common::Fault("the last block lands past the 32-bit offset range");
    {
        unsigned char h[11];
        head_bytes(static_cast<std::int64_t>(tail), h);
        patch(HEADER_LEN, h, 11);
    }
    for (auto* list : joins) join_runs(*list, text);
    if (head->parts.size() == 1 && head->parts[0].is_raw()) text_of(head->parts[0], text) = out.substr(HEADER_LEN + 9, 2);
    if (head->pos != static_cast<std::int64_t>(HEADER_LEN) || head->stored_size != 4) ok = false;
    w.tail = static_cast<std::uint32_t>(tail);
    std::sort(rej.begin(), rej.end(), [](const Rejected& a, const Rejected& b) { return a.pos < b.pos; });
    if (live()) behind->end_ = out.size();
    let_go.b = nullptr;
    return out;
}

std::int64_t Tree::foresee(std::vector<Extent>* was, const Block* last_block, std::int64_t& tail) {
    struct Frame {
        Block* b;  // null for the top level
        std::size_t i;
        std::int64_t len;
        std::vector<Extent>* old;  // the extents of its list in the last write
        std::int64_t old_at;
    };
    std::vector<Frame> stack{{nullptr, 0, static_cast<std::int64_t>(HEADER_LEN), nullptr, 0}};
    for (;;) {
        Frame& f = stack.back();
        const Parts& list = f.b ? list_of(f.b) : parts;
        if (f.i == list.size()) {
            if (!f.b) return f.len;
            const std::int64_t len = f.len;
            if (len - 7 <= 0xffffffffLL) f.b->stored_size = static_cast<std::uint32_t>(len - 7);
            stack.pop_back();
            stack.back().len += len;
            continue;
        }
        const Part& part = list[f.i++];
        if (const Raw* r = part.raw()) {
            // The last block's first run is the index body, its offsets set as it opens.
            f.len += static_cast<std::int64_t>(f.b == last_block && f.i == 1 ? index_body->size() : r->data.size());
            continue;
        }
        Block* b = part.block();
        if (!f.b && b == last_block) tail = f.len;
        std::vector<Extent>* kids = nullptr;
        if (stack.size() >= 2) {
            std::vector<Extent>* before = stack.size() == 2 ? was : f.old;
            const std::int64_t base = stack.size() == 2 ? 0 : f.old_at;
            if (Extent* e = extent_of(before, b); e && base + e->at == b->pos) {
                // Untouched since: the length it had then.
                if (!e->edited && !e->rewritten) {
                    f.len += e->end - e->at;
                    continue;
                }
                kids = &e->kids;
            }
        }
        stack.push_back({b, 0, 9, kids, b->pos});
    }
}

// ---- loading and the kept tree ---------------------------------------------------------

namespace {
struct KeptEntry {
    Bytes raw;
    TreePtr tree;
};
std::optional<KeptEntry> kept;
}  // namespace

namespace {

// Only a regular file is read: a device or a pipe could be read without end.
Bytes read_session_file(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (!ec && st.type() != std::filesystem::file_type::regular)
        throw std::runtime_error("no session file found at " + path + ": it is not a regular file.");
    return common::read_file(path);
}

}  // namespace

Loaded load(const std::string& path) {
    Bytes raw = read_session_file(path);
    TreePtr tree = tree_of(raw);
    return {std::move(raw), std::move(tree)};
}

TreePtr tree_of(BytesView raw) {
    if (kept && kept->raw == raw) {
        TreePtr t = std::move(kept->tree);
        kept.reset();
        return t;
    }
    return std::make_shared<Tree>(unscramble(raw));
}

void keep(Bytes raw, TreePtr tree) { kept = KeptEntry{std::move(raw), std::move(tree)}; }

std::string sha(BytesView b) { return common::sha256_hex(b); }

// ---- a session held in memory ----------------------------------------------------------

Held hold(Bytes raw) {
    TreePtr tree = tree_of(raw);
    Bytes plain = unscramble(raw);
    return Held(std::move(raw), std::move(plain), std::move(tree));
}

const common::SharedBytes& Held::raw() {
    if (raw_.empty() && !plain.empty()) raw_ = scramble(plain);
    return raw_;
}

Bytes Held::take_raw() {
    raw();
    return raw_.take();
}

common::DigestOf Held::digest() {
    if (digest_.valid()) return common::DigestOf(digest_, plain.share());
    return common::DigestOf(BytesView(raw()));
}

namespace {
std::atomic<int> held_digests_begun{0};
std::atomic<int> held_writes{0};
}  // namespace

int Held::digests_begun() { return held_digests_begun.load(); }
int Held::writes() { return held_writes.load(); }

void Held::written(Bytes p, DigestBehind* behind) {
    ++held_writes;
    plain = std::move(p);
    raw_ = common::SharedBytes();
    if (!digest_ahead) {
        digest_ = common::BegunDigest();
        return;
    }
    ++held_digests_begun;
    if (behind && behind->live()) {
        digest_ = behind->take(plain.share());
        return;
    }
    // The digest thread holds the bytes only while it digests them: a digest no session and no
    // DigestOf can ask for any more, its bytes written over, is not made. Steps that never ask
    // for it run ahead of that thread without a session held for each digest still to make.
    digest_ = common::begin_digest([bytes = std::weak_ptr<const Bytes>(plain.share())] {
        const auto held = bytes.lock();
        return held ? stored_sha256(*held) : Bytes();
    });
}

namespace {
// The rounds a held tree is settled in before it is laid out afresh: at least FRESH_AFTER, and
// then once it has grown by an eighth of the blocks it was laid out with (the copy costs what
// the whole session costs, the walks it saves what the steps since have added), or after four
// times as many rounds.
constexpr int FRESH_AFTER = 6;
constexpr int GROWN_BY = 8;
}  // namespace

Rewritten rewrite(Held& s, Findings* findings, const std::vector<const Block*>& wanted) {
    Rewritten w;
    // The next step seeds what it makes with the digest of the stored bytes: it is made on
    // another thread meanwhile, begun as soon as the bytes are written (unless the session's
    // digest_ahead is off), and the stored bytes only where a step asks for them.
    if (findings) {
        Bytes plain = s.tree->serialize(findings);
        w.settled = s.tree->settle(plain);
        if (!w.settled)
            for (const auto& [b, at] : s.tree->place()) const_cast<Block*>(b)->pos = at;
        s.written(std::move(plain));
    } else {
        // The last round's write makes no extents of its own for a write after it.
        if (s.last_round) s.tree->keep_no_extents();
        DigestBehind behind;
        s.tree->serialize_settled(
            w.settled, s.plain,
            [&](Bytes written) {
                s.written(std::move(written), &behind);
                return BytesView(s.plain.bytes());
            },
            s.digest_ahead ? &behind : nullptr);
    }
    for (const Block* b : wanted) w.at.push_back(b->pos);
    // A tree settled round after round holds the nodes of its edits scattered over the heap, and
    // every walk of it waits on memory: after a few rounds it is copied, in order, into an arena
    // of its own (the tree a parse of its bytes gives, without the parse's search of them).
    // Either way the tree is then a new one, and the blocks of the old one are gone.
    TreePtr fresh;
    if (s.last_round) s.tree->forget_extents();
    const int rounds = s.tree->settles(), laid = s.tree->laid_out_blocks();
    if (w.settled && !s.last_round && rounds >= FRESH_AFTER && (GROWN_BY * (s.tree->nblocks - laid) >= laid || rounds >= 4 * FRESH_AFTER)) {
        w.settled = false;
        fresh = s.tree->compacted(s.tree.use_count() == 1);
    }
    if (fresh) {
        s.tree = std::move(fresh);
        w.copied = true;
    } else if (!w.settled) {
        s.tree.reset();  // the old nodes go first: their memory serves the new parse
        s.tree = std::make_shared<Tree>(s.plain);
    }
    return w;
}

// ---- inspection command line -----------------------------------------------------------

void dump(const Tree& tree, std::optional<int> maxdepth) {
    tree.walk([&](const WalkEntry& e) {
        if (maxdepth && e.depth >= *maxdepth) return true;
        std::size_t raw = 0;
        for (const auto& p : e.block->parts)
            if (p.is_raw()) raw += p.raw()->data.size();
        std::cout << std::string(2 * static_cast<std::size_t>(e.depth), ' ')
                  << cfmt("0x%08llx type %u content 0x%s size %u  (%zu child, %zu raw)", (long long)e.block->pos,
                          e.block->btype, common::hex_int(e.block->ctype, 4).c_str(), e.block->stored_size,
                          e.block->blocks().size(), raw)
                  << '\n';
        return true;
    });
}

namespace {
const char* USAGE =
    "ptxtree: the .zud container as a lossless tree\n"
    "\n"
    "Reads a Pro Tools session, unscrambles it, splits it into a tree in which every\n"
    "byte belongs to exactly one node, and writes it back. Bytes that are not decoded\n"
    "are carried verbatim; every block size is recomputed from the tree.\n"
    "\n"
    "  file    20 plain header bytes, then the body, scrambled\n"
    "  header  0x03, the signature \"0010111100101011\", the endian flag, xor type and value\n"
    "  key     a stream of 256 bytes (type 0x01) or 1,048,576 bytes (type 0x05)\n"
    "  block   0x5a, u16 block type, u32 size, u16 content type, body\n"
    "  body    raw bytes and child blocks, in any order\n"
    "\n"
    "Usage:\n"
    "  ptxtree FILE                 summary and the identity check\n"
    "  ptxtree FILE --dump [N]      the tree, N levels deep (default all)\n"
    "  ptxtree FILE --write OUT     write the round-tripped file\n";
}  // namespace

namespace {

// The session file's bytes as the program reads them: mapped from the file where the system
// maps it (no copy, and no fresh memory for them), else read whole.
class SessionFile {
public:
    explicit SessionFile(const std::string& path) {
        std::error_code ec;
        const auto st = std::filesystem::status(path, ec);
        if (ec || st.type() != std::filesystem::file_type::regular) {
            read_ = read_session_file(path);
            return;
        }
        fd_.emplace(path);
        struct stat s {};
        if (::fstat(fd_->fd, &s) == 0 && s.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<std::size_t>(s.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_->fd, 0);
            if (p != MAP_FAILED) {
                map_ = p;
                size_ = static_cast<std::size_t>(s.st_size);
                return;
            }
        }
        read_ = read_session_file(path);
    }
    ~SessionFile() {
        if (map_) ::munmap(map_, size_);
    }
    SessionFile(const SessionFile&) = delete;
    SessionFile& operator=(const SessionFile&) = delete;
    BytesView bytes() const { return map_ ? BytesView(static_cast<const char*>(map_), size_) : BytesView(read_); }
    // The open file when its bytes are mapped, for the kernel to copy from; else -1.
    int fd() const { return map_ ? fd_->fd : -1; }

private:
    std::optional<common::ReadFd> fd_;
    void* map_ = nullptr;
    std::size_t size_ = 0;
    Bytes read_;
};

// The round-tripped file, written under a name beside OUT and renamed onto it, so that no half
// file is left under OUT. A round trip gives the input's bytes whenever it holds, so those are
// written on another thread (copied by the kernel) while the tree is built and written again;
// where the round trip differs, the tree's own bytes take their place.
class RoundTripFile {
public:
    RoundTripFile(std::string out, const SessionFile& in) : out_(std::move(out)), file_(out_, 0666, common::removal_watch()) {
        if (file_.error() == 0) copy_ = common::beside([this, fd = in.fd(), bytes = in.bytes()] { copy_input(fd, bytes); });
    }
    ~RoundTripFile() {
        if (copy_.joinable()) copy_.join();
    }
    RoundTripFile(const RoundTripFile&) = delete;
    RoundTripFile& operator=(const RoundTripFile&) = delete;

    // OUT holds the bytes: the input's copy when they are the input's, else these.
    void commit(BytesView bytes, bool input_bytes) {
        if (copy_.joinable()) copy_.join();
        if (file_.error()) throw std::system_error(file_.error(), std::generic_category(), "cannot create " + out_);
        if (!input_bytes || copy_error_) {
            if (::ftruncate(file_.fd(), 0) != 0 || !write_at(bytes, 0)) throw std::system_error(errno, std::generic_category(), "cannot write " + out_);
        }
        if (const int e = file_.close()) throw std::system_error(e, std::generic_category(), "cannot write " + out_);
        // A folder, or a link to one, is refused, never replaced.
        std::error_code ec;
        if (std::filesystem::is_directory(out_, ec)) throw std::system_error(EISDIR, std::generic_category(), "cannot create " + out_);
        if (const int e = file_.place()) throw std::system_error(e, std::generic_category(), "cannot create " + out_);
    }

private:
    void copy_input(int in, BytesView bytes) {
        loff_t from = 0, to = 0;
        while (in >= 0 && static_cast<std::size_t>(from) < bytes.size()) {
            const ssize_t n = ::copy_file_range(in, &from, file_.fd(), &to, bytes.size() - static_cast<std::size_t>(from), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a file system that does not copy: written from the bytes below
        }
        if (!write_at(bytes.substr(static_cast<std::size_t>(to)), static_cast<std::size_t>(to))) copy_error_ = errno;
    }
    bool write_at(BytesView bytes, std::size_t at) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(file_.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string out_;
    common::TempFile file_;
    std::jthread copy_;
    int copy_error_ = 0;
};

}  // namespace

int main(const std::vector<std::string>& argv) {
    if (argv.size() < 2) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& path = argv[1];
    auto has = [&](const std::string& flag) { return std::find(argv.begin(), argv.end(), flag); };
    // A signal that ends the run takes its temporary file away; what a killed run left goes
    // with the next run that writes.
    common::answer_stops_by_removal();
    if (has("--write") != argv.end()) common::made::start("ptxtree");
    const SessionFile file(path);
    const BytesView raw = file.bytes();
    // The input's digest and its copy are made beside the tree: they are the written file's
    // whenever the round trip holds.
    const auto write_at = has("--write");
    const bool writes = write_at != argv.end() && write_at + 1 != argv.end();
    // OUT is never the session read, under any of its names.
    const bool over_input = writes && common::same_file(path, *(write_at + 1));
    std::future<std::string> raw_sha;
    std::optional<RoundTripFile> written;
    if (writes && !over_input) {
        raw_sha = common::ahead([raw] { return sha(raw); });
        written.emplace(*(write_at + 1), file);
    }
    // The tree's runs view the plain bytes, and its round trip is checked against them without
    // being written out: the file written is then the input's copy. Only a round trip that
    // differs is written, and scrambled, whole.
    Bytes plain;
    TreePtr read;
    if (kept && kept->raw == raw) {
        plain = unscramble(raw);
        read = tree_of(raw);
    } else {
        read = Tree::unscrambled(raw, plain);
    }
    Tree& tree = *read;
    tree.coverage();
    Findings findings;
    Bytes out;
    bool same = tree.serializes_to(plain, &findings);
    if (!same) {
        findings.clear();
        out = tree.to_file_bytes(&findings);
        same = BytesView(out) == raw;
    }
    int top = 0;
    for (const auto& p : tree.parts)
        if (p.is_block()) ++top;
    std::cout << "file            " << path << '\n'
              << "length          " << raw.size() << '\n'
              << "header          " << common::hex(tree.header) << "  (signature "
              << (header_ok(tree.header) ? "ok" : "NOT a session header") << ")\n"
              << "endian          " << (tree.big_endian ? "big" : "little") << '\n'
              << cfmt("xor type/value  0x%02x / 0x%02x", (unsigned char)raw[0x12], (unsigned char)raw[0x13]) << '\n'
              << cfmt("blocks          %d (%d top level), deepest nesting %d", tree.nblocks, top, tree.maxdepth) << '\n'
              << "last-block ptr  " << (tree.tail_ptr ? cfmt("0x%x (at 0x1b)", *tree.tail_ptr) : std::string("NOT FOUND")) << '\n'
              << "offset index    "
              << (tree.index ? cfmt("%d entries, %zu offsets, each tied to a block", tree.index_entries, tree.index->size())
                             : "NOT USABLE: " + tree.index_error.value_or(""))
              << '\n'
              << "size findings   " << findings.size() << '\n'
              << "round trip      " << (same ? "BYTE-IDENTICAL" : "DIFFERS") << '\n';
    std::cout.flush();
    if (auto it = has("--dump"); it != argv.end()) {
        std::optional<int> n;
        if (it + 1 != argv.end() && !(it + 1)->empty() &&
            std::all_of((it + 1)->begin(), (it + 1)->end(), [](char c) { return c >= '0' && c <= '9'; }))
            n = (it + 1)->size() > 9 ? 1000000000 : std::stoi(*(it + 1));
        dump(tree, n);
    }
    if (write_at != argv.end()) {
        if (!writes) throw std::runtime_error("--write needs OUT");
        if (over_input) throw std::runtime_error("will not write over the session it read: " + *(write_at + 1));
        written->commit(same ? raw : BytesView(out), same);
        std::cout << "wrote           " << *(write_at + 1) << "  sha256 " << (same ? raw_sha.get() : sha(out)) << '\n';
    }
    return same ? 0 : 1;
}

}  // namespace ptxtree
