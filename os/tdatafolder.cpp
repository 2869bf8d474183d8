/*
 * Picks where the program writes its files and copies the shipped skin packages there.
 * DataFolderFor writes into the program folder when a real write test succeeds there, else into
 * the XDG data folder. ProvideSkins then copies any missing *.skn packages from the program folder
 * across.
 */
#include "tdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool FolderWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    // A real create test in the folder; the XXXXXX is replaced by a unique suffix.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvello-write-XXXXXX")));
    return probe.open();  // removed again when the object goes
}

QString DataFolderFor(const QString& programFolder) {
    if (FolderWritable(programFolder)) return programFolder;
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative $XDG_DATA_HOME is ignored, as the XDG spec requires.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/orvello/");
    if (!QDir().mkpath(folder) || !FolderWritable(folder)) return programFolder;
    return folder;
}

void ProvideSkins(const QString& programFolder, const QString& dataFolder, const QString& skinsFolderName) {
    // Compared by canonical path, so two spellings of one folder also skip the copy.
    if (QDir(programFolder).canonicalPath() == QDir(dataFolder).canonicalPath()) return;
    const QDir from(programFolder + skinsFolderName);
    const QString to = dataFolder + skinsFolderName;
    if (!from.exists() || !QDir().mkpath(to)) return;
    for (const QFileInfo& package :
         from.entryInfoList({QStringLiteral("*.skn"), QStringLiteral("*.SKN")}, QDir::Files)) {
        const QString target = to + QLatin1Char('/') + package.fileName();
        if (QFileInfo::exists(target)) continue;
        // Copied under a temporary name and renamed, so a start that dies midway leaves no
        // half package behind.
        const QString part = target + QStringLiteral(".part");
        QFile::remove(part);
        // A failed rename removes the copied .part file, so the next start tries again.
        if (QFile::copy(package.filePath(), part) && !QFile::rename(part, target)) QFile::remove(part);
    }
}
