#pragma once
// What the About window tells: the program, its version and the libraries it runs on, each read
// from the library itself at run time. No widgets here. The program does not link FFmpeg or
// libopenmpt: their versions come through dlopen, and only from libraries already in the process
// or present on the system.
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

struct TAboutInfo {
    QString ProgramName;   // "Orvello"
    QString Version;       // the project's version, "2.10.0"
    QString Qt;            // the Qt libraries the program runs on
    QString AudioLibrary;  // our audio library, from BASS_GetVersion: "2.4.1.3"
    QString FFmpeg;        // the decoders inside the audio library
    QString Libopenmpt;    // module music
    QString AudioOutput;   // given by the caller: the engine's output in use
};

// Reads the versions now. programFolder has its trailing "/"; the audio library is the one there
// (libbass.so). audioOutput is shown as given.
TAboutInfo ReadAboutInfo(const QString& programFolder, const QString& audioOutput);

// The rows the window lists under the name and version: label and text.
QList<QPair<QString, QString>> AboutRows(const TAboutInfo& info);

// Version numbers as each library packs them.
QString AudioLibraryVersionText(uint32_t version);  // four bytes, highest first: "2.4.1.3"
QString AvVersionText(uint32_t version);            // major.minor.micro, 16/8/8 bits
QString OpenmptVersionText(uint32_t version);       // major.minor.patch, 8/8/16 bits
