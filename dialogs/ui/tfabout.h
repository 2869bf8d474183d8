#pragma once
// TFAbout: the About window. It tells the program's name and version, the libraries it runs on
// (versions read at run time) and the audio output in use. The bar creates it once and brings
// the same window to the front on later clicks:
//
//   QPointer<TFAbout> m_about;                       // a field of the bar
//   TFAbout::ShowAbout(m_about, this, ProgramFolder, outputText);
//
// It is not modal; closing it hides it (the next ShowAbout shows it again, with fresh versions).
#include "aboutinfo.h"

#include <QDialog>
#include <QPointer>

class QGridLayout;
class QLabel;

class TFAbout final : public QDialog {
    Q_OBJECT
public:
    // Creates the window into `window` when it holds none, else reuses it; fills it, shows it
    // and brings it to the front. Returns the window. parent owns the window (the bar, so it goes
    // with the bar); with no parent the caller deletes it.
    static TFAbout* ShowAbout(QPointer<TFAbout>& window, QWidget* parent, const QString& programFolder,
                              const QString& audioOutput);

    explicit TFAbout(QWidget* parent = nullptr);
    void SetInfo(const TAboutInfo& info);
    const TAboutInfo& Info() const { return m_info; }

private:
    TAboutInfo m_info;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QGridLayout* m_rows = nullptr;
};
