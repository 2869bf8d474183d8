#include "tbarvisdisplay.h"

#include "tbarform.h"
#include "timage.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

TBarVisDisplay::TBarVisDisplay(QWidget* pVis, std::function<TDOVUZavozi*()> engine, std::function<QString()> lengthText)
    : QObject(pVis), m_pVis(pVis), m_engine(std::move(engine)), m_lengthText(std::move(lengthText)) {
    pVis->installEventFilter(this);
}

TBarVisDisplay::~TBarVisDisplay() {
    if (m_pVis) m_pVis->removeEventFilter(this);
}

void TBarVisDisplay::Prepare(const TBarForm& bar) {
    m_bar = &bar;
    TBarSpectrum::TSkin skin;
    skin.Background = bar.img->Picture();
    skin.VisRect = m_pVis->geometry();
    skin.SpectrumHeight = bar.SpectrumHeight;
    skin.Top = bar.SpectrumTopColor;
    skin.Mid = bar.SpectrumMidColor;
    skin.Btm = bar.SpectrumBtmColor;
    skin.Peak = bar.SpectrumPeakColor;
    skin.Digits = bar.imgnumber->Picture();
    skin.GlyphWidth = bar.imgnumber->Tag;
    const int height = Spectrum.Prepare(skin);
    m_pVis->resize(m_pVis->width(), height);
    m_framePending = false;
    // pVis paints every pixel itself (a frame, or the bar's background under it), so nothing
    // beneath it is repainted with each frame.
    m_pVis->setAttribute(Qt::WA_OpaquePaintEvent, !Spectrum.SpectrumBackground.isNull());
}

void TBarVisDisplay::NewFFTData(const TBandOut& bands) {
    if (!m_pVis || !m_pVis->isVisible()) return;
    QString time;
    TDOVUZavozi* engine = m_engine ? m_engine() : nullptr;
    if (Spectrum.VisMode == 2)
        time = TBarSpectrum::ElapsedText(engine ? engine->Position() : 0);
    else if (Spectrum.VisMode == 3)
        time = TBarSpectrum::LengthText(m_lengthText ? m_lengthText() : QString());
    Spectrum.PaintFrame(bands, time);
    if (m_blit.Copy(m_pVis, Spectrum.SpectrumFrame)) {
        m_framePending = false;
        return;
    }
    m_framePending = true;
    m_pVis->update();
}

void TBarVisDisplay::VisWindowShow(const TVisPluginInfo& info) {
    TDOVUZavozi* engine = m_engine ? m_engine() : nullptr;
    if (Spectrum.VisWindowValue(info.Window) && engine) engine->QuitVisPlugin();
}

void TBarVisDisplay::pVisClick() { Spectrum.Click(); }

void TBarVisDisplay::pVisDblClick() {
    Spectrum.DblClick();
    TDOVUZavozi* engine = m_engine ? m_engine() : nullptr;
    if (!engine || engine->Mode() != plmPlaying) return;
    // A running plug-in is asked to quit; then ours starts, unless a quit is still on its way,
    // so a double click starts the plug-in or ends the one that runs.
    engine->QuitVisPlugin();
    const QString path = ProgramFolder + QLatin1String(kPluginFile);
    if (QFileInfo::exists(path)) engine->RunVisPlugin(path, 0);
}

bool TBarVisDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pVis) return false;
    switch (event->type()) {
    case QEvent::Move:
        // The layout places pVis after a skin load (a grid skin's own position is only a
        // start): the background under it is taken from where it is now.
        if (m_bar) Prepare(*m_bar);
        return false;
    case QEvent::Paint: {
        // A frame is shown once; any later repaint shows the bar's background until the next.
        const QImage& picture = m_framePending ? Spectrum.SpectrumFrame : Spectrum.SpectrumBackground;
        if (!picture.isNull()) {
            QPainter painter(m_pVis);
            painter.drawImage(0, 0, picture);
        }
        m_framePending = false;
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        m_pressed = true;
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const bool click = m_pressed && m_pVis->rect().contains(mouse->position().toPoint());
        m_pressed = false;
        if (click) pVisClick();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        // The second press of a double click: no click follows on its release.
        m_pressed = false;
        pVisDblClick();
        return true;
    default:
        return false;
    }
}
