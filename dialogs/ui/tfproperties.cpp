#include "tfproperties.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>

namespace {

constexpr int kEditHeight = 21;
constexpr int kLabelSpacing = 3;  // between a labelled edit and its label

// The widest text of a label's font that fits room: the font narrowed (down to 70 % of its width)
// when the text needs it. Fonts other than the one the layout was made for run wider.
QFont fittingFont(const QFont& base, const QString& text, int room) {
    QFont f = base;
    for (int stretch = 100; stretch >= 70; stretch -= 3) {
        f.setStretch(stretch);
        if (QFontMetrics(f).horizontalAdvance(text) <= room) break;
    }
    return f;
}

// A value label that keeps to the room it has before the next control: a long text is narrowed,
// and one still too long is cut with an ellipsis and shown whole in its tooltip. text() stays the
// whole text.
class TValueLabel final : public QLabel {
public:
    TValueLabel(QWidget* parent, int maxWidth) : QLabel(parent), m_maxWidth(maxWidth) {}
    void setValue(const QString& text) {
        setText(text);
        setFont(fittingFont(parentWidget()->font(), text, m_maxWidth));
        const int natural = fontMetrics().horizontalAdvance(text);
        resize(qMin(natural + 1, m_maxWidth), fontMetrics().height());
        setToolTip(natural > m_maxWidth ? text : QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }

private:
    int m_maxWidth;
};

// A caption at its place, narrowed when it would run into the control room pixels to its right.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int room) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(fittingFont(parent->font(), caption, room));
    label->adjustSize();
    label->move(x, y);
    return label;
}

// An edit with its caption standing to its left, vertically centred on it.
QLineEdit* makeLabelledEdit(QWidget* parent, const char* name, const QString& caption, int x, int y, int width,
                            bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, kEditHeight);
    edit->setReadOnly(readOnly);
    edit->setMaxLength(std::numeric_limits<int>::max());  // long tags are shown whole
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name) + QLatin1String("Label"));
    label->adjustSize();
    label->move(x - kLabelSpacing - label->width(), y + (kEditHeight - label->height()) / 2);
    label->setBuddy(edit);
    return edit;
}

TValueLabel* makeValue(QWidget* parent, const char* name, int x, int y, int maxWidth) {
    auto* label = new TValueLabel(parent, maxWidth);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    return label;
}

// The standard "No" glyph: a red ring crossed by a diagonal bar.
QIcon noGlyph() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.0, 2.0, 12.0, 12.0));
    p.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
    return QIcon(pixmap);
}

}  // namespace

TFProperties::TFProperties(QWidget* parent, const QLocale& locale)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_locale(locale) {
    setObjectName(QStringLiteral("FProperties"));
    setWindowTitle(QStringLiteral("File Properties(5/6)"));
    setFixedSize(380, 370);
    QFont f = font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    setFont(f);

    edtFileName = makeLabelledEdit(this, "edtFileName", QStringLiteral("File Name"), 72, 16, 289, true);

    GroupBox1 = new QGroupBox(QStringLiteral("Media Information"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(16, 48, 345, 281);
    QWidget* g = GroupBox1;
    edtTitle = makeLabelledEdit(g, "edtTitle", QStringLiteral("Title"), 58, 24, 274, false);
    edtArtist = makeLabelledEdit(g, "edtArtist", QStringLiteral("Artist"), 58, 56, 274, false);
    edtAlbum = makeLabelledEdit(g, "edtAlbum", QStringLiteral("Album"), 58, 88, 154, true);
    edtTrack = makeLabelledEdit(g, "edtTrack", QStringLiteral("Track No"), 274, 88, 58, true);
    edtGenre = makeLabelledEdit(g, "edtGenre", QStringLiteral("Genre"), 58, 120, 154, true);
    edtYear = makeLabelledEdit(g, "edtYear", QStringLiteral("Year"), 274, 120, 58, true);

    Label2 = makeLabel(g, "Label2", QStringLiteral("Comment"), 10, 152, 57 - 1 - 10);
    mComment = new QPlainTextEdit(g);
    mComment->setObjectName(QStringLiteral("mComment"));
    mComment->setGeometry(57, 152, 275, 57);
    mComment->setTabChangesFocus(true);
    Label2->setBuddy(mComment);

    // Each value keeps to the room before the next label (or the group box's frame).
    const int inner = GroupBox1->width() - 8;
    Label1 = makeLabel(g, "Label1", QStringLiteral("Duration:"), 16, 232, 64 - 2 - 16);
    lblDuration = makeValue(g, "lblDuration", 64, 232, 136 - 4 - 64);
    Label4 = makeLabel(g, "Label4", QStringLiteral("BPS:"), 136, 232, 168 - 2 - 136);
    lblbps = makeValue(g, "lblbps", 168, 232, 240 - 4 - 168);
    Label3 = makeLabel(g, "Label3", QStringLiteral("Bitrate:"), 240, 232, 280 - 2 - 240);
    lblBitrate = makeValue(g, "lblBitrate", 280, 232, inner - 280);
    Label7 = makeLabel(g, "Label7", QStringLiteral("FileSize:"), 18, 256, 64 - 2 - 18);
    lblFilesize = makeValue(g, "lblFilesize", 64, 256, 216 - 4 - 64);
    Label5 = makeLabel(g, "Label5", QStringLiteral("Samplerate:"), 216, 256, 280 - 2 - 216);
    lblsamplerate = makeValue(g, "lblsamplerate", 280, 256, inner - 280);

    btnClose = new QPushButton(noGlyph(), QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(272, 336, 75, 25);
    btnClose->setAutoDefault(false);  // Enter in an edit does not close the dialog
    connect(btnClose, &QPushButton::clicked, this, &TFProperties::btnCloseClick);
}

void TFProperties::FillMediaInf(TMediaInf& item) {
    m_item = &item;
    m_changes = {};
    const TPropertiesTexts t = MediaInfTexts(item.Info, m_locale);
    edtFileName->setText(t.edtFileName);
    edtTitle->setText(t.edtTitle);
    edtArtist->setText(t.edtArtist);
    edtAlbum->setText(t.edtAlbum);
    edtTrack->setText(t.edtTrack);
    edtGenre->setText(t.edtGenre);
    edtYear->setText(t.edtYear);
    mComment->setPlainText(t.mComment);
    for (QLineEdit* e : {edtFileName, edtTitle, edtArtist, edtAlbum, edtGenre, edtYear}) e->setCursorPosition(0);
    static_cast<TValueLabel*>(lblDuration)->setValue(t.lblDuration);
    static_cast<TValueLabel*>(lblbps)->setValue(t.lblbps);
    static_cast<TValueLabel*>(lblBitrate)->setValue(t.lblBitrate);
    static_cast<TValueLabel*>(lblFilesize)->setValue(t.lblFilesize);
    static_cast<TValueLabel*>(lblsamplerate)->setValue(t.lblsamplerate);
    m_shown = currentEdits();
}

TPropertiesEdits TFProperties::currentEdits() const {
    return {edtTitle->text(), edtArtist->text(), mComment->toPlainText()};
}

void TFProperties::btnCloseClick() {
    if (m_item) m_changes = ApplyPropertiesEdits(*m_item, m_shown, currentEdits());
    done(mrNo);
}

void TFProperties::reject() { done(mrCancel); }

TFProperties::TResult TFProperties::ShowMediaProperties(TMediaInf& item, QWidget* parent) {
    TFProperties dialog(parent);
    dialog.FillMediaInf(item);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) dialog.move(screen->geometry().center() - dialog.rect().center());
    TResult result;
    result.ModalResult = dialog.exec();
    result.Changed = dialog.Changes().Any();
    return result;
}
