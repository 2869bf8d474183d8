#pragma once
// What the track properties dialog shows for one playlist record, and how its edits go back into
// the record. No widgets here: the dialog only puts these texts into its controls and hands the
// texts of its edits back, so every rule can be checked as a table.
#include "tmediainf.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// The text of every control the dialog fills, named after the control.
struct TPropertiesTexts {
    QString edtFileName;
    QString edtTitle;
    QString edtArtist;
    QString edtAlbum;
    QString edtTrack;  // decimal, "0" for none
    QString edtGenre;
    QString edtYear;
    QString mComment;       // the comment as the memo shows it (CommentMemoText)
    QString lblDuration;    // "nn:ss": minutes and seconds past the full hour
    QString lblbps;         // "16 Bits"
    QString lblBitrate;     // "128 Kbps"
    QString lblFilesize;    // "3.00M (3,145,728 Bytes)" with the locale's separators
    QString lblsamplerate;  // "44100 Hz"
};

// The texts for info. Numbers the saved playlist holds unsigned (size, rate, bit rate, duration)
// are shown unsigned too, so a record of a file of 2 GiB or more shows its real size.
TPropertiesTexts MediaInfTexts(const TStreamInfo& info, const QLocale& locale);

// The size in MiB with two decimals, then the bytes with thousands separators, both with the
// locale's separators: "3.00M (3,145,728 Bytes)" in English, "3,00M (3.145.728 Bytes)" in German.
// The MiB figure has no thousands separators ("2048.00M").
QString FileSizeText(int32_t fileSize, const QLocale& locale);

// The comment with every line break (line feed, carriage return plus line feed, or a lone
// carriage return) turned into the memo's line break, a line feed.
QString CommentMemoText(const QString& comment);

// The texts of the three editable controls.
struct TPropertiesEdits {
    QString Title;
    QString Artist;
    QString Comment;  // the memo's lines joined by line feeds
};

// Which fields the closing wrote into the record.
struct TPropertiesChanges {
    bool Title = false;
    bool Artist = false;
    bool Comment = false;
    bool Any() const { return Title || Artist || Comment; }
};

// Closing with the Close button. shown: the controls' texts right after filling (as the controls
// gave them back, so a control that alters a text, for example by cutting it at its length limit,
// never changes the record by itself); closing: their texts now. A field whose text the user
// changed is stored in the record as the control holds it; an untouched field keeps the record's
// value exactly, so a comment with bare line feeds or carriage returns is stored again only when
// the user edits it. The title's sort key follows a new title. The caller marks the playlist
// modified when anything changed.
TPropertiesChanges ApplyPropertiesEdits(TMediaInf& item, const TPropertiesEdits& shown,
                                        const TPropertiesEdits& closing);
