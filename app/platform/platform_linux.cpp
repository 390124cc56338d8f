// This build's own layer in place of the macOS frameworks: presses and activation from Qt's
// own events, no zoom-button takeover and no notification centre (finish notices then go
// to the tray), and update signatures verified with OpenSSL's libcrypto.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "app/platform/platform.hpp"

namespace {

// Sees every press delivered to a window of the application.
class PressWatcher : public QObject {
public:
    // Takes over the callable, which is then called directly from the event filter for each press.
    explicit PressWatcher(std::function<void(double, double)> fn) : fn_(std::move(fn)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // A filter on the application sees the events of all its objects. Taking only those sent
        // to a window keeps a press that is passed on to an object inside it from being reported
        // twice.
        if (e->type() == QEvent::MouseButtonPress && o->isWindowType()) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
                const QPointF g = me->globalPosition();
                fn_(g.x(), g.y());
            }
        }
        // The press is only observed; returning true would keep it from its window.
        return false;
    }

private:
    std::function<void(double, double)> fn_;
};

// Owned by the application object once set. Being non-null is also what makes later calls return
// early.
PressWatcher* press_watcher = nullptr;
bool activation_watched = false;
bool leaving = false;

}  // namespace

void zud_mac_watch_presses(std::function<void(double x, double y)> on_press) {
    // Without an application object the call is dropped and its callable is not kept, so a later
    // call can still install the watcher.
    if (press_watcher || !QCoreApplication::instance()) return;
    press_watcher = new PressWatcher(std::move(on_press));
    press_watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(press_watcher);
}

void zud_mac_watch_activation() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The flag is set only once a GUI application exists, so a call made too early does not use up
    // the one connection.
    if (activation_watched || !app) return;
    activation_watched = true;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                     [](Qt::ApplicationState s) { leaving = s != Qt::ApplicationActive; });
}

// The state is also asked directly because `leaving` starts as false and changes only after
// watching has begun and a change has arrived.
bool zud_mac_app_leaving() { return leaving || QGuiApplication::applicationState() != Qt::ApplicationActive; }

void zud_mac_take_zoom_button(QWindow*, std::function<void()>) {}

void zud_mac_notify_ask() {}

bool zud_mac_notify(const QString&, const QString&, std::function<void()>, std::function<void()>) { return false; }

namespace quorvel {

namespace {

// This and the deleters below let unique_ptr release the OpenSSL objects, so the early returns
// further down need no clean-up of their own.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

// Expects exactly 64 bytes, which verify_p256 checks first. Returns null when a step fails or the
// point is not on the curve.
std::unique_ptr<EVP_PKEY, PkeyFree> p256_public_key(const QByteArray& xy) {
    // OpenSSL takes the point in its uncompressed form: the byte 4, then X and Y, 1 + 64 = 65
    // bytes.
    QByteArray point(1, '\x04');
    point += xy;
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld) return nullptr;
    char group[] = "prime256v1";
    // The builder keeps references to these buffers, so `group` and `point` must live until
    // OSSL_PARAM_BLD_to_param has run. The length 0 makes OpenSSL measure the string itself.
    if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                          static_cast<std::size_t>(point.size())))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
    // Owned before the check, so that a key refused below is freed.
    std::unique_ptr<EVP_PKEY, PkeyFree> owned(key);
    // The point must lie on the curve.
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
    return owned;
}

}  // namespace

bool verify_p256(const QByteArray& key, const QByteArray& message, const QByteArray& signature) {
    if (key.size() != 64) return false;
    auto pkey = p256_public_key(key);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    // The message is passed in unhashed; the context applies SHA-256 to it.
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match. A mismatch gives 0 and other errors may be negative, which would count
    // as true without the comparison.
    return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<std::size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<std::size_t>(message.size())) == 1;
}

bool can_verify_updates() { return true; }

}  // namespace quorvel
