#include "common/digest.hpp"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <openssl/evp.h>

namespace common {

Bytes sha256(BytesView b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(b.data(), b.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw Fault("SHA-256 failed");
    return Bytes(reinterpret_cast<const char*>(md), len);
}

namespace {
struct KeptDigest {
    std::shared_ptr<const Bytes> bytes;
    std::shared_ptr<Bytes> copy;  // this place's own copy of bytes, its buffer reused
    std::shared_future<Bytes> digest;
    // A digest still being made when the thread ends is waited for: the library that makes it
    // is shut down after the thread's own objects.
    ~KeptDigest() {
        if (digest.valid()) digest.wait();
    }
};
thread_local KeptDigest kept_digests[2];
thread_local int kept_next = 0;

KeptDigest* kept_digest_of(BytesView b) {
    // A view of a kept buffer itself: it is held, and read only, so its bytes are those.
    for (KeptDigest& k : kept_digests)
        if (k.bytes && k.bytes->data() == b.data() && k.bytes->size() == b.size()) return &k;
    for (KeptDigest& k : kept_digests)
        if (k.bytes && *k.bytes == b) return &k;
    return nullptr;
}
// The older place, emptied once no digest reads it.
KeptDigest& next_slot() {
    KeptDigest& k = kept_digests[kept_next];
    kept_next = 1 - kept_next;
    if (k.digest.valid()) {
        k.digest.wait();
        k.digest = {};
    }
    return k;
}
// The older place, holding a copy of b: a copy it made before is reused once none other holds it.
KeptDigest& kept_slot(BytesView b) {
    KeptDigest& k = next_slot();
    k.bytes.reset();
    if (k.copy && k.copy.use_count() == 1) k.copy->assign(b.data(), b.size());
    else k.copy = std::make_shared<Bytes>(b);
    k.bytes = k.copy;
    return k;
}
}  // namespace

Bytes sha256_kept(BytesView b) {
    if (KeptDigest* k = kept_digest_of(b)) return k->digest.get();
    KeptDigest& k = kept_slot(b);
    std::promise<Bytes> made;
    k.digest = made.get_future().share();
    try {
        made.set_value(sha256(b));
    } catch (...) {
        k.bytes.reset();
        k.digest = {};
        throw;
    }
    return k.digest.get();
}

namespace {
// The one thread that makes the digests asked for ahead, in the order asked.
class Ahead {
public:
    static Ahead& instance() {
        static Ahead* ahead = new Ahead;  // its thread waits for work until the process ends
        return *ahead;
    }
    std::shared_future<Bytes> start(std::shared_ptr<const Bytes> bytes) {
        std::packaged_task<Bytes()> task([bytes] { return sha256(*bytes); });
        std::shared_future<Bytes> digest = task.get_future().share();
        {
            std::lock_guard<std::mutex> g(m_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return digest;
    }

private:
    Ahead() {
        std::thread([this] {
            for (;;) {
                std::packaged_task<Bytes()> task;
                {
                    std::unique_lock<std::mutex> g(m_);
                    wake_.wait(g, [&] { return !tasks_.empty(); });
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                }
                task();
            }
        }).detach();
    }
    std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Bytes()>> tasks_;
};
}  // namespace

void sha256_ahead(const SharedBytes& b) {
    // Asked once: each asking reads the system's list of processors.
    static const bool alone = std::thread::hardware_concurrency() < 2;
    if (alone || kept_digest_of(b)) return;
    KeptDigest& k = next_slot();
    k.copy.reset();
    k.bytes = b.share();
    if (!k.bytes) k.bytes = std::make_shared<const Bytes>();
    k.digest = Ahead::instance().start(k.bytes);
}

std::string sha256_hex(BytesView b) { return hex(sha256(b)); }

Bytes sha1(BytesView b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(b.data(), b.size(), md, &len, EVP_sha1(), nullptr) != 1) throw Fault("SHA-1 failed");
    return Bytes(reinterpret_cast<const char*>(md), len);
}

std::optional<std::string> sha256_file_hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw Fault("SHA-256 failed");
    std::string buf(1 << 20, '\0');
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto got = in.gcount();
        if (got > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(got));
    }
    if (in.bad()) return std::nullopt;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    return hex(BytesView(reinterpret_cast<const char*>(md), len));
}

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string base64_encode(BytesView b) {
    std::string out(4 * ((b.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    if (clean.empty()) return Bytes();
    Bytes out(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    std::size_t pad = 0;
    if (clean.back() == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

}  // namespace common
