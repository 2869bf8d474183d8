#pragma once
// Where the program writes its own files (the settings file, the saved playlist, the skins
// folder). A copy of the program in a folder of its own writes beside itself, as it always
// has; an installed copy, whose program folder it cannot write, writes into the user's data
// folder instead ($XDG_DATA_HOME/orvello/, by default ~/.local/share/orvello/).
#include <QString>

// True when a file can be made in `folder` (tried, not guessed from permissions: a read-only
// file system or another owner say no even where the bits would say yes).
bool FolderWritable(const QString& folder);

// The folder for the program's files, with a trailing "/": `programFolder` when it is
// writable, else the user's data folder for Orvello, made if missing. When neither can be
// written, `programFolder` (writes then fail as they would have).
QString DataFolderFor(const QString& programFolder);

// Brings the skin packages of `programFolder`'s skins folder into `dataFolder`'s, where the
// program reads them from, without replacing any the user has there. Nothing to do when the
// two folders are the same.
void ProvideSkins(const QString& programFolder, const QString& dataFolder, const QString& skinsFolderName);
