/*
 * Locates the settings file, turns skin names into XML element names, and reads or writes one
 * element per skin holding that skin's bar attributes. ReadSkinSettings shows no message; it
 * reports a missing element or a load error through the result's state, and
 * ReportUnreadableSettings is the separate call that tells the user. WriteSkinSettings loads the
 * existing document so other skins' elements survive, copies an unreadable file aside and starts
 * fresh, then saves, showing a message on each failure.
 */
#include "tsettingsfile.h"

#include "tmessagebox.h"
#include "xmlaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The characters XML allows at the start of a name; nameChar adds digits, '-', '.', 0xB7 and the
// ranges allowed only after the first character.
bool nameStartChar(char32_t c) {
    return c == U':' || (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool nameChar(char32_t c) {
    return nameStartChar(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code points of a text; a lone surrogate stands for itself (and is never a name character).
std::vector<char32_t> codePoints(const QString& text) {
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string elementName(const QString& skinName) { return SkinElementName(skinName).toStdString(); }

// Keeps the file that could not be read beside it under a name of its own.
bool keepUnreadable(const QString& path, QString* keptAs) {
    QString keep = path + QStringLiteral(".bad");
    // Tries .bad, then .bad1, .bad2 and so on up to .bad9999 for a name not yet taken; QFile::copy
    // does not overwrite, so if every name is taken the copy fails.
    for (int n = 1; QFileInfo::exists(keep) && n < 10000; ++n) keep = path + QStringLiteral(".bad%1").arg(n);
    *keptAs = keep;
    return QFile::copy(path, keep);
}

}  // namespace

QString SettingsFilePath(const QString& programFolder) {
    QString folder = programFolder;
    // A trailing slash lets names be appended directly, so app becomes app/; an empty folder stays
    // empty, the search runs in the current directory and a bare name comes back.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    // The file is one file whatever letter case a name of it uses.
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    dir.setNameFilters({QString::fromLatin1(kSettingsFileName)});  // matched without regard to case
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name);
    const QStringList found = dir.entryList();
    // A name in exactly the expected case wins; otherwise the first match in name order is used,
    // and when nothing matches, the expected name is returned so the file can be created.
    for (const QString& name : found)
        if (name == QLatin1String(kSettingsFileName)) return folder + name;
    if (!found.isEmpty()) return folder + found.first();
    return folder + QString::fromLatin1(kSettingsFileName);
}

bool IsXmlName(const QString& name) {
    const std::vector<char32_t> points = codePoints(name);
    if (points.empty() || !nameStartChar(points.front())) return false;
    for (char32_t c : points)
        if (!nameChar(c)) return false;
    return true;
}

QString SkinElementName(const QString& skinName) {
    // Valid names come back unchanged; others are escaped per code point, so 1st becomes _x0031_st
    // and My Skin becomes My_x0020_Skin.
    if (IsXmlName(skinName)) return skinName;
    if (skinName.isEmpty()) return QStringLiteral("_");
    QString out;
    bool first = true;
    for (char32_t c : codePoints(skinName)) {
        // Only the first character is held to the stricter start rule; a misfit is written as _x,
        // then its hex code in upper case padded to four digits (eight above 0xFFFF), then _.
        const bool fits = !isSurrogate(c) && (first ? nameStartChar(c) : nameChar(c));
        if (fits)
            out += QString::fromUcs4(&c, 1);
        else
            out += QStringLiteral("_x")
                   + QString::number(uint(c), 16).toUpper().rightJustified(c > 0xFFFF ? 8 : 4, u'0') + u'_';
        first = false;
    }
    return out;
}

TSettingsRead ReadSkinSettings(const QString& path, const QString& skinName) {
    TSettingsRead result;
    // A missing file is not an error: the default-constructed result is returned unchanged.
    if (!QFileInfo::exists(path)) return result;
    try {
        pugi::xml_document doc;
        LoadXmlFile(doc, path);
        const pugi::xml_node element = FindNode(DocumentElement(doc), elementName(skinName).c_str());
        if (!element) {
            result.State = TSettingsState::NoElement;
            return result;
        }
        result.State = TSettingsState::Found;
        // Only attributes present on the element are set, so an absent one stays empty and ShownBy
        // treats it as shown.
        auto read = [&](const char* name, std::optional<QString>& into) {
            if (HasAttribute(element, name)) into = ReadAttribute(element, name);
        };
        read("button_order", result.Values.ButtonOrder);
        read("button_check", result.Values.ButtonCheck);
        read("progress_show", result.Values.ProgressShow);
        read("volumn_show", result.Values.VolumnShow);
    } catch (const std::exception& e) {
        // Values already read are discarded, so an unreadable file never yields partial settings.
        result = {};
        result.State = TSettingsState::Unreadable;
        result.Error = QString::fromStdString(e.what());
    }
    return result;
}

// Only false, in any letter case, hides; an absent value, empty text or any other text counts as
// shown.
bool ShownBy(const std::optional<QString>& value) { return !value || value->toUpper() != u"FALSE"; }

void ReportUnreadableSettings(const QString& path, const QString& error) {
    ShowMessage(QStringLiteral("The settings file \"%1\" cannot be read (%2).\n"
                               "The bar keeps its current layout. The file is kept as \"%1.bad\" "
                               "when settings are next saved.")
                    .arg(path, error),
                QStringLiteral("Error"), TMsgIcon::Error);
}

bool WriteSkinSettings(const QString& path, const QString& skinName, const TSettingAttributes& attributes) {
    pugi::xml_document doc;
    bool fresh = true;
    if (QFileInfo::exists(path)) {
        try {
            LoadXmlFile(doc, path);
            fresh = false;
        } catch (const std::exception& e) {
            QString keptAs;
            if (!keepUnreadable(path, &keptAs)) {
                ShowMessage(QStringLiteral("The settings were not saved: the file \"%1\", which cannot be read (%2), "
                                           "could not be kept as \"%3\".")
                                .arg(path, QString::fromStdString(e.what()), keptAs),
                            QStringLiteral("Error"), TMsgIcon::Error);
                return false;
            }
            // After a failed load the document is emptied and fresh stays true, so a new root
            // element is created below.
            doc.reset();
        }
    }
    if (fresh) doc.append_child(kSettingsRootName);
    const pugi::xml_node element = ChildNode(DocumentElement(doc), elementName(skinName).c_str());
    for (const auto& [name, value] : attributes) WriteAttribute(element, name, value);
    try {
        SaveXmlFile(doc, path);
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Cannot save the settings \"%1\": %2").arg(path, QString::fromStdString(e.what())),
                    QStringLiteral("Error"), TMsgIcon::Error);
        return false;
    }
    return true;
}
