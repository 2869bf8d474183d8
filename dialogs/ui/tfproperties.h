#pragma once
// TFProperties: the track properties dialog. Shows the stored information of one playlist record
// (file name, tags, stream figures); the title, artist and comment can be edited. Closing with
// "Close" stores the edited fields in the record (never in the audio file); the title bar's close
// box (and Escape) discards them.
//
// Callers (UI thread):
//   playlist window, "Properties...":  the selected record of the shown group;
//   player bar, "Properties":          playlist.PlayingItem() when the engine has a stream.
//   const auto r = TFProperties::ShowMediaProperties(*item, this);
//   if (r.Changed) { playlist.SetModified(); /* repaint the row, refresh its hint */ }
#include "propertiestext.h"

#include <QDialog>
#include <QLocale>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;

class TFProperties final : public QDialog {
    Q_OBJECT
public:
    // Modal results, numbered as the program has always numbered them.
    enum TModalResult { mrNone = 0, mrCancel = 2, mrNo = 7 };

    struct TResult {
        int ModalResult = mrNone;  // mrNo after "Close", mrCancel after the close box or Escape
        bool Changed = false;      // the record was changed: mark the playlist modified
    };

    // Creates the dialog, fills it from item, shows it modally, centred on the screen, and frees
    // it. The dialog does not own item; item must live until this returns.
    static TResult ShowMediaProperties(TMediaInf& item, QWidget* parent = nullptr);

    // Numbers follow locale's separators; the program passes the user's locale.
    explicit TFProperties(QWidget* parent = nullptr, const QLocale& locale = QLocale::system());

    // Fills the controls from item and remembers it.
    void FillMediaInf(TMediaInf& item);
    // What "Close" stored in the record.
    const TPropertiesChanges& Changes() const { return m_changes; }

    // Controls, named as the program names them (also their object names).
    QLineEdit* edtFileName = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLineEdit* edtArtist = nullptr;
    QLineEdit* edtAlbum = nullptr;
    QLineEdit* edtTrack = nullptr;
    QLineEdit* edtGenre = nullptr;
    QLineEdit* edtYear = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* mComment = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblDuration = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblbps = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblBitrate = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* lblFilesize = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblsamplerate = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void reject() override;  // the close box: closes with mrCancel and keeps the record as it was

private slots:
    void btnCloseClick();

private:
    TPropertiesEdits currentEdits() const;

    QLocale m_locale;
    TMediaInf* m_item = nullptr;
    TPropertiesEdits m_shown;  // the editable controls' texts right after filling
    TPropertiesChanges m_changes;
};
