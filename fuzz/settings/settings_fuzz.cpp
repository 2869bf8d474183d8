// Any bytes as the settings file: reading the current skin's element never fails but by saying
// the file is unreadable; a write either keeps an unreadable file first or leaves a file from
// which the written values read back, with the skin's name taken from the input too.
#include "tmessagebox.h"
#include "tsettingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageHandler([](const TMessageRequest&) { return TMsgResult::Ok; });
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line names the skin, the rest is the file.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString skin = cut < 0 ? QStringLiteral("default.skn") : QString::fromUtf8(bytes.left(cut));
    const QString path = g_dir->filePath(QStringLiteral("Orvello.xml"));
    for (const QString& name : QDir(g_dir->path()).entryList(QDir::Files)) QFile::remove(g_dir->filePath(name));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write(cut < 0 ? bytes : bytes.mid(cut + 1));
    }
    const TSettingsRead before = ReadSkinSettings(path, skin);
    // Values are the program's own words: printable ASCII.
    QString value;
    for (char c : bytes.left(40))
        if (c >= 0x20 && c < 0x7f) value += QLatin1Char(c);
    if (!WriteSkinSettings(path, skin, {{"button_check", value}, {"progress_show", QStringLiteral("false")}})) return 0;
    const TSettingsRead after = ReadSkinSettings(path, skin);
    if (after.State != TSettingsState::Found || after.Values.ButtonCheck != value
        || after.Values.ProgressShow != QStringLiteral("false"))
        std::abort();
    if (before.State == TSettingsState::Unreadable && !QFile::exists(path + QStringLiteral(".bad"))) std::abort();
    return 0;
}
