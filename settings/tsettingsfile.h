#pragma once
// The settings file: one XML file, "Orvello.xml" in the program folder, that keeps per skin
// package the bar's button order and visibility and whether its progress and volume bars show.
// Each package has one child element of the document element, named after the package's file
// name; only the element of the skin in use is read or written, the others stay as they are.
//
// Writes replace the file atomically (temporary file, flush, rename). A file that exists but
// cannot be read is copied aside (path + ".bad") before the first write replaces it, so what it
// holds is never lost without a copy.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

inline constexpr char kSettingsFileName[] = "Orvello.xml";
inline constexpr char kSettingsRootName[] = "orvello";

// The settings file of a program folder (given with its trailing "/"): an existing file whose
// name is "orvello.xml" in any letter case, else programFolder + "Orvello.xml".
QString SettingsFilePath(const QString& programFolder);

// The element name under which a skin's settings are kept: the package's file name itself when
// it is a valid XML name ("default.skn"). In any other name every character that may not stand
// at its place is written as _xHHHH_ (its code point in hexadecimal, upper case), so that a name
// with blanks or a leading digit cannot make the whole file unreadable.
QString SkinElementName(const QString& skinName);
bool IsXmlName(const QString& name);

struct TSkinSettings {
    std::optional<QString> ButtonOrder, ButtonCheck, ProgressShow, VolumnShow;
};

enum class TSettingsState {
    NoFile,      // no settings file yet
    NoElement,   // the file has no element for this skin
    Found,       // Values holds the element's attributes
    Unreadable,  // the file exists but cannot be read; Error says why
};

struct TSettingsRead {
    TSettingsState State = TSettingsState::NoFile;
    TSkinSettings Values;
    QString Error;
};

// Reads the element of `skinName` from the file at `path`. Never creates or changes anything.
TSettingsRead ReadSkinSettings(const QString& path, const QString& skinName);

// A show flag as the layout reads it: shown unless the value, upper-cased, is "FALSE"; an
// absent value shows.
bool ShownBy(const std::optional<QString>& value);

// Tells the user that the settings file cannot be read and what happens to it (caption
// "Error").
void ReportUnreadableSettings(const QString& path, const QString& error);

using TSettingAttributes = std::vector<std::pair<const char*, QString>>;

// Sets `attributes`, in the order given, on the element of `skinName` (created when missing) and
// saves the file. Without a file a new document with the element "orvello" is started; an
// existing document keeps its document element whatever its name. A file that cannot be read is
// first kept as path + ".bad" (".bad1", ".bad2", ... when that name is taken) and then replaced
// by a new document. When something fails the user is told (caption "Error") and false is
// answered; the file is then as it was.
bool WriteSkinSettings(const QString& path, const QString& skinName, const TSettingAttributes& attributes);
