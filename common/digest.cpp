#include "common/digest.hpp"
#include "common/sha256_stream.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace common {

void start_digests_only() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

Bytes sha256(BytesView b) {
    Sha256Stream s;
    s.update(b.data(), b.size());
    return s.digest();
}

namespace {
struct KeptDigest {
    std::shared_ptr<Bytes> bytes;  // this place's own copy of the bytes, its buffer reused
    Bytes digest;
};
thread_local KeptDigest kept_digests[2];
thread_local int kept_next = 0;
}  // namespace

Bytes sha256_kept(BytesView b) {
    for (const KeptDigest& k : kept_digests)
        if (k.bytes && *k.bytes == b) return k.digest;
    Bytes made = sha256(b);
    KeptDigest& k = kept_digests[kept_next];
    kept_next = 1 - kept_next;
    if (k.bytes) k.bytes->assign(b.data(), b.size());
    else k.bytes = std::make_shared<Bytes>(b);
    k.digest = made;
    return made;
}

struct BegunDigest::State {
    std::function<Bytes()> make;
    std::atomic<bool> claimed{false};
    std::promise<Bytes> made;
    std::shared_future<Bytes> digest = made.get_future().share();
    // Makes the digest where no thread has begun it.
    void run() {
        if (claimed.exchange(true, std::memory_order_acq_rel)) return;
        try {
            made.set_value(make());
        } catch (...) {
            made.set_exception(std::current_exception());
        }
        make = nullptr;
    }
};

Bytes BegunDigest::get() const {
    state_->run();
    return state_->digest.get();
}

void BegunDigest::wait() const {
    state_->run();
    state_->digest.wait();
}

namespace {
// The one thread that makes the digests begun ahead, in the order asked.
class Ahead {
public:
    // None where the system gives no thread: each digest is then made where it is asked for.
    static Ahead* instance() {
        static Ahead* ahead = [] () -> Ahead* {
            try {
                return new Ahead;  // its thread waits for work until the process ends
            } catch (const std::system_error&) {
                return nullptr;
            }
        }();
        return ahead;
    }
    void start(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> g(m_);
            tasks_.push_back(std::move(task));
            ++unfinished_;
        }
        wake_.notify_one();
    }
    // Waits until every task begun so far has run.
    void drain() {
        std::unique_lock<std::mutex> g(m_);
        idle_.wait(g, [&] { return unfinished_ == 0; });
    }

private:
    Ahead() {
        std::thread([this] {
#ifdef __linux__
            // Woken, the thread waits for a processor rather than taking the one of the thread
            // that began the digest: the two run side by side, not in turn, on a busy machine.
            const sched_param batch{};
            pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock<std::mutex> g(m_);
                    wake_.wait(g, [&] { return !tasks_.empty(); });
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                }
                task();
                {
                    std::lock_guard<std::mutex> g(m_);
                    --unfinished_;
                }
                idle_.notify_all();
            }
        }).detach();
    }
    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> tasks_;
    std::size_t unfinished_ = 0;
};

// The digests still to be made when a thread that began one ends are waited for: the library
// that makes them is shut down after the thread's own objects. The last one begun may have been
// made by the thread itself while the digests' thread still works on earlier ones, so those are
// waited for too.
struct LastBegun {
    BegunDigest digest;
    ~LastBegun() {
        if (!digest.valid()) return;
        digest.wait();
        if (Ahead* ahead = Ahead::instance()) ahead->drain();
    }
};
thread_local LastBegun last_begun;
}  // namespace

BegunDigest begin_digest(std::function<Bytes()> make) {
    BegunDigest d;
    d.state_ = std::make_shared<BegunDigest::State>();
    d.state_->make = std::move(make);
    // Asked once: each asking reads the system's list of processors.
    static const bool alone = std::thread::hardware_concurrency() < 2;
    Ahead* ahead = alone ? nullptr : Ahead::instance();
    if (!ahead) return d;
    ahead->start([state = d.state_] { state->run(); });
    last_begun.digest = d;
    return d;
}

std::string sha256_hex(BytesView b) { return hex(sha256(b)); }

Bytes sha1(BytesView b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(b.data(), b.size(), md, &len, EVP_sha1(), nullptr) != 1) throw Fault("SHA-1 failed");
    return Bytes(reinterpret_cast<const char*>(md), len);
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
