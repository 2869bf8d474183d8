#include "tballoon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>

namespace {

constexpr int kPadding = 10;
constexpr int kIconSize = 18;
constexpr int kIconGap = 6;
constexpr int kTitleGap = 6;  // between the title row and the lines
constexpr int kRadius = 6;

const QColor kFill(255, 255, 225);
const QColor kOutline(64, 64, 64);
const QColor kText(0, 0, 0);
const QColor kIconBlue(30, 90, 200);

// No more of a very long text than could ever show is measured: its start and its end.
QString shortened(const QString& text) {
    constexpr qsizetype kKeep = 400;
    if (text.size() <= 2 * kKeep + 1) return text;
    return text.left(kKeep) + QChar(0x2026) + text.right(kKeep);
}

// The information icon: a blue disc with a white "i".
void drawInformationIcon(QPainter& p, const QRect& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconBlue.darker(140), 1.0));
    p.setBrush(kIconBlue);
    p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal cx = r.x() + r.width() / 2.0;
    const qreal unit = r.width() / 18.0;
    p.drawEllipse(QPointF(cx, r.y() + 5.0 * unit), 1.6 * unit, 1.6 * unit);
    p.drawRect(QRectF(cx - 1.4 * unit, r.y() + 8.0 * unit, 2.8 * unit, 6.5 * unit));
    p.restore();
}

}  // namespace

TBalloon::TBalloon(QWidget* parent)
    // Transparent for input: a balloon whose arrow reaches over the bar must not take the pointer
    // off the bar, or it would close itself and come back while the pointer rests there.
    : QWidget(parent,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("BalloonControl1"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);  // never before its time
    connect(&m_closeTimer, &QTimer::timeout, this, &TBalloon::CloseBalloon);
}

void TBalloon::ShowBalloon(const QString& title, const QStringList& lines, QPoint anchor, int durationSeconds) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    m_title = shortened(title).replace(lineBreaks, QStringLiteral(" "));
    m_lines = lines;
    layOut(anchor);
    show();
    raise();
    update();
    m_closeTimer.start(qMax(durationSeconds, 1) * 1000);
}

void TBalloon::CloseBalloon() {
    m_closeTimer.stop();
    if (!isVisible()) return;
    hide();
    emit closed();
}

void TBalloon::layOut(QPoint anchor) {
    m_titleFont = QApplication::font();
    m_titleFont.setBold(true);
    m_textFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics titleFm(m_titleFont);
    const QFontMetrics textFm(m_textFont);

    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int maxBody = qMax(160, qMin(kMaxBodyWidth, screenRect.width() / 2 + kBalloonArrowInset));
    const int maxContent = maxBody - 2 * kPadding;

    // Split into label and text; a text's own line breaks continue under it.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_drawn.clear();
    m_labelWidth = 0;
    m_labelChars = 0;
    for (const QString& line : m_lines) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const QString label = colon >= 0 ? line.left(colon + 2) : QString();
        // The first lines of the text, one more than shown to know whether it goes on.
        const QString rest = line.mid(label.size());
        QStringList parts;
        for (qsizetype from = 0; parts.size() <= kMaxCommentLines;) {
            const QRegularExpressionMatch m = lineBreak.match(rest, from);
            if (!m.hasMatch()) {
                parts << rest.mid(from);
                break;
            }
            parts << rest.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            if (from == rest.size()) break;  // a final line break starts no line
        }
        m_labelWidth = qMax(m_labelWidth, textFm.horizontalAdvance(label));
        m_labelChars = qMax(m_labelChars, static_cast<int>(label.size()));
        for (qsizetype i = 0; i < parts.size() && i < kMaxCommentLines; ++i) {
            QString text = shortened(parts[i]);
            if (i == kMaxCommentLines - 1 && parts.size() > kMaxCommentLines) text += QChar(0x2026);
            m_drawn.append({i == 0 ? label : QString(), text});
        }
    }

    // Two pixels to spare: widths are rounded, and a text one pixel short would be cut.
    int content = kIconSize + kIconGap + titleFm.horizontalAdvance(m_title) + 2;
    for (const TDrawnLine& d : m_drawn) content = qMax(content, m_labelWidth + textFm.horizontalAdvance(d.Text) + 2);
    content = qMin(content, maxContent);
    // Texts too long for the room are cut; paths in the middle, so the file's own name stays.
    m_shownTitle = titleFm.elidedText(m_title, Qt::ElideRight, content - kIconSize - kIconGap);
    for (TDrawnLine& d : m_drawn) d.Text = textFm.elidedText(d.Text, Qt::ElideMiddle, content - m_labelWidth);
    const int titleRow = qMax(kIconSize, titleFm.height());
    const int height = kPadding + titleRow + kTitleGap + static_cast<int>(m_drawn.size()) * textFm.height() + kPadding;

    m_placement = PlaceBalloon(QSize(content + 2 * kPadding, height), anchor, screenRect);

    // The outline: the rounded body and the arrow, which reaches into the body so the two join
    // without a seam.
    const TBalloonPlacement& pl = m_placement;
    QPainterPath path;
    path.addRoundedRect(QRectF(pl.Body), kRadius, kRadius);
    const int into = pl.ArrowAtTop ? 2 : -2;
    QPolygonF arrow;
    arrow << QPointF(pl.Tip) + QPointF(pl.ArrowAtLeft ? 0.0 : 1.0, pl.ArrowAtTop ? 0.0 : 1.0)
          << QPointF(pl.BaseNear + QPoint(pl.ArrowAtLeft ? 0 : 1, into)) << QPointF(pl.BaseFar + QPoint(0, into));
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    path = path.united(arrowPath);
    m_shape = QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
    // The tip pixel itself belongs to the window, whatever the polygon's rasterising did.
    m_shape += QRect(pl.Tip, QSize(1, 1));

    setFixedSize(pl.Window.size());
    move(pl.Window.topLeft());
    setMask(m_shape);
}

void TBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A one-pixel outline along the shape's edge: the shape in the outline colour, then the shape
    // shrunk by a pixel in the fill colour.
    p.setClipRegion(m_shape);
    p.fillRect(rect(), kOutline);
    const QRegion inner = m_shape & m_shape.translated(1, 0) & m_shape.translated(-1, 0) & m_shape.translated(0, 1)
                          & m_shape.translated(0, -1);
    p.setClipRegion(inner);
    p.fillRect(rect(), kFill);

    const QRect body = m_placement.Body.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFontMetrics titleFm(m_titleFont);
    const QFontMetrics textFm(m_textFont);
    const int titleRow = qMax(kIconSize, titleFm.height());
    drawInformationIcon(p, QRect(body.left(), body.top() + (titleRow - kIconSize) / 2, kIconSize, kIconSize));
    p.setPen(kText);
    p.setFont(m_titleFont);
    const int titleLeft = body.left() + kIconSize + kIconGap;
    p.drawText(QRect(titleLeft, body.top(), body.right() + 1 - titleLeft, titleRow), Qt::AlignLeft | Qt::AlignVCenter,
               m_shownTitle);

    p.setFont(m_textFont);
    int y = body.top() + titleRow + kTitleGap;
    const int textLeft = body.left() + m_labelWidth;
    const int textWidth = body.right() + 1 - textLeft;
    for (const TDrawnLine& d : m_drawn) {
        if (!d.Label.isEmpty())
            p.drawText(QRect(body.left(), y, m_labelWidth, textFm.height()), Qt::AlignLeft | Qt::AlignVCenter, d.Label);
        p.drawText(QRect(textLeft, y, textWidth, textFm.height()), Qt::AlignLeft | Qt::AlignVCenter, d.Text);
        y += textFm.height();
    }
}

QStringList TBalloon::ShownLines() const {
    QStringList shown{m_shownTitle};
    for (const TDrawnLine& d : m_drawn)
        shown << (d.Label.isEmpty() ? QString(m_labelChars, QLatin1Char(' ')) : d.Label) + d.Text;
    return shown;
}
