#pragma once
// Help the interface's mini windows (popups shown in top-level windows of their own) need:
// where presses land, staying open while another application is in front, modal blocking,
// item cursors inside mini windows, screen measures, the window log and perf marks.
#include <QCursor>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

class QQuickItem;
class QWindow;

namespace quorvel {

// A Quick window shown as a popup of its own.
bool is_quick_popup(QObject* o);

// Sees every event of the application: keeps marked mini windows open while the
// application is not in front, blocks input to other windows while a modal mini window is
// up, and reports presses on popup windows to its owner.
class PopupPressFilter : public QObject {
public:
    struct Reports {
        // A press on a popup window, at the window's own coordinates.
        std::function<void(QWindow*, double, double)> pressed;
        // The same press, when it fell outside the popup's frame.
        std::function<void(QWindow*)> pressedOutside;
    };
    PopupPressFilter(QObject* owner, Reports reports);
    ~PopupPressFilter() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // The one filter of the process, or null.
    static PopupPressFilter* instance();

private:
    Reports reports_;
};

// Applies the cursor of the item under the pointer inside one mini window, which Qt does
// not do for a popup window of its own.
class MiniCursorFilter : public QObject {
public:
    explicit MiniCursorFilter(QWindow* window);
    ~MiniCursorFilter() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    int shape() const { return shape_; }

private:
    void pop();
    QWindow* window_;
    int shape_ = 0;
    bool pushed_ = false;
};

// The cursor shape of the topmost visible, enabled item under a scene point, 0 (the arrow)
// when none shows another.
int item_cursor_at(QQuickItem* item, const QPointF& scene);

// The largest client rectangle whose frame fits the area.
QVariantMap fit_rect(const QRect& area, const QMargins& frame);

bool left_or_right(Qt::MouseButton b);
// A point rounded half away from zero and limited to the 32-bit range.
QPoint rounded_point(const QPointF& p);

// The perf marks: name -> count and total milliseconds; filled only with ZUD_PERF set.
struct PerfMark {
    long long count = 0;
    double total_ms = 0;
};
std::map<QString, PerfMark>& perf_marks();

}  // namespace quorvel
