/*
 * Turns millisecond times and the engine's extension lists into the strings the playlist window
 * and open dialog display; each function stands alone and keeps no state.
 */
#include "playlisttext.h"

QString DurationText(int32_t duration) {
    // A negative duration reads as a huge unsigned count, so it lands in the hours branch rather
    // than showing a minus sign.
    const uint32_t ms = static_cast<uint32_t>(duration);  // stored unsigned
    const uint32_t seconds = ms / 1000u;
    const uint32_t minutes = seconds / 60u;
    // Past 99 minutes "mmm:ss" would no longer fit the column: hours and minutes instead.
    if (minutes >= 100u) return QStringLiteral("%1h%2").arg(minutes / 60u).arg(minutes % 60u, 2, 10, QLatin1Char('0'));
    // Example: 125 000 ms is 2 minutes and 5 seconds and shows "02:05".
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds % 60u, 2, 10, QLatin1Char('0'));
}

QString OpenDialogFilter(const QString& native, const QString& plugin, const QString& addOn) {
    QString filter;
    // With only native patterns there is a single pair whose description is the pattern list
    // itself.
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

QStringList OpenDialogNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // A trailing "|" leaves an unpaired last part that the i + 1 test drops: "Audio|*.mp3;*.wav|"
    // gives "Audio (*.mp3 *.wav)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (patterns.isEmpty()) continue;
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString LengthText(uint32_t ms) {
    const uint32_t seconds = ms / 1000u;
    const auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Example: 3 723 000 ms is past one hour and shows "01:02:03"; 90 000 000 ms (25 hours) shows
    // "01:00:00".
    if (ms < 3600000u) return two(seconds / 60u) + QLatin1Char(':') + two(seconds % 60u);
    return two(seconds / 3600u % 24u) + QLatin1Char(':') + two(seconds / 60u % 60u) + QLatin1Char(':')
           + two(seconds % 60u);
}
