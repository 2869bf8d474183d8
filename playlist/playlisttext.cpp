#include "playlisttext.h"

QString DurationText(int32_t duration) {
    const uint32_t ms = static_cast<uint32_t>(duration);  // stored unsigned
    const uint32_t seconds = ms / 1000u;
    const uint32_t minutes = seconds / 60u;
    // Past 99 minutes "mmm:ss" would no longer fit the column: hours and minutes instead.
    if (minutes >= 100u)
        return QStringLiteral("%1h%2").arg(minutes / 60u).arg(minutes % 60u, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds % 60u, 2, 10, QLatin1Char('0'));
}

QString OpenDialogFilter(const QString& native, const QString& plugin, const QString& addOn) {
    QString filter;
    if (!plugin.isEmpty() || !addOn.isEmpty()) {
        filter += "All playable files |" + native + plugin + addOn + "|";
        filter += "BASS native files (" + native + ")|" + native + "|";
    } else {
        filter += native + "|" + native + "|";
    }
    if (!plugin.isEmpty()) filter += "Winamp plug-in supported files (" + plugin + ")|" + plugin + "|";
    if (!addOn.isEmpty()) filter += "BASS add-on supported files (" + addOn + ")|" + addOn + "|";
    return filter;
}
