#pragma once
// Reading the text the audio library hands out for net streams: tag lists, stream titles,
// bit rates, titles taken from a URL. Pure functions over untrusted text.
#include <QByteArray>
#include <QList>
#include <QString>

// A list of zero-terminated strings ended by an empty one, read at most `limit` bytes far.
QList<QByteArray> SplitTagList(const char* list, int limit = 65536);

// "StreamTitle='x';..." gives x: the text after the key and the character that follows it, up
// to but not including the character before the first ";" after it (or to the end). Empty
// when the key is missing.
QString ExtractStreamTitle(const QByteArray& meta);
// The title for a meta sync: the stream title, else the text after the first six characters
// of the first entry whose upper-case form contains "TITLE=".
QString MetaTitle(const QList<QByteArray>& entries);

// The bit rate announced by ICY or HTTP headers: the first "icy-br:" entry (the number after
// its first 7 characters) or "ice-bitrate:" entry (after 12); 0 when there is none.
int HeaderBitRate(const QList<QByteArray>& entries);

// The title of a net file taken from its URL: the text after the last "/" (searched from the
// sixth-last character back to the sixth) without its last four characters.
QString TitleFromUrl(const QString& url);

// The extension of a file name or URL with its dot ("" when none): the text from the last "."
// after the last "/".
QString FileExtension(const QString& name);

// Leading digits of text as a number (0 when none), as the library's header values are read.
int LeadingNumber(const QByteArray& text);
