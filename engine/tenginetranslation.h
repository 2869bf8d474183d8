#pragma once
// The engine's message translation table, read from the first "lang_*.txt" of the program
// folder: sections "TDOVUZAVOZI" and "COMMON" of an ini-like file.
#include <QHash>
#include <QString>

class TEngineTranslation {
public:
    // Reads the table from text; lines that do not fit are skipped.
    void Parse(const QString& text);
    // Finds the first "lang_*.txt" in folder (names compared without regard to case, in name
    // order) and reads it; nothing found or unreadable leaves the table empty.
    void LoadFromFolder(const QString& folder);

    // The part before the first "\n" is looked up; when found it is replaced, the rest is kept.
    QString Translate(const QString& message) const;
    // The translation of "Error", else "Error".
    QString Caption() const;
    int Count() const { return int(m_table.size()); }

private:
    QHash<QString, QString> m_table;
};
