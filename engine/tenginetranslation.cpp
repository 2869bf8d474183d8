/*
 * Reads key=value translations from the TDOVUZAVOZI and COMMON sections of an ini-like text into a
 * hash; LoadFromFolder picks and decodes the file before Parse, and Translate replaces only a
 * message's first line.
 */
#include "tenginetranslation.h"

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

void TEngineTranslation::Parse(const QString& text) {
    m_table.clear();
    enum class Section { None, Engine, Common } section = Section::None;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("//"))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Names compare without regard to case, so [common] counts as COMMON.
            const QString name = line.mid(1, line.size() - 2).toUpper();
            // While the engine's own section is read, any section but COMMON ends the reading,
            // a second engine section included.
            if (section == Section::Engine && name != QLatin1String("COMMON")) return;
            if (name == QLatin1String("TDOVUZAVOZI"))
                section = Section::Engine;
            else if (name == QLatin1String("COMMON"))
                section = Section::Common;
            else
                section = Section::None;
            continue;
        }
        if (section == Section::None) continue;
        const QChar first = line.front();
        // Lines beginning with $, &, * or ^ are skipped even when they hold an equals sign.
        if (first == QLatin1Char('$') || first == QLatin1Char('&') || first == QLatin1Char('*')
            || first == QLatin1Char('^'))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are stripped only when both ends carry one; a value of a lone quote character
        // stays as it is.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // Empty values are not stored, so Translate leaves such a message unchanged; a repeated
        // key replaces the earlier value.
        if (value.isEmpty()) continue;
        m_table.insert(key, value);
    }
}

void TEngineTranslation::LoadFromFolder(const QString& folder) {
    QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("lang_*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty()) return;
    QFile file(dir.filePath(names.first()));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    // Translation files come in UTF-8 or in a single-byte code page; the latter reads as Latin-1.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // Removing carriage returns lets Parse split on newlines alone for files with CRLF line ends.
    text.remove(QLatin1Char('\r'));
    Parse(text);
}

QString TEngineTranslation::Translate(const QString& message) const {
    // For "Cannot open\nfile.mp3", only "Cannot open" is looked up, and its translation gets
    // "\nfile.mp3" appended.
    const qsizetype cut = message.indexOf(QLatin1Char('\n'));
    const QString head = cut < 0 ? message : message.left(cut);
    const auto it = m_table.constFind(head);
    if (it == m_table.constEnd()) return message;
    return cut < 0 ? *it : *it + message.mid(cut);
}

QString TEngineTranslation::Caption() const { return m_table.value(QStringLiteral("Error"), QStringLiteral("Error")); }
