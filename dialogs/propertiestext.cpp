/*
 * Turns a playlist record into the properties dialog's control texts, and the dialog's edited
 * texts back into the record. MediaInfTexts uses FileSizeText and CommentMemoText for the two
 * texts that need formatting. ApplyPropertiesEdits writes a field only when the user changed its
 * control.
 */
#include "propertiestext.h"

#include "compareitems.h"
#include "playlisttext.h"

QString FileSizeText(int32_t fileSize, const QLocale& locale) {
    // A file of 2 GiB or more wraps negative in the int32; reading the same bits unsigned restores
    // it. For example, -2147483648 becomes 2147483648 bytes, shown as "2048.00M".
    const uint32_t bytes = static_cast<uint32_t>(fileSize);  // stored unsigned
    QLocale plain = locale;
    // Two copies of the locale: the MiB figure never has group separators, while the byte count
    // always does.
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QLocale grouped = locale;
    // The C locale leaves the separators out unless asked; the byte count always has them.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const double mib = static_cast<double>(bytes) / 1024.0 / 1024.0;
    return plain.toString(mib, 'f', 2) + QStringLiteral("M (") + grouped.toString(static_cast<qulonglong>(bytes))
           + QStringLiteral(" Bytes)");
}

QString CommentMemoText(const QString& comment) {
    QString text = comment;
    // CRLF must go first; replacing lone CRs first would turn each CRLF into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TPropertiesTexts MediaInfTexts(const TStreamInfo& info, const QLocale& locale) {
    TPropertiesTexts t;
    t.edtFileName = info.FileName;
    t.edtTitle = info.Title;
    t.edtArtist = info.Artist;
    t.edtAlbum = info.Album;
    t.edtTrack = QString::number(info.Track);
    t.edtGenre = info.Genre;
    t.edtYear = info.Year;
    t.mComment = CommentMemoText(info.Comment);
    t.lblDuration = DurationText(info.Duration);
    t.lblbps = QString::number(info.BitsPerSample) + QStringLiteral(" Bits");
    // Shown unsigned, like the playlist stores it.
    t.lblBitrate = QString::number(static_cast<uint32_t>(info.BitRate)) + QStringLiteral(" Kbps");
    t.lblFilesize = FileSizeText(info.FileSize, locale);
    t.lblsamplerate = QString::number(static_cast<uint32_t>(info.SampleRate)) + QStringLiteral(" Hz");
    return t;
}

TPropertiesChanges ApplyPropertiesEdits(TMediaInf& item, const TPropertiesEdits& shown,
                                        const TPropertiesEdits& closing) {
    TPropertiesChanges changes;
    // Both tests are needed. A control that cut the text at its limit differs from the record but
    // not from shown, so it writes nothing, and a text equal to the record needs no write.
    if (closing.Title != shown.Title && closing.Title != item.Info.Title) {
        item.Info.Title = closing.Title;
        UpdateTitleKey(item);
        changes.Title = true;
    }
    if (closing.Artist != shown.Artist && closing.Artist != item.Info.Artist) {
        item.Info.Artist = closing.Artist;
        changes.Artist = true;
    }
    if (closing.Comment != shown.Comment && closing.Comment != item.Info.Comment) {
        item.Info.Comment = closing.Comment;
        changes.Comment = true;
    }
    return changes;
}
