#pragma once
// The bar's display area pVis brought to life: it shows the frame TBarSpectrum composes for
// each delivery of band values, switches modes on clicks, and starts and quits the
// visualisation plug-in on a double click. It watches pVis through an event filter, so the
// bar's form keeps pVis a plain widget.
//
// All of it runs on the UI thread.
#include "tbarspectrum.h"
#include "tdovuzavozi.h"
#include "tscreenblit.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class TBarForm;

class TBarVisDisplay final : public QObject {
public:
    // The plug-in a double click starts, in the program folder.
    static constexpr const char* kPluginFile = "Plugin/vis_milk105beta6.1.so";

    // `engine` gives the bar's engine (null while there is none); `lengthText` the current
    // track's length as the bar keeps it (its TotalTimeText).
    TBarVisDisplay(QWidget* pVis, std::function<TDOVUZavozi*()> engine, std::function<QString()> lengthText);
    ~TBarVisDisplay() override;

    // After every skin load: the pictures from the bar's skin values; pVis becomes H + 1 high.
    // When the layout moves pVis afterwards, they are prepared again at its new place.
    void Prepare(const TBarForm& bar);
    // OnNewFFTData: composes the frame and shows it: copied straight to the screen where that
    // can be done, else painted at pVis's next paint.
    void NewFFTData(const TBandOut& bands);
    // OnVisWindowShow.
    void VisWindowShow(const TVisPluginInfo& info);
    void ResetPeaks() { Spectrum.ResetPeaks(); }
    void pVisClick();
    void pVisDblClick();

    TBarSpectrum Spectrum;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_pVis;
    std::function<TDOVUZavozi*()> m_engine;
    std::function<QString()> m_lengthText;
    const TBarForm* m_bar = nullptr;  // whose skin values the pictures were prepared from
    TScreenBlit m_blit;
    bool m_framePending = false;  // a composed frame waits for pVis's next paint
    bool m_pressed = false;       // a left press began in pVis (a release there is a click)
};
