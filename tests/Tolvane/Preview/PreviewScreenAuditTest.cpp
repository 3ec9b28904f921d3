// Every preview screen in light and dark, shown once each: no layout violation, and read as a
// Linux user meets it: no button without a label or a drawing, no text naming the Mac or its
// keys, no label cut at its edge.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextItem>
#include <algorithm>
#include <string>
#include <vector>

#include "PreviewRun.h"
#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Symbol.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane::PreviewWindow {
namespace {

// One run of text as a widget painted it, in window coordinates.
struct DrawnText {
    QPointer<QWidget> widget;
    QString text;
    QRectF rect;
    QRectF clip;  // the painting widget's visible part; empty when unknown
};

// A paint device that draws nothing and keeps every text run painted on it.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QWidget* window) : window_(window), engine_(this) {}
    ~TextRecorder() override { qApp->removeEventFilter(&tracker_); }

    std::vector<DrawnText> record() {
        qApp->installEventFilter(&tracker_);
        window_->render(this, QPoint(), QRegion(), QWidget::DrawChildren);
        qApp->removeEventFilter(&tracker_);
        return std::move(texts_);
    }

    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return window_->width();
        case PdmHeight: return window_->height();
        case PdmWidthMM: return window_->widthMM();
        case PdmHeightMM: return window_->heightMM();
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: return window_->logicalDpiX();
        case PdmDpiY: return window_->logicalDpiY();
        case PdmPhysicalDpiX: return window_->physicalDpiX();
        case PdmPhysicalDpiY: return window_->physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Which widget paints now: paint events pass the application's filters first.
    class PaintTracker final : public QObject {
    public:
        QPointer<QWidget> current;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) current = static_cast<QWidget*>(watched);
            return false;
        }
    };

    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(QPaintEngine::AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
        }
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QString text = item.text();
            if (text.trimmed().isEmpty()) return;
            const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            const QRegion clip = systemClip();
            owner_->texts_.push_back({owner_->tracker_.current, text, transform_.mapRect(logical),
                                      clip.isEmpty() ? QRectF() : QRectF(clip.boundingRect())});
        }

    private:
        TextRecorder* owner_;
        QTransform transform_;
    };

    QWidget* window_;
    PaintTracker tracker_;
    Engine engine_;
    std::vector<DrawnText> texts_;
};

QString className(const QObject* o) { return o ? QString::fromLatin1(o->metaObject()->className()) : QString("?"); }

// The app's own class a painted text belongs to: a list's viewport paints for its list.
QString ownerName(const QWidget* w) {
    for (const QWidget* up = w; up; up = up->parentWidget()) {
        const QString name = className(up);
        if (name.startsWith(QLatin1String("tolvane::"))) return name;
    }
    return className(w);
}

// Texts that name the Mac, its programs or its key glyphs.
const QRegularExpression& macNames() {
    static const QRegularExpression re(QStringLiteral(R"(\bMac\b|macOS|\bFinder\b|\bDock\b|⌘|⌥|⌃)"));
    return re;
}

// Words the app itself ends with an ellipsis ("Reply…", "checking…"): from the sources and
// the fixtures, read once. A drawn "…" after any other word is an elision.
const QSet<QString>& worded() {
    static const QSet<QString> words = [] {
        QSet<QString> out;
        static const QRegularExpression word(QStringLiteral(R"(([\w.-]+)…)"));
        for (const char* folder : {"/Sources/Tolvane", "/Fixtures"}) {
            QDirIterator it(QStringLiteral(TOLVANE_SOURCE_DIR) + QLatin1String(folder), QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (!file.open(QIODevice::ReadOnly)) continue;
                const QString text =
                    QString::fromUtf8(file.readAll()).replace(QLatin1String("\\u2026"), QString(QChar(0x2026)));
                for (auto m = word.globalMatch(text); m.hasNext();) out.insert(m.next().captured(1));
            }
        }
        return out;
    }();
    return words;
}

bool elided(const QString& drawn) {
    static const QRegularExpression word(QStringLiteral(R"(([\w.-]*)…)"));
    for (auto m = word.globalMatch(drawn); m.hasNext();) {
        const auto one = m.next();
        if (one.captured(1).isEmpty() || !worded().contains(one.captured(1))) return true;
    }
    return false;
}

// A finding of one screen: what is wrong, the text and the widget it is in.
struct Finding {
    QString kind;  // "blank", "symbol", "mac", "clipped", "elided"
    QString text;
    QString widget;
    std::string describe() const { return (kind + ": \"" + text + "\" in " + widget).toStdString(); }
};

// Findings that are the design: a text that gives way to its neighbours by eliding, or a
// fixture's own words. Screen "" is any screen; the text is a pattern.
struct Allowed {
    const char* screen;
    const char* kind;
    const char* widget;
    const char* text;
    const char* reason;
};

constexpr Allowed allowedFindings[] = {
    // Elided by design.
    {"", "elided", "tolvane::SidebarList", "", "sidebar rows elide long names and hints to keep their trailing marks"},
    {"", "elided", "tolvane::PaletteRow", "", "a palette entry keeps to one line"},
    {"", "elided", "tolvane::SessionChip", "^/", "folder chips elide the middle and keep the folder's own name"},
    {"", "elided", "tolvane::MonoBlock", "", "a remedy command elides its middle; Copy takes the whole line"},
    {"settings-hosts", "elided", "tolvane::TChip", "^this ", "the local chip gives way to the machine's name"},
    // The tour's coach card lies over the theme cards below the switch row it points at.
    {"tour-appearance", "blank", "tolvane::ThemeCard", "", "covered by the tour's coach card"},
};

bool allowed(const std::string& screen, const Finding& f) {
    for (const Allowed& a : allowedFindings) {
        if (*a.screen && screen.rfind(a.screen, 0) != 0) continue;
        if (f.kind != QLatin1String(a.kind)) continue;
        if (*a.widget && f.widget != QLatin1String(a.widget)) continue;
        if (*a.text && !QRegularExpression(QString::fromUtf8(a.text)).match(f.text).hasMatch()) continue;
        return true;
    }
    return false;
}

bool buttonLike(const QWidget* w) {
    return qobject_cast<const TPressable*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const KeyCap*>(w);
}

// The widget is wholly inside its clipping ancestors and nothing that takes the pointer lies
// over its centre.
bool wholeOnScreen(QWidget* w, QWidget* window) {
    // Revealed on hover: drawn fully transparent until then.
    for (QWidget* up = w; up && up != window; up = up->parentWidget()) {
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(up->graphicsEffect()); fade && fade->opacity() <= 0)
            return false;
    }
    if (w->visibleRegion().boundingRect() != w->rect()) return false;
    QWidget* top = window->childAt(w->mapTo(window, w->rect().center()));
    return top == w || w->isAncestorOf(top);
}

// Something besides a flat fill is drawn in the middle of the control.
bool drawsSomething(const QImage& shot, const QRect& r) {
    const int inset = std::max(2, std::min(r.width(), r.height()) / 5);
    const QRect inner = r.adjusted(inset, inset, -inset, -inset).intersected(shot.rect());
    if (inner.width() < 2 || inner.height() < 2) return true;
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            const int ch[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], ch[i]);
                hi[i] = std::max(hi[i], ch[i]);
            }
        }
    }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) >= 24;
}

void checkButton(QWidget* w, QWidget* window, const QImage& shot, std::vector<Finding>& out) {
    const QString name = className(w);
    if (auto* b = qobject_cast<TIconButton*>(w); b && b->symbol()) {
        if (symbolPath(b->symbol()->toStdString(), QRectF(0, 0, 16, 16)).isEmpty())
            out.push_back({"symbol", *b->symbol(), name});
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().trimmed().isEmpty() && b->icon().isNull())
        out.push_back({"blank", b->toolTip(), name});
    if (auto* k = qobject_cast<KeyCap*>(w); k && k->keys().trimmed().isEmpty()) out.push_back({"blank", {}, name});
    if (wholeOnScreen(w, window) && !drawsSomething(shot, QRect(w->mapTo(window, QPoint()), w->size())))
        out.push_back({"blank", w->toolTip().isEmpty() ? w->accessibleName() : w->toolTip(), name});
}

// A single-line label or button too narrow for its own text.
void checkFit(QWidget* w, std::vector<Finding>& out) {
    const QString name = className(w);
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->textFormat() != Qt::RichText &&
                                            !Qt::mightBeRichText(l->text()) && !l->text().contains('\n')) {
        if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width() + 1)
            out.push_back({"clipped", l->text(), name});
    }
    // The content, without the padding, must fit.
    if (auto* b = qobject_cast<TButton*>(w); b && b->sizeHint().width() - 2 * pad(b->size()) > b->width())
        out.push_back({"clipped", b->label(), name});
    if (auto* k = qobject_cast<KeyCap*>(w); k && k->sizeHint().width() > k->width() + 1)
        out.push_back({"clipped",
                       QStringLiteral("%1 (%2 in %3)").arg(k->keys()).arg(k->sizeHint().width()).arg(k->width()),
                       name});
    if (auto* t = qobject_cast<TText*>(w); t && t->width() > 0) {
        const QString shown = t->lines(t->width()).join(QString());
        if (shown.count(QChar(0x2026)) > t->text().count(QChar(0x2026))) out.push_back({"elided", t->text(), name});
        else if (shown.trimmed().isEmpty() && !t->text().trimmed().isEmpty())
            out.push_back({"clipped", t->text(), name});
    }
}

std::vector<Finding> audit(const Presented& shown) {
    QWidget* window = shown.window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage shot = window->grab().toImage();
    std::vector<Finding> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window) continue;
        if (buttonLike(w)) checkButton(w, window, shot, out);
        checkFit(w, out);
        if (macNames().match(w->toolTip()).hasMatch()) out.push_back({"mac", w->toolTip(), className(w) + " tooltip"});
    }
    TextRecorder recorder(window);
    const auto texts = recorder.record();
    for (const DrawnText& t : texts) {
        const QString widget = ownerName(t.widget);
        if (macNames().match(t.text).hasMatch()) out.push_back({"mac", t.text, widget});
        if (!qobject_cast<TText*>(t.widget) && elided(t.text)) out.push_back({"elided", t.text, widget});
        if (t.clip.isEmpty()) continue;
        const double middle = t.rect.center().y();
        if (middle < t.clip.top() || middle > t.clip.bottom()) continue;  // scrolled away
        if (t.rect.left() < t.clip.left() - 1 || t.rect.right() > t.clip.right() + 1)
            out.push_back({"clipped", t.text, widget});
    }
    return out;
}

struct Sweep {
    const char* appearance;
    int group;
};
constexpr int sweepGroups = 4;

void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.appearance << " group " << sweep.group; }

class PreviewScreenAudit : public ::testing::TestWithParam<Sweep> {};

TEST_P(PreviewScreenAudit, ButtonsDrawTextsNameLinuxAndLabelsFit) {
    const Sweep sweep = GetParam();
    const bool dark = std::string(sweep.appearance) == "dark";
    std::vector<const Screen*> chosen;
    for (const Screen& s : screens()) {
        if (s.available()) chosen.push_back(&s);
    }
    EXPECT_GT(chosen.size(), 60u);
    const size_t per = (chosen.size() + sweepGroups - 1) / sweepGroups;
    const size_t from = std::min(chosen.size(), per * static_cast<size_t>(sweep.group));
    const size_t to = std::min(chosen.size(), from + per);
    for (size_t i = from; i < to; ++i) {
        const Screen& s = *chosen[i];
        SCOPED_TRACE(s.name + " " + sweep.appearance);
        // A screen before may have changed the stored appearance or theme: set both.
        setCurrentAppearance(dark ? Appearance::dark : Appearance::light, ThemeState::shared());
        ThemeState::shared().choose(dark ? ThemeState::defaultDarkID : ThemeState::defaultLightID);
        ThemeState::shared().apply();
        {
            PreviewRun run;
            Presented shown;
            // Shown without a layout violation, snapshot written, nothing logged but the snapshot.
            ASSERT_EQ(run.show(s.name, &shown), passed);
            for (const QString& line : run.log) {
                EXPECT_TRUE(line.startsWith(QStringLiteral("Tolvane snapshot: "))) << line.toStdString();
            }
            EXPECT_FALSE(QImage(run.snapshot()).isNull());
            // Unless the screen picks a theme of its own, it draws in the chosen appearance.
            if (ThemeState::shared().selection() == (dark ? ThemeState::defaultDarkID : ThemeState::defaultLightID)) {
                EXPECT_EQ(tokenColor(P::TokenName::canvas).lightnessF() < 0.5, dark);
            }
            for (const Finding& f : audit(shown)) {
                if (!allowed(s.name, f)) ADD_FAILURE() << s.name << " (" << sweep.appearance << ") " << f.describe();
            }
        }
        // Nothing of the app outlives it: a view left behind would still watch the freed store.
        for (QWidget* w : QApplication::allWidgets()) EXPECT_FALSE(w->inherits("tolvane::SidebarView"));
    }
}

std::vector<Sweep> sweeps() {
    std::vector<Sweep> out;
    for (const char* appearance : {"light", "dark"}) {
        for (int g = 0; g < sweepGroups; ++g) out.push_back({appearance, g});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, PreviewScreenAudit, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                             return std::string(info.param.appearance) + std::to_string(info.param.group);
                         });

}  // namespace
}  // namespace tolvane::PreviewWindow
